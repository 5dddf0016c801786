// The few controls the window needs that Qt does not have as such: a label
// that sizes itself to its text, the three-digit masked edit, the radio group
// with "no item selected", the plot box that shows an image, and the
// two-panel status bar.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QWidget>

class QButtonGroup;
class QRadioButton;

namespace vantrel {

// A label that keeps the size of its text, whoever sets it.
class AutoSizeLabel : public QLabel {
    Q_OBJECT

public:
    AutoSizeLabel(const QString& text, QWidget* parent);
    void setText(const QString& text);
};

// A field of three digit positions; an empty position shows as '0', so the
// text is always three characters.
class MaskEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit MaskEdit(QWidget* parent);

    QString maskedText() const { return displayText(); }
    void setMaskedText(const QString& text) { setText(text); }

signals:
    // The text changed, by the user or the program; not emitted for a text
    // set to what it already was.
    void changed();

private:
    QString lastText_;
};

// Radio buttons in one column of a group box. itemIndex() is -1 while no
// item is selected.
class RadioGroup : public QGroupBox {
    Q_OBJECT

public:
    RadioGroup(const QString& caption, const QStringList& items, QWidget* parent);

    int itemIndex() const;
    // -1 clears the selection.
    void setItemIndex(int index);
    QRadioButton* item(int index) const { return items_.at(index); }
    int count() const { return static_cast<int>(items_.size()); }

signals:
    // An item became selected, by the user or the program; clearing the
    // selection selects nothing.
    void itemSelected();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QButtonGroup* group_;
    QList<QRadioButton*> items_;
};

// The plot area: paints the image it is given (not owned), at its top-left.
class PlotBox : public QWidget {
    Q_OBJECT

public:
    explicit PlotBox(QWidget* parent);

    // nullptr shows the window's background.
    void showImage(const QImage* image);
    const QImage* shownImage() const { return image_; }

signals:
    void mouseDown(Qt::MouseButton button, int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    const QImage* image_ = nullptr;
};

// Two sunken text panels; panel 0 has a fixed width, panel 1 the rest.
class StatusBar : public QWidget {
    Q_OBJECT

public:
    StatusBar(int firstPanelWidth, QWidget* parent);

    static constexpr int PanelCount = 2;
    QString panelText(int panel) const;
    void setPanelText(int panel, const QString& text);
    // Sets the text and repaints at once that panel, and whatever else of the
    // window is marked for repainting: what a blocking loop shows, a count per
    // record among it.
    void showPanelText(int panel, const QString& text);
    QLabel* panel(int index) const { return panels_[index]; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int firstPanelWidth_;
    QLabel* panels_[PanelCount];
};

} // namespace vantrel
