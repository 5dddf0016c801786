/*
 * Fills a table with the climbs and glides of a flight and passes the chosen row's first and last
 * record on through phaseChosen. setFlight recomputes phases_ and rebuilds one row per phase, so a
 * row number is also an index into phases_; choosePhase relies on that to find the phase behind
 * the selection. When the channels give a reason phases are missing, the table is left empty and
 * the status line shows that reason instead of the rule used.
 */
#include "PhasesView.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vantrel {

PhasesView::PhasesView(QWidget* parent) : QWidget(parent)
{
    setAccessibleName("climbs and glides");
    status_ = new QLabel(this);
    status_->setObjectName("phasesStatus");
    status_->setWordWrap(true);
    // The column count comes from phaseTitles, the same list that names the headers below, so the
    // two cannot disagree.
    table_ = new QTableWidget(0, static_cast<int>(phaseTitles().size()), this);
    table_->setObjectName("phasesTable");
    table_->setAccessibleName("the climbs and glides of the flight; choosing one sets cursors A and B to it");
    table_->setHorizontalHeaderLabels(phaseTitles());
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Whole rows and only one at a time, so the first selected range's top row is the one phase
    // chosen.
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    connect(table_, &QTableWidget::itemSelectionChanged, this, &PhasesView::choosePhase);
    // The row chosen already sets the cursors again after they were cleared.
    connect(table_, &QTableWidget::cellClicked, this, &PhasesView::choosePhase);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(status_);
    layout->addWidget(table_, 1);
}

void PhasesView::setFlight(const FlightChannels& channels)
{
    // Table signals stay blocked until setFlight returns, so clearing the selection after phases_
    // has been replaced cannot run choosePhase on old rows against the new phases_.
    const QSignalBlocker quiet(table_);
    const QString missing = channels.phasesMissingReason();
    // The index of the last record; the phases are sought over the whole flight, records 0 to
    // last.
    const std::int32_t last = channels.series.recordCount() - 1;
    phases_ = missing.isEmpty() ? flightPhases(channels.series, channels.derived.vario, 0, last)
                                : std::vector<FlightPhase>{};
    table_->clearSelection();
    table_->setRowCount(static_cast<int>(phases_.size()));
    for (std::size_t row = 0; row < phases_.size(); ++row) {
        const QStringList cells = phaseCells(phases_[row], channels.series.intervalSeconds());
        for (qsizetype column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            // Every column after the first is right-aligned.
            if (column > 0)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table_->setItem(static_cast<int>(row), static_cast<int>(column), item);
        }
    }
    if (!missing.isEmpty())
        status_->setText(QString("No phases: %1.").arg(missing));
    else
        status_->setText(QString("Climbs: the vario (over %1 s) above zero for %2 s or more; glides between them. "
                                 "Choose a row to set cursors A and B to it.")
                             .arg(channels.windows.varioSeconds)
                             .arg(MinClimbSeconds));
}

void PhasesView::choosePhase()
{
    const QList<QTableWidgetSelectionRange> ranges = table_->selectedRanges();
    // Nothing is selected, as after setFlight clears the selection.
    if (ranges.isEmpty())
        return;
    // The row number indexes phases_ directly; at() throws rather than read past the end if the
    // two ever differ in size.
    const FlightPhase& phase = phases_.at(static_cast<std::size_t>(ranges.first().topRow()));
    emit phaseChosen(phase.from, phase.to);
}

} // namespace vantrel
