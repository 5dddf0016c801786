// Decimal numbers as the Flights window, the report and the track files
// show them: a value that rounds to zero never reads as "-0".
#include "common/DecimalText.h"

#include <QtTest>

using namespace vantrel;

class DecimalTextTest : public QObject {
    Q_OBJECT

private slots:
    void rounded_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");

        QTest::newRow("a field just below its start") << -0.3 << 0 << "0";
        QTest::newRow("below a tenth") << -0.04 << 1 << "0.0";
        QTest::newRow("negative zero") << -0.0 << 2 << "0.00";
        QTest::newRow("rounds away from zero") << -0.06 << 1 << "-0.1";
        QTest::newRow("whole negative") << -12.4 << 0 << "-12";
        QTest::newRow("a longitude") << 9.9372 << 7 << "9.9372000";
        QTest::newRow("below zero with digits") << -0.004 << 3 << "-0.004";
    }
    void rounded()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        QCOMPARE(decimalText(value, decimals), text);
    }
};

QTEST_GUILESS_MAIN(DecimalTextTest)
#include "tst_decimaltext.moc"
