// The toolbar's 16 x 16 pictures, drawn in code, each with a greyed version
// for a disabled button.
#pragma once

#include <QIcon>

namespace vantrel {

enum class ToolbarPicture { Printer, DocumentIntoDiskette, Computer, QuestionMark, OpenDoor, Logbook, ChartWithCursors };

inline constexpr int ToolbarPictureSize = 16;

QIcon toolbarIcon(ToolbarPicture picture);

} // namespace vantrel
