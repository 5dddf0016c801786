#include "OutputFile.h"

#include "common/LibraryFiles.h"
#include "export/AtomicFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vantrel::cli {

namespace {

// Empty when the effective user may do `mode` on `path`, else the reason.
QString accessProblem(const QString& path, int mode)
{
    if (::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), mode, AT_EACCESS) == 0)
        return {};
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

void checkCanWrite(const QString& path, const QString& libraryPath)
{
    const QFileInfo target(path);
    if (isLibraryFile(path, libraryPath))
        throw OutputFileError(path, QString("it is the flight library %1").arg(libraryPath));
    // A file is written beside the target and renamed over it, so the folder
    // must take new files; a device, a pipe or standard output is written
    // in place.
    if (target.isDir())
        throw OutputFileError(path, "it is a folder");
    if (target.exists()) {
        if (const QString problem = accessProblem(path, W_OK); !problem.isEmpty())
            throw OutputFileError(path, "it may not be replaced (" + problem + ")");
    }
    if (writtenInPlace(path))
        return;
    const QString folder = QFileInfo(target.exists() ? target.canonicalFilePath() : target.absoluteFilePath()).path();
    const QFileInfo folderInfo(folder);
    if (!folderInfo.exists())
        throw OutputFileError(path, QString("the folder %1 does not exist").arg(folder));
    if (!folderInfo.isDir())
        throw OutputFileError(path, QString("%1 is not a folder").arg(folder));
    if (const QString problem = accessProblem(folder, W_OK | X_OK); !problem.isEmpty())
        throw OutputFileError(path, QString("the folder %1 may not be written (%2)").arg(folder, problem));
}

void writeNamingPath(const QString& path, const std::function<void()>& write)
{
    try {
        write();
    } catch (const FileIoError& error) {
        throw OutputFileError(path, QString::fromStdString(error.what()));
    }
}

} // namespace vantrel::cli
