// The session's announcements: the order of a prediction run's signals, a refused or second run
// that announces nothing, a re-combination in the run's mode, and a draw entered into the history
// and the data file.

#include <optional>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include "base/messages.h"
#include "gui/session.h"
#include "history/draw_file.h"
#include "predict/prediction_run.h"
#include "support/fake_dialogs.h"
#include "support/fixtures.h"

using namespace nemu;
using nemu::testing::FakeDialogs;

namespace {

// Every announcement of a session, in order.
struct Announcements {
    // One entry per signal in order of emission; a historyChanged entry carries its row range, as
    // "changed 21-21".
    QStringList log;

    // Each signal is connected when this object is built, so only announcements made after
    // construction are logged; the recombination test builds it after the run for that reason.
    explicit Announcements(Session& s)
    {
        QObject::connect(&s, &Session::predictionStarted, [this] { log << QStringLiteral("started"); });
        QObject::connect(&s, &Session::combinationsGenerated, [this] { log << QStringLiteral("generated"); });
        QObject::connect(&s, &Session::predictionFinished, [this] { log << QStringLiteral("finished"); });
        QObject::connect(&s, &Session::historyReplaced, [this] { log << QStringLiteral("replaced"); });
        QObject::connect(&s, &Session::historyChanged,
                         [this](int first, int last) { log << QStringLiteral("changed %1-%2").arg(first).arg(last); });
    }
};

// Settings with the rows the settings window shows for its first target.
PredictionSettings settings_for(const DrawHistory& h, int mode = 0)
{
    PredictionSettings s;
    // The rows the settings window shows for target index 0 of the history.
    s.rows = recent_rows(h, 0).boxes;
    // The mode is carried in com_kumi; the recombination test passes 1 and expects the run's mode
    // to be 1.
    s.com_kumi = mode;
    return s;
}

// A file that cannot be opened yields an empty array, so a missing file compares equal to no
// bytes.
QByteArray file_bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class SessionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void a_run_announces_started_generated_finished();
    void a_refused_run_announces_nothing();
    void a_second_start_during_a_run_is_ignored();
    void recombine_announces_a_generation_in_the_runs_mode();
    void entering_a_draw_announces_it_before_the_file_is_written();
    void entering_a_draw_over_a_changed_file_reads_it_again();
    void entering_a_draw_that_cannot_be_written_keeps_it_in_the_tables();
};

void SessionTest::a_run_announces_started_generated_finished()
{
    Session session(QString{});
    // The history is assigned directly instead of loaded, so no file is read or written; with 450
    // draws the first target is draw 450.
    session.history() = testing::real_history(450);
    Announcements a(session);
    QStringList seen_at_start;
    // The callback runs once the run has started, and it is the first to hear of it.
    const PredictionResult r = session.run_prediction(settings_for(session.history()), [&] {
        seen_at_start = a.log; // the caller hears of the start before the windows do
        QVERIFY(session.prediction_running());
    });
    QVERIFY(r.run_error == RunError::None);
    // An empty log here means the callback ran before predictionStarted was emitted.
    QVERIFY(seen_at_start.isEmpty());
    QCOMPARE(a.log, (QStringList{"started", "generated", "finished"}));
    QVERIFY(!session.prediction_running());
    QVERIFY(session.prediction_state() == Session::PredictionState::Made);
    QCOMPARE(session.prediction().target_draw, 450);
    QCOMPARE(session.prediction().switches, r.switches);
    // The progress window is either never created or hidden again when the run ends.
    QVERIFY(!session.progress().window() || !session.progress().window()->isVisible());
}

void SessionTest::a_refused_run_announces_nothing()
{
    Session session(QString{});
    session.history() = testing::real_history(450);
    Announcements a(session);
    PredictionSettings s = settings_for(session.history());
    // The first cell of the first row gets a value the run rejects, so run_prediction returns
    // InvalidData before starting.
    s.rows[0][0] = QStringLiteral("44"); // no number of the draws
    bool started = false;
    const PredictionResult r = session.run_prediction(s, [&] { started = true; });
    QVERIFY(r.run_error == RunError::InvalidData);
    QVERIFY(!started);
    QVERIFY(a.log.isEmpty());
    QVERIFY(!session.prediction_running());
    // A refused run leaves no prediction, so the state stays NotYet.
    QVERIFY(session.prediction_state() == Session::PredictionState::NotYet);
}

void SessionTest::a_second_start_during_a_run_is_ignored()
{
    Session session(QString{});
    session.history() = testing::real_history(450);
    Announcements a(session);
    bool second_started = false;
    std::optional<PredictionResult> second;
    // This nested call is made from inside predictionStarted, while the first run is still going;
    // it returns None, but its callback never runs and it emits nothing.
    QObject::connect(&session, &Session::predictionStarted, [&] {
        second = session.run_prediction(settings_for(session.history()), [&] { second_started = true; });
    });
    QVERIFY(session.run_prediction(settings_for(session.history())).run_error == RunError::None);
    QVERIFY(second && second->run_error == RunError::None);
    QVERIFY(!second_started);
    // The log holds a single sequence of started, generated and finished, which shows the nested
    // call added no signals.
    QCOMPARE(a.log, (QStringList{"started", "generated", "finished"}));
}

