// Writes the manual page of vantrel-cli at build time.
// Usage: vantrel-cli-manpage VERSION FILE
#include "CommandLine.h"
#include "ManPage.h"

#include <QFile>

#include <iostream>

int main(int argc, char* argv[])
{
    // A wrong argument count exits with 2, a failed write with 1.
    if (argc != 3) {
        std::cerr << "usage: vantrel-cli-manpage VERSION FILE\n";
        return 2;
    }
    using namespace vantrel::cli;
    // The paths are given as their XDG variables, so the page does not name the building machine's
    // paths.
    const QString help = helpText("$XDG_CONFIG_HOME/vantrel/logger3.ini", "$XDG_DATA_HOME/vantrel/flights.sqlite");
    QFile file(QString::fromLocal8Bit(argv[2]));
    // A failed open, a negative write count or a failed flush all lead to the same message.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(manPage(help, QString::fromLocal8Bit(argv[1])).toUtf8()) < 0 || !file.flush()) {
        std::cerr << "vantrel-cli-manpage: cannot write " << argv[2] << ": " << file.errorString().toStdString() << '\n';
        return 1;
    }
    return 0;
}
