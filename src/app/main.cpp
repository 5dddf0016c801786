// Vantrel: the window program for the flight data logger.
#include "flugdaten.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName("vantrel");
    vantrel::TForm1 Form1;
    Form1.show();
    return QApplication::exec();
}
