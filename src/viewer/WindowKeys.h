// Keys shared by the viewer's windows.
#pragma once

class QWidget;

namespace vantrel {

// Escape and Ctrl+W close the window.
void addCloseKeys(QWidget* window);

} // namespace vantrel
