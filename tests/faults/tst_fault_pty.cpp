// The logger's adapter pulled out in the middle of a handshake and of a
// download, over a real pseudo-terminal in real time: the window shows the
// port's error, stays usable, and after "return to beginning" a new download
// from the plugged-in logger works.
#include "WindowFixture.h"
#include "sim/PtyLoggerHost.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

using namespace vantrel;
using namespace vantrel::test;
namespace sim = vantrel::sim;

namespace {

constexpr int RecoveryRecords = 50;
const sim::ConfigBlock Adc16Only = {0x01, 0x00, 49, 0, 0, 0, 0x80, 0, 4, 0, 9};

std::unique_ptr<sim::PtyLoggerHost> startLogger(const QString& linkPath, sim::Fault fault, int records,
                                                bool unthrottled)
{
    sim::HostOptions options;
    options.device.config = Adc16Only;
    options.device.flight = sim::generateFlight(3, records);
    options.device.fault.kind = fault;
    options.switchOnDelayMs = 100;
    options.unthrottled = unthrottled;
    options.linkPath = linkPath;
    auto host = std::make_unique<sim::PtyLoggerHost>(options);
    host->start();
    return host;
}

// Pulls the adapter, from inside the running handler's waits, once `due`
// holds; the window keeps processing timers while it waits for the line.
class AdapterPull {
public:
    AdapterPull(sim::PtyLoggerHost& host, std::function<bool()> due) : host_(host), due_(std::move(due))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (!pulled && due_()) {
                host_.stop();
                pulled = true;
            }
        });
        timer_.start(10);
    }
    bool pulled = false;

private:
    sim::PtyLoggerHost& host_;
    std::function<bool()> due_;
    QTimer timer_;
};

class PtyFixture {
public:
    PtyFixture()
    {
        linkPath = fixture.configHome.filePath("ttyLogger");
        fixture.writeSettings("[ComPort1]\nPort=" + linkPath.toLocal8Bit()
                              + "\nBaudRate=38400\nStopBits=1\nDataBits=8\nParity=None\nFlowControl=None\n");
    }

    void expectPortError()
    {
        QCOMPARE(fixture.messages.shown.size(), size_t(1));
        QCOMPARE(fixture.messages.shown[0].first, MessageKind::Error);
        QVERIFY2(fixture.messages.shown[0].second.startsWith("ReadFile function failed (win error code: "),
                 qPrintable(fixture.messages.shown[0].second));
    }

    // The logger plugged in again: reset, then a whole download.
    void downloadAfterReset()
    {
        TForm1& window = *fixture.window;
        auto logger = startLogger(linkPath, sim::Fault::None, RecoveryRecords, true);
        QVERIFY(window.ResetButton1->isVisibleTo(&window));
        window.ResetButton1->click();
        window.LoggerButton->click();
        QCOMPARE(window.Flight.LastRecordIndex, RecoveryRecords - 1);
        QCOMPARE(window.StatusBar1->panelText(1), QString("49 data sets read - please save file now"));
        QVERIFY(window.SaveButton->isEnabled());
        QCOMPARE(fixture.messages.shown.size(), size_t(1)); // only the earlier error
        window.ResetButton1->click();
    }

    WindowFixture fixture;
    QString linkPath;
};

} // namespace

class FaultPtyTest : public QObject {
    Q_OBJECT

private slots:
    // The "U" run never ends: once the logger has sent it for a moment, the
    // handshake sits in its wait for the run's end when the adapter goes.
    // The run without end is timed in virtual time by the handshake's tests;
    // this is the real port's error.
    void vanishesDuringTheHandshake()
    {
        PtyFixture pty;
        auto logger = startLogger(pty.linkPath, sim::Fault::EndlessSync, 10, false);
        TForm1& window = pty.fixture.create();
        QElapsedTimer clicked;
        clicked.start();
        AdapterPull pull(*logger, [&] { return logger->isSwitchedOn() && clicked.elapsed() >= 400; });

        window.Startbutton->click();

        QVERIFY(pull.pulled);
        pty.expectPortError();
        QVERIFY(window.StatusBar1->panelText(1).startsWith("switch on the logger now <"));
        QVERIFY(!window.Progress.ConfigRead);
        QVERIFY(!window.GroupBox1->isVisibleTo(&window));
        pty.downloadAfterReset();
    }

    // A flight of 3000 records at the line's pace takes over a second; the
    // adapter goes after 200 of them.
    void vanishesDuringTheDownload()
    {
        PtyFixture pty;
        auto logger = startLogger(pty.linkPath, sim::Fault::None, 3000, false);
        TForm1& window = pty.fixture.create();
        AdapterPull pull(*logger, [&] { return window.StatusBar1->panelText(0).toInt() >= 200; });

        window.LoggerButton->click();

        QVERIFY(pull.pulled);
        pty.expectPortError();
        // The records that came are the flight, to be saved as they are.
        const int received = window.StatusBar1->panelText(0).toInt();
        QVERIFY(received >= 200);
        QCOMPARE(window.Flight.LastRecordIndex, received - 1);
        QVERIFY(window.SaveButton->isEnabled());
        pty.downloadAfterReset();
    }
};

QTEST_MAIN(FaultPtyTest)
#include "tst_fault_pty.moc"
