// How fast the window takes a full store through its download, live plot
// included, when the line delivers as fast as the window reads: records and
// bytes per second, and how many times the 38400-baud line rate that is.
// The window runs shown, on the platform Qt is given (QT_QPA_PLATFORM;
// offscreen when there is no display).
// Usage: vantrel-bench-download [rounds [PlotDecimation...]]
//   rounds: default 3, the best round counts; PlotDecimation: values to run
//   besides 1 and the drawing-speed probe's.
#include "app/WindowContext.h"
#include "app/flugdaten.h"
#include "sim/LoggerDevice.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

using namespace vantrel;

namespace {

constexpr int LineBytesPerSecond = 3840; // 38400 baud, 8N1
constexpr int StoreRecords = 65536;
constexpr quint8 MemoryUnits = 16; // 16 x 32 kByte: room for 65536 records of 8 bytes

// The logger's answer to "S" for a full store of the 16-bit ADC and GPS
// (8 bytes a record), byte budget 0: as the simulated logger sends it.
QByteArray fullStoreDump()
{
    sim::DeviceSetup setup;
    setup.config = {0x01, 0x40, 49, 0, 0, 0, 0x80, 0, 1, 0, 1};
    setup.memoryUnits = MemoryUnits;
    setup.flight = sim::generateFlight(1, StoreRecords);
    sim::LoggerDevice device(setup);
    device.switchOn();
    QByteArray dump;
    for (const sim::Burst& burst : device.receive(QByteArray(sim::LoggerDevice::AckLength, sim::LoggerDevice::AckByte)
                                                  + sim::LoggerDevice::DumpCommand))
        dump += burst.bytes;
    return dump;
}

// A line that hands over the whole dump at once after "S", and nothing
// before it; once the dump is out it is silent without waiting.
class InstantLink : public ByteLink {
public:
    explicit InstantLink(QByteArray dump) : dump_(std::move(dump)) {}

    void open() override { open_ = true; }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }

    int read(std::uint8_t* buffer, int maxBytes) override
    {
        const int count = static_cast<int>(std::min<qsizetype>(maxBytes, pending_.size() - served_));
        std::memcpy(buffer, pending_.constData() + served_, static_cast<std::size_t>(count));
        served_ += count;
        return count;
    }
    int write(const std::uint8_t* data, int count) override
    {
        for (int i = 0; i < count; ++i) {
            if (data[i] == sim::LoggerDevice::DumpCommand) {
                pending_ = dump_;
                served_ = 0;
            }
        }
        return count;
    }
    void clear(bool input, bool) override
    {
        if (input)
            served_ = pending_.size();
    }
    int outputCount() override { return 0; }

    qsizetype served() const { return served_; }

private:
    QByteArray dump_;
    QByteArray pending_;
    qsizetype served_ = 0;
    bool open_ = false;
};

class PrintedMessages : public MessageSink {
public:
    void showMessage(MessageKind, const QString& text) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        shown = true;
    }
    bool shown = false;
};

struct Round {
    qint64 nanoseconds = 0;
    qsizetype bytes = 0;
    int records = 0;
};

// One download through the window's "read data", the configuration taken as
// read (memory size from the reply) and the port open.
Round download(TForm1& window, InstantLink& link, std::int32_t plotDecimation)
{
    window.ResetButton1->click();
    link.open();
    window.Progress.ConfigRead = true;
    window.Config.EepromKBytes = MemoryUnits * 32;
    window.PlotDecimation = plotDecimation;
    QElapsedTimer timer;
    timer.start();
    window.LoggerButton->click();
    Round round;
    round.nanoseconds = timer.nsecsElapsed();
    round.bytes = link.served();
    round.records = window.Flight.LastRecordIndex + 1;
    return round;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window's settings file and the flight library it keeps each
    // download in go to a folder of their own, never the user's.
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", configHome.filePath("data").toLocal8Bit());
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    // The link and the context outlive the window, whose end closes the link.
    InstantLink link(fullStoreDump());
    std::optional<WindowOperationContext> context;
    PrintedMessages messages;
    FormHooks hooks;
    hooks.messages = &messages;
    hooks.runDialog = [](QDialog&) { return int(QDialog::Rejected); }; // first start: default settings
    TForm1 window(std::move(hooks));
    const std::int32_t probed = window.PlotDecimation;
    window.show();
    while (window.windowHandle() == nullptr || !window.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    context.emplace(*window.StatusBar1);
    window.useLink(link, *context);

    std::printf("Download of a full store (%d records of 8 bytes, 16-bit ADC + GPS) through the window,\n"
                "live plot and status bar repainted per record; platform %s; best of %d rounds.\n"
                "The drawing-speed probe set PlotDecimation %d.\n\n",
                StoreRecords, qPrintable(QGuiApplication::platformName()), rounds, probed);
    std::printf("%-16s %8s %10s %12s %12s %12s %14s\n", "PlotDecimation", "records", "seconds", "records/s",
                "bytes/s", "x line rate", "us per record");
    QList<std::int32_t> decimations{1, probed};
    for (int i = 2; i < argc; ++i)
        decimations << std::atoi(argv[i]);
    decimations.removeIf([](std::int32_t decimation) { return decimation == 0; }); // the live plot divides by it
    std::sort(decimations.begin(), decimations.end());
    decimations.erase(std::unique(decimations.begin(), decimations.end()), decimations.end());
    bool complete = true;
    for (std::int32_t decimation : decimations) {
        Round best;
        for (int r = 0; r < rounds; ++r) {
            const Round round = download(window, link, decimation);
            complete = complete && round.records == StoreRecords && !messages.shown;
            if (best.nanoseconds == 0 || round.nanoseconds < best.nanoseconds)
                best = round;
        }
        const double seconds = static_cast<double>(best.nanoseconds) / 1e9;
        const double bytesPerSecond = static_cast<double>(best.bytes) / seconds;
        const QString label = QString::number(decimation) + (decimation == probed ? " (probe)" : "");
        std::printf("%-16s %8d %10.3f %12.0f %12.0f %12.1f %14.1f\n", qPrintable(label), best.records, seconds,
                    best.records / seconds, bytesPerSecond, bytesPerSecond / LineBytesPerSecond,
                    seconds * 1e6 / best.records);
    }
    if (!complete) {
        std::fprintf(stderr, "a download did not fill the store\n");
        return 1;
    }
    return 0;
}
