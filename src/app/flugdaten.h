// The main window: its fixed layout, the state of the work with the logger,
// and the event handlers. A handler reads like its step list and leaves the
// bytes, records and pixels to the core libraries.
#pragma once

#include "MessageSink.h"
#include "Widgets.h"
#include "WindowContext.h"
#include "config/Handshake.h"
#include "data/ChannelValues.h"
#include "data/FlightRecord.h"
#include "display/AltitudePlot.h"
#include "display/ExportMarkers.h"
#include "serial/ComPort.h"
#include "serial/LoggerLine.h"
#include "serial/ReceiveRing.h"
#include "session/FlightSession.h"

#include <QImage>
#include <QPointer>

#include <array>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <memory>

class QCheckBox;
class QDialog;
class QGroupBox;
class QPrinter;
class QPushButton;
class QStyle;
class QToolButton;

namespace vantrel {

class FlightsWindow;
class AnalysisWindow;
class CalibrationStore;
class DerivedWindowsStore;

// Answers for what would otherwise wait for the user; tests supply them.
struct FormHooks {
    MessageSink* messages = nullptr; // null: modal message boxes
    // Runs the setup dialog and returns its result; null: exec().
    std::function<int(QDialog&)> runDialog;
    // Lets the user choose and set up the printer; false: cancelled.
    // Null: the print dialog.
    std::function<bool(QPrinter&)> choosePrinter;
};

inline constexpr char WindowCaption[] = "Vantrel V3c engl.";
inline constexpr char StartPrompt[] = "switch off Logger - then click READ CONFIGURATION or READ DATA";
inline constexpr char OverflowText[] = "FiFo-buffer of serial port overflow!";
inline constexpr char InputQueueFullText[] = "buffer of serial port filled up to 80%!";

class TForm1 : public QWidget {
    Q_OBJECT

public:
    static constexpr int ClientWidth = 619;
    static constexpr int ClientHeight = 333;

    // Builds the window and runs FormCreate (which may show the setup dialog
    // before the window is shown).
    explicit TForm1(FormHooks hooks = {});
    ~TForm1() override;

    // --- Controls, by their designer names ---------------------------------
    QWidget* ToolBar1;
    QToolButton* ToolButton1; // print
    QToolButton* SaveButton;
    QToolButton* SetupButton;
    QToolButton* FlightsButton; // the flight library's window
    QToolButton* AnalysisButton; // opens the analysis window
    QLabel* KeptLabel; // our own, in the toolbar's stretch: whether the last download was kept
    QToolButton* ToolButton3; // about
    QToolButton* ExitButton;

    QPushButton* Startbutton;
    QPushButton* LoggerButton;
    QPushButton* ResetButton1;
    QPushButton* SchreibButton1;

    AutoSizeLabel* Label1;
    AutoSizeLabel* FNLabel;
    AutoSizeLabel* ZeitLabel;
    AutoSizeLabel* EEPROMLabel;

    PlotBox* PaintBox1;
    RadioGroup* RadioGroup1;

    QGroupBox* GroupBox1; // channels recorded into the logger's memory
    QCheckBox* AD16CheckBox;
    QCheckBox* AD0CheckBox;
    QCheckBox* AD1CheckBox;
    QCheckBox* AD2CheckBox;
    QCheckBox* AD3CheckBox;
    QCheckBox* AD4CheckBox;
    QCheckBox* SpeedCheckBox;
    QCheckBox* FrqCheckBox;
    QCheckBox* RC1CheckBox;
    QCheckBox* RC2CheckBox;
    QCheckBox* RC3CheckBox;
    QCheckBox* FreiCheckBox;
    QCheckBox* E1CheckBox;
    QCheckBox* E2CheckBox;
    QCheckBox* GpsCheckBox;
    QCheckBox* TeleCheckBox;

    QGroupBox* GroupBox2; // channels sent over telemetry
    QCheckBox* tAD16CheckBox;
    QCheckBox* tAD0CheckBox;
    QCheckBox* tAD1CheckBox;
    QCheckBox* tAD2CheckBox;
    QCheckBox* tAD3CheckBox;
    QCheckBox* tAD4CheckBox;
    QCheckBox* tSpeedCheckBox;
    QCheckBox* tFrqCheckBox;
    QCheckBox* tRC1CheckBox;
    QCheckBox* tRC2CheckBox;
    QCheckBox* tRC3CheckBox;
    QCheckBox* tFreiCheckBox;
    QCheckBox* tE1CheckBox;
    QCheckBox* tE2CheckBox;
    QCheckBox* tGpsCheckBox;
    QCheckBox* t4800bpsCheckBox;

    QGroupBox* NummernGroupBox;
    QLabel* Label2;
    MaskEdit* SnMaskEdit;
    QLabel* Label4;
    MaskEdit* OffsetMaskEdit;

    StatusBar* StatusBar1;

    // --- State of the work -------------------------------------------------
    // The flight in hand, as `vantrel-cli download` holds it too; the names
    // below are its parts.
    FlightSession Session;
    FlightData& Flight = Session.flight; // RecordStore, LastRecordIndex, header, GPS reference
    ExportRange& Range = Session.range; // SelStartRecord, SelEndRecord
    ProgressFlags Progress; // ConfigRead, AfterWrite, NoLoggerFound
    // LoggerConfig (SerialNumber and Adc3Offset among its bytes), the reply,
    // the id byte and EepromKBytes.
    ConfigState& Config = Session.config;
    ExportMarkers Markers; // LeftMarkerX, RightMarkerX
    std::int32_t PlotDecimation = 0; // the live plot draws every n-th record
    ReceiveRing Ring;
    ComPort ComPort1;
    QImage OffscreenBitmap; // the live plot, PaintBox1's size
    QImage OverviewImage;   // what PaintBox1 shows after a download: overview and bands
    QString LastExportFileName;

