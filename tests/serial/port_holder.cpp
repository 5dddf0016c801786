// Holds a serial port open, locked as any Qt program locks it, until its
// standard input closes: the other program a user's port is busy with.
#include <QCoreApplication>
#include <QSerialPort>

#include <iostream>
#include <string>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    if (argc != 2)
        return 2;
    QSerialPort port(QString::fromLocal8Bit(argv[1]));
    if (!port.open(QIODevice::ReadWrite)) {
        std::cerr << port.errorString().toStdString() << "\n";
        return 1;
    }
    std::cout << "held" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
