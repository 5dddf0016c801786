/*
 * Gives every fuzz target two things: a failure report that prints the broken rule and aborts, so
 * libFuzzer keeps the input, and one scratch folder per process, made on first use and shared by
 * all later calls.
 */
#include "FuzzSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace vantrel::fuzz {

void fuzzFailure(const QString& what)
{
    std::fprintf(stderr, "fuzz rule broken: %s\n", qPrintable(what));
    std::fflush(stderr);
    std::abort();
}

const QString& scratchFolder()
{
    static const std::unique_ptr<QTemporaryDir> folder = [] {
        const QString base = QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        auto created = std::make_unique<QTemporaryDir>(base + "/vantrel-fuzz-XXXXXX");
        if (!created->isValid())
            fuzzFailure("no scratch folder");
        return created;
    }();
    static const QString path = folder->path();
    return path;
}

} // namespace vantrel::fuzz
