// Vantrel: the window program for the flight data logger.
#include "flugdaten.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName("vantrel");
    // Names the desktop entry, so the desktop shows the window with its icon.
    QApplication::setDesktopFileName("example.vantrel.Vantrel");
    vantrel::TForm1 Form1;
    Form1.show();
    return QApplication::exec();
}
