// The flight libraries this process has open, which no file it writes may
// replace: a library itself, through any name or link, or a file SQLite
// keeps beside it (-wal, -shm, -journal), there yet or not. Files are
// compared by device and inode with stat(), never by opening them: closing
// any descriptor of a library drops this process's SQLite locks on it.
#pragma once

#include <QString>

namespace vantrel {

// Whether writing `target` would replace the library at `libraryPath` or
// one of SQLite's files beside it.
bool isLibraryFile(const QString& target, const QString& libraryPath);

// The open library, registered for as long as this lives.
class OpenLibraryFile {
public:
    explicit OpenLibraryFile(const QString& libraryPath);
    ~OpenLibraryFile();
    OpenLibraryFile(const OpenLibraryFile&) = delete;
    OpenLibraryFile& operator=(const OpenLibraryFile&) = delete;

private:
    QString path_;
};

// The path of the open library that writing `target` would replace; empty
// when it replaces none.
QString openLibraryReplacedBy(const QString& target);

// Throws OutputFileError when writing `target` would replace an open
// library: every writer checks before it creates or truncates anything.
void refuseOpenLibraryTarget(const QString& target);

} // namespace vantrel
