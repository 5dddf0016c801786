/*
 * Implements the window's small controls on top of Qt widgets. The masked edit and the radio group
 * each turn Qt's own signals into a single signal of their own, filtered so that it fires only for
 * a real change of text or a new selection. The radio group and the status bar place their
 * children by hand in resizeEvent instead of using a layout. The plot box paints an image it does
 * not own, which must outlive the box or be replaced before it goes.
 */
#include "Widgets.h"

#include <QButtonGroup>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRadioButton>

#include <algorithm>

namespace vantrel {

AutoSizeLabel::AutoSizeLabel(const QString& text, QWidget* parent) : QLabel(parent)
{
    setText(text);
}

void AutoSizeLabel::setText(const QString& text)
{
    QLabel::setText(text);
    // Resizes after every text, so a longer caption is never clipped.
    adjustSize();
}

MaskEdit::MaskEdit(QWidget* parent) : QLineEdit(parent)
{
    // Three optional digits, an empty position shown and read as '0'.
    setInputMask("999;0");
    setMaxLength(3);
    // The first text compared is the masked display of the empty field.
    lastText_ = displayText();
    connect(this, &QLineEdit::textChanged, this, [this] {
        // Only the displayed three characters count, the text that maskedText returns.
        if (displayText() == lastText_)
            return;
        lastText_ = displayText();
        emit changed();
    });
}

RadioGroup::RadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent), group_(new QButtonGroup(this))
{
    for (const QString& text : items) {
        auto* button = new QRadioButton(text, this);
        // Each button's id is its position in items_, taken before the append, so the ids run 0 to
        // count() - 1 and match the indices of itemIndex and setItemIndex.
        group_->addButton(button, static_cast<int>(items_.size()));
        items_.append(button);
    }
    // idToggled fires for the button being unchecked as well as for the one being checked; only
    // the checked one emits, so one selection gives one itemSelected and clearing gives none.
    connect(group_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            emit itemSelected();
    });
}

int RadioGroup::itemIndex() const
{
    return group_->checkedId();
}

void RadioGroup::setItemIndex(int index)
{
    // Any index outside the items, -1 among them, clears the selection.
    if (index >= 0 && index < count()) {
        items_.at(index)->setChecked(true);
        return;
    }
    if (QAbstractButton* checked = group_->checkedButton()) {
        // An exclusive group refuses to uncheck its last button.
        group_->setExclusive(false);
        checked->setChecked(false);
        group_->setExclusive(true);
    }
}

// One column, the rows sharing the height below the caption, as the classic
// radio group arranges them.
void RadioGroup::resizeEvent(QResizeEvent* event)
{
    QGroupBox::resizeEvent(event);
    constexpr int TextHeight = 13;
    // At least one row, so a group with no items never divides by zero.
    const int rows = std::max(count(), 1);
    const int available = height() - TextHeight - 5;
    const int rowHeight = available / rows;
    // For a height of 100 and four rows: available is 82, rowHeight 20, the 2 pixels left over are
    // split and top is 15.
    const int top = TextHeight + 1 + (available % rows) / 2;
    for (int row = 0; row < count(); ++row)
        items_.at(row)->setGeometry(8, top + row * rowHeight, width() - 10 - 8, rowHeight);
}

PlotBox::PlotBox(QWidget* parent) : QWidget(parent) {}

void PlotBox::showImage(const QImage* image)
{
    image_ = image;
    update();
}

void PlotBox::paintEvent(QPaintEvent* event)
{
    if (image_ == nullptr)
        return;
    QPainter painter(this);
    // Copies only the part needing repainting, from the same rectangle of the image, so the image
    // sits unscaled at the top-left.
    painter.drawImage(event->rect(), *image_, event->rect());
}

void PlotBox::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    emit mouseDown(event->button(), at.x(), at.y());
}

StatusBar::StatusBar(int firstPanelWidth, QWidget* parent) : QWidget(parent), firstPanelWidth_(firstPanelWidth)
{
    for (QLabel*& panel : panels_) {
        panel = new QLabel(this);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setIndent(2);
    }
}

QString StatusBar::panelText(int panel) const
{
    // `panel` must be 0 or 1, the two entries of panels_.
    return panels_[panel]->text();
}

void StatusBar::setPanelText(int panel, const QString& text)
{
    panels_[panel]->setText(text);
}

void StatusBar::showPanelText(int panel, const QString& text)
{
    setPanelText(panel, text);
    // repaint paints the panel before returning, even inside a loop that does not give control
    // back to Qt.
    panels_[panel]->repaint();
}

void StatusBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    constexpr int Gap = 2;
    const int panelHeight = height() - 2 * Gap;
    panels_[0]->setGeometry(0, Gap, firstPanelWidth_ - Gap, panelHeight);
    // For a first width of 100, panel 0 is 98 wide and panel 1 starts at x 100, leaving a 2-pixel
    // gap between them.
    panels_[1]->setGeometry(firstPanelWidth_, Gap, width() - firstPanelWidth_, panelHeight);
}

} // namespace vantrel
