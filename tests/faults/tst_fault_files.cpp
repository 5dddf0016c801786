// The window's files on a hostile disk: a settings folder that is missing,
// read-only or cannot be made; an export folder that cannot be written; a
// full disk. The window says what went wrong in the words the user knows, an
// earlier export stays as it was, and the window goes on working.
#include "FileSizeLimit.h"
#include "LoggerBytes.h"
#include "PermissionChecks.h"
#include "WindowFixture.h"

#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <sys/stat.h>

using namespace vantrel;
using namespace vantrel::test;

namespace {

constexpr int FlightRecords = 1001; // about 60 kB of export
const QByteArray EarlierExport = "1;0;49;2;6;7;8;258;\r\n48;11;42;\r\n";

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// "read data" over a scripted link: the handshake, then a flight of the 16-bit ADC.
void downloadFlight(WindowFixture& fixture, int records)
{
    ScriptedLink& link = fixture.useScriptedLink();
    link.send(configAnswer(1, configReply(0x01, 0, 49, 0, 0, 0x80, 0, 0, 1, 0)), 500);
    QByteArray dump = "\x01" + dataHeader(0x01, 0x00, 2 * records) + QByteArray("N\x04\x08?E\x00\x01\x01\x00\x00\x00\x2a", 12);
    for (int r = 0; r < records; ++r)
        dump.append(char(r >> 8)).append(char(r & 0xFF));
    link.onWrite(0x53, dump);
    fixture.window->LoggerButton->click();
    QCOMPARE(fixture.window->Flight.LastRecordIndex, records - 1);
}

// Saves through the save dialog, choosing `path`.
void save(WindowFixture& fixture, const QString& path)
{
    fixture.answerDialog = [path](QDialog& dialog) {
        dynamic_cast<QFileDialog&>(dialog).selectFile(path);
        return int(QDialog::Accepted);
    };
    fixture.window->SaveButton->click();
    fixture.answerDialog = nullptr;
}

QStringList errorTexts(const WindowFixture& fixture)
{
    QStringList texts;
    for (const auto& [kind, text] : fixture.messages.shown)
        texts << (kind == MessageKind::Error ? "error: " : "") + text;
    return texts;
}

// A folder nobody may write, root included, for the object's lifetime.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& path) : path_(path.toLocal8Bit())
    {
        ::chmod(path_.constData(), 0555);
    }
    ~ReadOnlyFolder() { ::chmod(path_.constData(), 0755); }

private:
    QByteArray path_;
    PermissionChecksEnforced enforced_;
};

} // namespace

class FaultFilesTest : public QObject {
    Q_OBJECT

private slots:
    // The settings folder cannot be made (a file stands where it belongs):
    // the first start cannot store, and says so; the window still works.
    void settingsFolderCannotBeMade()
    {
        WindowFixture fixture;
        writeFile(fixture.configHome.filePath("vantrel"), "not a folder");
        TForm1& window = fixture.create(QDialog::Accepted);

        QCOMPARE(fixture.dialogTitles, QStringList{"Setup"});
        QCOMPARE(errorTexts(fixture), QStringList{"error: Failed to store settings."});
        QCOMPARE(window.StatusBar1->panelText(1), QString("loggerstatus")); // the start-up stopped there
        window.SetupButton->click();
        QCOMPARE(errorTexts(fixture).size(), 2);
        QCOMPARE(errorTexts(fixture).last(), QString("error: Failed to store settings."));

        fixture.messages.shown.clear();
        downloadFlight(fixture, 10);
        QVERIFY(fixture.messages.shown.empty());
    }

    // A read-only settings folder: the settings load; storing them fails
    // with its message and leaves the file as it was.
    void settingsFolderReadOnly()
    {
        WindowFixture fixture;
        fixture.writeSettings(ValidSettings);
        const QString folder = QFileInfo(settingsFilePath()).absolutePath();
        ReadOnlyFolder readOnly(folder);
        TForm1& window = fixture.create(QDialog::Accepted);
        QVERIFY(fixture.messages.shown.empty());
        QCOMPARE(window.StatusBar1->panelText(1),
                 QString("switch off Logger - then click READ CONFIGURATION or READ DATA"));

        window.SetupButton->click();
        QCOMPARE(errorTexts(fixture), QStringList{"error: Failed to store settings."});
        QCOMPARE(fixture.settingsText(), QByteArray(ValidSettings));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"logger3.ini"});
    }

    // A settings folder that does not exist yet is made by the first start.
    void settingsFolderMissing()
    {
        WindowFixture fixture;
        qputenv("XDG_CONFIG_HOME", fixture.configHome.filePath("not/there/yet").toLocal8Bit());
        fixture.create(QDialog::Rejected);
        QVERIFY(fixture.messages.shown.empty());
        QCOMPARE(fixture.settingsText(), QByteArray(ValidSettings));
    }

    // An export that cannot be written reports the file system's message;
    // an earlier file of that name stays as it was, and nothing else is left.
    void exportCannotBeWritten_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("earlierFile");
        QTest::addColumn<QString>("message");
        QTest::newRow("folder not writable, earlier file") << "read-only" << true << "File access denied.";
        QTest::newRow("folder not writable, new file") << "read-only" << false << "File access denied.";
        QTest::newRow("disk full, earlier file") << "full" << true << "Disk full.";
        QTest::newRow("disk full, new file") << "full" << false << "Disk full.";
    }
    void exportCannotBeWritten()
    {
        QFETCH(QString, where);
        QFETCH(bool, earlierFile);
        QFETCH(QString, message);
        WindowFixture fixture;
        fixture.writeSettings(ValidSettings);
        fixture.create();
        downloadFlight(fixture, FlightRecords);
        const QString folder = fixture.configHome.filePath("exports");
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + "/flight.csv";
        if (earlierFile)
            writeFile(path, EarlierExport);
        {
            std::unique_ptr<ReadOnlyFolder> readOnly;
            std::unique_ptr<FileSizeLimit> full;
            if (where == "read-only")
                readOnly = std::make_unique<ReadOnlyFolder>(folder);
            else
                full = std::make_unique<FileSizeLimit>(4096);
            save(fixture, path);
        }

        QCOMPARE(errorTexts(fixture), QStringList{"error: " + message});
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                 earlierFile ? QStringList{"flight.csv"} : QStringList{});
        if (earlierFile)
            QCOMPARE(readFile(path), EarlierExport);

        // With room again the same export works.
        save(fixture, path);
        QCOMPARE(fixture.messages.shown.size(), size_t(1));
        QCOMPARE(readFile(path).count('\n'), 2 + FlightRecords);
    }

    // A device that is always full: the export says so.
    void exportToAFullDevice()
    {
        if (!QFileInfo::exists("/dev/full"))
            QSKIP("no /dev/full");
        WindowFixture fixture;
        fixture.writeSettings(ValidSettings);
        fixture.create();
        downloadFlight(fixture, 10);
        save(fixture, "/dev/full");
        QCOMPARE(errorTexts(fixture), QStringList{"error: Disk full."});
    }
};

QTEST_MAIN(FaultFilesTest)
#include "tst_fault_files.moc"
