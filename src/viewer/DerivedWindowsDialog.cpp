/*
 * Builds a dialog with one seconds box per derived-channel window, each seeded from the windows
 * passed in, and reads the two boxes back as a DerivedWindows through windows(). Each box's
 * accessible name is also the text of its visible label.
 */
#include "DerivedWindowsDialog.h"

#include "analysis/DerivedWindowsSettings.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>

namespace vantrel {

namespace {

QDoubleSpinBox* secondsBox(double seconds, const QString& name, QWidget* parent)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setDecimals(1);
    // Setting the range before the value makes setValue clamp a stored window outside the allowed
    // span to the nearest bound, and one decimal rounds it to tenths.
    box->setRange(ShortestDerivedWindowSeconds, LongestDerivedWindowSeconds);
    box->setSuffix(" s");
    box->setValue(seconds);
    box->setAccessibleName(name);
    return box;
}

} // namespace

DerivedWindowsDialog::DerivedWindowsDialog(const DerivedWindows& windows, QWidget* parent)
    : QDialog(parent),
      varioBox_(secondsBox(windows.varioSeconds, "vario and ground speed window", this)),
      glideBox_(secondsBox(windows.glideSeconds, "glide ratio window", this))
{
    setWindowTitle("Derived channels");
    auto* form = new QFormLayout;
    // The label text comes from the box's accessible name plus a colon, so what is read aloud and
    // what is shown stay the same.
    for (QDoubleSpinBox* box : {varioBox_, glideBox_}) {
        auto* label = new QLabel(box->accessibleName() + ":", this);
        label->setBuddy(box);
        form->addRow(label, box);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    okButton_ = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("The vario and the ground speed are fitted to the records within half the window\n"
                                 "either side; the glide ratio is the distance over the height lost in its window.",
                                 this));
    layout->addLayout(form);
    layout->addWidget(buttons);
}

// Returns the boxes' current values whether the dialog was accepted or cancelled.
DerivedWindows DerivedWindowsDialog::windows() const { return {varioBox_->value(), glideBox_->value()}; }

} // namespace vantrel