    // --- Handlers ----------------------------------------------------------
    void FormCreate();
    void FormInit();
    void FormClose();
    void FormDestroy();
    void ResetButton1Click();
    void ExitButtonClick();
    void ToolButton1Click();
    void ToolButton3Click();
    void SetupButtonClick();
    void StartbuttonClick();
    void LoggerButtonClick();
    void SchreibButton1Click();
    void SaveButtonClick();
    void FlightsButtonClick();
    // Shows a kept flight as after its download: the reset first, then the
    // store, the range, the overview and the save button.
    void openKeptFlight(std::int64_t id);
    void AnalysisButtonClick();
    // The analysis window of a flight in the library.
    void openKeptAnalysis(std::int64_t id);
    void Image1MouseDown(Qt::MouseButton Button, int X, int Y);
    void CheckBoxClick();
    void RadioGroup1Click();
    void GpsCheckBoxClick();
    void TeleCheckBoxClick();
    void SnMaskEditChange();
    void OffsetMaskEditChange();
    // The port's events while the window is idle.
    void ComPort1RxChar();
    void ComPort1Rx80Full();

    // --- Running handlers --------------------------------------------------
    // Runs a handler as an event runs it: an error ends it and is shown in
    // an error box; what it changed stays changed. Returns false on error.
    bool guarded(const std::function<void()>& handler);
    // A message box (through the hooks' sink), titled ApplicationTitle.
    void showMessage(MessageKind kind, const QString& text);
    // A modal dialog, through the hooks' runner.
    int runDialog(QDialog& dialog);

    // The line the protocol handlers talk through: the receive ring over
    // ComPort1, with the window's operation context.
    LoggerLine line() { return LoggerLine(*link_, Ring, *context_); }
    OperationContext& context() { return *context_; }
    // Null until the flights button first opened it.
    FlightsWindow* flightsWindow() const { return flightsWindow_; }
    // Tests put a scripted link and a virtual-time context in the port's
    // place; both must outlive the window.
    void useLink(ByteLink& link, OperationContext& context);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildToolBar();
    void buildCommandColumn();
    void buildConfigurationEditor();
    void buildCheckBoxes();
    void buildNumbers();
    void connectHandlers();
    void loadPortSettings();
    void closePort();
    void printWindow(QPrinter& printer);

    // Configuration work (ConfigurationHandlers.cpp).
    void OpenPort();
    void loadControls();
    void TeleOn();
    void TeleOff();
    void Loggerzeit();
    void takeFieldNumber(MaskEdit* field, std::uint8_t& value);
    // The 16 boxes of each set, in the order of their flag bits.
    std::array<QCheckBox*, ChannelCount> recordingBoxes() const;
    std::array<QCheckBox*, ChannelCount> telemetryBoxes() const;
    static ChannelFlags flagsOf(const std::array<QCheckBox*, ChannelCount>& boxes);

    // Flight work (FlightHandlers.cpp).
    void Datenlesen();
    // The end of a download (and of opening a kept flight): the buttons that
    // start one hidden, the overview or the "no data" message.
    void showDownloadEnd();
    // The program's one flight library, opened on first use; LibraryError
    // (naming the file) while it cannot be opened.
    FlightLibrary& library();
    // Flights deleted from the library, here or by another program, stay
    // open where they are, without their link to it; the analysis windows
    // of the others show their kept clock and take-off.
    void followLibrary();
    // The flight in this window was replaced: the analysis window of the old
    // one keeps its copy but no longer sets this window's range.
    void releaseAnalysisWindow();
    // What PaintBox1 shows: the overview, or the live plot of a download too
    // short for one; the marker bands are drawn into it.
    QImage& shownPlotImage();
    // Sets the export range to these records and moves the markers and bands
    // to them; false when the plot is hidden or the records are not stored.
    bool useAnalysisRange(const ExportRange& range);
    // An analysis window on a copy of the flight; its take-off time is kept
    // with the library's copy, and the main window's flight also takes its
    // A-to-B range.
    AnalysisWindow* openAnalysis(const FlightData& flight, const std::optional<LibraryIdentity>& identity,
                                 const FlightTimes& times, bool mainWindowsFlight);
    void portEvent();
    // A handler holds the GUI thread outside a modal box: port events wait.
    bool handlerRunning() const { return handlerDepth_ > 0 && modalDepth_ == 0; }
    // The drawing-speed probe: sets PlotDecimation for the live plot.
    void Bremse();

    LivePlot livePlot_{OffscreenBitmap};
    std::unique_ptr<FlightLibrary> library_;
    FlightsWindow* flightsWindow_ = nullptr;
    CalibrationStore* calibrationStore_; // the analysis windows' one calibration
    DerivedWindowsStore* derivedWindowsStore_; // and their one set of derived channels' windows
    QPointer<AnalysisWindow> analysisWindow_; // of the flight in this window
    QStyle* groupStyle_ = nullptr;
    FormHooks hooks_;
    std::unique_ptr<MessageSink> ownMessages_;
    std::unique_ptr<WindowOperationContext> windowContext_;
    ByteLink* link_;
    OperationContext* context_ = nullptr;

    int handlerDepth_ = 0;
    int modalDepth_ = 0;
    bool closePending_ = false;
    bool portEventHeld_ = false;
    bool portEventRunning_ = false;
    bool portEventsStopped_ = false;
    bool inputQueueWasFull_ = false;
};

} // namespace vantrel
