// A file that appears complete or not at all. A regular file (or a new one)
// is written as a temporary file in the target's folder and renamed over the
// target by commit(); anything else that exists, such as a device, is written
// directly. A failure throws FileIoError and leaves the target as it was and
// no temporary file behind.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace vantrel {

class AtomicFile {
public:
    explicit AtomicFile(const QString& path);

    void write(std::string_view bytes);
    void commit();

private:
    // An open descriptor and, until it is renamed, the temporary file it
    // writes; both are given up when writing fails, even in the constructor.
    struct OpenFile {
        int fd = -1;
        std::string temporary; // empty when writing to the target itself

        OpenFile() = default;
        OpenFile(const OpenFile&) = delete;
        OpenFile& operator=(const OpenFile&) = delete;
        ~OpenFile();
    };

    void createTemporary();

    std::string target_;
    OpenFile file_;
};

// The run-time's I/O error code for a system errno.
int ioErrorCode(int systemError);

} // namespace vantrel
