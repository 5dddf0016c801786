// Elapsed time as the Flights window, the analysis window and vantrel-cli
// show it: the same text for the same time, cut at the last digit shown.
#include "common/ElapsedText.h"

#include <QtTest>

using namespace vantrel;

class ElapsedTextTest : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the text for the three digit settings: whole seconds, hundredths only when
    // the time is not whole, and hundredths always.
    void edges_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("wholeSeconds");
        QTest::addColumn<QString>("withHundredths");
        QTest::addColumn<QString>("alwaysHundredths");

        QTest::newRow("zero") << 0.0 << "0:00:00" << "0:00:00" << "0:00:00.00";
        QTest::newRow("just under a second") << 0.98 << "0:00:00" << "0:00:00.98" << "0:00:00.98";
        QTest::newRow("half a second past") << 1.5 << "0:00:01" << "0:00:01.50" << "0:00:01.50";
        // 1.005 s is cut, not rounded, to 1.00. Its hundredths are zero, so HundredthsWhenNotWhole
        // shows no fraction.
        QTest::newRow("below a hundredth") << 1.005 << "0:00:01" << "0:00:01" << "0:00:01.00";
        // The double just below 0.29 must still read .29 and not be cut to .28.
        QTest::newRow("held as 0.28999...") << 0.29 << "0:00:00" << "0:00:00.29" << "0:00:00.29";
        // 3 x 0.06 is not exactly 0.18 as a double, and it must still show 18 hundredths.
        QTest::newRow("3 records at 0.06 s") << 3 * 0.06 << "0:00:00" << "0:00:00.18" << "0:00:00.18";
        QTest::newRow("just under a minute") << 59.98 << "0:00:59" << "0:00:59.98" << "0:00:59.98";
        QTest::newRow("a minute") << 60.0 << "0:01:00" << "0:01:00" << "0:01:00.00";
        QTest::newRow("just under an hour") << 3599.98 << "0:59:59" << "0:59:59.98" << "0:59:59.98";
        QTest::newRow("an hour") << 3600.0 << "1:00:00" << "1:00:00" << "1:00:00.00";
        QTest::newRow("hours, minutes, seconds") << 3723.0 << "1:02:03" << "1:02:03" << "1:02:03.00";
        // 65536 x 5 = 327680 s. That is 91 h (327600 s) plus 80 s, which gives 91:01:20; the hours
        // are not limited to two digits.
        QTest::newRow("a full store of 5 s records") << 65536 * 5.0 << "91:01:20" << "91:01:20" << "91:01:20.00";
        QTest::newRow("a hundred hours") << 360000.0 << "100:00:00" << "100:00:00" << "100:00:00.00";
        // A negative time is shown with a leading minus sign.
        QTest::newRow("B before A") << -90.5 << "-0:01:30" << "-0:01:30.50" << "-0:01:30.50";
        // -0.004 s is cut to zero, and zero is never shown with a minus sign.
        QTest::newRow("B just before A") << -0.004 << "0:00:00" << "0:00:00" << "0:00:00.00";
    }
    void edges()
    {
        QFETCH(double, seconds);
        QFETCH(QString, wholeSeconds);
        QFETCH(QString, withHundredths);
        QFETCH(QString, alwaysHundredths);
        QCOMPARE(elapsedText(seconds, ElapsedDigits::Seconds), wholeSeconds);
        QCOMPARE(elapsedText(seconds, ElapsedDigits::HundredthsWhenNotWhole), withHundredths);
        QCOMPARE(elapsedText(seconds, ElapsedDigits::Hundredths), alwaysHundredths);
    }
};

QTEST_GUILESS_MAIN(ElapsedTextTest)
#include "tst_elapsedtext.moc"
