// The clock time of one record, typed as text in UTC or in local time, each
// shown beside the other; or no take-off time at all.
#pragma once

#include <QDateTime>
#include <QDialog>

#include <cstdint>
#include <optional>

class QLineEdit;
class QPushButton;

namespace vantrel {

class TakeoffDialog : public QDialog {
    Q_OBJECT

public:
    // `which` says what the record is ("cursor A"); `shown` is in UTC.
    TakeoffDialog(std::int32_t record, const QString& which, const QDateTime& shown, QWidget* parent = nullptr);

    // The typed time in UTC; nullopt while the field holds none (OK is
    // disabled then).
    std::optional<QDateTime> chosenTime() const;
    // The dialog ended with "no take-off time".
    bool noTakeoffChosen() const { return noTakeoffChosen_; }

    QLineEdit* utcEdit() const { return utcEdit_; }
    QLineEdit* localEdit() const { return localEdit_; }
    QPushButton* okButton() const { return okButton_; }
    QPushButton* noTakeoffButton() const { return noTakeoffButton_; }

private:
    // Shows a time typed into one field in the other.
    void followTyping(QLineEdit* typed, Qt::TimeSpec spec);

    QLineEdit* utcEdit_;
    QLineEdit* localEdit_;
    QPushButton* okButton_;
    QPushButton* noTakeoffButton_;
    bool noTakeoffChosen_ = false;
};

// "2026-12-16 13:05:00", with ".250" when the time has milliseconds.
QString clockText(const QDateTime& time);
// "2026-12-16 13:05:00", "2026-12-16T13:05", "2026-12-16 13:05:00.250" in
// the given time spec; nullopt for anything else or a time that does not
// exist there (the hour skipped when summer time begins).
std::optional<QDateTime> typedClockTime(const QString& text, Qt::TimeSpec spec);

} // namespace vantrel
