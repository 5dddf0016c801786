// The Flights window with a club: the club button pushes and pulls, the
// owner column shows whose flight it is, and the window follows another
// pilot's pushes, also after the server went away and came back.
#include "SimDownload.h"
#include "TestCluster.h"
#include "data/Calibration.h"
#include "data/CalibrationStore.h"
#include "library/ClubAdmin.h"
#include "library/FlightLibrary.h"
#include "viewer/FlightsWindow.h"

#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// Used with every QTRY wait below, so each one polls until the window catches up and fails only
// after ten seconds.
constexpr int FollowedWithinMs = 10000; // generous: a wait ends as soon as the window shows it

// The device setup given to simSetup for every simulated flight in this test.
const sim::ConfigBlock Adc16Gps = {0x01, 0x40, 49, 0, 0, 0, 0x80, 0, 17, 0, 5};

// Simulates a 30-record download and keeps it at 11:mm UTC, where mm is seed % 60. Seed 1 gives
// 11:01 and seed 2 gives 11:02, which fixes the newest-first order checked below. A failed
// download yields an empty KeptFlight.
KeptFlight simFlight(quint32 seed)
{
    const auto download = downloadFromSim(simSetup(Adc16Gps, 30, seed));
    return download ? download->kept(QDateTime(QDate(2024, 7, 1), QTime(11, int(seed % 60)), Qt::UTC)) : KeptFlight{};
}

} // namespace

class TestFlightsClub : public QObject {
    Q_OBJECT

    std::unique_ptr<TestCluster> cluster_;
    QTemporaryDir home_;

    // Truncates the settings file, so each call replaces every earlier setting. The path is made
    // first because under a fresh XDG_CONFIG_HOME its folder does not exist yet.
    void setServer(const QString& uri)
    {
        QDir().mkpath(QFileInfo(ownSettingsFilePath()).path());
        QFile conf(ownSettingsFilePath());
        QVERIFY(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
        conf.write(QString("[club]\nserver=%1\n").arg(uri).toUtf8());
    }

    // The owner column's text of every row, in the table's order.
    static QStringList owners(const FlightsWindow& window)
    {
        QStringList shown;
        const QAbstractItemModel* model = window.table->model();
        for (int row = 0; row < model->rowCount(); ++row)
            shown << model->index(row, FlightListModel::Owner).data().toString();
        return shown;
    }

private slots:
    // XDG_CONFIG_HOME is set before anything reads settings, so ownSettingsFilePath lands inside
    // home_. Through the admin URI, the club is set up and pilots alice and bob are added with
    // passwords "<name>-pw".
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home_.filePath("config")));
        cluster_ = std::make_unique<TestCluster>();
        QVERIFY2(cluster_->error().isEmpty(), qPrintable(cluster_->error()));
        setUpClub(parseClubServer(cluster_->uri(TestCluster::Admin)));
        for (const QString pilot : {"alice", "bob"}) {
            addPilot(parseClubServer(cluster_->uri(TestCluster::Admin)), pilot, pilot + "-pw");
            cluster_->rememberPassword(pilot, pilot + "-pw");
        }
    }

    void clubButtonPushesPullsAndFollows()
    {
        {
            // The scope closes alice's library before bob's window exists, so her flight is
            // already on the server when bob first syncs.
            FlightLibrary aliceClub(parseClubServer(cluster_->uri("alice")));
            aliceClub.store(simFlight(1));
        }
        setServer(cluster_->uri("bob"));
        FlightLibrary library(home_.filePath("bob.sqlite"));
        library.store(simFlight(2));
        CalibrationStore calibration;
        QStringList messages;
        FlightsWindowHooks hooks;
        hooks.showMessage = [&messages](const QString& text, bool) { messages << text; };
        // Every dialog is rejected, so no modal dialog can block the test.
        hooks.runDialog = [](QDialog&) { return int(QDialog::Rejected); };
        FlightsWindow window(&library, QString(), calibration, std::move(hooks));
        window.refresh();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Bob's local flight has not been pushed yet, so its owner cell is empty.
        QCOMPARE(owners(window), QStringList{""});

        window.clubButton->click();
        // One click pushes bob's single flight and pulls alice's single one.
        QCOMPARE(messages, QStringList{"1 pushed, 0 there already; 1 pulled"});
        // Newest first: alice's 11:01 below bob's 11:02.
        QTRY_COMPARE_WITH_TIMEOUT(owners(window), (QStringList{"bob", "alice"}), FollowedWithinMs);

        // Another pilot pushes: the window follows.
        {
            FlightLibrary aliceClub(parseClubServer(cluster_->uri("alice")));
            aliceClub.store(simFlight(3));
        }
        // Alice's 11:03 flight is the newest, so it lands at the top.
        QTRY_COMPARE_WITH_TIMEOUT(owners(window), (QStringList{"alice", "bob", "alice"}), FollowedWithinMs);

        // The server goes away and comes back; what was pushed meanwhile comes.
        window.resize(1600, window.height());
        QCoreApplication::processEvents();
        const int width = window.width();
        QVERIFY(cluster_->stop());
        QTRY_VERIFY_WITH_TIMEOUT(window.clubLabel->text().contains("club server"), FollowedWithinMs);
        // The server's message on one line, in the window as wide as it was.
        const QString problem = window.clubLabel->toolTip();
        QVERIFY2(problem.contains("cannot connect") && !problem.contains('\n') && !problem.contains('\t'),
                 qPrintable(problem));
        // Lets any pending relayout run before the width is compared.
        QCoreApplication::processEvents();
        QCOMPARE(window.width(), width);
        QVERIFY2(cluster_->start(), qPrintable(cluster_->error()));
        {
            FlightLibrary aliceClub(parseClubServer(cluster_->uri("alice")));
            // Pushed after the restart. The window must reconnect on its own to reach four rows.
            aliceClub.store(simFlight(4));
        }
        QTRY_COMPARE_WITH_TIMEOUT(owners(window).size(), 4, FollowedWithinMs);
        // An empty label means the club problem is no longer shown.
        QTRY_COMPARE_WITH_TIMEOUT(window.clubLabel->text(), QString(), FollowedWithinMs);
    }

    void noServerSaysWhereToSetIt()
    {
        // With no settings file, no server is configured, and the message must name this file's
        // path.
        QFile::remove(ownSettingsFilePath());
        FlightLibrary library(home_.filePath("none.sqlite"));
        CalibrationStore calibration;
        QStringList messages;
        FlightsWindowHooks hooks;
        hooks.showMessage = [&messages](const QString& text, bool) { messages << text; };
        hooks.runDialog = [](QDialog&) { return int(QDialog::Rejected); };
        FlightsWindow window(&library, QString(), calibration, std::move(hooks));
        window.clubButton->click();
        QCOMPARE(messages, QStringList{"no club server: set server= in the [club] group of " + ownSettingsFilePath() + "."});
    }
};

QTEST_MAIN(TestFlightsClub)
#include "tst_flights_club.moc"
