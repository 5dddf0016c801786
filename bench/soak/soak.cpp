// Soak: the window reads the configuration and the data from the simulated
// logger on a pseudo-terminal, unthrottled, session after session ("read
// data", then "return to beginning"), through the real port. Reports the time
// per session and the memory at the start and the end, so growth shows. The
// logger runs as a program of its own, so only the tool's memory counts.
// Usage: vantrel-soak [sessions [records]]   (default 200 sessions of 2000 records)
#include "app/flugdaten.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <vector>

using namespace vantrel;

namespace {

// Records the 16-bit ADC and GPS: 8 bytes a record.
constexpr char SoakConfig[] = "1,64,49,0,0,0,128,0,1,0,1";
constexpr int RecordBytes = 8;

// vantrel-logger-sim on a pseudo-terminal behind a fixed link; counts the
// times it was switched off, which it reports as it goes.
class SimulatedLogger {
public:
    SimulatedLogger(const QString& linkPath, int records)
    {
        process_.start(VANTREL_LOGGER_SIM,
                       {"--link", linkPath, "--unthrottled", "--records", QString::number(records), "--seed", "17",
                        "--config", SoakConfig,
                        // After the drain and the prompt, as a pilot switches the logger on.
                        "--switch-on-delay", "100"});
        // It prints the device once the line is ready.
        running_ = process_.waitForReadyRead(5000);
        process_.setReadChannel(QProcess::StandardError);
    }
    ~SimulatedLogger()
    {
        process_.terminate();
        process_.waitForFinished(5000);
    }
    bool running() const { return running_; }

    // Closing the port switches the logger off; the next session switches it on.
    bool waitUntilSwitchedOff(int times)
    {
        for (QDeadlineTimer deadline(5000); switchOffs_ < times;) {
            if (!process_.canReadLine() && !process_.waitForReadyRead(int(deadline.remainingTime())))
                return false;
            while (process_.canReadLine())
                if (process_.readLine().contains("switched off"))
                    ++switchOffs_;
        }
        return true;
    }

private:
    QProcess process_;
    bool running_ = false;
    int switchOffs_ = 0;
};

struct Memory {
    long rssKiB = 0;
    std::size_t heapBytes = 0; // allocated and not freed
};

Memory memoryNow()
{
    Memory memory;
    QFile status("/proc/self/status");
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                memory.rssKiB = line.mid(6).trimmed().split(' ').first().toLong();
    memory.heapBytes = mallinfo2().uordblks;
    return memory;
}

class FailOnMessage : public MessageSink {
public:
    void showMessage(MessageKind, const QString& text) override
    {
        std::fprintf(stderr, "soak: the window said \"%s\"\n", qPrintable(text));
        std::exit(1);
    }
};

void printMemory(const char* when, const Memory& memory)
{
    std::printf("memory %-25s RSS %6ld KiB, heap in use %8zu bytes\n", when, memory.rssKiB, memory.heapBytes);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    // The flight library too: every session's download is kept.
    qputenv("XDG_DATA_HOME", home.filePath("data").toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        QDir().mkpath(home.filePath("runtime"));
        QFile::setPermissions(home.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", home.filePath("runtime").toLocal8Bit());
    }
    QApplication application(argc, argv);
    const int sessions = std::max(2, argc > 1 ? std::atoi(argv[1]) : 200);
    const int records = argc > 2 ? std::atoi(argv[2]) : 2000;

    const QString linkPath = home.filePath("ttyLogger");
    SimulatedLogger logger(linkPath, records);
    if (!logger.running()) {
        std::fprintf(stderr, "soak: the simulated logger did not start\n");
        return 1;
    }

    QDir().mkpath(home.filePath("vantrel"));
    QFile settings(home.filePath("vantrel/logger3.ini"));
    if (!settings.open(QIODevice::WriteOnly))
        return 1;
    settings.write("[ComPort1]\nPort=" + linkPath.toLocal8Bit()
                   + "\nBaudRate=38400\nStopBits=1\nDataBits=8\nParity=None\nFlowControl=None\n");
    settings.close();

    FailOnMessage messages;
    FormHooks hooks;
    hooks.messages = &messages;
    hooks.runDialog = [](QDialog&) { return int(QDialog::Rejected); };
    TForm1 window(std::move(hooks));
    window.show();

    const Memory atStart = memoryNow();
    std::vector<Memory> memoryAfter; // after each session
    std::vector<double> sessionMs;
    QElapsedTimer total;
    total.start();
    for (int session = 1; session <= sessions; ++session) {
        QElapsedTimer timer;
        timer.start();
        window.LoggerButton->click();
        if (window.Flight.LastRecordIndex != records - 1) {
            std::fprintf(stderr, "soak: session %d stored %d records, not %d\n", session,
                         window.Flight.LastRecordIndex + 1, records);
            return 1;
        }
        window.ResetButton1->click();
        sessionMs.push_back(timer.nsecsElapsed() / 1e6);
        if (!logger.waitUntilSwitchedOff(session)) {
            std::fprintf(stderr, "soak: the logger was not switched off after session %d\n", session);
            return 1;
        }
        memoryAfter.push_back(memoryNow());
    }

    std::vector<double> sorted = sessionMs;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (double ms : sessionMs)
        sum += ms;
    std::printf("%d sessions of handshake + download of %d records (%d bytes), unthrottled, in %.1f s\n", sessions,
                records, records * RecordBytes, total.elapsed() / 1000.0);
    std::printf("time per session: mean %.1f ms, median %.1f ms, min %.1f ms, max %.1f ms\n",
                sum / double(sessions), sorted[sorted.size() / 2], sorted.front(), sorted.back());
    printMemory("before the first session", atStart);
    for (int session : {1, 10, sessions / 2, sessions})
        if (session >= 1 && session <= sessions)
            printMemory(qPrintable(QString("after session %1").arg(session)), memoryAfter[std::size_t(session - 1)]);
    // Caches fill in the first sessions; a leak keeps growing in the second half.
    const Memory& half = memoryAfter[std::size_t(sessions / 2 - 1)];
    const Memory& last = memoryAfter.back();
    std::printf("growth over the second half: RSS %+ld KiB, heap %+lld bytes\n", last.rssKiB - half.rssKiB,
                static_cast<long long>(last.heapBytes) - static_cast<long long>(half.heapBytes));
    return 0;
}
