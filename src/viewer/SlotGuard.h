// What the viewer's windows run when the user acts or a store changes: an
// exception must never leave a Qt slot (Qt would end the program), so every
// one is told where its window tells errors, and the window goes on.
#pragma once

#include <QString>

#include <functional>

namespace vantrel {

// Runs `action`; an exception it throws goes to `show` as a message box's
// text.
void runGuarded(const std::function<void()>& action, const std::function<void(const QString&)>& show);

} // namespace vantrel
