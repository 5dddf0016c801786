// No file this process writes replaces a flight library it has open: the
// library under any name or link, or a file SQLite keeps beside it, is
// refused with the library's name, and the library stays whole.
#include "SimDownload.h"
#include "common/Errors.h"
#include "export/AtomicFile.h"
#include "library/FlightLibrary.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace vantrel;

namespace {

// Returns the inode number of path from stat, or 0 when stat fails; comparing it before and after
// a write shows whether the library's file was replaced by another one rather than kept.
ino_t inodeOf(const QString& path)
{
    struct stat file {};
    return ::stat(QFile::encodeName(path).constData(), &file) == 0 ? file.st_ino : 0;
}

// Writes "x" through AtomicFile; the error's text, empty when written.
QString writeThrough(const QString& path)
{
    // Commit is reached only if neither the constructor nor write threw, and a throw from any of
    // the three ends in the catch, so a refused write and a successful one both come back as a
    // plain string.
    try {
        AtomicFile file(path);
        file.write("x");
        file.commit();
        return {};
    } catch (const VantrelError& error) {
        return QString::fromStdString(error.what());
    }
}

} // namespace

class LibraryGuardTest : public QObject {
    Q_OBJECT

private slots:
    void theOpenLibrarysFilesAreRefused_data()
    {
        QTest::addColumn<QString>("target"); // in the test's folder; the library is library/flights.sqlite
        QTest::addColumn<bool>("refused");
        QTest::newRow("the library") << "library/flights.sqlite" << true;
        QTest::newRow("its -wal") << "library/flights.sqlite-wal" << true;
        QTest::newRow("its -shm") << "library/flights.sqlite-shm" << true;
        // The -journal file does not exist while the library is open, yet it is expected to be
        // refused like the files that do.
        QTest::newRow("its -journal, not there") << "library/flights.sqlite-journal" << true;
        // A hard link shares the library's inode, so only a check of the file itself, not of its
        // name, can see that it is the library.
        QTest::newRow("a hard link to it") << "hard-link" << true;
        QTest::newRow("a symbolic link to it") << "symbolic-link" << true;
        // The folder link resolves to the library's own folder, so this path names the real -wal
        // file.
        QTest::newRow("its -wal through a linked folder") << "linked-folder/flights.sqlite-wal" << true;
        QTest::newRow("another file beside it") << "library/flights.csv" << false;
        // A file of the same name in the test's folder is a different file and must be written
        // normally.
        QTest::newRow("its name in another folder") << "flights.sqlite" << false;
    }
    void theOpenLibrarysFilesAreRefused()
    {
        QFETCH(QString, target);
        QFETCH(bool, refused);
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir("library"));
        const QString libraryPath = folder.filePath("library/flights.sqlite");
        // The library stays open for the whole test function, so the guard is active during the
        // write.
        FlightLibrary library(libraryPath);
        const sim::ConfigBlock block = {0x01, 0x40, 24, 0, 0, 0, 0x80, 0, 23, 0, 1};
        // Storing one download leaves the library with exactly one flight and, as the next check
        // requires, a -wal file beside it.
        library.store(test::downloadFromSim(test::simSetup(block, 40, 1))->kept());
        QVERIFY(QFile::exists(libraryPath + "-wal"));
        // The POSIX link call makes the hard link, since QFile::link makes symbolic links.
        QVERIFY(::link(QFile::encodeName(libraryPath).constData(),
                       QFile::encodeName(folder.filePath("hard-link")).constData()) == 0);
        QVERIFY(QFile::link(libraryPath, folder.filePath("symbolic-link")));
        QVERIFY(QFile::link(folder.filePath("library"), folder.filePath("linked-folder")));
        // Taken before the write, so the last checks catch any replacement of the library,
        // including one through a link.
        const ino_t inode = inodeOf(libraryPath);

        const QString path = folder.filePath(target);
        const QString error = writeThrough(path);
        if (refused) {
            QCOMPARE(error, QString("cannot write %1: it is the flight library %2").arg(path, libraryPath));
            // Either the target was never created, as for the -journal, or it still holds
            // something other than the single byte "x".
            QVERIFY(!QFile::exists(path) || QFile(path).size() != 1);
        } else {
            QCOMPARE(error, QString());
        }
        // Whatever the row, the library keeps its inode, still lists its one flight, and its check
        // reports no problems.
        QCOMPARE(inodeOf(libraryPath), inode);
        QCOMPARE(library.list().size(), std::size_t(1));
        QCOMPARE(FlightLibrary::check(libraryPath).problems, QStringList());
    }

    // Once the library is closed its name is a file like any other.
    void aClosedLibraryIsNotGuarded()
    {
        QTemporaryDir folder;
        const QString libraryPath = folder.filePath("flights.sqlite");
        // The optional lets the test close the library midway: reset runs its destructor.
        std::optional<FlightLibrary> library(std::in_place, libraryPath);
        // While the library is open, a write to its own path must give an error text.
        QVERIFY(!writeThrough(libraryPath).isEmpty());
        library.reset();
        QCOMPARE(writeThrough(libraryPath), QString());
    }
};

QTEST_GUILESS_MAIN(LibraryGuardTest)
#include "tst_libraryguard.moc"
