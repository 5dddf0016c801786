/*
 * Formats and parses clock times, and builds a dialog with a UTC field and a local-time field that
 * mirror each other as the user types. typedClockTime is the one parser: followTyping uses it to
 * copy a valid entry into the other field and to enable OK, and chosenTime reads the UTC field
 * back with it. The no-take-off button accepts the dialog with a flag set, so the caller can tell
 * that ending from OK.
 */
#include "TakeoffDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimeZone>
#include <QVBoxLayout>

namespace vantrel {

QString clockText(const QDateTime& time)
{
    // Milliseconds are shown only when non-zero: 13:05:00.000 shows as "13:05:00", 13:05:00.250 as
    // "13:05:00.250".
    return time.toString(time.time().msec() == 0 ? "yyyy-MM-dd HH:mm:ss" : "yyyy-MM-dd HH:mm:ss.zzz");
}

std::optional<QDateTime> typedClockTime(const QString& text, Qt::TimeSpec spec)
{
    // Date and time may be split by spaces or a T; the hour may have one digit, and seconds and
    // one to three digits of milliseconds are optional.
    static const QRegularExpression pattern(
        R"(^\s*(\d{4})-(\d{2})-(\d{2})[ T]+(\d{1,2}):(\d{2})(?::(\d{2})(?:\.(\d{1,3}))?)?\s*$)");
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // A group that did not match captures an empty string, which toInt reads as 0, so "13:05"
    // means 13:05:00.
    const auto number = [&](int group) { return match.captured(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    // leftJustified pads on the right, so ".5" becomes "500" ms and ".25" becomes "250" ms; no
    // fraction gives "000".
    const QTime time(number(4), number(5), number(6), match.captured(7).leftJustified(3, '0').toInt());
    // Numbers the pattern lets through but the calendar or clock does not, such as month 13, hour
    // 25 or 30 February, are rejected here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // The result is read back below: a time that the spec cannot hold as given comes back with
    // another date or time and is refused.
    const QDateTime typed(date, time, spec);
    // A local time in the skipped hour comes back moved.
    if (!typed.isValid() || typed.date() != date || typed.time() != time)
        return std::nullopt;
    return typed;
}

TakeoffDialog::TakeoffDialog(std::int32_t record, const QString& which, const QDateTime& shown, QWidget* parent)
    : QDialog(parent)
{
    setObjectName("takeoffDialog");
    setWindowTitle("Take-off time");
    // shown is in UTC; the local field is the same instant in the system's time zone.
    utcEdit_ = new QLineEdit(clockText(shown.toUTC()), this);
    utcEdit_->setObjectName("takeoffUtcEdit");
    localEdit_ = new QLineEdit(clockText(shown.toLocalTime()), this);
    localEdit_->setObjectName("takeoffLocalEdit");
    auto* utcLabel = new QLabel("UTC", this);
    auto* localLabel = new QLabel(QString("local time (%1)").arg(QString::fromUtf8(QTimeZone::systemTimeZoneId())), this);
    utcLabel->setBuddy(utcEdit_);
    localLabel->setBuddy(localEdit_);
    utcEdit_->setAccessibleName(utcLabel->text());
    localEdit_->setAccessibleName(localLabel->text());
    for (QLineEdit* edit : {utcEdit_, localEdit_}) {
        edit->setToolTip("a date and time such as 2026-12-16 13:05:00");
        // Wide enough for the longest form, with milliseconds, plus two spaces.
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance("0000-00-00 00:00:00.000  "));
    }
    // textEdited fires only on the user's typing, not on setText, so filling the other field does
    // not set off its own handler and loop back.
    connect(utcEdit_, &QLineEdit::textEdited, this, [this] { followTyping(utcEdit_, Qt::UTC); });
    connect(localEdit_, &QLineEdit::textEdited, this, [this] { followTyping(localEdit_, Qt::LocalTime); });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    okButton_ = buttons->button(QDialogButtonBox::Ok);
    // A reset-role button emits neither accepted nor rejected, so its own click handler below ends
    // the dialog.
    noTakeoffButton_ = buttons->addButton("no take-off time", QDialogButtonBox::ResetRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(noTakeoffButton_, &QPushButton::clicked, this, [this] {
        // Set before accept() so the flag is already true when the caller's exec() returns.
        noTakeoffChosen_ = true;
        accept();
    });

    auto* times = new QGridLayout;
    times->addWidget(utcLabel, 0, 0);
    times->addWidget(localLabel, 0, 1);
    times->addWidget(utcEdit_, 1, 0);
    times->addWidget(localEdit_, 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString("The clock time of record %1 (%2):").arg(record).arg(which), this));
    layout->addLayout(times);
    layout->addWidget(buttons);
}

void TakeoffDialog::followTyping(QLineEdit* typed, Qt::TimeSpec spec)
{
    QLineEdit* other = typed == utcEdit_ ? localEdit_ : utcEdit_;
    const std::optional<QDateTime> time = typedClockTime(typed->text(), spec);
    if (time)
        other->setText(clockText(other == utcEdit_ ? time->toUTC() : time->toLocalTime()));
    okButton_->setEnabled(time.has_value());
}

// Only the UTC field is read; a valid local entry reaches it through followTyping.
std::optional<QDateTime> TakeoffDialog::chosenTime() const { return typedClockTime(utcEdit_->text(), Qt::UTC); }

} // namespace vantrel
