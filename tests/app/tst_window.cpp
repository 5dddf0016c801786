// The main window offscreen: layout, start phase, start-up with and without
// a settings file, reset, setup dialog, about box, printing, the error guard,
// closing and exit, and the port's idle events.
#include "WindowFixture.h"

#include "../serial/PtyPair.h"
#include "app/SetupDialog.h"
#include "common/Errors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHelpEvent>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

using namespace vantrel;
using namespace vantrel::test;

// Each test builds its own WindowFixture, so the settings folders, recorded messages and dialog
// answers never carry over from one test to the next.
class WindowTest : public QObject {
    Q_OBJECT

    static QWidget* control(TForm1& window, const QString& name)
    {
        // Searches all descendants by object name; returns nullptr when none has that name.
        return window.findChild<QWidget*>(name);
    }

    // Every control the phases switch, and those always shown.
    static void controlTable()
    {
        // asLaidOut is a control's visibility as laid out, before the start phase switches it;
        // inStartPhase is its visibility after a successful start; enabled defaults to true, and
        // only SaveButton starts out disabled.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("asLaidOut");
        QTest::addColumn<bool>("inStartPhase");
        QTest::addColumn<bool>("enabled");
        // The control's name serves both as the row's data tag and as the object name looked up.
        auto row = [](const char* name, bool asLaidOut, bool inStartPhase, bool enabled = true) {
            QTest::newRow(name) << QString(name) << asLaidOut << inStartPhase << enabled;
        };
        row("Startbutton", true, true);
        row("LoggerButton", true, true);
        // The reset and write buttons and both configuration groups are hidden in both states;
        // RadioGroup1, NummernGroupBox, PaintBox1 and ZeitLabel are shown as laid out but hidden
        // by the start phase.
        row("ResetButton1", false, false);
        row("SchreibButton1", false, false);
        row("GroupBox1", false, false);
        row("GroupBox2", false, false);
        row("RadioGroup1", true, false);
        row("NummernGroupBox", true, false);
        row("PaintBox1", true, false);
        row("ZeitLabel", true, false);
        row("Label1", true, true);
        row("FNLabel", true, true);
        row("EEPROMLabel", true, true);
        row("ToolBar1", true, true);
        row("ToolButton1", true, true);
        row("SaveButton", true, true, false);
        row("SetupButton", true, true);
        row("ToolButton3", true, true);
        row("ExitButton", true, true);
        row("StatusBar1", true, true);
    }

private slots:
    void startPhase_data() { controlTable(); }
    void startPhase()
    {
        QFETCH(QString, name);
        QFETCH(bool, inStartPhase);
        QFETCH(bool, enabled);
        // The window is never shown in this test, so isVisible would be false for every control;
        // isVisibleTo(&window) checks only the control's own chain up to the window.
        WindowFixture fixture;
        fixture.writeSettings(ValidSettings);
        TForm1& window = fixture.create();

        QWidget* widget = control(window, name);
        QVERIFY(widget != nullptr);
        QCOMPARE(widget->isVisibleTo(&window), inStartPhase);
        QCOMPARE(widget->isEnabled(), enabled);
        QVERIFY(fixture.messages.shown.empty());
        QVERIFY(fixture.dialogTitles.isEmpty());
    }

    void startPhaseTextsAndState()
    {
        WindowFixture fixture;
        // The file holds only two keys, and both are read back from ComPort1 below.
        fixture.writeSettings("[ComPort1]\nPort=ttyUSB3\nBaudRate=9600\n");
        TForm1& window = fixture.create();

        QCOMPARE(window.windowTitle(), QString("Vantrel V3c engl."));
        QCOMPARE(window.StatusBar1->panelText(0), QString("offline"));
        QCOMPARE(window.StatusBar1->panelText(1), QString("switch off Logger - then click READ CONFIGURATION or READ DATA"));
        // Label1 is set to twelve spaces rather than an empty string.
        QCOMPARE(window.Label1->text(), QString(12, ' '));
        QCOMPARE(window.FNLabel->text(), QString());
        QCOMPARE(window.EEPROMLabel->text(), QString());
        QCOMPARE(window.ComPort1.settings().Port, QString("ttyUSB3"));
        QCOMPARE(window.ComPort1.settings().BaudRate, 9600);
        QVERIFY(!window.ComPort1.isOpen());
        QCOMPARE(window.Markers.LeftMarkerX, 0);
        // 473 is the plot's width, PaintBox1 being 473 by 137, and the offscreen bitmap has the
        // same size.
        QCOMPARE(window.Markers.RightMarkerX, 473);
        // The probe's result depends on how fast the machine draws, so only the rule it keeps is
        // checked: a positive, odd value.
        QVERIFY(window.PlotDecimation > 0 && window.PlotDecimation % 2 == 1); // set by the probe
        QCOMPARE(window.OffscreenBitmap.size(), QSize(473, 137));
        // -1 means no sample rate is selected.
        QCOMPARE(window.RadioGroup1->itemIndex(), -1);
        for (QCheckBox* box : window.findChildren<QCheckBox*>())
            QVERIFY2(!box->isChecked(), qPrintable(box->objectName()));
        QCOMPARE(window.SnMaskEdit->maskedText(), QString("000"));
    }

