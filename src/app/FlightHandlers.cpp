// The window's flight work: the download with its live plot and overview,
// the export-range clicks on the plot, and the export.
#include "flugdaten.h"

#include "config/ConfigCaptions.h"
#include "data/Download.h"
#include "export/ExportFile.h"
#include "library/FlightLibrary.h"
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

    LivePlotView view(*PaintBox1, OffscreenBitmap, livePlot_, PlotDecimation);
    LoggerLine logger = line();
    const ReceivedDownload received = Session.download(logger, view);
    if (!received.started) {
        showDownloadEnd();
        return;
    }
    releaseAnalysisWindow();
    const FinishedDownload finished = Session.finishDownload(received, ComPort1.settings().Port,
                                                             [this] { return &library(); });
    if (finished.stored)
        KeptLabel->setText(QString(finished.stored->added ? "kept in the library as flight %1"
                                                          : "already in the library as flight %1")
                               .arg(finished.stored->id));
    else
        KeptLabel->setText(finished.libraryFailure.isNull() ? QString() : QString("not kept in the library"));
    const auto warnIfNotKept = [&] {
        if (!finished.libraryFailure.isNull())
            showMessage(MessageKind::Warning,
                        QString("This flight was not kept in the flight library:\n%1\n\n"
                                "It stays here until the next download: save it now if you need it.")
                            .arg(finished.libraryFailure));
    };
    const bool usable = Flight.LastRecordIndex >= 0 && !finished.carryFailure;
    AnalysisButton->setEnabled(usable);
    if (received.portFailure) {
        // What came before the port failed is the flight: never saved with
        // the buttons of the flight before it.
        SaveButton->setEnabled(usable);
        warnIfNotKept();
        std::rethrow_exception(received.portFailure);
    }
    if (finished.carryFailure) {
        warnIfNotKept();
        throw *finished.carryFailure;
    }
    SaveButton->setEnabled(true);
    showDownloadEnd();
    warnIfNotKept();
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

FlightLibrary& TForm1::library()
{
    if (!library_) {
        library_ = std::make_unique<FlightLibrary>(FlightLibrary::defaultPath());
        connect(library_.get(), &FlightLibrary::flightsChanged, this,
                [this] { guarded([this] { followLibrary(); }); });
    }
    return *library_;
}

void TForm1::followLibrary()
{
    if (!library_)
        return; // nothing here was linked to it
    const std::optional<LibraryIdentity>& own = Session.identity();
    if (own && !library_->contains(own->id))
        Session.dropLibraryLink();
    for (AnalysisWindow* window : findChildren<AnalysisWindow*>()) {
        const std::optional<LibraryIdentity>& shown = window->libraryIdentity();
        if (!shown)
            continue;
        if (const std::optional<KeptFlight> kept = library_->listed(shown->id))
            window->followKeptTimes(kept->times());
        else
            window->dropLibraryLink();
    }
}

void TForm1::releaseAnalysisWindow()
{
    if (analysisWindow_)
        analysisWindow_->leaveMainWindow();
    analysisWindow_ = nullptr;
}

void TForm1::openKeptFlight(std::int64_t id)
{
    // Decoded before anything changes, so a flight that cannot be reopened
    // leaves the window as it was.
    ReopenedFlight reopened = reopenKeptFlight(library(), id);

    ResetButton1Click();
    Session.take(reopened);
    const KeptFlight& kept = reopened.kept;
    // The count of the logger read before is not this flight's.
    Label1->setText(dataCountCaption(Flight.LastRecordIndex + 1));
    StatusBar1->setPanelText(0, QString::number(Flight.LastRecordIndex + 1));
    StatusBar1->setPanelText(1, QString("flight %1 from the library: logger %2, flight no. %3, %4")
                                    .arg(id)
                                    .arg(kept.loggerSerial())
                                    .arg(kept.flightNumber())
                                    .arg(kept.downloaded.toLocalTime().toString("yyyy-MM-dd HH:mm")));
    ResetButton1->show();
    SaveButton->setEnabled(true);
    AnalysisButton->setEnabled(true);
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
    // Another program may have deleted it since the last look.
    followLibrary();
    FlightTimes times;
    if (Session.identity())
        times = library().listed(Session.identity()->id).value_or(KeptFlight{}).times();
    analysisWindow_ = openAnalysis(Flight, Session.identity(), times, true);
}

void TForm1::openKeptAnalysis(std::int64_t id)
{
    // The main window's own flight gets its window, with the range button.
    if (Session.identity() && Session.identity()->id == id) {
        AnalysisButtonClick();
        return;
    }
    const ReopenedFlight reopened = reopenKeptFlight(library(), id);
    openAnalysis(*reopened.flight, LibraryIdentity{id, reopened.kept.fingerprint}, reopened.kept.times(), false);
}

AnalysisWindow* TForm1::openAnalysis(const FlightData& flight, const std::optional<LibraryIdentity>& identity,
                                     const FlightTimes& times, bool mainWindowsFlight)
{
    AnalysisHooks hooks;
    if (mainWindowsFlight) {
        hooks.useAsExportRange = [this](const ExportRange& range) {
            bool taken = false;
            guarded([&] { taken = useAnalysisRange(range); });
            return taken;
        };
    }
    if (identity) {
        hooks.keepClock = [this, id = identity->id](const std::optional<FlightClock>& changed) {
            guarded([&] { library().setClock(id, changed); });
        };
        hooks.keepTakeoffRecord = [this, id = identity->id](const std::optional<std::int32_t>& changed) {
            guarded([&] { library().setTakeoffRecord(id, changed); });
        };
        // A clock or take-off set by another program shows here.
        library().followChanges();
        hooks.identify = [this, id = identity->id](const PilotDetails& pilot) {
            return identityOf(library().get(id), pilot);
        };
    }
    hooks.runDialog = [this](QDialog& dialog) { return runDialog(dialog); };
    hooks.showError = [this](const QString& text) { showMessage(MessageKind::Error, text); };
    hooks.calibration = calibrationStore_;
    hooks.derivedWindows = derivedWindowsStore_;
    auto* window = new AnalysisWindow(flight, identity, times, std::move(hooks), this);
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
