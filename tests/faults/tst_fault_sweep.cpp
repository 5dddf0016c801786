// A whole session on the window, in virtual time: read the configuration,
// write a change and read it back, return to the beginning, read the data.
// For every byte of the session the port fails there (the adapter pulled):
// a read of the logger's byte, or a write of the tool's; and for every byte
// the logger sends, it falls silent there (switched off). Each run must end
// as the tool promises for that point, and the window must then do a whole
// download with the logger plugged in again.
#include "LoggerBytes.h"
#include "WindowFixture.h"
#include "common/Errors.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <deque>
#include <memory>
#include <tuple>

using namespace vantrel;
using namespace vantrel::test;

namespace {

enum class Fault { ReadFails, WriteFails, FallsSilent };
// What the logger sends, phase by phase.
enum class Phase { FirstHandshake, ReadBack, SecondHandshake, Download, Done };
// What the tool sends: three acknowledgements, the write, "S".
enum class Sent { FirstAck, Write, ReadBackAck, SecondAck, Command, Done };
constexpr int SentSizes[] = {31, 10, 31, 31, 1};

// The configuration answer: 2 noise bytes, 4 "U", the id, the count, 12 bytes.
constexpr int AnswerNoise = 2;
constexpr int AnswerSync = 4;
constexpr int IdAt = AnswerNoise + AnswerSync;
constexpr int FirstId = 5;
constexpr int ReadBackId = 6;
constexpr int FlightRecords = 8; // 16-bit ADC only: 2 bytes a record
constexpr int DumpHead = 3 + 11 + 12; // "UU", start byte, header, GPS reference
const QString ReadFailure = "ReadFile function failed (win error code: 5)";
const QString WriteFailure = "WriteFile function failed (win error code: 5)";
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

// The part of what the tool sends that its byte n belongs to, and n's offset.
std::pair<Sent, int> locateSent(int n)
{
    for (int part = 0; part < int(Sent::Done); ++part) {
        if (n < SentSizes[part])
            return {Sent(part), n};
        n -= SentSizes[part];
    }
    return {Sent::Done, 0};
}

// The scripted link whose write of the tool's byte n fails, as a pulled
// adapter's does; the byte does not reach the logger.
class FailingWrites : public ByteLink {
public:
    FailingWrites(ScriptedLink& link, int failingByte) : link_(link), failingByte_(failingByte) {}

    void open() override { link_.open(); }
    void close() override { link_.close(); }
    bool isOpen() const override { return link_.isOpen(); }
    int read(std::uint8_t* buffer, int maxBytes) override { return link_.read(buffer, maxBytes); }
    int write(const std::uint8_t* data, int count) override
    {
        for (int i = 0; i < count; ++i, ++written_) {
            if (written_ == failingByte_)
                throw PortError("WriteFile function failed", 5);
            link_.write(data + i, 1);
        }
        return count;
    }
    void clear(bool input, bool output) override { link_.clear(input, output); }
    int outputCount() override { return link_.outputCount(); }

private:
    ScriptedLink& link_;
    int failingByte_;
    int written_ = 0;
};

bool shown(QWidget* control, TForm1& window) { return control->isVisibleTo(&window); }

class SweepRun {
public:
    SweepRun(Fault fault, int n) : fault_(fault), n_(n)
    {
        fixture_.writeSettings(ValidSettings);
        window_ = &fixture_.create();
        link_ = &fixture_.useScriptedLink();
        if (fault == Fault::ReadFails)
            link_->failAfterDelivered(n);
        if (fault == Fault::WriteFails) {
            failingWrites_ = std::make_unique<FailingWrites>(*link_, n);
            window_->useLink(*failingWrites_, fixture_.context);
            failingSent_ = locateSent(n).first;
        } else {
            std::tie(faultPhase_, offset_) = bytes_.locate(n);
        }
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
        return fault_ == Fault::FallsSilent ? bytes_.sentOf(phase, n_) : bytes_.phases[int(phase)];
    }
    // How much of `phase`'s answer arrives, when the fault lies in or before it.
    int answerGot(Phase phase) const { return faultPhase_ == phase ? offset_ : 0; }

