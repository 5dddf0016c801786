/*
 * Runs an action and turns any std::exception it throws into text handed to the caller's show
 * function.
 */
#include "SlotGuard.h"

#include "common/Errors.h"

#include <exception>

namespace vantrel {

void runGuarded(const std::function<void()>& action, const std::function<void(const QString&)>& show)
{
    try {
        action();
    } catch (const std::exception& error) {
        show(QString::fromStdString(messageText(error.what())));
    }
}

} // namespace vantrel
