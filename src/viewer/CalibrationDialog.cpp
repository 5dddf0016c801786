#include "CalibrationDialog.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vantrel {

namespace {

enum Column { CaptionColumn, NameColumn, UnitColumn, GainColumn, OffsetColumn, ColumnCount };

QDoubleSpinBox* numberBox(double value)
{
    auto* box = new QDoubleSpinBox;
    box->setDecimals(6);
    box->setRange(-1e9, 1e9);
    box->setValue(value);
    return box;
}

} // namespace

CalibrationDialog::CalibrationDialog(const Calibration& calibration, QWidget* parent) : QDialog(parent)
{
    setObjectName("calibrationDialog");
    setWindowTitle("Calibration");
    table_ = new QTableWidget(RecordChannelCount, ColumnCount, this);
    table_->setHorizontalHeaderLabels({"channel", "name", "unit", "gain", "offset"});
    table_->verticalHeader()->hide();
    for (int row = 0; row < RecordChannelCount; ++row) {
        const RecordChannel channel = recordChannel(row);
        const ChannelCalibration& values = calibration[channel];
        auto* caption = new QTableWidgetItem(Calibration{}.nameOf(channel));
        caption->setFlags(Qt::ItemIsEnabled);
        table_->setItem(row, CaptionColumn, caption);
        table_->setCellWidget(row, NameColumn, new QLineEdit(values.name));
        table_->setCellWidget(row, UnitColumn, new QLineEdit(values.unit));
        table_->setCellWidget(row, GainColumn, numberBox(values.gain));
        table_->setCellWidget(row, OffsetColumn, numberBox(values.offset));
    }
    table_->resizeColumnsToContents();
    table_->horizontalHeader()->setStretchLastSection(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("value = raw value × gain + offset; the semicolon export stays raw.\n"
                                 "The altitude (16-Bit-ADC) goes into GPX and KML files when its unit is m."));
    layout->addWidget(table_);
    layout->addWidget(buttons);
    resize(640, 480);
}

Calibration CalibrationDialog::calibration() const
{
    Calibration result;
    for (int row = 0; row < RecordChannelCount; ++row) {
        ChannelCalibration& values = result.channels[row];
        values.name = static_cast<QLineEdit*>(table_->cellWidget(row, NameColumn))->text().trimmed();
        values.unit = static_cast<QLineEdit*>(table_->cellWidget(row, UnitColumn))->text().trimmed();
        values.gain = static_cast<QDoubleSpinBox*>(table_->cellWidget(row, GainColumn))->value();
        values.offset = static_cast<QDoubleSpinBox*>(table_->cellWidget(row, OffsetColumn))->value();
    }
    return result;
}

} // namespace vantrel
