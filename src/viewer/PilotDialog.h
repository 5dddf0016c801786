// The pilot, the glider type and its registration, for the IGC header and
// the flight report.
#pragma once

#include "export/FlightIdentity.h"

#include <QDialog>

class QLineEdit;

namespace vantrel {

class PilotDialog : public QDialog {
    Q_OBJECT

public:
    explicit PilotDialog(const PilotDetails& details, QWidget* parent = nullptr);

    PilotDetails details() const;

    QLineEdit* pilotEdit() const { return pilotEdit_; }
    QLineEdit* gliderTypeEdit() const { return gliderTypeEdit_; }
    QLineEdit* gliderIdEdit() const { return gliderIdEdit_; }

private:
    QLineEdit* pilotEdit_;
    QLineEdit* gliderTypeEdit_;
    QLineEdit* gliderIdEdit_;
};

} // namespace vantrel
