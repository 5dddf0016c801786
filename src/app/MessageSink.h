// Where the window's message boxes go: real modal boxes in the program,
// a recording sink in tests.
#pragma once

#include <QString>

class QWidget;

namespace vantrel {

// Shown as the title of every message box.
inline constexpr char ApplicationTitle[] = "Vantrel";

enum class MessageKind {
    Plain, // text and an OK button
    Error, // the same with the error icon
    Warning, // the same with the warning icon
};

class MessageSink {
public:
    virtual ~MessageSink() = default;
    // Returns when the user has closed the box.
    virtual void showMessage(MessageKind kind, const QString& text) = 0;
};

// Modal QMessageBoxes over the given window.
class MessageBoxSink : public MessageSink {
public:
    explicit MessageBoxSink(QWidget* window) : window_(window) {}
    void showMessage(MessageKind kind, const QString& text) override;

private:
    QWidget* window_;
};

} // namespace vantrel
