#include "MessageSink.h"

#include <QMessageBox>

namespace vantrel {

void MessageBoxSink::showMessage(MessageKind kind, const QString& text)
{
    // Our texts break lines with a lone carriage return, which Qt's labels
    // would show as a blank.
    QString shown = text;
    shown.replace("\r\n", "\n").replace('\r', '\n');
    const QMessageBox::Icon icon = kind == MessageKind::Error ? QMessageBox::Critical
        : kind == MessageKind::Warning                      ? QMessageBox::Warning
                                                            : QMessageBox::NoIcon;
    QMessageBox box(icon, ApplicationTitle, shown, QMessageBox::Ok, window_);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace vantrel
