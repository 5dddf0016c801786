// The window's flight work: the download with its live plot and overview,
// the export-range clicks on the plot, and the export.
#include "flugdaten.h"

#include "data/Download.h"
#include "data/GradFilter.h"
#include "export/ExportFile.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QPushButton>
#include <QToolButton>

namespace vantrel {

namespace {

constexpr int OverviewMinimumLastIndex = 5;

// The live plot follows the download on the off-screen bitmap; the plot box
// shows the bitmap after every record. A record marks just the stretch of
// trace it added; the count the download shows right after it repaints the
// window at once, that stretch included: one synchronous repaint per record.
class LivePlotView : public DownloadObserver {
public:
    LivePlotView(PlotBox& plotBox, QImage& bitmap, LivePlot& plot, std::int32_t plotDecimation)
        : plotBox_(plotBox), bitmap_(bitmap), plot_(plot), plotDecimation_(plotDecimation)
    {
    }

    void headerRead(const DataHeader& header, std::int32_t) override
    {
        plotBox_.show();
        plot_.prepare(header, plotDecimation_);
        plotBox_.showImage(&bitmap_);
        plotBox_.repaint();
    }

    void recordStored(const FlightData& flight, std::int32_t r) override
    {
        plotBox_.update(plot_.step(r, flight.store.at(r)));
    }

private:
    PlotBox& plotBox_;
    QImage& bitmap_;
    LivePlot& plot_;
    std::int32_t plotDecimation_;
};

} // namespace

void TForm1::LoggerButtonClick()
{
    if (!Progress.ConfigRead) {
        StartbuttonClick();
        if (Progress.NoLoggerFound)
            return;
    }
    Datenlesen();
}

void TForm1::Datenlesen()
{
    GroupBox1->hide();
    GroupBox2->hide();
    RadioGroup1->hide();
    NummernGroupBox->hide();

    LivePlotView view(*PaintBox1, OffscreenBitmap, livePlot_, PlotDecimation);
    LoggerLine logger = line();
    if (vantrel::Datenlesen(logger, Flight, Range, Config.EepromKBytes, view)) {
        GradFilter(Flight);
        SaveButton->setEnabled(true);
    }
    Startbutton->hide();
    LoggerButton->hide();
    if (Flight.LastRecordIndex >= OverviewMinimumLastIndex) {
        drawOverview(OverviewImage, Flight);
        PaintBox1->showImage(&OverviewImage);
        PaintBox1->show();
        PaintBox1->repaint();
    } else {
        showMessage(MessageKind::Plain, NoDataText);
    }
}

void TForm1::Image1MouseDown(Qt::MouseButton Button, int X, int)
{
    // The clicks act on what the plot shows: the overview, or the live plot
    // of a download too short for one.
    QImage* shown = PaintBox1->shownImage() == &OffscreenBitmap ? &OffscreenBitmap : &OverviewImage;
    if (Markers.click(Button, X, PaintBox1->isVisibleTo(this), Flight.LastRecordIndex, *shown, Range))
        PaintBox1->repaint();
}

void TForm1::SaveButtonClick()
{
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilter(ExportFilePattern);
    dialog.selectFile(ExportFilePattern);
    if (runDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    LastExportFileName = dialog.selectedFiles().first();
    // The pattern handed back as the name chose no file.
    if (isExportFilePattern(QFileInfo(LastExportFileName).fileName()))
        return;
    writeExportFile(LastExportFileName, Flight, Range);
}

} // namespace vantrel