    void expectPortFailure()
    {
        ended_ = true;
        QCOMPARE(fixture_.messages.shown.size(), size_t(1));
        QCOMPARE(fixture_.messages.shown[0].first, MessageKind::Error);
        QCOMPARE(fixture_.messages.shown[0].second, fault_ == Fault::WriteFails ? WriteFailure : ReadFailure);
    }
    // The tool sent the bytes before the failing one, and not that one.
    void expectSentUpTo(const QByteArray& writtenBefore, int upTo)
    {
        QCOMPARE(link_->written().size(), writtenBefore.size() + upTo);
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
        if (failingSent_ == Sent::FirstAck) {
            expectPortFailure();
            expectSentUpTo({}, locateSent(n_).second);
            QVERIFY(!window.Progress.ConfigRead);
            QVERIFY(!window.GroupBox1->isVisibleTo(&window)); // the block was not taken
            QVERIFY(shown(window.ResetButton1, window));
            QVERIFY(window.Startbutton->isEnabled());
            return;
        }
        if (faultPhase_ != Phase::FirstHandshake)
            return;
        if (fault_ == Fault::ReadFails) {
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
        if (failingSent_ == Sent::Write) {
            expectPortFailure();
            expectSentUpTo(writtenBefore, locateSent(n_).second);
            QVERIFY(shown(window.SchreibButton1, window)); // it failed before the button went
            QVERIFY(!window.Progress.AfterWrite);
            return;
        }
        const QByteArray written = link_->written().mid(writtenBefore.size());
        QCOMPARE(written.left(1), QByteArray("c"));
        if (faultPhase_ != Phase::FirstHandshake)
            QCOMPARE(written.left(10), QByteArray("c\x41\x00\x31\x00\x00\x00\x80\x00\x07", 10));
        QVERIFY(!shown(window.SchreibButton1, window));
        if (failingSent_ == Sent::ReadBackAck) {
            expectPortFailure();
            expectSentUpTo(writtenBefore, 10 + locateSent(n_).second);
            QVERIFY(!window.Progress.AfterWrite);
            QVERIFY(shown(window.LoggerButton, window)); // the write's last step did not run
            return;
        }
        if (faultPhase_ > Phase::ReadBack)
            return;

        if (fault_ == Fault::ReadFails) {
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
        const QByteArray writtenBefore = link_->written();
        window.LoggerButton->click();

        if (failingSent_ == Sent::SecondAck || failingSent_ == Sent::Command) {
            expectPortFailure();
            const bool acknowledged = failingSent_ == Sent::Command;
            expectSentUpTo(writtenBefore, acknowledged ? 31 : locateSent(n_).second);
            QCOMPARE(window.Progress.ConfigRead, acknowledged);
            QVERIFY(!window.GroupBox1->isVisibleTo(&window)); // not taken, or hidden by the download
            QCOMPARE(window.Flight.LastRecordIndex, 0);
            QVERIFY(!window.SaveButton->isEnabled());
            QVERIFY(shown(window.LoggerButton, window));
            return;
        }

        if (faultPhase_ <= Phase::SecondHandshake) {
            if (fault_ == Fault::ReadFails) {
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
        if (fault_ == Fault::ReadFails && faultPhase_ == Phase::Download) {
            expectPortFailure();
            // After the start byte the records completed before the failure
            // are the flight, none of them a count of the flight before.
            const int records = offset_ < DumpHead ? 0 : (offset_ - DumpHead) / 2;
            QCOMPARE(window.Flight.LastRecordIndex, offset_ < 3 ? 0 : records - 1);
            QCOMPARE(window.SaveButton->isEnabled(), records > 0);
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
    Phase faultPhase_ = Phase::Done; // where the logger's bytes fail or stop
    int offset_ = 0;
    Sent failingSent_ = Sent::Done; // where the tool's write fails
    std::unique_ptr<FailingWrites> failingWrites_;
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
                QTest::addRow("read fails at %d (%s)", n, qPrintable(where)) << Fault::ReadFails << n;
            QTest::addRow("silent from %d (%s)", n, qPrintable(where)) << Fault::FallsSilent << n;
        }
        const char* sentNames[] = {"first acknowledgement", "write", "read-back acknowledgement",
                                   "second acknowledgement", "command"};
        for (int n = 0; locateSent(n).first != Sent::Done; ++n) {
            const auto [part, offset] = locateSent(n);
            QTest::addRow("write fails at %d (%s byte %d)", n, sentNames[int(part)], offset) << Fault::WriteFails << n;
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