    // A settings value outside its list stops the start-up: the window keeps
    // its visibility as laid out, and the keys read before stay applied.
    void failedLoadLeavesTheLayout_data() { controlTable(); }
    void failedLoadLeavesTheLayout()
    {
        QFETCH(QString, name);
        QFETCH(bool, asLaidOut);
        WindowFixture fixture;
        // Port, baud rate, stop bits and data bits are valid and come before the unknown parity,
        // which is why ttyUSB5 and 9600 are still found on the port below.
        fixture.writeSettings("[ComPort1]\nPort=ttyUSB5\nBaudRate=9600\nStopBits=1\nDataBits=8\nParity=Bogus\n");
        TForm1& window = fixture.create();

        // The drawing-speed probe ran before the settings and hid the plot.
        const bool expected = name == "PaintBox1" ? false : asLaidOut;
        QCOMPARE(control(window, name)->isVisibleTo(&window), expected);
        // Exactly one error message is shown, and no dialog opens after it.
        QCOMPARE(fixture.messages.shown.size(), size_t(1));
        QCOMPARE(fixture.messages.shown[0].first, MessageKind::Error);
        QCOMPARE(fixture.messages.shown[0].second, QString("Failed to load settings."));
        // These texts differ from a successful start's, and the right marker stays at 0 instead of
        // 473, because the start phase never ran.
        QCOMPARE(window.StatusBar1->panelText(1), QString("loggerstatus"));
        QCOMPARE(window.FNLabel->text(), QString("No of flight:  ?"));
        QCOMPARE(window.EEPROMLabel->text(), QString("EEPROM: "));
        QCOMPARE(window.ComPort1.settings().Port, QString("ttyUSB5"));
        QCOMPARE(window.ComPort1.settings().BaudRate, 9600);
        QCOMPARE(window.Markers.RightMarkerX, 0);
        QVERIFY(window.PlotDecimation > 0 && window.PlotDecimation % 2 == 1); // set by the probe
    }

