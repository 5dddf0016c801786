/*
 * Carries out the byte link over QSerialPort. A port name becomes a device path, and PortSettings
 * become Qt's line settings. Every failure is thrown as a PortError that carries an errno. Before
 * each port call errno is set to 0, so a nonzero value afterwards was set during that call. When
 * errno stays 0, takeSystemError() maps the Qt error to an errno instead, or uses the caller's
 * fallback. open() applies the line settings and closes the port again if that fails, and
 * setSettings() reopens the port only when its name changes.
 */
#include "ComPort.h"

#include "OpenFailure.h"
#include "common/Errors.h"

#include <QRegularExpression>

#include <cerrno>
#include <sys/ioctl.h>
#include <termios.h>

namespace vantrel {

namespace {

// The errno behind a QSerialPort error, when the call left none behind.
int errnoFor(QSerialPort::SerialPortError error, int fallback)
{
    // Only these three Qt errors map to an errno; every other one gets the fallback.
    switch (error) {
    case QSerialPort::DeviceNotFoundError: return ENOENT;
    case QSerialPort::PermissionError: return EACCES;
    case QSerialPort::ResourceError: return EIO;
    default: return fallback;
    }
}

QSerialPort::StopBits stopBitsOf(const QString& text)
{
    // Any text other than "1.5" or "2" means one stop bit.
    if (text == "1.5")
        return QSerialPort::OneAndHalfStop;
    return text == "2" ? QSerialPort::TwoStop : QSerialPort::OneStop;
}

QSerialPort::Parity parityOf(const QString& text)
{
    if (text == "Odd")
        return QSerialPort::OddParity;
    if (text == "Even")
        return QSerialPort::EvenParity;
    if (text == "Mark")
        return QSerialPort::MarkParity;
    if (text == "Space")
        return QSerialPort::SpaceParity;
    // Unknown parity text means no parity.
    return QSerialPort::NoParity;
}

QSerialPort::FlowControl flowOf(const PortSettings& settings)
{
    // Software flow control wins when both kinds are asked for.
    if (settings.XonXoffIn || settings.XonXoffOut)
        return QSerialPort::SoftwareControl;
    if (settings.OutCTSFlow || settings.ControlRTS == RtsControl::Handshake)
        return QSerialPort::HardwareControl;
    return QSerialPort::NoFlowControl;
}

} // namespace

ComPort::ComPort(QObject* parent) : QObject(parent)
{
    // This caps how many received bytes QSerialPort keeps buffered.
    port_.setReadBufferSize(InputQueueSize);
    connect(&port_, &QSerialPort::readyRead, this, &ComPort::bytesArrived);
}

ComPort::~ComPort()
{
    // close() does nothing on a closed port.
    close();
}

QString ComPort::devicePath(const QString& portName)
{
    static const QRegularExpression comName("^COM([0-9]+)$", QRegularExpression::CaseInsensitiveOption);
    const auto match = comName.match(portName);
    // The match is case-insensitive: COM3 and com3 both give /dev/ttyS2. COM0 fails the >= 1 check
    // and becomes /dev/COM0.
    if (match.hasMatch() && match.captured(1).toInt() >= 1)
        return "/dev/ttyS" + QString::number(match.captured(1).toInt() - 1);
    if (portName.startsWith('/'))
        return portName;
    return "/dev/" + portName;
}

int ComPort::takeSystemError(int fallbackErrno)
{
    // errno is zeroed before each port call, so a nonzero value was set during the failing call.
    const int systemError = errno != 0 ? errno : errnoFor(port_.error(), fallbackErrno);
    // The Qt error is cleared so that a later check does not report it again.
    port_.clearError();
    return systemError;
}

void ComPort::fail(const char* text, int fallbackErrno)
{
    throw PortError(text, takeSystemError(fallbackErrno));
}

void ComPort::setSettings(const PortSettings& settings)
{
    // The old port name is compared before settings_ is overwritten.
    const bool reopen = isOpen() && settings.Port != settings_.Port;
    settings_ = settings;
    if (reopen) {
        close();
        open();
    } else if (isOpen()) {
        // With the same port name, only the line parameters are applied again.
        applyLineSettings();
    }
}

void ComPort::applyLineSettings()
{
    errno = 0;
    // The && chain stops at the first setter that fails.
    const bool applied = port_.setBaudRate(settings_.lineBaudRate())
        && port_.setDataBits(static_cast<QSerialPort::DataBits>(settings_.DataBits))
        && port_.setParity(parityOf(settings_.Parity))
        && port_.setStopBits(stopBitsOf(settings_.StopBits))
        && port_.setFlowControl(flowOf(settings_));
    if (!applied)
        fail("SetCommState function failed", EINVAL);
    // A pseudo-terminal has no modem lines; holding them inactive is a no-op there.
    port_.setDataTerminalReady(false);
    // RTS is held low only without hardware flow control; with hardware flow control the flow
    // control drives it.
    if (flowOf(settings_) != QSerialPort::HardwareControl)
        port_.setRequestToSend(false);
    // This drops any error left by the modem-line calls.
    port_.clearError();
}

void ComPort::open()
{
    if (isOpen())
        return;
    port_.setPortName(devicePath(settings_.Port));
    errno = 0;
    if (!port_.open(QIODevice::ReadWrite)) {
        const auto error = port_.error();
        // These three failures report "Unable to open" with an explanation of the cause. EBUSY is
        // used when there is neither an errno nor a mapped error.
        if (error == QSerialPort::DeviceNotFoundError || error == QSerialPort::PermissionError
            || error == QSerialPort::OpenError) {
            const int systemError = takeSystemError(EBUSY);
            throw PortError("Unable to open com port", systemError,
                            explainOpenFailure(devicePath(settings_.Port), systemError).toStdString());
        }
        // Any other open failure is reported with EINVAL.
        fail("SetCommState function failed", EINVAL);
    }
    // If the settings fail, the port is closed again before rethrowing, so isOpen() stays false.
    try {
        applyLineSettings();
    } catch (...) {
        port_.close();
        throw;
    }
}

void ComPort::close()
{
    if (!isOpen())
        return;
    // Pending bytes in both directions are discarded before closing.
    port_.clear(QSerialPort::AllDirections);
    port_.close();
    port_.clearError();
}

bool ComPort::isOpen() const
{
    return port_.isOpen();
}

int ComPort::read(std::uint8_t* buffer, int maxBytes)
{
    if (!isOpen())
        throw PortError("ReadFile function failed", EBADF);
    // Qt's wait ignores bytes it already holds, so only wait when it holds none.
    if (port_.bytesAvailable() == 0) {
        errno = 0;
        // A timeout is not an error: if nothing arrives within ReadWaitMs, read() returns 0.
        if (!port_.waitForReadyRead(ReadWaitMs)) {
            const auto error = port_.error();
            if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError)
                fail("ReadFile function failed", EIO);
            port_.clearError();
        }
    }
    errno = 0;
    const qint64 count = port_.read(reinterpret_cast<char*>(buffer), maxBytes);
    if (count < 0)
        fail("ReadFile function failed", EIO);
    return static_cast<int>(count);
}

