// A whole session on the window, in virtual time: read the configuration,
// write a change and read it back, return to the beginning, read the data.
// For every byte N of what the logger sends, the port fails there (the
// adapter pulled) or the logger falls silent there (switched off); each run
// must end as the tool promises for that point, and the window must then do
// a whole download with the logger plugged in again.
#include "LoggerBytes.h"
#include "WindowFixture.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <deque>
#include <tuple>

using namespace vantrel;
using namespace vantrel::test;

namespace {

enum class Fault { PortFails, FallsSilent };
enum class Phase { FirstHandshake, ReadBack, SecondHandshake, Download, Done };

// The configuration answer: 2 noise bytes, 4 "U", the id, the count, 12 bytes.
constexpr int AnswerNoise = 2;
constexpr int AnswerSync = 4;
constexpr int IdAt = AnswerNoise + AnswerSync;
constexpr int FirstId = 5;
constexpr int ReadBackId = 6;
constexpr int FlightRecords = 8; // 16-bit ADC only: 2 bytes a record
constexpr int DumpHead = 3 + 11 + 12; // "UU", start byte, header, GPS reference
const QString PortFailure = "ReadFile function failed (win error code: 5)";
const QString NoDataText = "no data received !!!";

const QByteArray firstReply = configReply(0x01, 0x00, 49, 20, 0x00, 0x80, 0, 7, 3, 0);
const QByteArray readBackReply = configReply(0x41, 0x00, 49, 20, 0x00, 0x80, 0, 7, 3, 0);

QByteArray flightDump()
{
    QByteArray records;
    for (int r = 0; r < FlightRecords; ++r)
        records.append(char(0x10 + r)).append(char(r));
    return "UU\x01" + dataHeader(0x01, 0x00, 2 * FlightRecords)
        + QByteArray("N\x04\x08?E\x00\x01\x01\x00\x00\x00\x2a", 12) + records;
}

// What the logger sends in each phase, in order.
struct SessionBytes {
    QByteArray phases[4] = {configAnswer(FirstId, firstReply), configAnswer(ReadBackId, readBackReply),
                            configAnswer(FirstId, firstReply), flightDump()};

    int total() const
    {
        int sum = 0;
        for (const QByteArray& bytes : phases)
            sum += int(bytes.size());
        return sum;
    }
    // The phase that byte n belongs to, and n's offset within it.
    std::pair<Phase, int> locate(int n) const
    {
        for (int phase = 0; phase < 4; ++phase) {
            if (n < phases[phase].size())
                return {Phase(phase), n};
            n -= int(phases[phase].size());
        }
        return {Phase::Done, 0};
    }
    // The phase's bytes that go out when the logger stops after `sent` bytes.
    QByteArray sentOf(Phase phase, int sent) const
    {
        int before = 0;
        for (int p = 0; p < int(phase); ++p)
            before += int(phases[p].size());
        return phases[int(phase)].left(std::max(0, sent - before));
    }
};

// The status text of a handshake that got the first `got` bytes of its answer;
// empty when they do not make a logger.
QString configurationText(const QByteArray& answer, int got)
{
    if (got <= AnswerNoise)
        return {}; // no "U" came: the wait for it runs out
    if (got <= IdAt)
        return "configuration received : 0 "; // silence ended the "U" run
    QString text = "configuration received : " + QString::number(quint8(answer[IdAt])) + " ";
    if (got == IdAt + 1)
        return text; // no count
    const int count = quint8(answer[IdAt + 1]);
    for (int i = 1; i <= count; ++i)
        text += QString::number(i < got - IdAt - 1 ? quint8(answer[IdAt + 1 + i]) : 0) + " ";
    return text;
}

bool shown(QWidget* control, TForm1& window) { return control->isVisibleTo(&window); }

class SweepRun {
public:
    SweepRun(Fault fault, int n) : fault_(fault), n_(n)
    {
        fixture_.writeSettings(ValidSettings);
        window_ = &fixture_.create();
        link_ = &fixture_.useScriptedLink();
        if (fault == Fault::PortFails)
            link_->failAfterDelivered(n);
        std::tie(faultPhase_, offset_) = bytes_.locate(n);
    }
    ~SweepRun() { fixture_.window.reset(); } // before the links it talks to

    // The session as far as the window lets the user go, checking the ending
    // at the point of the fault.
    void run()
    {
        readConfiguration();
        if (!ended_ && !QTest::currentTestFailed())
            writeAndReadBack();
        if (!ended_ && !QTest::currentTestFailed())
            readData();
    }