    void firstStartShowsSetupAndStoresEvenWhenCancelled()
    {
        // No settings file is written here, so creating the window opens the Setup dialog;
        // answerDialog reads it while it is open and then cancels it.
        WindowFixture fixture;
        QString groupTitle;
        QStringList labels;
        QStringList presets;
        bool portEditable = false;
        bool okIsDefault = false;
        fixture.answerDialog = [&](QDialog& dialog) {
            auto& setup = dynamic_cast<SetupDialog&>(dialog);
            groupTitle = setup.SettingsGroup->title();
            // The settings group is laid out as a form; its label texts are read row by row, in
            // order.
            auto* form = qobject_cast<QFormLayout*>(setup.SettingsGroup->layout());
            for (int row = 0; row < form->rowCount(); ++row)
                labels << qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)->widget())->text();
            // The six combos are listed in the same order as the form's labels, so each preset
            // pairs with the label at the same position.
            for (QComboBox* list : {setup.PortCombo, setup.BaudRateCombo, setup.DataBitsCombo, setup.StopBitsCombo,
                                    setup.ParityCombo, setup.FlowControlCombo})
                presets << list->currentText();
            portEditable = setup.PortCombo->isEditable();
            okIsDefault = setup.OkButton->isDefault() && setup.OkButton->text() == "OK";
            return int(QDialog::Rejected);
        };
        TForm1& window = fixture.create();

        QCOMPARE(fixture.dialogTitles, QStringList{"Setup"});
        QCOMPARE(groupTitle, QString(" Settings "));
        QVERIFY(portEditable);
        QVERIFY(okIsDefault);
        QCOMPARE(labels, (QStringList{"Port", "Baud rate", "Data bits", "Stop bits", "Parity", "Flow control"}));
        QCOMPARE(presets, (QStringList{"COM2", "38400", "8", "1", "None", "None"}));
        // Although the dialog was cancelled, the defaults are written, byte for byte the same as
        // ValidSettings, with StopBits stored before DataBits.
        QCOMPARE(fixture.settingsText(), QByteArray("[ComPort1]\nPort=COM2\nBaudRate=38400\nStopBits=1\n"
                                                    "DataBits=8\nParity=None\nFlowControl=None\n"));
        QVERIFY(fixture.messages.shown.empty());
        // After the cancelled dialog the start phase still runs: the start button shows and the
        // plot is hidden.
        QVERIFY(window.Startbutton->isVisibleTo(&window));
        QVERIFY(!window.PaintBox1->isVisibleTo(&window));
    }

    void setupButton_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("stored");
        // OK must store all six edited values; Cancel must leave the file exactly as it was
        // written.
        QTest::newRow("OK applies all six") << int(QDialog::Accepted)
                                            << QByteArray("[ComPort1]\nPort=/dev/ttyUSB7\nBaudRate=9600\nStopBits=2\n"
                                                          "DataBits=7\nParity=Even\nFlowControl=Hardware\n");
        QTest::newRow("Cancel changes nothing") << int(QDialog::Rejected) << QByteArray(ValidSettings);
    }
    void setupButton()
    {
        QFETCH(int, result);
        QFETCH(QByteArray, stored);
        WindowFixture fixture;
        fixture.writeSettings(ValidSettings);
        TForm1& window = fixture.create();
        // Set only after create, so the start-up, which finds a valid file and opens no dialog, is
        // not touched; all six combos are edited whatever the result, so the Cancel row shows that
        // the edits are thrown away.
        fixture.answerDialog = [result](QDialog& dialog) {
            auto& setup = dynamic_cast<SetupDialog&>(dialog);
            setup.PortCombo->setCurrentText("/dev/ttyUSB7");
            setup.BaudRateCombo->setCurrentText("9600");
            setup.DataBitsCombo->setCurrentText("7");
            setup.StopBitsCombo->setCurrentText("2");
            setup.ParityCombo->setCurrentText("Even");
            setup.FlowControlCombo->setCurrentText("Hardware");
            return result;
        };
        window.SetupButton->click();

        QCOMPARE(fixture.settingsText(), stored);
        // Reading the stored file back must give exactly the port's live settings, so the file and
        // the port agree in both rows.
        PortSettings reloaded;
        loadSettings(reloaded, settingsFilePath());
        QCOMPARE(window.ComPort1.settings(), reloaded);
    }

    // The port list as a person knows it, kept up to date while the dialog is
    // open; a picked adapter is stored by its stable name, a typed path as typed.
    void setupDialogPortList()
    {
        // An adapter with a stable by-id path and a product name, and a built-in port that has
        // only its device path.
        SerialDevice adapter;
        adapter.device = "/dev/ttyUSB0";
        adapter.byId = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
        adapter.product = "FT232R USB UART";
        SerialDevice builtIn;
        builtIn.device = "/dev/ttyS0";
        QList<SerialDevice> present{builtIn};
        PortSettings current;
        current.Port = "/work/vantrel/.run/ttyVantrelSim";
        // The third argument lists the present devices and is called again on each refresh; it
        // captures `present` by reference, so changing that list stands for plugging and
        // unplugging. The current port is a path that is not in the list.
        SetupDialog dialog(current, nullptr, [&] { return present; });
        dialog.show();
        QComboBox* combo = dialog.PortCombo;
        const auto items = [combo] {
            QStringList texts;
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i) + " -> " + combo->itemData(i).toString();
            return texts;
        };
        // Each item is shown as its display text, then " -> ", then its stored data: the built-in
        // port shows its bare device name and stores its device path.
        QCOMPARE(items(), QStringList{"ttyS0 -> /dev/ttyS0"});
        QCOMPARE(combo->currentText(), current.Port);
        QCOMPARE(combo->lineEdit()->toolTip(), current.Port);
        // The edit holds the full current path and is wide enough to show it all; its tooltip
        // shows it as well.
        QVERIFY(combo->lineEdit()->width() > combo->fontMetrics().horizontalAdvance(current.Port));

        present.prepend(adapter); // plugged in while the dialog is open
        // Within three poll periods the adapter shows up first, as product plus short device name,
        // storing its by-id path; the refresh leaves the typed current text alone.
        QTRY_COMPARE_WITH_TIMEOUT(items(), (QStringList{"FT232R USB UART (ttyUSB0) -> " + adapter.byId, "ttyS0 -> /dev/ttyS0"}),
                                  3 * SetupDialog::PortPollMs);
        QCOMPARE(combo->currentText(), current.Port);

        // Home moves to the first item, the adapter, and Return picks it; the edit then shows the
        // by-id path rather than the display text.
        combo->showPopup();
        QTest::keyClick(combo->view(), Qt::Key_Home);
        QTest::keyClick(combo->view(), Qt::Key_Return);
        QCOMPARE(combo->currentText(), adapter.byId);
        QCOMPARE(combo->lineEdit()->toolTip(), adapter.byId);
        QCOMPARE(dialog.chosenSettings().Port, adapter.byId);

        // Typing an item's display text still maps to that item's by-id path; any other text is
        // stored trimmed, so " ttyACM3 " is chosen as "ttyACM3".
        combo->setCurrentText("FT232R USB UART (ttyUSB0)");
        QCOMPARE(dialog.chosenSettings().Port, adapter.byId);
        combo->setCurrentText(" ttyACM3 ");
        QCOMPARE(dialog.chosenSettings().Port, QString("ttyACM3"));
        // refreshPorts is called directly instead of waiting for the poll; the edit keeps the
        // typed text untrimmed after the item list shrinks.
        present = {builtIn}; // unplugged again
        dialog.refreshPorts();
        QCOMPARE(items(), QStringList{"ttyS0 -> /dev/ttyS0"});
        QCOMPARE(combo->currentText(), QString(" ttyACM3 "));
    }

    // A reset closes the port and returns to the start phase; it keeps panel
    // 0, the save button, the editor's values and NoLoggerFound.
    void resetReturnsToStartPhase()
    {
        WindowFixture fixture;
        fixture.writeSettings(ValidSettings);
        TForm1& window = fixture.create();
        // Routes the window through the scripted link and the status-bar context; the link is
        // opened so that the reset can be seen to close it.
        ScriptedLink& link = fixture.useScriptedLink();
        link.open();

        // Every value set from here on differs from what the start phase leaves behind, so each
        // check after the click shows whether the reset changes it or keeps it.
        window.StatusBar1->setPanelText(0, "connected");
        window.StatusBar1->setPanelText(1, "configuration received");
        window.SaveButton->setEnabled(true);
        window.Flight.LastRecordIndex = 99;
        window.Range = {3, 50};
        window.Markers.LeftMarkerX = 10;
        window.Markers.RightMarkerX = 20;
        window.Progress = {true, true, true};
        window.Config.block.SerialNumber = 5;
        window.Config.block.Adc3Offset = 6;
        window.AD16CheckBox->setChecked(true);
        window.RadioGroup1->setItemIndex(2);
        window.SnMaskEdit->setMaskedText("005");
        window.FNLabel->setText("No of flight: 00012");
        for (QWidget* shown : std::initializer_list<QWidget*>{window.GroupBox1, window.GroupBox2, window.RadioGroup1,
                                                              window.NummernGroupBox, window.ResetButton1,
                                                              window.SchreibButton1, window.ZeitLabel})
            shown->show();
        window.Startbutton->setEnabled(false);
        window.LoggerButton->hide();

        window.ResetButton1->click();

        QVERIFY(!link.isOpen());
        // Panel 0 keeps "connected"; only panel 1 goes back to the start prompt.
        QCOMPARE(window.StatusBar1->panelText(0), QString("connected"));
        QCOMPARE(window.StatusBar1->panelText(1), QString(StartPrompt));
        QVERIFY(window.SaveButton->isEnabled());
        // Record indices, the selected range and the configuration block return to zero, and the
        // markers return to 0 and the plot's width of 473.
        QCOMPARE(window.Flight.LastRecordIndex, 0);
        QCOMPARE(window.Range.SelStartRecord, 0);
        QCOMPARE(window.Range.SelEndRecord, 0);
        QCOMPARE(window.Markers.LeftMarkerX, 0);
        QCOMPARE(window.Markers.RightMarkerX, 473);
        QVERIFY(!window.Progress.ConfigRead);
        QVERIFY(!window.Progress.AfterWrite);
        // All three progress flags were set; the reset clears two of them and leaves NoLoggerFound
        // set.
        QVERIFY(window.Progress.NoLoggerFound);
        QCOMPARE(window.Config.block.SerialNumber, 0);
        QCOMPARE(window.Config.block.Adc3Offset, 0);
        // The check box, the sample rate and the serial number edit keep the values set before the
        // reset, while the flight-number label is cleared.
        QVERIFY(window.AD16CheckBox->isChecked());
        QCOMPARE(window.RadioGroup1->itemIndex(), 2);
        QCOMPARE(window.SnMaskEdit->maskedText(), QString("005"));
        QCOMPARE(window.FNLabel->text(), QString());
        for (QWidget* hidden : std::initializer_list<QWidget*>{window.GroupBox1, window.GroupBox2, window.RadioGroup1,
                                                               window.NummernGroupBox, window.ResetButton1,
                                                               window.SchreibButton1, window.ZeitLabel})
            QVERIFY2(!hidden->isVisibleTo(&window), qPrintable(hidden->objectName()));
        QVERIFY(window.Startbutton->isEnabled());
        QVERIFY(window.LoggerButton->isVisibleTo(&window));
        QVERIFY(fixture.messages.shown.empty());
    }

    void aboutBox()
    {
        WindowFixture fixture;
        fixture.writeSettings(ValidSettings);
        TForm1& window = fixture.create();
        // ToolButton3 is the button whose hint reads "program-info"; the message text is compared
        // exactly, with its \r separators and padding spaces.
        window.ToolButton3->click();

        QCOMPARE(fixture.messages.shown.size(), size_t(1));
        QCOMPARE(fixture.messages.shown[0].first, MessageKind::Plain);
        QCOMPARE(fixture.messages.shown[0].second,
                 QString("Vantrel  \r\r   Version 3.00c eng.   \r     https://vantrel.example    "));
    }

    // One page with the window's image at its screen size: at 96 dpi the
    // rendered page shows a window-sized block at its top left.
    void printsOnePageToPdf()
    {
        WindowFixture fixture;
        fixture.writeSettings(ValidSettings);
        TForm1& window = fixture.create();
        window.show();
        const QString pdf = fixture.configHome.filePath("window.pdf");

        // Returning false stands for a cancelled print dialog: nothing is printed and no file
        // appears.
        fixture.choosePrinter = [](QPrinter&) { return false; };
        window.ToolButton1->click();
        QVERIFY(!QFile::exists(pdf));

        fixture.printTo(pdf);
        window.ToolButton1->click();
        QVERIFY(fixture.messages.shown.empty());
        // pdfPageCount counts "/Type /Page" objects, not "/Pages", so exactly one page was
        // printed.
        QCOMPARE(pdfPageCount(pdf), 1);

        const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
        if (pdftoppm.isEmpty())
            QSKIP("pdftoppm is not installed; the printed size is not checked");
        const QString rendered = fixture.configHome.filePath("page");
        // pdftoppm renders at 96 dpi; -singlefile leaves the page number out of the name, so the
        // output is rendered + ".png".
        QCOMPARE(QProcess::execute(pdftoppm, {"-r", "96", "-png", "-singlefile", pdf, rendered}), 0);
        const QImage page(rendered + ".png");
        QVERIFY(!page.isNull());
        QRect printed;
        // Grows a rectangle over every pixel that is not pure white, giving the bounding box of
        // everything printed.
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (page.pixel(x, y) != qRgb(255, 255, 255))
                    printed |= QRect(x, y, 1, 1);
        // Within 2 pixels of the client size, to allow for edge pixels; at 96 dpi one screen pixel
        // of the image becomes one rendered pixel.
        QVERIFY2(qAbs(printed.width() - TForm1::ClientWidth) <= 2, qPrintable(QString::number(printed.width())));
        QVERIFY2(qAbs(printed.height() - TForm1::ClientHeight) <= 2, qPrintable(QString::number(printed.height())));
        // The image must start near the top left corner, within 100 pixels on both axes.
        QVERIFY(printed.left() < 100 && printed.top() < 100);
    }

    void layout_data()
    {
        // geometry is relative to the control's parent, so check boxes are placed inside their
        // group; hint is the exact tooltip, empty when there is none.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hint");
        QTest::newRow("ToolBar1") << "ToolBar1" << QRect(0, 0, 619, 33) << "" << "";
        QTest::newRow("ToolButton1") << "ToolButton1" << QRect(0, 2, 25, 23) << "" << "print out this window";
        QTest::newRow("SaveButton") << "SaveButton" << QRect(25, 2, 25, 23) << "" << "save data into a file for Excel";
        QTest::newRow("SetupButton") << "SetupButton" << QRect(50, 2, 25, 23) << "" << "setup of the serial port";
        QTest::newRow("ToolButton3") << "ToolButton3" << QRect(568, 2, 25, 23) << "" << "program-info";
        // Starting at x 593 and 25 wide, the exit button ends at 617, inside the 619-wide toolbar.
        QTest::newRow("ExitButton") << "ExitButton" << QRect(593, 2, 25, 23) << "" << "exit program";
        QTest::newRow("Startbutton") << "Startbutton" << QRect(8, 48, 105, 25) << "read configuration"
                                     << "red configuration from logger";
        QTest::newRow("LoggerButton") << "LoggerButton" << QRect(8, 88, 105, 25) << "read data"
                                      << "read recorded data from logger";
        QTest::newRow("ResetButton1") << "ResetButton1" << QRect(8, 128, 105, 25) << "return to beginning" << "";
        QTest::newRow("SchreibButton1") << "SchreibButton1" << QRect(128, 208, 113, 49) << "write configuration"
                                        << "write new configuration into the logger";
        QTest::newRow("PaintBox1") << "PaintBox1" << QRect(120, 80, 473, 137) << "" << "";
        QTest::newRow("RadioGroup1") << "RadioGroup1" << QRect(128, 40, 113, 153) << "sample rate"
                                     << "interspace between to data records in seconds";
        QTest::newRow("GroupBox1") << "GroupBox1" << QRect(248, 40, 169, 217) << "EEPROM-Record-Konfiguration"
                                   << "data to be recorded in the logger EEPROM";
        QTest::newRow("GroupBox2") << "GroupBox2" << QRect(424, 40, 169, 217) << "Telemetrie-Konfiguration"
                                   << "data to be transmitted via radio dataline";
        QTest::newRow("NummernGroupBox") << "NummernGroupBox" << QRect(128, 264, 465, 41) << "numbers" << "";
        QTest::newRow("StatusBar1") << "StatusBar1" << QRect(0, 305, 619, 28) << "" << "";
        QTest::newRow("AD16CheckBox") << "AD16CheckBox" << QRect(8, 16, 81, 17) << "16-Bit-ADC"
                                      << "data to be recorded in the logger EEPROM";
        QTest::newRow("AD3CheckBox") << "AD3CheckBox" << QRect(8, 112, 89, 25) << "ADC 3"
                                     << "data to be recorded in the logger EEPROM";
        QTest::newRow("TeleCheckBox") << "TeleCheckBox" << QRect(88, 192, 73, 17) << "Telemetrie"
                                      << "data to be recorded in the logger EEPROM";
        QTest::newRow("tRC1CheckBox") << "tRC1CheckBox" << QRect(88, 16, 73, 25) << "RC 1"
                                      << "data to be transmitted via radio dataline";
        QTest::newRow("tAD2CheckBox") << "tAD2CheckBox" << QRect(8, 88, 57, 17) << "ADC 2" << "";
        QTest::newRow("t4800bpsCheckBox") << "t4800bpsCheckBox" << QRect(88, 192, 73, 17) << "4800 BPS"
                                          << "1200Bps/9600Bps-Umschaltung";
        QTest::newRow("SnMaskEdit") << "SnMaskEdit" << QRect(120, 12, 31, 21) << "" << "";
        QTest::newRow("OffsetMaskEdit") << "OffsetMaskEdit" << QRect(392, 12, 37, 21) << "" << "";
    }
    void layout()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, caption);
        QFETCH(QString, hint);
        WindowFixture fixture;
        fixture.writeSettings(ValidSettings);
        TForm1& window = fixture.create();

        QWidget* widget = control(window, name);
        QVERIFY(widget != nullptr);
        QCOMPARE(widget->geometry(), geometry);
        QCOMPARE(widget->toolTip(), hint);
        // The caption is compared only for buttons, which include check boxes, and for group
        // boxes; for other widgets that column is not checked.
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            QCOMPARE(button->text(), caption);
        if (auto* group = qobject_cast<QGroupBox*>(widget))
            QCOMPARE(group->title(), caption);
        // Each row also checks the window size and that each configuration group holds 16 check
        // boxes.
        QCOMPARE(window.size(), QSize(619, 333));
        QCOMPARE(window.GroupBox1->findChildren<QCheckBox*>().size(), 16);
        QCOMPARE(window.GroupBox2->findChildren<QCheckBox*>().size(), 16);
    }

    // Boxes without a hint of their own show their group's, except the one
    // that shows none.
    void hintsShown()
    {
        WindowFixture fixture;
        fixture.writeSettings(ValidSettings);
        TForm1& window = fixture.create();
        // GroupBox2 is hidden by the start phase; it is shown, and the window exposed, so that its
        // boxes can show a tooltip.
        window.GroupBox2->show();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Hides any current tooltip and waits until its text is empty, so an old hint cannot pass
        // for the new one; then sends a tooltip help event at 2,2 and returns the text shown.
        auto hintOver = [](QWidget* widget) {
            QToolTip::hideText();
            if (!QTest::qWaitFor([] { return QToolTip::text().isEmpty(); }))
                return QString("(an earlier hint stays)");
            QHelpEvent event(QEvent::ToolTip, QPoint(2, 2), widget->mapToGlobal(QPoint(2, 2)));
            QApplication::sendEvent(widget, &event);
            return QToolTip::text();
        };
        // tAD1CheckBox has no layout row of its own, and it shows GroupBox2's hint; tAD2CheckBox,
        // with an empty hint, shows nothing; the first rate button shows RadioGroup1's hint.
        QCOMPARE(hintOver(window.tAD1CheckBox), QString("data to be transmitted via radio dataline"));
        QCOMPARE(hintOver(window.tAD2CheckBox), QString());
        QCOMPARE(hintOver(window.RadioGroup1->item(0)), QString("interspace between to data records in seconds"));
    }

    void radioGroupAndMaskedEdits()
    {
        WindowFixture fixture;
        fixture.writeSettings(ValidSettings);
        TForm1& window = fixture.create();
        QStringList items;
        for (int i = 0; i < window.RadioGroup1->count(); ++i)
            items << window.RadioGroup1->item(i)->text();
        // The five rates are written with a decimal comma.
        QCOMPARE(items, (QStringList{"0,06 s", "0,26 s", "0,5 s", "1 s", "5 s"}));

        // itemSelected fires once when index 3 is first set and not again for the same index;
        // clearing to -1 unchecks the button without a signal, and a mouse click fires a second
        // time.
        QSignalSpy clicks(window.RadioGroup1, &RadioGroup::itemSelected);
        window.RadioGroup1->setItemIndex(3);
        window.RadioGroup1->setItemIndex(3);
        QCOMPARE(clicks.size(), 1);
        window.RadioGroup1->setItemIndex(-1);
        QCOMPARE(window.RadioGroup1->itemIndex(), -1);
        QVERIFY(!window.RadioGroup1->item(3)->isChecked());
        QCOMPARE(clicks.size(), 1);
        QTest::mouseClick(window.RadioGroup1->item(1), Qt::LeftButton);
        QCOMPARE(window.RadioGroup1->itemIndex(), 1);
        QCOMPARE(clicks.size(), 2);

        // changed fires only when the text really changes: "007" twice counts once, "100" makes
        // two, and deleting everything, which leaves "000", makes three.
        QSignalSpy changes(window.OffsetMaskEdit, &MaskEdit::changed);
        window.OffsetMaskEdit->setMaskedText("007");
        window.OffsetMaskEdit->setMaskedText("007");
        QCOMPARE(window.OffsetMaskEdit->maskedText(), QString("007"));
        QCOMPARE(changes.size(), 1);
        window.OffsetMaskEdit->setMaskedText("100");
        QCOMPARE(window.OffsetMaskEdit->maskedText(), QString("100"));
        window.OffsetMaskEdit->selectAll();
        QTest::keyClick(window.OffsetMaskEdit, Qt::Key_Delete);
        QCOMPARE(window.OffsetMaskEdit->maskedText(), QString("000"));
        QCOMPARE(changes.size(), 3);
        window.OffsetMaskEdit->setCursorPosition(0);
        QTest::keyClicks(window.OffsetMaskEdit, "3x");
        // The field reads 300 for a moment; its handler keeps 255.
        QCOMPARE(window.OffsetMaskEdit->maskedText(), QString("255"));
        // The value the handler limits to 255 is also what ends up in Adc3Offset.
        QCOMPARE(int(window.Config.block.Adc3Offset), 255);
    }

    void errorsAreShownAndChangesStay_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text");
        // error picks the exception thrown below, and text is the exact message expected: a port
        // error gets its code in parentheses, and its explanation after a blank line; a standard
        // exception's text gets a period.
        QTest::newRow("range check") << 0 << "Range check error.";
        QTest::newRow("port, ends in a parenthesis") << 1 << "Unable to open com port (win error code: 2)";
        QTest::newRow("other exception") << 2 << "out of pixels.";
        QTest::newRow("port, with its explanation below")
            << 3 << "Unable to open com port (win error code: 13)\n\n/dev/ttyUSB0 is in use by another program: minicom (pid 7).";
    }
    void errorsAreShownAndChangesStay()
    {
        QFETCH(int, error);
        QFETCH(QString, text);
        WindowFixture fixture;
        fixture.writeSettings(ValidSettings);
        TForm1& window = fixture.create();

        // guarded returns false when the lambda throws and shows one error message; the status
        // text set before the throw is not undone.
        const bool completed = window.guarded([&] {
            window.StatusBar1->setPanelText(1, "changed before the error");
            if (error == 0)
                throw RangeCheckError();
            if (error == 1)
                throw PortError("Unable to open com port", 2);
            if (error == 3)
                throw PortError("Unable to open com port", 13, "/dev/ttyUSB0 is in use by another program: minicom (pid 7).");
            throw std::runtime_error("out of pixels");
        });
        QVERIFY(!completed);
        QCOMPARE(fixture.messages.shown.size(), size_t(1));
        QCOMPARE(fixture.messages.shown[0].first, MessageKind::Error);
        QCOMPARE(fixture.messages.shown[0].second, text);
        QCOMPARE(window.StatusBar1->panelText(1), QString("changed before the error"));
    }

    // What a protocol step sees of the window: the status panels at once,
    // and waits during which the window goes on with its non-input events.
    void operationContext()
    {
        WindowFixture fixture;
        fixture.writeSettings(ValidSettings);
        TForm1& window = fixture.create();
        // The window's own context, not the fixture's virtual one, so the waits below take real
        // time.
        OperationContext& context = window.context();

        context.showStatus(StatusPanel::Connection, "connected");
        context.showStatus(StatusPanel::Message, "switch on the logger now ");
        QCOMPARE(window.StatusBar1->panelText(0), QString("connected"));
        QCOMPARE(context.statusText(StatusPanel::Message), QString("switch on the logger now "));

        bool timerRan = false;
        // The zero-delay timer is queued before the sleep; it can only have run if sleepMs
        // processes events while it waits, and nowMs must move on by at least the 30 ms slept.
        QTimer::singleShot(0, &window, [&timerRan] { timerRan = true; });
        const qint64 before = context.nowMs();
        context.sleepMs(30);
        QVERIFY(context.nowMs() - before >= 30);
        QVERIFY(timerRan);
    }

    // Closing while a handler holds the thread waits for its end; either way
    // the port is closed.
    void closeIsDeferredWhileAHandlerRuns()
    {
        // close() inside a guarded handler is held back: after 20 ms the window is still visible
        // and the link still open; once the handler returns, the close runs, hiding the window and
        // closing the link.
        WindowFixture fixture;
        fixture.writeSettings(ValidSettings);
        TForm1& window = fixture.create();
        ScriptedLink& link = fixture.useScriptedLink();
        window.show();
        link.open();

        window.guarded([&] {
            window.close();
            QTest::qWait(20);
            QVERIFY(window.isVisible());
            QVERIFY(link.isOpen());
        });
        QTRY_VERIFY(!window.isVisible());
        QVERIFY(!link.isOpen());
    }

    // Exit ends the event loop without a close event; the window's end
    // still closes the port.
    void exitEndsWithoutClosing()
    {
        WindowFixture fixture;
        fixture.writeSettings(ValidSettings);
        TForm1& window = fixture.create();
        ScriptedLink& link = fixture.useScriptedLink();
        window.show();
        link.open();

        // The queued click runs once exec starts the event loop; the exit button ends the loop
        // with status 0, but the window stays visible and the link stays open until the window is
        // destroyed by the reset below.
        QTimer::singleShot(0, window.ExitButton, &QToolButton::click);
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(window.isVisible());
        QVERIFY(link.isOpen());
        fixture.window.reset();
        QVERIFY(!link.isOpen());
    }

    // Over a pseudo-terminal: bytes that come while the window is idle go
    // into the ring; while a handler runs they wait for its end; an
    // overfull ring and a nearly full input queue are reported.
    void portEventsWhileIdle()
    {
        // The test writes through one end as the logger, and the window's port opens the slave
        // path.
        PtyPair logger;
        if (!logger.valid())
            QSKIP("no pseudo-terminal");
        WindowFixture fixture;
        fixture.writeSettings(ValidSettings);
        TForm1& window = fixture.create();
        // Only the port name changes; the other settings are those loaded from ValidSettings.
        PortSettings settings = window.ComPort1.settings();
        settings.Port = logger.slavePath();
        window.ComPort1.setSettings(settings);
        window.ComPort1.open();

        logger.send("abc");
        // The write index starts at 0 and moves on by one for each byte, so "abc" leaves it at 3.
        QTRY_COMPARE(window.Ring.RxWriteIndex, 3);
        QCOMPARE(window.Ring.RxRing[0], std::uint8_t('a'));
        QCOMPARE(window.Ring.RxRing[2], std::uint8_t('c'));

        // While the handler holds the thread, "de" is not read into the ring, even after 100 ms;
        // once the handler ends, the index reaches 5.
        window.guarded([&] {
            logger.send("de");
            QTest::qWait(100);
            QCOMPARE(window.Ring.RxWriteIndex, 3);
        });
        QTRY_COMPARE(window.Ring.RxWriteIndex, 5);
        QVERIFY(fixture.messages.shown.empty());

        // 65400 unread bytes, then a chunk of 256: 136 fit, the rest and the
        // ring's content are lost.
        window.Ring.RxReadIndex = (5 + ReceiveRing::Size - 65400) % ReceiveRing::Size;
        logger.send(QByteArray(256, 'x'));
        QTRY_COMPARE(fixture.messages.shown.size(), size_t(1));
        QCOMPARE(fixture.messages.shown[0].second, QString("FiFo-buffer of serial port overflow!"));
        QVERIFY(window.Ring.isEmpty());
        QCOMPARE(window.Ring.RxWriteIndex, 5 + 136);

        // The input queue fills while a handler holds the thread.
        window.guarded([&] {
            // Thirty chunks of 2000 bytes, 60000 in all, sent 5 ms apart while the handler blocks
            // reading; at least 59000 waiting bytes show that they pile up in the port's input
            // queue.
            for (int sent = 0; sent < 60000; sent += 2000) {
                logger.send(QByteArray(2000, 'y'));
                QTest::qWait(5);
            }
            QTRY_VERIFY(window.ComPort1.bytesWaiting() >= 59000);
        });
        // The warning comes only after the handler returns, as a second message after the overflow
        // report.
        QTRY_COMPARE(fixture.messages.shown.size(), size_t(2));
        QCOMPARE(fixture.messages.shown[1].second, QString("buffer of serial port filled up to 80%!"));
        window.ComPort1.close();
    }
};

// Creates a full QApplication, which the widgets need and whose event loop exitEndsWithoutClosing
// runs with exec.
QTEST_MAIN(WindowTest)
#include "tst_window.moc"
