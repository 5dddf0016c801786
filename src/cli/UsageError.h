// A command line that cannot run: the message says what is wrong with it.
#pragma once

#include <stdexcept>

namespace vantrel::cli {

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace vantrel::cli
