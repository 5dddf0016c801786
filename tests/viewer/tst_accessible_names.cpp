// Every control a screen reader or a UI test tool would meet has a name:
// buttons their text (or, for an icon, an accessible name), and edits,
// combo boxes and lists an accessible name; the setup dialog's lists are
// named by their labels, the toolbar's icons by their hints.
#include "SimDownload.h"
#include "WindowFixture.h"
#include "app/SetupDialog.h"
#include "data/CalibrationStore.h"
#include "library/FlightLibrary.h"
#include "viewer/AnalysisWindow.h"
#include "viewer/CalibrationDialog.h"
#include "viewer/CompareWindow.h"
#include "viewer/DerivedWindowsDialog.h"
#include "viewer/FlightsWindow.h"
#include "viewer/PilotDialog.h"
#include "viewer/TakeoffDialog.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// Parts of Qt's own compound controls (a table's header and corner button, a
// combo box's edit and popup, a tab bar's arrows, an edit's clear button):
// the control they belong to speaks for them.
bool partOfQtControl(const QWidget& widget, const QWidget& window)
{
    const QWidget* parent = widget.parentWidget();
    if (qobject_cast<const QAbstractItemView*>(parent) || qobject_cast<const QTabBar*>(parent)
        || qobject_cast<const QLineEdit*>(parent) || qobject_cast<const QAbstractSpinBox*>(parent))
        return true;
    for (; parent && parent != &window; parent = parent->parentWidget()) {
        if (qobject_cast<const QComboBox*>(parent))
            return true;
    }
    return false;
}

// The controls of a window, shown or hidden: "class objectName" of those
// without a name, and how many there are in all.
std::pair<QStringList, int> unnamedControls(const QWidget& window)
{
    QStringList unnamed;
    int controls = 0;
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        const auto* button = qobject_cast<const QAbstractButton*>(widget);
        const bool control = button || qobject_cast<const QComboBox*>(widget)
            || qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractItemView*>(widget)
            || qobject_cast<const QAbstractSpinBox*>(widget);
        if (!control || partOfQtControl(*widget, window))
            continue;
        ++controls;
        if (widget->accessibleName().isEmpty() && !(button && !button->text().isEmpty()))
            unnamed << QString("%1 %2").arg(widget->metaObject()->className(), widget->objectName());
    }
    return {unnamed, controls};
}

FlightData smallFlight()
{
    FlightData flight;
    flight.header.RecFlagsA = 0x01;
    flight.header.RateCode = 49;
    flight.LastRecordIndex = 9;
    return flight;
}

// A flight of three altitude records, kept in the library.
qint64 keepSimFlight(FlightLibrary& library)
{
    sim::DeviceSetup setup;
    setup.config = {sim::flagA::Adc16, 0, 49, 0, 0, 0, 0, 0, 1, 0, 1};
    setup.memoryUnits = 2;
    setup.flight.samples = {sim::FlightSample{}, sim::FlightSample{}, sim::FlightSample{}};
    return library.store(test::downloadFromSim(setup)->kept()).id;
}

} // namespace

class AccessibleNamesTest : public QObject {
    Q_OBJECT

private slots:
    void everyControlHasAName_data()
    {
        QTest::addColumn<QString>("window");
        for (const char* window : {"main window", "setup dialog", "Flights window", "analysis window",
                                   "calibration dialog", "take-off dialog", "pilot dialog", "derived windows dialog",
                                   "compare window"})
            QTest::newRow(window) << window;
    }

    void everyControlHasAName()
    {
        QFETCH(QString, window);
        WindowFixture fixture;
        fixture.writeSettings(ValidSettings);
        CalibrationStore calibration(fixture.configHome.filePath("vantrel.conf"));
        DerivedWindowsStore derivedWindows(calibration.path());
        std::unique_ptr<FlightLibrary> library;
        std::unique_ptr<QWidget> owned;
        if (window == "setup dialog") {
            owned = std::make_unique<SetupDialog>(PortSettings{}, nullptr, [] { return QList<SerialDevice>{}; });
        } else if (window == "Flights window") {
            library = std::make_unique<FlightLibrary>(fixture.dataHome.filePath("flights.sqlite"));
            owned = std::make_unique<FlightsWindow>(library.get(), QString(), calibration, FlightsWindowHooks{});
        } else if (window == "analysis window") {
            AnalysisHooks hooks;
            hooks.calibration = &calibration;
            hooks.derivedWindows = &derivedWindows;
            owned = std::make_unique<AnalysisWindow>(smallFlight(), std::nullopt, FlightTimes{}, std::move(hooks));
        } else if (window == "compare window") {
            library = std::make_unique<FlightLibrary>(fixture.dataHome.filePath("flights.sqlite"));
            // One flight twice: the same bytes kept again would be the same flight.
            const qint64 id = keepSimFlight(*library);
            owned = std::make_unique<CompareWindow>(*library, QList<qint64>{id, id}, calibration, derivedWindows);
        } else if (window == "calibration dialog") {
            owned = std::make_unique<CalibrationDialog>(Calibration{});
        } else if (window == "take-off dialog") {
            owned = std::make_unique<TakeoffDialog>(0, "the first record", QDateTime::currentDateTimeUtc());
        } else if (window == "pilot dialog") {
            owned = std::make_unique<PilotDialog>(PilotDetails{});
        } else if (window == "derived windows dialog") {
            owned = std::make_unique<DerivedWindowsDialog>(DerivedWindows{});
        }
        const QWidget& shown = owned ? *owned : fixture.create();
        const auto [unnamed, controls] = unnamedControls(shown);
        QVERIFY(controls > 1);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
    }

    void theToolbarsIconsAreNamedByTheirHints()
    {
        WindowFixture fixture;
        fixture.writeSettings(ValidSettings);
        TForm1& window = fixture.create();
        const QList<QToolButton*> icons = window.findChild<QWidget*>("ToolBar1")->findChildren<QToolButton*>();
        QCOMPARE(icons.size(), 7);
        for (const QToolButton* icon : icons) {
            QVERIFY(!icon->toolTip().isEmpty());
            QCOMPARE(icon->accessibleName(), icon->toolTip());
        }
    }

    void theSetupDialogsListsAreNamedByTheirLabels()
    {
        SetupDialog dialog(PortSettings{}, nullptr, [] { return QList<SerialDevice>{}; });
        const QList<QComboBox*> lists = dialog.findChildren<QComboBox*>();
        QCOMPARE(lists.size(), 6);
        for (const QLabel* label : dialog.findChildren<QLabel*>()) {
            const auto* list = qobject_cast<const QComboBox*>(label->buddy());
            QVERIFY2(list != nullptr, qPrintable(label->text()));
            QCOMPARE(list->accessibleName(), label->text());
        }
        QCOMPARE(dialog.findChildren<QLabel*>().size(), lists.size());
    }
};

QTEST_MAIN(AccessibleNamesTest)
#include "tst_accessible_names.moc"
