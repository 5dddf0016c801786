// Copies of the flight library beside it, for going back when the library
// is damaged, and SQLite's verdict on a library or a copy. Everything here
// reaches the files through SQLite only: a program that opens and closes a
// database file itself drops SQLite's locks on it (POSIX locks belong to
// the process) and lets another program remove the journal in use.
#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel {

// LIBRARY.backup-YYYYMMDD-HHMMSS, the time in UTC; the newest three stay.
inline constexpr int KeptLibraryCopies = 3;

// The copies beside the library, newest first.
QStringList libraryCopies(const QString& libraryPath);
// When the newest copy was made; nullopt when there is none.
std::optional<QDateTime> newestCopyTime(const QString& libraryPath);

// Copies the library through its open connection (VACUUM INTO), keeps the
// copy only when SQLite finds it whole, and removes all but the newest
// three. Returns why no copy was made; empty when one was (or another
// program made one in the same second).
QString copyLibrary(const QSqlDatabase& library, const QString& libraryPath, const QDateTime& nowUtc);

// SQLite's integrity check of the file, read without changing it: empty
// when whole, else the problems it names (or why it cannot read the file).
QStringList integrityProblems(const QString& path);

} // namespace vantrel
