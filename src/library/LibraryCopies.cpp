/*
 * Makes, lists, thins and checks dated copies of a SQLite library file kept beside it. copyLibrary
 * writes a copy with VACUUM INTO under a temporary name, has checkProblems run quick_check on it,
 * renames it to the name copyPath forms, then prunes the list that libraryCopies builds;
 * libraryCopies recognises copies by parsing their names back with copyTime. checkProblems opens
 * each file read-only on a ScratchConnection of its own, first by plain URI and then as immutable,
 * so a check never goes through the library's own connection.
 */
#include "LibraryCopies.h"

#include "Sqlite.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <filesystem>
#include <system_error>

namespace vantrel {

namespace {

constexpr char CopyInfix[] = ".backup-";
constexpr char CopyDateFormat[] = "yyyyMMdd";
constexpr char CopyTimeFormat[] = "HHmmss";
// SQLite waits up to ten seconds for a lock another connection holds before reporting busy.
constexpr int BusyTimeoutMs = 10000;

// Numbers scratch connections so each gets a name no other live connection has, even across
// threads.
QAtomicInteger<quint64> scratchCount;

QString copyPath(const QString& libraryPath, const QDateTime& utc)
{
    // The stamp has a fixed width, "yyyyMMdd-HHmmss", so the names of copies sort as text in the
    // order they were made; the time is converted to UTC whatever zone it arrives in.
    return libraryPath + CopyInfix + utc.toUTC().toString(CopyDateFormat + QString('-') + CopyTimeFormat);
}

std::optional<QDateTime> copyTime(const QString& libraryName, const QString& fileName)
{
    const QString prefix = libraryName + CopyInfix;
    if (!fileName.startsWith(prefix))
        return std::nullopt;
    // Date and time apart, read as UTC: read as local time, a copy made in
    // the hour a local clock skips would be lost.
    const QStringList parts = fileName.mid(prefix.size()).split('-');
    // Exactly two parts: a half-made copy, named "...-HHmmss.partial-PID", splits into three here
    // and is never taken for a copy.
    if (parts.size() != 2)
        return std::nullopt;
    const QDateTime time(QDate::fromString(parts[0], CopyDateFormat), QTime::fromString(parts[1], CopyTimeFormat),
                         Qt::UTC);
    // A date or time that does not parse makes the whole QDateTime invalid.
    if (!time.isValid())
        return std::nullopt;
    return time;
}

// A connection of its own to a file, closed and removed with this object.
class ScratchConnection {
public:
    ScratchConnection()
        : connection_(QString("vantrel-scratch-%1").arg(scratchCount.fetchAndAddRelaxed(1))),
          db_(QSqlDatabase::addDatabase("QSQLITE", connection_))
    {
    }
    // Closing and dropping this object's own handle before removeDatabase leaves no QSqlDatabase
    // using the connection, which Qt needs for a clean removal.
    ~ScratchConnection()
    {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection_);
    }
    ScratchConnection(const ScratchConnection&) = delete;
    ScratchConnection& operator=(const ScratchConnection&) = delete;

    void open(const QString& name, const QString& options)
    {
        // Closing first lets the same connection open again under another name on the retry.
        db_.close();
        db_.setDatabaseName(name);
        // ReadOnlyUriOptions ends in ';', so the busy timeout joins it as one more option.
        db_.setConnectOptions(options + QString("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs));
        db_.open();
    }
    const QSqlDatabase& db() const { return db_; }

private:
    QString connection_;
    QSqlDatabase db_;
};

// SQLite's answer to `check` (integrity_check or quick_check).
QStringList checkProblems(const QString& path, const QString& check)
{
    ScratchConnection connection;
    QStringList answer;
    // Read-only; in a folder where SQLite may not make the WAL index, as a
    // file that does not change.
    for (const QString& name : {"file:" + QString::fromUtf8(QUrl::toPercentEncoding(path, "/")),
                                sqlite::immutableUri(path)}) {
        connection.open(name, sqlite::ReadOnlyUriOptions);
        QSqlQuery query(connection.db());
        // Cleared on each attempt, so only the last attempt's rows and error are returned.
        answer.clear();
        if (query.exec("PRAGMA " + check)) {
            while (query.next())
                answer << query.value(0).toString();
        }
        if (!query.lastError().isValid())
            return answer == QStringList{"ok"} ? QStringList() : answer;
        // SQLite's own words, without Qt's "Unable to execute statement".
        const QSqlError error = query.lastError();
        answer << (error.databaseText().isEmpty() ? error.text() : error.databaseText());
        // Only the low byte counts: an extended code such as 270 gives 14, CannotOpen.
        const int code = sqlite::resultCode(error);
        // Only a file SQLite cannot open or may not write is tried again as immutable; any other
        // error, such as a damaged file, is the answer.
        if (code != sqlite::CannotOpen && code != sqlite::ReadOnly)
            break;
    }
    return answer;
}

} // namespace

QStringList libraryCopies(const QString& libraryPath)
{
    const QFileInfo library(libraryPath);
    QStringList copies;
    // Reversed name order puts the newest first, since the stamp sorts as text in time order;
    // files copyTime rejects, such as the library itself or a half-made copy, are skipped.
    for (const QString& name : library.absoluteDir().entryList(QDir::Files, QDir::Name | QDir::Reversed))
        if (copyTime(library.fileName(), name))
            copies << library.absoluteDir().filePath(name);
    return copies;
}

std::optional<QDateTime> newestCopyTime(const QString& libraryPath)
{
    const QStringList copies = libraryCopies(libraryPath);
    if (copies.isEmpty())
        return std::nullopt;
    // The front copy is the newest, so its name gives the time.
    return copyTime(QFileInfo(libraryPath).fileName(), QFileInfo(copies.front()).fileName());
}

QString copyLibrary(const QSqlDatabase& library, const QString& libraryPath, const QDateTime& nowUtc)
{
    const QString target = copyPath(libraryPath, nowUtc);
    // A copy from the same second already exists, which counts as done, hence the empty answer.
    if (QFileInfo::exists(target))
        return {};
    // Under a name of this program's own until whole, so that no copy is
    // ever seen half made.
    const QString partial = QString("%1.partial-%2").arg(target).arg(QCoreApplication::applicationPid());
    QSqlQuery vacuum(library);
    vacuum.prepare("VACUUM INTO ?");
    vacuum.addBindValue(partial);
    QString problem;
    if (!vacuum.exec())
        problem = vacuum.lastError().text();
    // Releases the statement on the library's connection as soon as it has run.
    vacuum.finish();
    if (problem.isEmpty())
        problem = checkProblems(partial, "quick_check").join("; ");
    std::error_code error;
    if (problem.isEmpty()) {
        // The rename is the one step that makes the copy visible under its dated name.
        std::filesystem::rename(QFile::encodeName(partial).toStdString(), QFile::encodeName(target).toStdString(),
                                error);
        if (error)
            problem = QString::fromStdString(error.message());
    }
    if (!problem.isEmpty()) {
        // Whichever step failed, the half-made file is removed so no partial stays beside the
        // library.
        QFile::remove(partial);
        return QString("cannot copy it to %1 (%2)").arg(target, problem);
    }
    const QStringList copies = libraryCopies(libraryPath);
    // Copies come newest first, so with 3 kept and five present, indices 3 and 4, the two oldest,
    // are removed.
    for (qsizetype i = KeptLibraryCopies; i < copies.size(); ++i)
        QFile::remove(copies[i]);
    return {};
}

QStringList integrityProblems(const QString& path)
{
    return checkProblems(path, "integrity_check");
}

} // namespace vantrel
