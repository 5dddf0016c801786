// The settings file "logger3.ini": what a first start writes, round trips,
// the profile functions' case rules, failures, and other content kept.
#include "common/Errors.h"
#include "serial/PortSettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;

// Each test uses the same path in one temporary folder, and cleanup removes the file after each
// test, so every test starts with no settings file.
class PortSettingsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString path() const { return dir.filePath("logger3.ini"); }

    // A failing QVERIFY here returns only from this helper, not from the test that called it.
    void writeFile(const QByteArray& text)
    {
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QByteArray readFile()
    {
        QFile file(path());
        // A missing or unreadable file reads as an empty array.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void cleanup() { QFile::remove(path()); }

    void firstStartAsksForSetupAndStoresTheDefaults()
    {
        PortSettings settings;
        // With no file, the load asks for setup and leaves the defaults in place, 38400 baud among
        // them.
        QVERIFY(loadSettingsNeedsSetup(settings, path()));
        QCOMPARE(settings.BaudRate, 38400);
        storeSettings(settings, path());
        // The stored file holds a single [ComPort1] section with the six keys in this order.
        QCOMPARE(readFile(), QByteArray("[ComPort1]\nPort=COM2\nBaudRate=38400\nStopBits=1\n"
                                        "DataBits=8\nParity=None\nFlowControl=None\n"));
        PortSettings again;
        QVERIFY(!loadSettingsNeedsSetup(again, path()));
        // Loading the file just written needs no setup and gives back equal settings.
        QCOMPARE(again, settings);
    }

    void storedRateOf110MeansNoRate()
    {
        // A stored rate of 110 asks for setup and falls back to 38400, while the port read from
        // the file is kept.
        writeFile("[ComPort1]\nPort=/dev/ttyUSB0\nBaudRate=110\n");
        PortSettings settings;
        QVERIFY(loadSettingsNeedsSetup(settings, path()));
        QCOMPARE(settings.Port, QString("/dev/ttyUSB0"));
        QCOMPARE(settings.BaudRate, 38400);
    }

    void roundTripOfEverySetting()
    {
        PortSettings settings;
        settings.Port = "ttyUSB1";
        // CustomBaud is stored as the text Custom, with the actual rate in a separate
        // CustomBaudRate key.
        settings.BaudRate = PortSettings::CustomBaud;
        settings.CustomBaudRate = 250000;
        settings.StopBits = "2";
        settings.DataBits = 7;
        settings.Parity = "Even";
        settings.applyFlowControlText("Hardware");
        storeSettings(settings, path());
        QVERIFY(readFile().contains("BaudRate=Custom\nCustomBaudRate=250000\nStopBits=2\n"));

        PortSettings loaded;
        loadSettings(loaded, path());
        QCOMPARE(loaded, settings);
    }

    void keysAndValuesMatchRegardlessOfCase()
    {
        // Section, keys and values differ in case from what storeSettings writes; values come back
        // in their usual spelling, such as Odd and Software.
        writeFile("[comport1]\nPORT=COM3\nbaudrate=9600\nparity=odd\nflowcontrol=SOFTWARE\n");
        PortSettings settings;
        loadSettings(settings, path());
        QCOMPARE(settings.Port, QString("COM3"));
        QCOMPARE(settings.BaudRate, 9600);
        QCOMPARE(settings.Parity, QString("Odd"));
        QCOMPARE(settings.flowControlText(), QString("Software"));
    }

    // Loading throws at the unknown parity: the keys read before it keep their new values, while
    // Parity and the later FlowControl stay at their defaults.
    void unknownValueFailsAndKeepsTheKeysBefore()
    {
        writeFile("[ComPort1]\nPort=COM5\nBaudRate=19200\nStopBits=2\nDataBits=7\nParity=Sometimes\n"
                  "FlowControl=Hardware\n");
        PortSettings settings;
        try {
            loadSettings(settings, path());
            QFAIL("an unknown parity must fail");
        } catch (const SettingsError& error) {
            QCOMPARE(QString(error.what()), QString("Failed to load settings"));
        }
        QCOMPARE(settings.Port, QString("COM5"));
        QCOMPARE(settings.BaudRate, 19200);
        QCOMPARE(settings.StopBits, QString("2"));
        QCOMPARE(settings.DataBits, 7);
        QCOMPARE(settings.Parity, QString("None"));
        QCOMPARE(settings.flowControlText(), QString("None"));
    }

    void customFlowControlChangesNothing()
    {
        // FlowControl=Custom leaves the flow control set before loading, Hardware here, as it was.
        writeFile("[ComPort1]\nFlowControl=Custom\n");
        PortSettings settings;
        settings.applyFlowControlText("Hardware");
        loadSettings(settings, path());
        QCOMPARE(settings.flowControlText(), QString("Hardware"));
    }

    void otherSectionsAndKeysStayAsTheyWere()
    {
        // Storing changes only the keys of [ComPort1]: the comment, other sections and unknown
        // keys stay; Port=COM9 is rewritten in its own line as COM2; the missing keys are added at
        // the end of the section, before [Last].
        writeFile("; kept comment\n[Other]\nBaudRate=1\n\n[ComPort1]\nParity=None\nExtra=keep me\n"
                  "Port=COM9\n[Last]\nx=y\n");
        PortSettings settings;
        storeSettings(settings, path());
        QCOMPARE(readFile(), QByteArray("; kept comment\n[Other]\nBaudRate=1\n\n[ComPort1]\nParity=None\n"
                                        "Extra=keep me\nPort=COM2\nBaudRate=38400\nStopBits=1\nDataBits=8\n"
                                        "FlowControl=None\n[Last]\nx=y\n"));
    }

    void unwritableFolderFailsToStore()
    {
        // A file where the folder should be: no rights make that writable.
        QFile blocker(dir.filePath("not-a-folder"));
        // An empty file is enough to block the folder's name.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        try {
            // The folder part of this path is a regular file, so the settings file can be neither
            // created nor opened, and the store throws.
            storeSettings(PortSettings{}, dir.filePath("not-a-folder/logger3.ini"));
            QFAIL("storing below a file must fail");
        } catch (const SettingsError& error) {
            QCOMPARE(QString(error.what()), QString("Failed to store settings"));
        }
    }
};

QTEST_GUILESS_MAIN(PortSettingsTest)
#include "tst_portsettings.moc"
