/*
 * Builds a table with one row per record channel: a read-only caption, then line edits for the
 * name, unit, gain and offset, filled from the calibration passed in. The gain and offset edits
 * share one validator that accepts only text typedNumber can read. Each change to one of them
 * checks every such edit again and enables or disables OK. calibration() starts from the copy
 * taken at construction and overwrites the four edited fields of each channel, so anything else
 * the calibration holds passes through unchanged.
 */
#include "CalibrationDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QValidator>
#include <QVBoxLayout>

#include <cmath>

namespace vantrel {

namespace {

// Lets any text be typed and calls it acceptable when it is a number.
class NumberValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Intermediate rather than Invalid lets the user keep typing a half-finished number such as
    // "1e" or "-". The edit then reports no acceptable input, which updateOkButton reads.
    State validate(QString& text, int&) const override { return typedNumber(text) ? Acceptable : Intermediate; }
};

// Indexed by Column, so each entry names the field of its column in the edits' accessible names.
// The caption column gets no edit.
const char* const FieldNames[] = {"", "name", "unit", "gain", "offset"};

} // namespace

std::optional<double> typedNumber(const QString& text)
{
    // The C locale fixes '.' as the decimal point whatever the system's locale is, so the same
    // text gives the same number on every machine.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    // A comma is read as a decimal point, so "0,25" gives 0.25. Trimming lets surrounding spaces
    // through.
    const double number = c.toDouble(QString(text).replace(',', '.').trimmed(), &ok);
    // A parsed value that is infinite or NaN is refused, so only finite gains and offsets reach
    // the calibration.
    return ok && std::isfinite(number) ? std::optional(number) : std::nullopt;
}

CalibrationDialog::CalibrationDialog(const Calibration& calibration, QWidget* parent)
    : QDialog(parent), shown_(calibration)
{
    setObjectName("calibrationDialog");
    setWindowTitle("Calibration");
    // Row n is recordChannel(n), and field() maps a channel back through indexOf, so the two
    // orders must agree.
    table_ = new QTableWidget(RecordChannelCount, ColumnCount, this);
    table_->setAccessibleName("calibration of the channels");
    table_->setHorizontalHeaderLabels({"channel", "name", "unit", "gain", "offset"});
    table_->verticalHeader()->hide();
    // A single validator, owned by the dialog, is shared by every gain and offset edit.
    auto* validator = new NumberValidator(this);
    for (int row = 0; row < RecordChannelCount; ++row) {
        const RecordChannel channel = recordChannel(row);
        const ChannelCalibration& values = calibration[channel];
        // The caption comes from a default Calibration, not from the one being edited, so it stays
        // the same while the user edits that channel's name.
        const QString caption = Calibration{}.nameOf(channel);
        auto* captionItem = new QTableWidgetItem(caption);
        // Enabled only: the caption can be neither edited nor selected.
        captionItem->setFlags(Qt::ItemIsEnabled);
        table_->setItem(row, CaptionColumn, captionItem);
        // Indexed by Column so the loop below can take texts[column]. The first slot stands for
        // the caption column and is never read.
        const QString texts[] = {{}, values.name, values.unit, exactText(values.gain), exactText(values.offset)};
        for (int column = NameColumn; column < ColumnCount; ++column) {
            auto* edit = new QLineEdit(texts[column]);
            edit->setAccessibleName(QString("%1 of %2").arg(FieldNames[column], caption));
            if (column == GainColumn || column == OffsetColumn) {
                edit->setValidator(validator);
                edit->setToolTip("a number such as 0.25, -1500 or 7.62939453125e-05");
                // Only the number fields check OK again; names and units take any text.
                connect(edit, &QLineEdit::textChanged, this, &CalibrationDialog::updateOkButton);
            }
            table_->setCellWidget(row, column, edit);
        }
    }
    table_->resizeColumnsToContents();
    table_->horizontalHeader()->setStretchLastSection(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Kept so updateOkButton can enable or disable it.
    okButton_ = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("value = raw value × gain + offset; the semicolon export stays raw.\n"
                                 "The altitude (16-Bit-ADC) goes into track files when its unit is m or ft."));
    layout->addWidget(table_);
    layout->addWidget(buttons);
    resize(640, 480);
}

QLineEdit* CalibrationDialog::field(RecordChannel channel, Column column) const
{
    // Valid for the name, unit, gain and offset columns, whose cells hold the line edits made in
    // the constructor.
    return static_cast<QLineEdit*>(table_->cellWidget(indexOf(channel), column));
}

void CalibrationDialog::updateOkButton()
{
    // One field of one channel that holds no number is enough to disable OK.
    bool numbers = true;
    for (int row = 0; row < RecordChannelCount; ++row) {
        for (const Column column : {GainColumn, OffsetColumn})
            numbers = numbers && field(recordChannel(row), column)->hasAcceptableInput();
    }
    okButton_->setEnabled(numbers);
}

Calibration CalibrationDialog::calibration() const
{
    // Starting from the shown copy keeps whatever the calibration carries besides these four
    // fields.
    Calibration result = shown_;
    for (int row = 0; row < RecordChannelCount; ++row) {
        const RecordChannel channel = recordChannel(row);
        ChannelCalibration& values = result[channel];
        // Names and units are stored trimmed, so " m/s " becomes "m/s".
        values.name = field(channel, NameColumn)->text().trimmed();
        values.unit = field(channel, UnitColumn)->text().trimmed();
        // value_or keeps the old gain or offset when the text is not a number. This only matters
        // when calibration() is read while OK is disabled.
        values.gain = typedNumber(field(channel, GainColumn)->text()).value_or(values.gain);
        values.offset = typedNumber(field(channel, OffsetColumn)->text()).value_or(values.offset);
    }
    return result;
}

} // namespace vantrel
