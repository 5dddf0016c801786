/*
 * Gives a window Escape and Ctrl+W shortcuts, each owned by the window, that close it.
 */
#include "WindowKeys.h"

#include <QShortcut>
#include <QWidget>

namespace vantrel {

void addCloseKeys(QWidget* window)
{
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
        QObject::connect(new QShortcut(keys, window), &QShortcut::activated, window, &QWidget::close);
}

} // namespace vantrel
