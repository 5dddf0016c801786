/*
 * Lets the user edit the pilot, the glider type and the registration, each in a line edit filled
 * from the details given, and hands them back through details() with surrounding spaces removed.
 */
#include "PilotDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace vantrel {

PilotDialog::PilotDialog(const PilotDetails& details, QWidget* parent)
    : QDialog(parent), pilotEdit_(new QLineEdit(details.pilot, this)),
      gliderTypeEdit_(new QLineEdit(details.gliderType, this)), gliderIdEdit_(new QLineEdit(details.gliderId, this))
{
    setWindowTitle("Pilot and glider");
    // The form has no parent of its own; addLayout below makes the dialog's layout own it.
    auto* form = new QFormLayout;
    const std::pair<QLineEdit*, QString> fields[] = {
        {pilotEdit_, "pilot"}, {gliderTypeEdit_, "glider type"}, {gliderIdEdit_, "registration"}};
    // Each caption becomes the edit's accessible name and, with a colon, its label; setBuddy moves
    // focus to the edit when the label's shortcut is used.
    for (const auto& [edit, caption] : fields) {
        edit->setAccessibleName(caption);
        auto* label = new QLabel(caption + ":", this);
        label->setBuddy(edit);
        form->addRow(label, edit);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("For the IGC file's header and the flight report; an empty field is left out.", this));
    layout->addLayout(form);
    layout->addWidget(buttons);
}

PilotDetails PilotDialog::details() const
{
    // Trimmed, so " D-1234 " gives "D-1234" and a field of spaces only gives an empty string. The
    // braces fill PilotDetails in its member order, which must stay pilot, glider type,
    // registration.
    return {pilotEdit_->text().trimmed(), gliderTypeEdit_->text().trimmed(), gliderIdEdit_->text().trimmed()};
}

} // namespace vantrel
