// The window's flight work: the download with its live plot and overview,
// the export-range clicks on the plot, and the export.
#include "flugdaten.h"

#include "data/Download.h"
#include "data/GradFilter.h"
#include "export/ExportFile.h"
#include "library/FlightLibrary.h"
#include "library/Replay.h"
#include "viewer/FlightsWindow.h"
#include "viewer/AnalysisWindow.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>

#include <memory>

namespace vantrel {

namespace {

constexpr int OverviewMinimumLastIndex = 5;
constexpr char LastExportFolderKey[] = "export/lastFolder";

// Our own settings file, beside logger3.ini (which keeps its own editor).
QString ownSettingsPath()
{
    return QFileInfo(settingsFilePath()).dir().filePath("vantrel.conf");
}

// Where the save dialog opens: the folder of the last export, else the home folder.
QString exportFolder()
{
    const QString last = QSettings(ownSettingsPath(), QSettings::IniFormat).value(LastExportFolderKey).toString();
    return !last.isEmpty() && QFileInfo(last).isDir() ? last : QDir::homePath();
}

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
    // Its cursors would mark records of the flight this download replaces.
    if (analysisWindow_)
        analysisWindow_->close();
    keptFlightId_.reset();

    LivePlotView view(*PaintBox1, OffscreenBitmap, livePlot_, PlotDecimation);
    LoggerLine logger = line();
    DownloadCapture capture;
    QString libraryWarning;
    if (vantrel::Datenlesen(logger, Flight, Range, Config.EepromKBytes, view, &capture)) {
        // Kept also when the degree carry fails: reopening fails the same way.
        try {
            GradFilter(Flight);
        } catch (const RangeCheckError&) {
            libraryWarning = keepInLibrary(capture);
            if (!libraryWarning.isNull())
                showMessage(MessageKind::Warning, libraryWarning);
            throw;
        }
        libraryWarning = keepInLibrary(capture);
        SaveButton->setEnabled(true);
        AnalysisButton->setEnabled(true);
    }
    showDownloadEnd();
    if (!libraryWarning.isNull())
        showMessage(MessageKind::Warning, libraryWarning);
}

void TForm1::showDownloadEnd()
{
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

QString TForm1::keepInLibrary(const DownloadCapture& capture)
{
    try {
        FlightLibrary library(FlightLibrary::defaultPath());
        keptFlightId_ = library.store(keepDownload(capture, Config.block, Config.EepromKBytes, Flight, ComPort1.settings().Port,
                                   QDateTime::currentDateTimeUtc())).id;
    } catch (const LibraryError& error) {
        return QString("This flight was not kept in the flight library:\n%1\n\n"
                       "It stays here until the next download: save it now if you need it.")
            .arg(QString::fromStdString(error.what()));
    }
    if (flightsWindow_)
        flightsWindow_->refresh();
    return {};
}

void TForm1::openKeptFlight(std::int64_t id)
{
    // Decoded before anything changes, so a flight that cannot be reopened
    // leaves the window as it was.
    const KeptFlight kept = FlightLibrary(FlightLibrary::defaultPath()).get(id);
    auto reopened = std::make_unique<FlightData>();
    ExportRange range;
    reopenFlight(kept, *reopened, range);

    ResetButton1Click();
    std::swap(Flight, *reopened);
    Range = range;
    StatusBar1->setPanelText(0, QString::number(Flight.LastRecordIndex + 1));
    StatusBar1->setPanelText(1, QString("flight %1 from the library: logger %2, flight no. %3, %4")
                                    .arg(id)
                                    .arg(kept.loggerSerial())
                                    .arg(kept.flightNumber())
                                    .arg(kept.downloaded.toLocalTime().toString("yyyy-MM-dd HH:mm")));
    ResetButton1->show();
    SaveButton->setEnabled(true);
    AnalysisButton->setEnabled(true);
    keptFlightId_ = id;
    showDownloadEnd();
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
    std::optional<TakeoffTime> takeoff;
    if (keptFlightId_)
        takeoff = FlightLibrary(FlightLibrary::defaultPath()).get(*keptFlightId_).takeoff;
    analysisWindow_ = openAnalysis(Flight, QString("the flight in the main window, %1 records").arg(Flight.LastRecordIndex + 1),
                                   keptFlightId_, takeoff, true);
}

void TForm1::openKeptAnalysis(std::int64_t id)
{
    // The main window's own flight gets its window, with the range button.
    if (keptFlightId_ == id) {
        AnalysisButtonClick();
        return;
    }
    const KeptFlight kept = FlightLibrary(FlightLibrary::defaultPath()).get(id);
    auto flight = std::make_unique<FlightData>();
    ExportRange range;
    reopenFlight(kept, *flight, range);
    openAnalysis(*flight, QString("flight %1 from the library, %2 records").arg(id).arg(flight->LastRecordIndex + 1), id,
                 kept.takeoff, false);
}

AnalysisWindow* TForm1::openAnalysis(const FlightData& flight, const QString& title, std::optional<std::int64_t> keptId,
                                     const std::optional<TakeoffTime>& takeoff, bool mainWindowsFlight)
{
    AnalysisHooks hooks;
    if (mainWindowsFlight) {
        hooks.useAsExportRange = [this](const ExportRange& range) {
            bool taken = false;
            guarded([&] { taken = useAnalysisRange(range); });
            return taken;
        };
    }
    if (keptId) {
        hooks.keepTakeoff = [this, id = *keptId](const std::optional<TakeoffTime>& changed) {
            guarded([&] { FlightLibrary(FlightLibrary::defaultPath()).setTakeoff(id, changed); });
            if (flightsWindow_)
                flightsWindow_->refresh();
        };
    }
    hooks.runDialog = [this](QDialog& dialog) { return runDialog(dialog); };
    hooks.showError = [this](const QString& text) { showMessage(MessageKind::Error, text); };
    hooks.calibration = calibrationStore_;
    auto* window = new AnalysisWindow(flight, title, takeoff, std::move(hooks), this);
    window->show();
    return window;
}

void TForm1::SaveButtonClick()
{
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilter(ExportFilePattern);
    dialog.setDirectory(exportFolder());
    dialog.selectFile(ExportFilePattern);
    if (runDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    LastExportFileName = dialog.selectedFiles().first();
    // The pattern handed back as the name chose no file.
    if (isExportFilePattern(QFileInfo(LastExportFileName).fileName()))
        return;
    writeExportFile(LastExportFileName, Flight, Range);
    QSettings(ownSettingsPath(), QSettings::IniFormat).setValue(LastExportFolderKey, QFileInfo(LastExportFileName).absolutePath());
}

} // namespace vantrel