int ComPort::write(const std::uint8_t* data, int count)
{
    if (!isOpen())
        throw PortError("WriteFile function failed", EBADF);
    errno = 0;
    const qint64 written = port_.write(reinterpret_cast<const char*>(data), count);
    if (written < 0)
        fail("WriteFile function failed", EIO);
    // The wait grows with the count: 1 byte allows 1100 ms, 100 bytes 11000 ms. When it times out
    // without an error, the written count is still returned.
    if (port_.bytesToWrite() > 0 && !port_.waitForBytesWritten(100 * count + 1000)) {
        const auto error = port_.error();
        if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError)
            fail("WriteFile function failed", EIO);
        port_.clearError();
    }
    return static_cast<int>(written);
}

void ComPort::clear(bool input, bool output)
{
    if (!isOpen())
        throw PortError("PurgeComm function failed", EBADF);
    // With neither direction asked for, no clear call is made.
    QSerialPort::Directions directions;
    if (input)
        directions |= QSerialPort::Input;
    if (output)
        directions |= QSerialPort::Output;
    errno = 0;
    if (directions && !port_.clear(directions))
        fail("PurgeComm function failed", EIO);
}

int ComPort::outputCount()
{
    if (!isOpen())
        throw PortError("ClearCommError function failed", EBADF);
    int queued = 0;
    // TIOCOUTQ gives the bytes waiting in the driver's output queue, and Qt's own unsent buffer is
    // added to them. A failing ioctl reports its own errno.
    if (::ioctl(static_cast<int>(port_.handle()), TIOCOUTQ, &queued) != 0)
        throw PortError("ClearCommError function failed", errno);
    return queued + static_cast<int>(port_.bytesToWrite());
}

qint64 ComPort::bytesWaiting() const
{
    // A closed port reports 0 instead of throwing.
    return isOpen() ? port_.bytesAvailable() : 0;
}

} // namespace vantrel
