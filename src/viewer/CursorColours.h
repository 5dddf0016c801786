// Cursor A and B look the same in every plot of the analysis window.
#pragma once

#include <QColor>

namespace vantrel {

inline const QColor CursorAColour(0, 90, 200);
inline const QColor CursorBColour(200, 30, 30);

} // namespace vantrel
