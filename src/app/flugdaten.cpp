/*
 * Builds the main window's fixed layout in code, connects every control to its handler, and holds
 * the start-up, reset, closing, printing, library and serial-port event handlers. Each handler
 * runs inside guarded, which counts nesting in handlerDepth_ and turns exceptions into error
 * boxes; message boxes and dialogs count modalDepth_ around their own event loops. Together the
 * two counters decide whether a port event runs at once or is held, and whether a close request
 * waits for the outermost handler to return. The constructor needs this order: the controls first,
 * then the stores, the status bar, the message sink and the operation context, then the
 * connections, and last FormCreate. Tests replace the message boxes, dialogs, printer choice, byte
 * link and context through FormHooks and useLink.
 */
#include "flugdaten.h"

#include "SetupDialog.h"
#include "ToolbarIcons.h"
#include "analysis/DerivedWindowsSettings.h"
#include "common/Errors.h"
#include "common/LibraryFiles.h"
#include "display/DrawingSpeedProbe.h"
#include "data/CalibrationStore.h"
#include "library/FlightLibrary.h"
#include "serial/PortSettings.h"
#include "viewer/CompareWindow.h"
#include "viewer/FlightsWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTime>
#include <QTimer>
#include <QToolButton>

namespace vantrel {

namespace {

// printedSize divides by this to turn the window's pixel size into printer pixels.
constexpr int ScreenDpi = 96; // the layout's pixels per inch

constexpr char RecordingHint[] = "data to be recorded in the logger EEPROM";
constexpr char TelemetryHint[] = "data to be transmitted via radio dataline";

// The button is a child of parent, so the widget tree deletes it with its parent.
QPushButton* commandButton(const char* name, const QString& caption, const QString& hint, QRect geometry,
                           QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setToolTip(hint);
    button->setGeometry(geometry);
    return button;
}

// The label is a child of parent and takes the size of its text, so only its position is given.
AutoSizeLabel* label(const char* name, const QString& text, QPoint at, QWidget* parent)
{
    auto* created = new AutoSizeLabel(text, parent);
    created->setObjectName(name);
    created->move(at);
    return created;
}

// "Vantrel  " / "" / "   Version 3.00c eng.   " / the web address.
QString aboutText()
{
    return QString(ApplicationTitle) + "  \r" + "\r" + "   Version 3.00c eng.   \r"
        + "     https://vantrel.example    ";
}

// Image pixels to printer pixels so that the printout keeps the screen size.
int printedSize(int pixels, int printerDpi)
{
    // Rounds to the nearest printer pixel: the 619-pixel window at 600 dpi gives (619*600 + 48) /
    // 96 = 3869 (3868.75 rounded up).
    return (pixels * printerDpi + ScreenDpi / 2) / ScreenDpi;
}

} // namespace

// link_ starts on the real port; useLink can point it elsewhere later.
TForm1::TForm1(FormHooks hooks) : hooks_(std::move(hooks)), link_(&ComPort1)
{
    setObjectName("Form1");
    setWindowTitle(WindowCaption);
    // The layout was made for an 11-pixel font of narrow letters.
    QFont font("Sans Serif");
    font.setPixelSize(11);
    font.setStretch(QFont::Condensed);
    setFont(font);
    move(276, 278);
    resize(ClientWidth, ClientHeight);

    buildToolBar();
    buildCommandColumn();
    buildConfigurationEditor();
    // Both stores read and write the same settings file that ownSettingsFilePath names.
    calibrationStore_ = new CalibrationStore(ownSettingsFilePath(), this);
    derivedWindowsStore_ = new DerivedWindowsStore(ownSettingsFilePath(), this);

    StatusBar1 = new StatusBar(70, this);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->setGeometry(0, 305, 619, 28);
    StatusBar1->setPanelText(0, "offline");
    StatusBar1->setPanelText(1, "loggerstatus");

    // With no sink in the hooks, the window makes its own and owns it. From here on, showMessage
    // always has a sink to call.
    if (hooks_.messages == nullptr) {
        ownMessages_ = std::make_unique<MessageBoxSink>(this);
        hooks_.messages = ownMessages_.get();
    }
    // context_ points into windowContext_ until useLink replaces it.
    windowContext_ = std::make_unique<WindowOperationContext>(*StatusBar1);
    context_ = windowContext_.get();

    // This must come after the build steps, because it reads the control pointers and searches the
    // group boxes for their check boxes.
    connectHandlers();
    // An exception from start-up is shown in an error box instead of leaving the constructor, so
    // the window is still built even if settings loading fails.
    guarded([this] { FormCreate(); });
}

TForm1::~TForm1()
{
    // guarded catches the exception, so none leaves the destructor; FormDestroy closes the port.
    guarded([this] { FormDestroy(); });
}

// --- Layout ------------------------------------------------------------------

void TForm1::buildToolBar()
{
    ToolBar1 = new QWidget(this);
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setGeometry(0, 0, 619, 33);

    // Each toolbar button is 25x23 pixels at a fixed left offset. Its hint also serves as its
    // accessible name.
    auto toolButton = [this](const char* name, int left, ToolbarPicture picture, const QString& hint) {
        auto* button = new QToolButton(ToolBar1);
        button->setObjectName(name);
        button->setGeometry(left, 2, 25, 23);
        button->setAutoRaise(true);
        button->setIcon(toolbarIcon(picture));
        button->setIconSize(QSize(ToolbarPictureSize, ToolbarPictureSize));
        button->setToolTip(hint);
        button->setAccessibleName(hint);
        return button;
    };
    ToolButton1 = toolButton("ToolButton1", 0, ToolbarPicture::Printer, "print out this window");
    SaveButton = toolButton("SaveButton", 25, ToolbarPicture::DocumentIntoDiskette, "save data into a file for Excel");
    SaveButton->setEnabled(false);
    SetupButton = toolButton("SetupButton", 50, ToolbarPicture::Computer, "setup of the serial port");
    // In the separator's stretch: the six buttons keep their places.
    FlightsButton = toolButton("FlightsButton", 81, ToolbarPicture::Logbook, "flights kept in the library (Ctrl+L)");
    FlightsButton->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    AnalysisButton = toolButton("AnalysisButton", 106, ToolbarPicture::ChartWithCursors,
                                "analysis: every channel over time, cursors, statistics and the GPS track");
    AnalysisButton->setEnabled(false);
    // The label fills the gap from 137 to 562, between the analysis button (ending at 131) and the
    // about button at 568.
    KeptLabel = new QLabel(ToolBar1);
    KeptLabel->setObjectName("KeptLabel");
    KeptLabel->setGeometry(137, 2, 425, 23);
    KeptLabel->setAccessibleName("the last download in the flight library");
    // A 493-pixel separator pushes the last two buttons to the right end.
    ToolButton3 = toolButton("ToolButton3", 568, ToolbarPicture::QuestionMark, "program-info");
    ExitButton = toolButton("ExitButton", 593, ToolbarPicture::OpenDoor, "exit program");
}

void TForm1::buildCommandColumn()
{
    // The three command buttons are stacked 40 pixels apart at x = 8. Only the first two show at
    // start.
    Startbutton = commandButton("Startbutton", "read configuration", "red configuration from logger",
                                QRect(8, 48, 105, 25), this);
    LoggerButton = commandButton("LoggerButton", "read data", "read recorded data from logger",
                                 QRect(8, 88, 105, 25), this);
    ResetButton1 = commandButton("ResetButton1", "return to beginning", QString(), QRect(8, 128, 105, 25), this);
    ResetButton1->hide();

    // Twelve spaces give the auto-sized label its width before any text arrives.
    Label1 = label("Label1", QString(12, ' '), QPoint(10, 170), this);
    FNLabel = label("FNLabel", "No of flight:  ?", QPoint(10, 190), this);
    ZeitLabel = label("ZeitLabel", "max log.time: ?", QPoint(10, 216), this);
    EEPROMLabel = label("EEPROMLabel", "EEPROM: ", QPoint(8, 240), this);
}

void TForm1::buildConfigurationEditor()
{
    // Group frames run through their captions, as the layout expects: the
    // controls inside sit close below the caption.
    groupStyle_ = QStyleFactory::create("Windows");
    // Parented to the window so it is deleted with it. The radio group and the three group boxes
    // all share this one style.
    groupStyle_->setParent(this);

    // The plot lies under the editor's groups; the phases never show both.
    PaintBox1 = new PlotBox(this);
    PaintBox1->setObjectName("PaintBox1");
    PaintBox1->setGeometry(120, 80, 473, 137);

    // The radio group's items are the SampleRate captions, in the order they appear in that array.
    RadioGroup1 = new RadioGroup("sample rate", {std::begin(SampleRate::Captions), std::end(SampleRate::Captions)}, this);
    RadioGroup1->setObjectName("RadioGroup1");
    RadioGroup1->setToolTip("interspace between to data records in seconds");
    RadioGroup1->setGeometry(128, 40, 113, 153);
    RadioGroup1->setStyle(groupStyle_);

    SchreibButton1 = commandButton("SchreibButton1", "write configuration", "write new configuration into the logger",
                                   QRect(128, 208, 113, 49), this);
    SchreibButton1->hide();

    // Both channel groups start hidden; FormInit hides them again on every reset.
    GroupBox1 = new QGroupBox("EEPROM-Record-Konfiguration", this);
    GroupBox1->setObjectName("GroupBox1");
    GroupBox1->setToolTip(RecordingHint);
    GroupBox1->setGeometry(248, 40, 169, 217);
    GroupBox1->setStyle(groupStyle_);
    GroupBox1->hide();

    GroupBox2 = new QGroupBox("Telemetrie-Konfiguration", this);
    GroupBox2->setObjectName("GroupBox2");
    GroupBox2->setToolTip(TelemetryHint);
    GroupBox2->setGeometry(424, 40, 169, 217);
    GroupBox2->setStyle(groupStyle_);
    GroupBox2->hide();

    buildCheckBoxes();
    buildNumbers();
}

void TForm1::buildCheckBoxes()
{
    // One row per position; both groups use the same positions, except the
    // last, where each group has a box of its own.
    struct Row {
        QCheckBox* TForm1::*recording;
        const char* recordingName;
        QCheckBox* TForm1::*telemetry;
        const char* telemetryName;
        const char* caption;
        QRect geometry;
    };
// BOX gives both the member pointer and its name as a string, so each box's object name matches
// its member name.
#define BOX(member) &TForm1::member, #member
#define NO_BOX nullptr, nullptr
    // The last two rows share one geometry: the recording group gets the telemetry-switch box
    // there, and the telemetry group gets the 4800 bps box.
    const Row rows[] = {
        {BOX(AD16CheckBox), BOX(tAD16CheckBox), ChannelCaptions[0], {8, 16, 81, 17}},
        {BOX(AD0CheckBox), BOX(tAD0CheckBox), ChannelCaptions[1], {8, 40, 57, 17}},
        {BOX(AD1CheckBox), BOX(tAD1CheckBox), ChannelCaptions[2], {8, 64, 57, 17}},
        {BOX(AD2CheckBox), BOX(tAD2CheckBox), ChannelCaptions[3], {8, 88, 57, 17}},
        {BOX(AD3CheckBox), BOX(tAD3CheckBox), ChannelCaptions[4], {8, 112, 89, 25}},
        {BOX(AD4CheckBox), BOX(tAD4CheckBox), ChannelCaptions[5], {8, 136, 73, 25}},
        {BOX(SpeedCheckBox), BOX(tSpeedCheckBox), ChannelCaptions[6], {8, 160, 57, 25}},
        {BOX(FrqCheckBox), BOX(tFrqCheckBox), ChannelCaptions[7], {8, 184, 81, 25}},
        {BOX(RC1CheckBox), BOX(tRC1CheckBox), ChannelCaptions[8], {88, 16, 73, 25}},
        {BOX(RC2CheckBox), BOX(tRC2CheckBox), ChannelCaptions[9], {88, 48, 73, 17}},
        {BOX(RC3CheckBox), BOX(tRC3CheckBox), ChannelCaptions[10], {88, 72, 57, 17}},
        {BOX(FreiCheckBox), BOX(tFreiCheckBox), ChannelCaptions[11], {88, 96, 57, 17}},
        {BOX(E1CheckBox), BOX(tE1CheckBox), ChannelCaptions[12], {88, 120, 73, 17}},
        {BOX(E2CheckBox), BOX(tE2CheckBox), ChannelCaptions[13], {88, 144, 65, 17}},
        {BOX(GpsCheckBox), BOX(tGpsCheckBox), ChannelCaptions[14], {88, 168, 73, 17}},
        {BOX(TeleCheckBox), NO_BOX, ChannelCaptions[15], {88, 192, 73, 17}},
        {NO_BOX, BOX(t4800bpsCheckBox), Telemetry4800Caption, {88, 192, 73, 17}},
    };
#undef BOX
#undef NO_BOX
    // Each box takes its group's tooltip, so the group hints must be set before this runs.
    // buildConfigurationEditor sets them before calling here. The new box is stored through the
    // member pointer.
    auto create = [this](QCheckBox* TForm1::*member, const char* name, const char* caption, QRect geometry,
                         QGroupBox* group) {
        auto* box = new QCheckBox(caption, group);
        box->setObjectName(name);
        box->setGeometry(geometry);
        box->setToolTip(group->toolTip());
        this->*member = box;
    };
    for (const Row& row : rows) {
        if (row.recording != nullptr)
            create(row.recording, row.recordingName, row.caption, row.geometry, GroupBox1);
        if (row.telemetry != nullptr)
            create(row.telemetry, row.telemetryName, row.caption, row.geometry, GroupBox2);
    }
    // Overrides the group hint that create copied onto this box.
    t4800bpsCheckBox->setToolTip("1200Bps/9600Bps-Umschaltung");
    // This one box shows no hint, not even its group's.
    tAD2CheckBox->setToolTip(QString());
    // The event filter also swallows this box's tooltip events (see eventFilter), so no hint
    // appears even from the group behind it.
    tAD2CheckBox->installEventFilter(this);
}

void TForm1::buildNumbers()
{
    NummernGroupBox = new QGroupBox("numbers", this);
    NummernGroupBox->setObjectName("NummernGroupBox");
    NummernGroupBox->setGeometry(128, 264, 465, 41);
    NummernGroupBox->setStyle(groupStyle_);

    Label2 = new AutoSizeLabel("Logger-serialnumber:", NummernGroupBox);
    Label2->setObjectName("Label2");
    Label2->move(8, 16);
    SnMaskEdit = new MaskEdit(NummernGroupBox);
    SnMaskEdit->setObjectName("SnMaskEdit");
    SnMaskEdit->setGeometry(120, 12, 31, 21);
    // The edit takes its label's text as its accessible name, since the label is a separate
    // widget.
    SnMaskEdit->setAccessibleName(Label2->text());

    Label4 = new AutoSizeLabel("ADC3-Offset:", NummernGroupBox);
    Label4->setObjectName("Label4");
    Label4->move(320, 16);
    OffsetMaskEdit = new MaskEdit(NummernGroupBox);
    OffsetMaskEdit->setObjectName("OffsetMaskEdit");
    OffsetMaskEdit->setGeometry(392, 12, 37, 21);
    OffsetMaskEdit->setAccessibleName(Label4->text());
}

void TForm1::connectHandlers()
{
    // Every handler runs inside the guard; a box's handler runs on every
    // change of its state, the program's changes too.
    auto bind = [this](auto* control, auto signal, void (TForm1::*handler)()) {
        // handler is a pointer to a member function, called on this inside guarded, so an
        // exception shows an error box instead of escaping the signal.
        connect(control, signal, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
    };
    bind(ToolButton1, &QToolButton::clicked, &TForm1::ToolButton1Click);
    bind(SaveButton, &QToolButton::clicked, &TForm1::SaveButtonClick);
    bind(AnalysisButton, &QToolButton::clicked, &TForm1::AnalysisButtonClick);
    bind(SetupButton, &QToolButton::clicked, &TForm1::SetupButtonClick);
    bind(FlightsButton, &QToolButton::clicked, &TForm1::FlightsButtonClick);
    bind(ToolButton3, &QToolButton::clicked, &TForm1::ToolButton3Click);
    bind(ExitButton, &QToolButton::clicked, &TForm1::ExitButtonClick);
    bind(Startbutton, &QPushButton::clicked, &TForm1::StartbuttonClick);
    bind(LoggerButton, &QPushButton::clicked, &TForm1::LoggerButtonClick);
    bind(ResetButton1, &QPushButton::clicked, &TForm1::ResetButton1Click);
    bind(SchreibButton1, &QPushButton::clicked, &TForm1::SchreibButton1Click);
    // The search finds only boxes that buildCheckBoxes has already put in the two groups. The GPS
    // boxes and the 4800 bps box share GpsCheckBoxClick, the telemetry switch has its own handler,
    // and every other box uses CheckBoxClick.
    for (QCheckBox* box : GroupBox1->findChildren<QCheckBox*>() + GroupBox2->findChildren<QCheckBox*>()) {
        if (box == GpsCheckBox || box == tGpsCheckBox || box == t4800bpsCheckBox)
            bind(box, &QCheckBox::toggled, &TForm1::GpsCheckBoxClick);
        else if (box == TeleCheckBox)
            bind(box, &QCheckBox::toggled, &TForm1::TeleCheckBoxClick);
        else
            bind(box, &QCheckBox::toggled, &TForm1::CheckBoxClick);
    }
    bind(RadioGroup1, &RadioGroup::itemSelected, &TForm1::RadioGroup1Click);
    bind(SnMaskEdit, &MaskEdit::changed, &TForm1::SnMaskEditChange);
    bind(OffsetMaskEdit, &MaskEdit::changed, &TForm1::OffsetMaskEditChange);
    // The button and coordinates are copied into the guarded lambda, so the handler sees the press
    // as it came.
    connect(PaintBox1, &PlotBox::mouseDown, this, [this](Qt::MouseButton button, int x, int y) {
        guarded([=, this] { Image1MouseDown(button, x, y); });
    });
    // Port events are not wrapped in guarded. portEvent catches its own failures and checks for
    // running handlers itself.
    connect(&ComPort1, &ComPort::bytesArrived, this, &TForm1::portEvent);
}

// --- Running handlers ---------------------------------------------------------

bool TForm1::guarded(const std::function<void()>& handler)
{
    QString failure;
    // The count goes up before the handler and down after it, so nested guarded calls from modal
    // loops are counted too.
    ++handlerDepth_;
    try {
        handler();
    } catch (const std::exception& error) {
        // Only std::exception is caught here; its explained text becomes the error box's message.
        failure = QString::fromStdString(explainedMessageText(error));
    }
    --handlerDepth_;
    // The box is shown after the count is lowered, so its event loop is not counted as a running
    // handler.
    if (!failure.isNull())
        showMessage(MessageKind::Error, failure);
    // Only the outermost return releases what was held. The zero-delay timers post the work to the
    // event loop instead of running it inside the current call stack.
    if (handlerDepth_ == 0) {
        // What waited for the handler comes now, as from a queue.
        if (portEventHeld_) {
            portEventHeld_ = false;
            QTimer::singleShot(0, this, &TForm1::portEvent);
        }
        if (closePending_) {
            closePending_ = false;
            QTimer::singleShot(0, this, &QWidget::close);
        }
    }
    // True when the handler finished without an exception.
    return failure.isNull();
}

void TForm1::showMessage(MessageKind kind, const QString& text)
{
    // While a box is open, handlerRunning is false, so port events can be served from the box's
    // own event loop.
    ++modalDepth_;
    hooks_.messages->showMessage(kind, text);
    --modalDepth_;
}

int TForm1::runDialog(QDialog& dialog)
{
    // The same counting as in showMessage, for a dialog run by the hooks' runner or by exec().
    ++modalDepth_;
    const int result = hooks_.runDialog ? hooks_.runDialog(dialog) : dialog.exec();
    --modalDepth_;
    return result;
}

void TForm1::useLink(ByteLink& link, OperationContext& context)
{
    // Both references are stored as pointers, so the caller must keep them alive for the window's
    // whole life; closePort and line() use them.
    link_ = &link;
    context_ = &context;
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // A handler's loop holds the thread: close once it has ended.
    if (handlerDepth_ > 0) {
        closePending_ = true;
        event->ignore();
        return;
    }
    // If FormClose throws, the error box is shown and the close is ignored, so the window stays
    // open.
    if (guarded([this] { FormClose(); }))
        event->accept();
    else
        event->ignore();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true eats the event, so this one box never shows a tooltip.
    if (watched == tAD2CheckBox && event->type() == QEvent::ToolTip)
        return true;
    return QWidget::eventFilter(watched, event);
}

// --- Start-up, reset, closing --------------------------------------------------

void TForm1::FormCreate()
{
    Config.block.SerialNumber = 0;
    Config.block.Adc3Offset = 0;
    // Both images match PaintBox1's geometry (473x137), set in buildConfigurationEditor.
    OffscreenBitmap = newPlotImage(PaintBox1->width(), PaintBox1->height());
    OverviewImage = newPlotImage(PaintBox1->width(), PaintBox1->height());
    // The speed probe runs before FormInit hides the plot.
    Bremse();
    FormInit();
}

// Times a drawing job on the plot to thin the live plot on slow machines.
void TForm1::Bremse()
{
    // The probe draws onto a cleared overview image, shown in the plot box. Its hooks let it read
    // the clock, show or hide the plot, and force an immediate repaint.
    OverviewImage.fill(palette().color(QPalette::Window));
    PaintBox1->showImage(&OverviewImage);
    ProbeHooks hooks;
    hooks.readClock = [] { return QTime::currentTime(); };
    hooks.setPlotVisible = [this](bool visible) { PaintBox1->setVisible(visible); };
    hooks.repaintPlotNow = [this] { PaintBox1->repaint(); };
    // PlotDecimation is the value the probe returns.
    PlotDecimation = vantrel::Bremse(OverviewImage, hooks);
    // Repaints the whole window once the probe has finished its drawing.
    repaint();
}

void TForm1::FormInit()
{
    // This runs first. If it throws, the state reset and layout below are skipped, and guarded
    // shows the error.
    loadPortSettings();
    StatusBar1->setPanelText(1, StartPrompt);

    Flight.LastRecordIndex = 0;
    Range.SelStartRecord = 0;
    Range.SelEndRecord = 0;
    // The markers are reset relative to the plot's current width.
    Markers.reset(PaintBox1->width());
    Progress.AfterWrite = false;
    Progress.ConfigRead = false;
    Config.block.SerialNumber = 0;
    Config.block.Adc3Offset = 0;

    // Returns the window to its start phase: only the two read buttons are visible, and the
    // editor, plot and reset button are hidden.
    GroupBox1->hide();
    GroupBox2->hide();
    RadioGroup1->hide();
    NummernGroupBox->hide();
    Startbutton->show();
    Startbutton->setEnabled(true);
    LoggerButton->show();
    SchreibButton1->hide();
    PaintBox1->hide();
    ResetButton1->hide();
    ZeitLabel->hide();

    FNLabel->setText(QString());
    EEPROMLabel->setText(QString());
}

// The baud-rate check: no stored rate means the setup dialog, then a store.
void TForm1::loadPortSettings()
{
    // The loader fills in a copy of the settings; it is written back to the port on success and
    // also before a SettingsError is rethrown.
    PortSettings settings = ComPort1.settings();
    bool needsSetup = false;
    try {
        needsSetup = loadSettingsNeedsSetup(settings, settingsFilePath());
    } catch (const SettingsError&) {
        ComPort1.setSettings(settings); // the keys read before the bad one stay
        throw;
    }
    ComPort1.setSettings(settings);
    // The setup dialog opens only when the loader reports that settings are missing, and it stores
    // the result.
    if (needsSetup)
        SetupButtonClick();
}

void TForm1::closePort()
{
    // Goes through link_, so in tests it closes the scripted link.
    link_->close();
    // The port's events run again once it is opened anew.
    portEventsStopped_ = false;
    inputQueueWasFull_ = false;
}

void TForm1::ResetButton1Click()
{
    // Closes the port before FormInit, which may open the setup dialog through loadPortSettings.
    closePort();
    FormInit();
    // The window holds no flight now.
    Session.dropLibraryLink();
    releaseAnalysisWindow();
    // With no flight in the window, there is nothing to analyse.
    AnalysisButton->setEnabled(false);
    KeptLabel = new QLabel(ToolBar1);
    KeptLabel->setObjectName("KeptLabel");
    KeptLabel->setGeometry(137, 2, 425, 23);
    KeptLabel->setAccessibleName("the last download in the flight library");
}

void TForm1::FormClose()
{
    closePort();
}

void TForm1::FormDestroy()
{
    closePort();
}

void TForm1::ExitButtonClick()
{
    // Ends the event loop without a close event; the window's destruction
    // still closes the port.
    QCoreApplication::exit(0);
}

// --- Toolbar -------------------------------------------------------------------

void TForm1::ToolButton1Click()
{
    // The dialog or the test hook sets up this printer object before printWindow uses it.
    QPrinter printer(QPrinter::HighResolution);
    bool confirmed = false;
    if (hooks_.choosePrinter) {
        confirmed = hooks_.choosePrinter(printer);
    } else {
        QPrintDialog dialog(&printer, this);
        // The print dialog is modal, so it is counted like the other dialogs and port events can
        // run during it.
        ++modalDepth_;
        confirmed = dialog.exec() == QDialog::Accepted;
        --modalDepth_;
    }
    if (confirmed)
        printWindow(printer);
}

// One page: the client area's image at the page's top left, at its size on
// the screen.
void TForm1::printWindow(QPrinter& printer)
{
    // When printing to a file, the target path goes through refuseOpenLibraryTarget before
    // anything is grabbed or drawn.
    if (!printer.outputFileName().isEmpty())
        refuseOpenLibraryTarget(printer.outputFileName()); // printed to a file
    // Captures the window as it looks on screen, toolbar and status bar included.
    const QPixmap image = grab();
    QPainter painter;
    // A failed begin or end throws, and guarded turns that into an error box.
    if (!painter.begin(&printer))
        throw VantrelError("Printing failed");
    // Each axis is scaled with its own printer dpi, so the image keeps its on-screen size on
    // paper.
    painter.drawPixmap(QRect(0, 0, printedSize(image.width(), printer.logicalDpiX()),
                             printedSize(image.height(), printer.logicalDpiY())),
                       image);
    if (!painter.end())
        throw VantrelError("Printing failed");
}

void TForm1::FlightsButtonClick()
{
    // If the library cannot be opened, its error text goes to the flights window, which then shows
    // no library.
    FlightLibrary* opened = nullptr;
    QString whyNone;
    try {
        opened = &library();
    } catch (const LibraryError& error) {
        whyNone = QString::fromStdString(error.what());
    }
    // A library that opens now replaces a window that had none to show.
    if (flightsWindow_ && !flightsWindow_->hasLibrary() && opened) {
        delete flightsWindow_;
        flightsWindow_ = nullptr;
    }
    // The window is created once and reused. Its messages and dialogs go through this window, so
    // modalDepth_ counts them.
    if (!flightsWindow_) {
        FlightsWindowHooks hooks;
        hooks.showMessage = [this](const QString& text, bool error) {
            showMessage(error ? MessageKind::Error : MessageKind::Plain, text);
        };
        hooks.runDialog = [this](QDialog& dialog) { return runDialog(dialog); };
        flightsWindow_ = new FlightsWindow(opened, whyNone, *calibrationStore_, std::move(hooks), this);
        // Each request from the flights window runs as a guarded handler, with its own error box.
        connect(flightsWindow_, &FlightsWindow::openRequested, this,
                [this](qint64 id) { guarded([this, id] { openKeptFlight(id); }); });
        flightsWindow_->addFlightButton("analysisButton", "analysis", [this](std::int64_t id) {
            guarded([this, id] { openKeptAnalysis(id); });
        });
        connect(flightsWindow_, &FlightsWindow::compareRequested, this, [this](const QList<qint64>& ids) {
            // library() is called again here; if it throws, the error box replaces the compare
            // window. The compare window is a child of this window.
            guarded([this, &ids] { (new CompareWindow(library(), ids, *calibrationStore_, *derivedWindowsStore_, this))->show(); });
        });
    }
    // What other programs change shows in the list from now on.
    if (opened)
        opened->followChanges();
    // The list is refreshed on every click, even when the window already existed.
    flightsWindow_->refresh();
    flightsWindow_->show();
    flightsWindow_->raise();
    flightsWindow_->activateWindow();
}

void TForm1::ToolButton3Click()
{
    showMessage(MessageKind::Plain, aboutText());
}

void TForm1::SetupButtonClick()
{
    // The dialog starts from the port's current settings.
    SetupDialog dialog(ComPort1.settings(), this);
    if (runDialog(dialog) == QDialog::Accepted)
        ComPort1.setSettings(dialog.chosenSettings());
    // The settings are stored even when the dialog is cancelled, so after the first-run check the
    // file holds the current settings.
    storeSettings(ComPort1.settings(), settingsFilePath());
}

// --- The port's events ------------------------------------------------------------

// Bytes that arrive while the window is idle go into the ring. A handler's
// loop fetches them itself; an event that comes meanwhile waits for its end.
void TForm1::portEvent()
{
    // During a handler the event is only marked. guarded posts it again when the outermost handler
    // returns.
    if (handlerRunning()) {
        portEventHeld_ = true;
        return;
    }
    // portEventRunning_ blocks re-entry. A message box shown below runs its own loop, and
    // handlerRunning stays false then, so a second bytesArrived would otherwise re-enter this
    // function.
    if (portEventRunning_ || portEventsStopped_ || !ComPort1.isOpen())
        return;
    portEventRunning_ = true;
    try {
        ComPort1RxChar();
        // An integer test for 80%: with a 1000-byte queue, 800 waiting bytes give 4000 >= 4000, so
        // the queue counts as full.
        const bool full = ComPort1.bytesWaiting() * 5 >= ComPort::InputQueueSize * 4;
        // The warning shows only when the queue first crosses the threshold. It stays quiet until
        // the level drops below and rises again.
        if (full && !inputQueueWasFull_)
            ComPort1Rx80Full();
        inputQueueWasFull_ = full;
    } catch (const std::exception&) {
        // A failing read ends the event delivery without a word; the
        // handlers read the port themselves.
        portEventsStopped_ = true;
    }
    portEventRunning_ = false;
}

void TForm1::ComPort1RxChar()
{
    // Moves the waiting bytes into Ring. An Overflow outcome shows a plain message box.
    if (vantrel::ComPort1RxChar(Ring, ComPort1) == ChunkOutcome::Overflow)
        showMessage(MessageKind::Plain, OverflowText);
}

void TForm1::ComPort1Rx80Full()
{
    // Called by portEvent only when the queue rises past 80%.
    showMessage(MessageKind::Plain, InputQueueFullText);
}

} // namespace vantrel
