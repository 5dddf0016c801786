// Vantrel: the window program for the flight data logger.
#include "flugdaten.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[])
{
    // Answered before the application exists: it needs no display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("vantrel %s\n", VANTREL_VERSION);
            return 0;
        }
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName("vantrel");
    // Names the desktop entry, so the desktop shows the window with its icon.
    QApplication::setDesktopFileName("example.vantrel.Vantrel");
    vantrel::TForm1 Form1;
    Form1.show();
    return QApplication::exec();
}