    // The logger whole again: the window gets back to a complete download.
    void recover()
    {
        TForm1& window = *window_;
        if (!shown(window.ResetButton1, window) && !shown(window.LoggerButton, window)) {
            // A read-back found no logger: only the editor is left, and a
            // write with a logger that answers brings the reset back.
            link_->onWrite(0x63, bytes_.phases[1], 300);
            window.SpeedCheckBox->toggle();
            window.SchreibButton1->click();
        }
        if (shown(window.ResetButton1, window))
            window.ResetButton1->click();
        ScriptedLink& fresh = recoveryLinks_.emplace_back(fixture_.clock);
        window.useLink(fresh, fixture_.context);
        fresh.onWrite(0x53, bytes_.phases[3]);
        fresh.send(bytes_.phases[2], 500);
        const size_t messagesBefore = fixture_.messages.shown.size();
        window.LoggerButton->click();
        QCOMPARE(window.Flight.LastRecordIndex, FlightRecords - 1);
        QCOMPARE(window.StatusBar1->panelText(1), QString("7 data sets read - please save file now"));
        QVERIFY(window.SaveButton->isEnabled());
        QCOMPARE(fixture_.messages.shown.size(), messagesBefore);
    }

private:
    // What the logger sends in `phase`: all of it when the port fails, up to
    // the point of silence otherwise.
    QByteArray scheduled(Phase phase) const
    {
        return fault_ == Fault::PortFails ? bytes_.phases[int(phase)] : bytes_.sentOf(phase, n_);
    }
    // How much of `phase`'s answer arrives, when the fault lies in or before it.
    int answerGot(Phase phase) const { return faultPhase_ == phase ? offset_ : 0; }

    void expectPortFailure()
    {
        ended_ = true;
        QCOMPARE(fixture_.messages.shown.size(), size_t(1));
        QCOMPARE(fixture_.messages.shown[0].first, MessageKind::Error);
        QCOMPARE(fixture_.messages.shown[0].second, PortFailure);
    }

    void expectNoLogger()
    {
        ended_ = true;
        TForm1& window = *window_;
        QCOMPARE(window.StatusBar1->panelText(1), QString(NoLoggerText));
        QVERIFY(!shown(window.ResetButton1, window));
        QVERIFY(fixture_.messages.shown.empty());
    }

    // A handshake that got part of its answer still ends with a block read.
    void expectBlockRead(const QByteArray& answer, int got)
    {
        TForm1& window = *window_;
        QCOMPARE(window.StatusBar1->panelText(1), configurationText(answer, got));
        QVERIFY(window.Progress.ConfigRead);
        QVERIFY(link_->written().endsWith(QByteArray(31, '\x0f')));
        QVERIFY(shown(window.ResetButton1, window));
        QVERIFY(window.GroupBox1->isVisibleTo(&window));
        QVERIFY(fixture_.messages.shown.empty());
    }

    // "read configuration".
    void readConfiguration()
    {
        TForm1& window = *window_;
        link_->sendAt(500, scheduled(Phase::FirstHandshake));
        window.Startbutton->click();
        if (faultPhase_ != Phase::FirstHandshake)
            return;
        if (fault_ == Fault::PortFails) {
            expectPortFailure();
            QVERIFY(!window.Progress.ConfigRead);
            QVERIFY(link_->written().isEmpty()); // no acknowledgement
            QVERIFY(shown(window.ResetButton1, window));
            QVERIFY(window.Startbutton->isEnabled());
        } else if (configurationText(bytes_.phases[0], offset_).isEmpty()) {
            expectNoLogger();
            QVERIFY(!window.Progress.ConfigRead);
            QVERIFY(link_->written().isEmpty());
        } else {
            expectBlockRead(bytes_.phases[0], offset_); // the read-back will find the logger off
        }
    }

    // A change written and read back.
    void writeAndReadBack()
    {
        TForm1& window = *window_;
        const QByteArray readBack = scheduled(Phase::ReadBack);
        if (!readBack.isEmpty())
            link_->onWrite(0x63, readBack, 300);
        window.SpeedCheckBox->setChecked(true);
        const QByteArray writtenBefore = link_->written();
        window.SchreibButton1->click();
        const QByteArray written = link_->written().mid(writtenBefore.size());
        QCOMPARE(written.left(1), QByteArray("c"));
        if (faultPhase_ != Phase::FirstHandshake)
            QCOMPARE(written.left(10), QByteArray("c\x41\x00\x31\x00\x00\x00\x80\x00\x07", 10));
        QVERIFY(!shown(window.SchreibButton1, window));
        if (faultPhase_ > Phase::ReadBack)
            return;

        if (fault_ == Fault::PortFails) {
            expectPortFailure();
            QVERIFY(!window.Progress.AfterWrite);
            QVERIFY(shown(window.LoggerButton, window)); // the write's last step did not run
            QCOMPARE(written.size(), qsizetype(10)); // no acknowledgement
        } else if (const int got = answerGot(Phase::ReadBack); configurationText(bytes_.phases[1], got).isEmpty()) {
            expectNoLogger();
            QVERIFY(!shown(window.LoggerButton, window));
            QVERIFY(!shown(window.Startbutton, window));
            QVERIFY(window.GroupBox1->isVisibleTo(&window)); // the editor stays
        } else {
            expectBlockRead(bytes_.phases[1], got);
            QVERIFY(!shown(window.LoggerButton, window));
        }
    }

