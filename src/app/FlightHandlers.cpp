// The window's flight work: the download with its live plot and overview,
// the export-range clicks on the plot, and the export.
#include "flugdaten.h"

#include "data/Download.h"
#include "data/GradFilter.h"
#include "export/ExportFile.h"
#include "viewer/AnalysisWindow.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QPushButton>
#include <QToolButton>

namespace vantrel {

namespace {

constexpr int OverviewMinimumLastIndex = 5;

// The live plot follows the download on the off-screen bitmap; the plot box
// shows the bitmap after every record.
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
    }

    void recordStored(const FlightData& flight, std::int32_t r) override
    {
        plot_.step(r, flight.store.at(r));
        plotBox_.repaint();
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
    // Its cursors would mark records of the flight this download replaces.
    if (analysisWindow_)
        analysisWindow_->close();

    LivePlotView view(*PaintBox1, OffscreenBitmap, livePlot_, PlotDecimation);
    LoggerLine logger = line();
    if (vantrel::Datenlesen(logger, Flight, Range, Config.EepromKBytes, view)) {
        GradFilter(Flight);
        SaveButton->setEnabled(true);
        AnalysisButton->setEnabled(true);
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

QImage& TForm1::shownPlotImage()
{
    return PaintBox1->shownImage() == &OffscreenBitmap ? OffscreenBitmap : OverviewImage;
}

void TForm1::Image1MouseDown(Qt::MouseButton Button, int X, int)
{
    if (Markers.click(Button, X, PaintBox1->isVisibleTo(this), Flight.LastRecordIndex, shownPlotImage(), Range))
        PaintBox1->repaint();
}

bool TForm1::useAnalysisRange(const ExportRange& range)
{
    if (!Markers.setRange(range, PaintBox1->isVisibleTo(this), Flight.LastRecordIndex, shownPlotImage(), Range))
        return false;
    PaintBox1->repaint();
    return true;
}

void TForm1::AnalysisButtonClick()
{
    if (analysisWindow_) {
        analysisWindow_->raise();
        analysisWindow_->activateWindow();
        return;
    }
    AnalysisHooks hooks;
    hooks.useAsExportRange = [this](const ExportRange& range) {
        bool taken = false;
        guarded([&] { taken = useAnalysisRange(range); });
        return taken;
    };
    hooks.runDialog = [this](QDialog& dialog) { return runDialog(dialog); };
    hooks.showError = [this](const QString& text) { showMessage(MessageKind::Error, text); };
    analysisWindow_ = new AnalysisWindow(Flight, QString("the downloaded flight, %1 records").arg(Flight.LastRecordIndex + 1),
                                         std::nullopt, std::move(hooks), this);
    analysisWindow_->show();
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
