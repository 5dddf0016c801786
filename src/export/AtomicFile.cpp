#include "AtomicFile.h"

#include "common/Errors.h"
#include "common/LibraryFiles.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vantrel {

namespace {

// The run-time's I/O error codes that a file export can end with.
enum IoCode {
    FileNotFound = 2,
    InvalidFilename = 3,
    TooManyOpenFiles = 4,
    AccessDenied = 5,
    DiskFull = 101,
    DeviceWriteFault = 160,
};

constexpr int TemporaryNameAttempts = 100;

// The run-time's I/O error code for a system errno; nullopt for an errno
// that none stands for.
std::optional<int> ioErrorCode(int systemError)
{
    switch (systemError) {
    case ENOENT:
    case ENOTDIR:
        return FileNotFound;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
        return InvalidFilename;
    case EMFILE:
    case ENFILE:
        return TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return AccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return DiskFull;
    case EIO:
        return DeviceWriteFault;
    default:
        return std::nullopt;
    }
}

[[noreturn]] void throwSystemError(int systemError)
{
    // An errno passed on as a code would take the text of another error.
    if (const std::optional<int> code = ioErrorCode(systemError))
        throw FileIoError(*code);
    throw FileIoError::ofSystemError(systemError);
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool isStandardOutput(const struct stat& file)
{
    struct stat output {};
    return ::fstat(STDOUT_FILENO, &output) == 0 && sameFile(file, output);
}

} // namespace

AtomicFile::OpenFile::~OpenFile()
{
    if (fd >= 0)
        ::close(fd);
    if (!temporary.empty())
        ::unlink(temporary.c_str());
}

AtomicFile::AtomicFile(const QString& path)
{
    refuseOpenLibraryTarget(path);
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty() || name.contains('\0') || name.endsWith('/'))
        throw FileIoError(InvalidFilename);
    target_ = name.toStdString();

    struct stat existing {};
    if (::stat(target_.c_str(), &existing) != 0) {
        if (errno != ENOENT)
            throwSystemError(errno);
        createTemporary();
        return;
    }
    if (isStandardOutput(existing)) {
        // Its offset and append mode stay as the shell set them.
        file_.fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
        if (file_.fd < 0)
            throwSystemError(errno);
        return;
    }
    if (!S_ISREG(existing.st_mode)) {
        file_.fd = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (file_.fd < 0)
            throwSystemError(errno);
        return;
    }
    // Replacing an existing file keeps what overwriting it in place would: a
    // file that may not be written is refused, a link leads to the file it
    // names, and the permissions stay.
    if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0)
        throwSystemError(errno);
    if (char* resolved = ::realpath(target_.c_str(), nullptr)) {
        target_ = resolved;
        std::free(resolved);
    }
    createTemporary();
    if (::fchmod(file_.fd, existing.st_mode & 07777) != 0)
        throwSystemError(errno);
}

void AtomicFile::createTemporary()
{
    const std::size_t slash = target_.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    for (int attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", QRandomGenerator::global()->generate());
        const std::string candidate = folder + ".vantrel-export-" + suffix + ".tmp";
        file_.fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file_.fd >= 0) {
            file_.temporary = candidate;
            return;
        }
        if (errno != EEXIST)
            throwSystemError(errno);
    }
    throwSystemError(EEXIST);
}

void AtomicFile::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(file_.fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            throwSystemError(errno);
        if (written == 0)
            throw FileIoError(DiskFull);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void AtomicFile::commit()
{
    // Some file systems report a failed write only here.
    if (!file_.temporary.empty() && ::fsync(file_.fd) != 0)
        throwSystemError(errno);
    if (::close(std::exchange(file_.fd, -1)) != 0)
        throwSystemError(errno);
    if (file_.temporary.empty())
        return;
    if (::rename(file_.temporary.c_str(), target_.c_str()) != 0)
        throwSystemError(errno);
    file_.temporary.clear();
}

bool isStandardOutput(const QString& path)
{
    struct stat file {};
    return ::stat(QFile::encodeName(path).constData(), &file) == 0 && isStandardOutput(file);
}

bool writtenInPlace(const QString& path)
{
    struct stat file {};
    return ::stat(QFile::encodeName(path).constData(), &file) == 0
        && (!S_ISREG(file.st_mode) || isStandardOutput(file));
}

} // namespace vantrel
