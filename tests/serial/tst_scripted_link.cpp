// The scripted link in virtual time: what each read delivers and when, for
// the lines the protocol tests and the fuzz target script.
#include "ScriptedLink.h"
#include "common/Errors.h"

#include <QTest>

using namespace vantrel;
using vantrel::test::ScriptedLink;
using vantrel::test::VirtualClock;

class ScriptedLinkTest : public QObject {
    Q_OBJECT

    // Runs a script of steps separated by ';' and returns what each read gave:
    // "<moment in us> <bytes in hex>", "-" for none, the error's text for a port error.
    //   send MS HEX    the logger sends HEX after a pause of MS ms
    //   at MS HEX      the logger sends HEX from the moment MS
    //   paced US HEX   the logger sends HEX a byte every US us
    //   answer HEX     the logger answers a write of 0x53 with HEX after 1 ms
    //   fail N         reads fail once N bytes were delivered
    //   clock US       the clock stands at US
    //   write HEX      the tool writes HEX
    //   clear          the tool discards what has arrived
    //   read [N]       one read of at most N bytes (256)
    static QString run(const QString& script)
    {
        VirtualClock clock;
        ScriptedLink link(clock);
        link.open();
        QStringList reads;
        for (const QString& step : script.split(';', Qt::SkipEmptyParts)) {
            const QStringList word = step.split(' ', Qt::SkipEmptyParts);
            const QString& verb = word[0];
            auto bytes = [&](int i) { return QByteArray::fromHex(word.value(i).toLatin1()); };
            if (verb == "send")
                link.send(bytes(2), word[1].toLongLong());
            else if (verb == "paced")
                link.send(bytes(2), 0, word[1].toLongLong());
            else if (verb == "at")
                link.sendAt(word[1].toLongLong(), bytes(2));
            else if (verb == "answer")
                link.onWrite(0x53, bytes(1));
            else if (verb == "fail")
                link.failAfterDelivered(word[1].toLongLong());
            else if (verb == "clock")
                clock.nowUs = word[1].toLongLong();
            else if (verb == "write")
                link.write(reinterpret_cast<const std::uint8_t*>(bytes(1).constData()), int(bytes(1).size()));
            else if (verb == "clear")
                link.clear(true, false);
            else if (verb == "read") {
                std::uint8_t buffer[256];
                try {
                    const int count = link.read(buffer, word.size() > 1 ? word[1].toInt() : 256);
                    const QByteArray got(reinterpret_cast<const char*>(buffer), count);
                    reads << QString("%1 %2").arg(clock.nowUs).arg(count ? QString(got.toHex()) : "-");
                } catch (const PortError& error) {
                    reads << QString::fromStdString(error.what());
                }
            } else
                qFatal("unknown step %s", qPrintable(step));
        }
        return reads.join(" | ");
    }

private slots:
    void readsDeliverWhatArrivedByTheirMoment_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("reads");
        QTest::newRow("silent") << "read; read; read" << "20000 - | 40000 - | 60000 -";
        QTest::newRow("one late byte") << "send 30 41; read; read; read"
                                       << "20000 - | 30260 41 | 50260 -";
        QTest::newRow("a burst read as it arrives") << "send 0 414243; read; read; read; read"
                                                    << "260 41 | 520 42 | 780 43 | 20780 -";
        QTest::newRow("a burst waiting, in chunks") << "send 0 41424344; clock 1000; read 2; read; read; read"
                                                    << "1000 4142 | 1000 43 | 1040 44 | 21040 -";
        QTest::newRow("a pause after a burst") << "send 0 4142; send 5 43; clock 600; read; read"
                                               << "600 4142 | 5780 43";
        QTest::newRow("a slow talker") << "paced 19000 4142; clock 5000; read; read; read"
                                       << "19000 41 | 38000 42 | 58000 -";
        QTest::newRow("a byte exactly at the bound") << "at 30 41; clock 10260; read" << "30260 41";
        QTest::newRow("a byte just past the bound") << "at 30 41; clock 10259; read; read"
                                                    << "30259 - | 30260 41";
        QTest::newRow("overlapping bursts interleave")
            << "at 0 414243; at 0 6162; clock 1000; read" << "1000 4161426243";
        QTest::newRow("a port error at byte 3") << "send 0 4142434445; fail 3; clock 2000; read; read"
                                                << "ReadFile function failed (win error code: 5) | ReadFile function failed (win error code: 5)";
        QTest::newRow("a port error after a read") << "send 0 4142434445; fail 2; clock 600; read; read"
                                                   << "600 4142 | ReadFile function failed (win error code: 5)";
        QTest::newRow("an answer after the script's end")
            << "send 0 41; answer 4243; clock 100; write 53; read; read; read"
            << "260 41 | 1520 42 | 1780 43";
        QTest::newRow("clear drops only what arrived") << "send 0 414243; clock 600; clear; read; read"
                                                       << "780 43 | 20780 -";
    }
    void readsDeliverWhatArrivedByTheirMoment()
    {
        QFETCH(QString, script);
        QFETCH(QString, reads);
        QCOMPARE(run(script), reads);
    }
};

QTEST_GUILESS_MAIN(ScriptedLinkTest)
#include "tst_scripted_link.moc"
