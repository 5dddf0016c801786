// What the library code needs of SQLite beyond Qt SQL: its primary result
// codes and the name that opens a file as one that does not change.
#pragma once

#include <QSqlError>
#include <QString>
#include <QUrl>

namespace vantrel::sqlite {

constexpr int Busy = 5;
constexpr int ReadOnly = 8;
constexpr int CannotOpen = 14;
constexpr int NotADatabase = 26;

// The primary code of the error (an extended code carries it in its low byte).
inline int resultCode(const QSqlError& error)
{
    return error.nativeErrorCode().toInt() & 0xFF;
}

// For a file in a folder that may not be written, whose WAL index SQLite
// cannot create: it reads the file as it is, without locks.
inline QString immutableUri(const QString& path)
{
    return "file:" + QString::fromUtf8(QUrl::toPercentEncoding(path, "/")) + "?immutable=1";
}

// Qt's connection options for a URI opened read-only.
inline constexpr char ReadOnlyUriOptions[] = "QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI;";

} // namespace vantrel::sqlite
