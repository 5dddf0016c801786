// A file that appears complete or not at all. A regular file (or a new one)
// is written as a temporary file in the target's folder and renamed over the
// target by commit(); anything else that exists, such as a device or a pipe,
// is written directly, and so is this process's standard output (/dev/stdout)
// whatever it leads to, so that "> file" and ">> file" of a shell hold. A
// failure throws FileIoError and leaves a replaced target as it was and no
// temporary file behind. A file of a flight library open in this process is
// refused with OutputFileError before anything is written.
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

// Whether `path` leads to this process's standard output: /dev/stdout, or
// the file, pipe or terminal that standard output goes to.
bool isStandardOutput(const QString& path);
// Whether AtomicFile writes `path` directly rather than replacing it.
bool writtenInPlace(const QString& path);

} // namespace vantrel