    // "return to beginning", then "read data".
    void readData()
    {
        TForm1& window = *window_;
        window.ResetButton1->click();
        const QByteArray answer = scheduled(Phase::SecondHandshake);
        if (!answer.isEmpty())
            link_->send(answer, 500);
        const QByteArray dump = scheduled(Phase::Download);
        if (!dump.isEmpty())
            link_->onWrite(0x53, dump);
        window.LoggerButton->click();

        if (faultPhase_ <= Phase::SecondHandshake) {
            if (fault_ == Fault::PortFails) {
                expectPortFailure();
                QVERIFY(!link_->written().endsWith('S'));
                QVERIFY(shown(window.LoggerButton, window));
                QVERIFY(!window.SaveButton->isEnabled());
                return;
            }
            if (configurationText(bytes_.phases[2], answerGot(Phase::SecondHandshake)).isEmpty()) {
                expectNoLogger();
                QVERIFY(shown(window.LoggerButton, window));
                QVERIFY(!link_->written().endsWith('S'));
                return;
            }
        }
        if (fault_ == Fault::PortFails && faultPhase_ == Phase::Download) {
            expectPortFailure();
            QCOMPARE(window.Flight.LastRecordIndex, 0);
            QVERIFY(!window.SaveButton->isEnabled());
            QVERIFY(shown(window.LoggerButton, window)); // the download's end did not run
            return;
        }
        QVERIFY(link_->written().endsWith('S'));
        QVERIFY(!shown(window.LoggerButton, window));
        QVERIFY(!shown(window.Startbutton, window));
        if (faultPhase_ == Phase::Done) {
            QCOMPARE(window.Flight.LastRecordIndex, FlightRecords - 1);
            QVERIFY(fixture_.messages.shown.empty());
            return;
        }
        const int got = answerGot(Phase::Download);
        if (got < 3) { // no start byte
            QVERIFY(!window.SaveButton->isEnabled());
        } else {
            // The record the logger fell silent in counts, with zeros.
            const int lastRecord = got < DumpHead ? 0 : (got - DumpHead) / 2;
            QCOMPARE(window.Flight.LastRecordIndex, lastRecord);
            QCOMPARE(window.StatusBar1->panelText(1),
                     QString::number(lastRecord) + " data sets read - please save file now");
            QVERIFY(window.SaveButton->isEnabled());
            for (int r = 0; r < lastRecord; ++r)
                QCOMPARE(window.Flight.store.at(r).adc16(), (0x10 + r) * 256 + r);
            if (lastRecord >= 5) {
                QVERIFY(fixture_.messages.shown.empty());
                return;
            }
        }
        QCOMPARE(fixture_.messages.shown.size(), size_t(1));
        QCOMPARE(fixture_.messages.shown[0].second, NoDataText);
    }

    Fault fault_;
    int n_;
    SessionBytes bytes_;
    Phase faultPhase_ = Phase::Done;
    int offset_ = 0;
    bool ended_ = false;
    std::deque<ScriptedLink> recoveryLinks_; // outlive the window
    WindowFixture fixture_;
    TForm1* window_ = nullptr;
    ScriptedLink* link_ = nullptr;
};

} // namespace

Q_DECLARE_METATYPE(Fault)

class FaultSweepTest : public QObject {
    Q_OBJECT

private slots:
    void everyByteOfASession_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<int>("n");
        const SessionBytes bytes;
        const char* phaseNames[] = {"first handshake", "read-back", "second handshake", "download", "end"};
        for (int n = 0; n <= bytes.total(); ++n) {
            const auto [phase, offset] = bytes.locate(n);
            const QString where = QString("%1 byte %2").arg(phaseNames[int(phase)]).arg(offset);
            if (n < bytes.total())
                QTest::addRow("port fails at %d (%s)", n, qPrintable(where)) << Fault::PortFails << n;
            QTest::addRow("silent from %d (%s)", n, qPrintable(where)) << Fault::FallsSilent << n;
        }
    }
    void everyByteOfASession()
    {
        QFETCH(Fault, fault);
        QFETCH(int, n);
        SweepRun run(fault, n);
        run.run();
        if (QTest::currentTestFailed())
            return;
        run.recover();
    }
};

QTEST_MAIN(FaultSweepTest)
#include "tst_fault_sweep.moc"
