#include "LibraryFiles.h"

#include "Errors.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStringList>

#include <optional>
#include <sys/stat.h>

namespace vantrel {

namespace {

constexpr const char* SqliteSuffixes[] = {"", "-wal", "-shm", "-journal"};

// Through links; none when there is no such file.
std::optional<struct stat> statOf(const QString& path)
{
    struct stat file {};
    if (::stat(QFile::encodeName(path).constData(), &file) != 0)
        return std::nullopt;
    return file;
}

bool sameFile(const std::optional<struct stat>& a, const std::optional<struct stat>& b)
{
    return a && b && a->st_dev == b->st_dev && a->st_ino == b->st_ino;
}

QMutex openLibrariesMutex;
QStringList openLibraries;

} // namespace

bool isLibraryFile(const QString& target, const QString& libraryPath)
{
    const QFileInfo targetName(target);
    const std::optional<struct stat> targetFile = statOf(target);
    const std::optional<struct stat> targetFolder = statOf(targetName.absolutePath());
    // SQLite keeps its files beside the library's name, and beside the file
    // it leads to.
    for (const QString& library : {libraryPath, QFileInfo(libraryPath).canonicalFilePath()}) {
        if (library.isEmpty())
            continue;
        const QFileInfo libraryName(library);
        const std::optional<struct stat> libraryFolder = statOf(libraryName.absolutePath());
        for (const char* suffix : SqliteSuffixes) {
            if (sameFile(targetFile, statOf(library + suffix)))
                return true;
            // One that is not there yet is SQLite's all the same.
            if (sameFile(targetFolder, libraryFolder) && targetName.fileName() == libraryName.fileName() + suffix)
                return true;
        }
    }
    return false;
}

OpenLibraryFile::OpenLibraryFile(const QString& libraryPath) : path_(libraryPath)
{
    const QMutexLocker lock(&openLibrariesMutex);
    openLibraries.append(path_);
}

OpenLibraryFile::~OpenLibraryFile()
{
    const QMutexLocker lock(&openLibrariesMutex);
    openLibraries.removeOne(path_);
}

QString openLibraryReplacedBy(const QString& target)
{
    const QMutexLocker lock(&openLibrariesMutex);
    for (const QString& library : std::as_const(openLibraries)) {
        if (isLibraryFile(target, library))
            return library;
    }
    return {};
}

void refuseOpenLibraryTarget(const QString& target)
{
    // Renamed or written over a library, the file would take every flight with it.
    if (const QString library = openLibraryReplacedBy(target); !library.isEmpty())
        throw OutputFileError(target, "it is the flight library " + library);
}

} // namespace vantrel
