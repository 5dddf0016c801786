// The real serial port behind the byte link: QSerialPort with the line
// settings, the 20 ms read wait and the error texts the user knows.
#pragma once

#include "ByteLink.h"
#include "PortSettings.h"

#include <QObject>
#include <QSerialPort>

namespace vantrel {

class ComPort : public QObject, public ByteLink {
    Q_OBJECT

public:
    static constexpr int ReadWaitMs = 20;
    static constexpr int InputQueueSize = 65536;

    explicit ComPort(QObject* parent = nullptr);
    ~ComPort() override;

    const PortSettings& settings() const { return settings_; }
    // Takes effect at once on an open port; a new port name reopens it.
    void setSettings(const PortSettings& settings);

    void open() override;
    void close() override;
    bool isOpen() const override;
    int read(std::uint8_t* buffer, int maxBytes) override;
    int write(const std::uint8_t* data, int count) override;
    void clear(bool input, bool output) override;
    int outputCount() override;

    // Received bytes not yet read, for the 80 % warning.
    qint64 bytesWaiting() const;

    // "COMn" is /dev/ttyS(n-1), a bare name lives in /dev, a path stays.
    static QString devicePath(const QString& portName);

signals:
    // New bytes arrived; the window collects them while it is idle.
    void bytesArrived();

private:
    void applyLineSettings();
    // The failed call's errno, else the one its Qt error stands for; clears the Qt error.
    int takeSystemError(int fallbackErrno);
    [[noreturn]] void fail(const char* text, int fallbackErrno);

    QSerialPort port_;
    PortSettings settings_;
};

} // namespace vantrel