void SessionTest::recombine_announces_a_generation_in_the_runs_mode()
{
    Session session(QString{});
    session.history() = testing::real_history(450);
    const PredictionResult r = session.run_prediction(settings_for(session.history(), 1));
    QVERIFY(r.run_error == RunError::None);
    QCOMPARE(session.prediction().mode, r.mode);
    QCOMPARE(r.mode, int16_t(1));

    // Built after the run, so only the signals from the recombination are logged.
    Announcements a(session);
    // A recombination emits only combinationsGenerated, and it keeps the run's mode and target
    // draw.
    session.recombine();
    QCOMPARE(a.log, (QStringList{"generated"}));
    QCOMPARE(session.prediction().mode, int16_t(1));
    QCOMPARE(session.prediction().target_draw, 450);
}

void SessionTest::entering_a_draw_announces_it_before_the_file_is_written()
{
    QTemporaryDir dir;
    Session session(dir.filePath(QStringLiteral("loto6.dat")));
    // The file is saved and then loaded, so the session records the state of a file it has read
    // itself.
    QVERIFY(save_draw_file(testing::real_history(20), session.data_path()));
    QVERIFY(session.load_history() == LoadResult::Loaded);
    const QByteArray before = file_bytes(session.data_path());
    FakeDialogs dialogs;
    Announcements a(session);
    QByteArray file_when_announced;
    // This handler takes a copy of the file at the moment historyChanged is emitted.
    QObject::connect(&session, &Session::historyChanged,
                     [&] { file_when_announced = file_bytes(session.data_path()); });

    // Draw 21 follows 20 loaded draws, so the announced range is just row 21.
    QVERIFY(session.enter_draw(21, {1, 2, 3, 4, 5, 6}, 7, nullptr) == Session::EntryWrite::Written);
    QCOMPARE(a.log, (QStringList{"changed 21-21"}));
    // The windows hear of the draw with the tables holding it and the file still as it was.
    QCOMPARE(file_when_announced, before);
    QCOMPARE(session.history().draw_count, int16_t(21));
    // Draw 21 is no longer -1 in the tables.
    QVERIFY(session.history().draw_numbers[21][1] != -1);
    // After the announcement, the file is written from the updated history.
    QCOMPARE(file_bytes(session.data_path()), encode_draw_file(session.history()));
    // The session counts the file it just wrote as unchanged.
    QVERIFY(session.history_file_unchanged());
    QVERIFY(dialogs.messages.empty());
}

void SessionTest::entering_a_draw_over_a_changed_file_reads_it_again()
{
    QTemporaryDir dir;
    Session session(dir.filePath(QStringLiteral("loto6.dat")));
    QVERIFY(save_draw_file(testing::real_history(20), session.data_path()));
    QVERIFY(session.load_history() == LoadResult::Loaded);
    // Another program writes the file meanwhile.
    const DrawHistory other = testing::real_history(30);
    // The file is rewritten with 30 draws after the load, so it no longer matches what the session
    // read.
    QVERIFY(save_draw_file(other, session.data_path()));
    FakeDialogs dialogs;
    Announcements a(session);

    // The draw is not added, and the history is read again from the file.
    QVERIFY(session.enter_draw(21, {1, 2, 3, 4, 5, 6}, 7, nullptr) == Session::EntryWrite::Refused);
    // The file is read again: the windows are told of the whole history, not of the draw.
    QCOMPARE(a.log, (QStringList{"replaced", QStringLiteral("changed 1-%1").arg(kMaxDraws)}));
    QCOMPARE(session.history().draw_count, int16_t(30));
    QCOMPARE(file_bytes(session.data_path()), encode_draw_file(other));
    // Exactly one message is shown, and it names the changed file.
    QCOMPARE(dialogs.messages.size(), size_t(1));
    QCOMPARE(dialogs.messages[0].text, message::data_file_changed());
}

void SessionTest::entering_a_draw_that_cannot_be_written_keeps_it_in_the_tables()
{
    QTemporaryDir dir;
    // The data file's folder is gone: the write fails.
    Session session(dir.filePath(QStringLiteral("gone/loto6.dat")));
    session.history() = testing::real_history(20);
    FakeDialogs dialogs;
    Announcements a(session);

    // WriteFailed still keeps draw 21 in the tables and announces it.
    QVERIFY(session.enter_draw(21, {1, 2, 3, 4, 5, 6}, 7, nullptr) == Session::EntryWrite::WriteFailed);
    QCOMPARE(a.log, (QStringList{"changed 21-21"}));
    QCOMPARE(session.history().draw_count, int16_t(21));
    // A failed write leaves no file behind.
    QVERIFY(!QFile::exists(session.data_path()));
    QVERIFY(dialogs.messages.empty()); // the caller says why
}

// QTEST_MAIN creates the application and runs each private slot; the moc include is needed because
// SessionTest, which is a Q_OBJECT, is declared in this .cpp file.
QTEST_MAIN(SessionTest)
#include "test_session.moc"
