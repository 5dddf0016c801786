// The files the command line writes: checked before a long operation starts,
// and every failure told with the path and the reason.
#pragma once

#include "common/Errors.h"

#include <QString>

#include <functional>

namespace vantrel::cli {

// Throws OutputFileError when `path` could not be written or replaced: its
// folder is missing or may not be written, it is a folder, it may not be
// replaced, or it is the flight library at `libraryPath` (or one of SQLite's
// files beside it), which an export would wipe out. Nothing is created.
void checkCanWrite(const QString& path, const QString& libraryPath);

// Runs `write`, turning the file error it throws into one that names `path`.
void writeNamingPath(const QString& path, const std::function<void()>& write);

} // namespace vantrel::cli
