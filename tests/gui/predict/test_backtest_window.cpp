// The backtest window (予想の検証), opened from the main window's 予想 menu, on the shipped history.

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtTest>

#include "gui/object_names.h"
#include "gui/predict/backtest_window.h"
#include "history/draw_csv.h"
#include "history/draw_file.h"
#include "predict/backtest.h"
#include "support/fake_dialogs.h"
#include "support/program.h"

using namespace nemu;
using namespace nemu::testing;

namespace {

// Checks the backtest window against the backtest library run directly: the defaults and settings
// summary it opens with, the tables, chart and CSV it produces for a range, how cancelling,
// closing or destroying the main window stops a run, and which ranges it refuses. Program copies
// the shipped draw file into the session's data path, loads it, and can cut it down to its first
// `keep` draws before showing the main window. open reaches the window through the yosou_kensho
// menu entry. FakeDialogs records save requests and messages, and hands out file names queued in
// save_names, so file choices and warnings can be scripted and inspected.
struct Program : TestProgram {
    FakeDialogs dialogs;

    // The shipped history (draws 1 to 900), or its first `keep` draws.
    explicit Program(int keep = 0)
    {
        QFile::copy(QStringLiteral(NEMU_SOURCE_DIR "/data/loto6.dat"), session.data_path());
        load_draw_file(session.history(), session.data_path());
        if (keep > 0) {
            // Cutting the history means reading the draws out, resizing the list, filling the
            // history again and renumbering, so the window sees a history that ends at draw
            // `keep`.
            std::vector<RealDraw> draws = draws_from_history(session.history(), session.history().first_draw);
            draws.resize(size_t(keep));
            fill_history(session.history(), draws);
            rebuild_draw_numbers(session.history());
        }
        main->show();
    }

    BacktestWindow* open()
    {
        menu("yosou_kensho");
        auto* w = window<BacktestWindow>(object_name::kBacktestWindow);
        if (!w)
            qFatal("the backtest window did not open");
        return w;
    }
    // Gives the same draw list the window works on, so run_backtest can be called directly and its
    // results compared with the window's.
    std::vector<RealDraw> draws() const { return draws_from_history(session.history(), session.history().first_draw); }
};

template <class T>
T* control(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QLatin1String(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

void set_range(QWidget* w, int from, int to, int window)
{
    control<QSpinBox>(w, "spin_from")->setValue(from);
    control<QSpinBox>(w, "spin_to")->setValue(to);
    control<QSpinBox>(w, "spin_window")->setValue(window);
}

void click(QWidget* w, const char* button)
{
    // QTest::mouseClick goes through the normal mouse event path, so a click on a disabled button
    // has no effect.
    QTest::mouseClick(control<QPushButton>(w, button), Qt::LeftButton);
}

} // namespace

class TestBacktestWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opens_with_the_commands_defaults();
    void run_matches_the_backtest_and_saves_its_table();
    void cancel_and_close_stop_the_run();
    void bad_input_is_refused();
};

void TestBacktestWindow::opens_with_the_commands_defaults()
{
    Program p;
    BacktestWindow* w = p.open();
    QCOMPARE(w->windowTitle(), QStringLiteral("予想の検証"));
    // The first target is 101 because each target needs 100 earlier draws; with the full 900
    // draws, the last target and the window both default to 900.
    QCOMPARE(control<QSpinBox>(w, "spin_from")->value(), 101);
    QCOMPARE(control<QSpinBox>(w, "spin_to")->value(), 900);
    QCOMPARE(control<QSpinBox>(w, "spin_window")->value(), 900);
    QVERIFY(!w->running());
    // CSV export stays disabled until a run has produced results.
    QVERIFY(!control<QPushButton>(w, "bot_csv")->isEnabled());
    const QString text = control<QLabel>(w, "lab_settings")->text();
    QVERIFY2(text.contains(QStringLiteral("二次元解析 ON (検索レベルⅢ")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("ノーマル")), qPrintable(text));

    // The settings of the last prediction run: choices not yet started, or refused, do not count.
    click(w, "bot_settings");
    QWidget* settings = p.window(object_name::kSettingsWindow);
    QVERIFY(settings);
    // Turning off all four algorithms makes OK fail with NoAlgorithm. A refused choice must not
    // change the window's settings label.
    for (int j = 0; j < 4; ++j)
        control<QCheckBox>(settings, qPrintable(QStringLiteral("chk_sw_%1").arg(j)))->setChecked(false);
    click(settings, "bot_ok");
    QCOMPARE(p.dialogs.last_text(), run_error_message(RunError::NoAlgorithm));
    // chk_sw_1 stays off. That choice is still only in the dialog, so starting and cancelling a
    // backtest must leave the label text unchanged.
    for (int j : {0, 2, 3})
        control<QCheckBox>(settings, qPrintable(QStringLiteral("chk_sw_%1").arg(j)))->setChecked(true);
    w->activateWindow();
    click(w, "bot_start"); // reads the settings again
    click(w, "bot_cancel");
    QCOMPARE(control<QLabel>(w, "lab_settings")->text(), text);

    // This OK is accepted and makes a prediction, and the label then shows the new settings within
    // 60 seconds.
    click(settings, "bot_ok");
    QVERIFY(p.session.prediction_state() == Session::PredictionState::Made);
    QTRY_VERIFY_WITH_TIMEOUT(control<QLabel>(w, "lab_settings")->text().contains(QStringLiteral("周期解析 OFF")),
                             60000);
}

void TestBacktestWindow::run_matches_the_backtest_and_saves_its_table()
{
    Program p(150);
    BacktestWindow* w = p.open();
    QCOMPARE(control<QSpinBox>(w, "spin_from")->value(), 101);
    QCOMPARE(control<QSpinBox>(w, "spin_to")->value(), 150);
    // The range 101 to 110 has ten targets, and the progress bar counts one step per target, so it
    // ends at 10.
    set_range(w, 101, 110, 100);
    click(w, "bot_start");
    QTRY_VERIFY_WITH_TIMEOUT(!w->running(), 60000);
    QCOMPARE(control<QProgressBar>(w, "progress")->value(), 10);

    BacktestRequest request;
    request.targets = {101, 110};
    request.window = 100;
    const std::vector<RealDraw> draws = p.draws();
    const BacktestResult direct = run_backtest(draws, request);
    QVERIFY(direct.ok());
    // Equal CSV bytes show the two results match as a whole. The checks after it pin down the
    // figures the tables display.
    const QByteArray csv = encode_backtest_csv(direct.targets, direct.summary);
    QCOMPARE(encode_backtest_csv(w->targets(), w->summary()), csv);
    const BacktestSummary& s = w->summary();
    QCOMPARE(s.targets, 10);
    QCOMPARE(s.tickets, direct.summary.tickets);
    auto* tiers = control<QTableWidget>(w, "table_tiers");
    // Tier t is shown in row t - 1, with its observed count in column 1.
    for (int tier = 1; tier <= kThirdOrBetter; ++tier) {
        QCOMPARE(s.tiers[size_t(tier)].observed, direct.summary.tiers[size_t(tier)].observed);
        QCOMPARE(s.tiers[size_t(tier)].p_value, direct.summary.tiers[size_t(tier)].p_value);
        QCOMPARE(s.tiers[size_t(tier)].p_adjusted, direct.summary.tiers[size_t(tier)].p_adjusted);
        QCOMPARE(tiers->item(tier - 1, 1)->text(), QString::number(direct.summary.tiers[size_t(tier)].observed));
    }
    QCOMPARE(tiers->item(5, 0)->text(), QStringLiteral("3等以上"));
    // No 1st tier in ten targets: nothing observed, so no ratio.
    QCOMPARE(s.tiers[1].observed, int64_t{0});
    QCOMPARE(tiers->item(0, 4)->text(), QStringLiteral("–"));
    // Columns 7 and 8 hold the random baseline and are hidden unless chk_baseline was checked;
    // cancel_and_close_stop_the_run checks them when it is.
    QVERIFY(tiers->isColumnHidden(7)); // no random baseline asked for
    // The tooltip shows the add-one p value over 4,999 simulated draws, with the count written
    // with English thousands separators. If 12 simulated draws reach the observed count, p = 13 ÷
    // 5,000 = 0.0026.
    QCOMPARE(tiers->item(4, 5)->toolTip(),
             QStringLiteral("模擬抽選4,999回のうち観測以上: %1回 (p = (1 + %1) ÷ (4,999 + 1))")
                 .arg(QLocale(QLocale::English).toString(s.tiers[5].simulated_at_least)));
    QCOMPARE(control<QLabel>(w, "lab_verdict")->text(), backtest_verdict(direct.summary.verdict));
    // The figures are explained, and nothing beyond them is claimed.
    const QString explanation = control<QLabel>(w, "lab_explanation")->text();
    // Every figure and column the window shows must be named in the explanation.
    for (const char* word : {"観測", "期待値", "比", "p値", "補正後p値", "±2標準偏差", "無作為", "「–」", "片側",
                             "ランダムの観測", "ランダムのp値", "ランダムの補正後p値"})
        QVERIFY2(explanation.contains(QString::fromUtf8(word)), word);
    for (int row = 1; row <= kRankRows; ++row)
        for (size_t k = 0; k < kTopSizes.size(); ++k) {
            QCOMPARE(s.hits[size_t(row)][k].mean, direct.summary.hits[size_t(row)][k].mean);
            QCOMPARE(s.hits[size_t(row)][k].p_value, direct.summary.hits[size_t(row)][k].p_value);
        }
    QCOMPARE(control<QTableWidget>(w, "table_hits")->rowCount(), 15); // five rankings, three k
    QCOMPARE(control<QTableWidget>(w, "table_targets")->rowCount(), 10);
    QCOMPARE(control<QTableWidget>(w, "table_targets")->item(0, 0)->text(), QStringLiteral("101"));

    // The per-target table as CSV: a cancelled dialog writes nothing, a name gets the same bytes.
    QVERIFY(control<QPushButton>(w, "bot_csv")->isEnabled());
    // No name is queued yet, so the save dialog acts as cancelled: one request is recorded and no
    // file is written.
    click(w, "bot_csv");
    QCOMPARE(p.dialogs.save_requests.size(), size_t(1));
    const QString path = p.dir.filePath(QStringLiteral("kensho.csv"));
    QVERIFY(!QFile::exists(path));
    // The next save dialog returns this name.
    p.dialogs.save_names.push_back(path);
    click(w, "bot_csv");
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The file is the byte order mark followed by exactly the library's CSV, and no error message
    // was shown.
    QCOMPARE(f.readAll(), "\xEF\xBB\xBF" + csv); // UTF-8 for spreadsheet programs
    QVERIFY(p.dialogs.messages.empty());
}

void TestBacktestWindow::cancel_and_close_stop_the_run()
{
    Program p;
    BacktestWindow* w = p.open();
    auto* bar = control<QProgressBar>(w, "progress");
    auto* totals = control<QLabel>(w, "lab_totals");
    auto* tiers = control<QTableWidget>(w, "table_tiers");
    auto* per_target = control<QTableWidget>(w, "table_targets");

    // A finished run with the random baseline beside the prediction.
    set_range(w, 101, 105, 100);
    control<QCheckBox>(w, "chk_baseline")->setChecked(true);
    click(w, "bot_start");
    QTRY_VERIFY_WITH_TIMEOUT(!w->running(), 60000);
    QVERIFY(totals->text().startsWith(QStringLiteral("検証した回: 5回")));
    QVERIFY(w->summary().has_baseline);
    QVERIFY(!tiers->isColumnHidden(8));
    QCOMPARE(tiers->item(4, 7)->text(), QString::number(w->summary().baseline[5].observed));
    QCOMPARE(per_target->rowCount(), 5);
    // The chart draws the random combinations beside the prediction's, and says how its band is drawn.
    QStringList names;
    for (QAbstractSeries* series : control<QChartView>(w, "chart_tickets")->chart()->series())
        names << series->name();
    // Series order matters here: the band, the expected value, the random combinations, then the
    // prediction.
    QCOMPARE(names, (QStringList{"±2標準偏差 (回ごとの時点で)", "期待値", "ランダムな組み合せの当選", "予想の当選"}));
    QVERIFY(control<QLabel>(w, "lab_band_note")->text().contains(QStringLiteral("回ごとの時点")));

    // Starting another run clears the figures of that one: the window shows the run it is doing.
    set_range(w, 101, 900, 900);
    click(w, "bot_start");
    QVERIFY(w->running());
    QVERIFY(!control<QPushButton>(w, "bot_start")->isEnabled());
    QCOMPARE(totals->text(), QStringLiteral("検証中: 第101回〜第900回 (800回)"));
    QVERIFY(w->targets().empty());
    QCOMPARE(per_target->rowCount(), 0);
    QVERIFY(!tiers->item(4, 1));
    QVERIFY(control<QLabel>(w, "lab_verdict")->text().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(bar->value() > 0, 60000); // the window takes the progress meanwhile
    QVERIFY(w->running()); // 800 targets take much longer than a few

    // 中止 stops it and says so; nothing of it is shown as a result.
    click(w, "bot_cancel");
    QVERIFY(!w->running());
    QCOMPARE(totals->text(), QStringLiteral("検証を中止しました。結果はありません。"));
    // It stays in view wherever the summary is scrolled.
    w->resize(640, 420);
    auto* scroll = control<QScrollArea>(w, "scroll_summary");
    QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QTRY_VERIFY(!totals->visibleRegion().isEmpty());
    QVERIFY(!scroll->isAncestorOf(totals));
    // Any results the stopped run had queued are delivered now and must be ignored, which leaves
    // the table empty and the bar at 0.
    QCoreApplication::processEvents(); // what the stopped run had posted is dropped
    QVERIFY(w->targets().empty());
    QCOMPARE(per_target->rowCount(), 0);
    QCOMPARE(bar->value(), 0);
    QVERIFY(control<QPushButton>(w, "bot_start")->isEnabled());
    QVERIFY(!control<QPushButton>(w, "bot_csv")->isEnabled());

    // Closing during a run stops it and the window goes.
    click(w, "bot_start");
    QVERIFY(w->running());
    // The QPointer becomes null once the window is deleted. QTRY_VERIFY allows for deletion that
    // happens later in the event loop.
    QPointer<BacktestWindow> gone = w;
    w->close();
    QTRY_VERIFY(gone.isNull());
    QVERIFY(!p.window(object_name::kBacktestWindow));

    // So does quitting: the main window takes its windows with it. The check box kept its state.
    w = p.open();
    QVERIFY(control<QCheckBox>(w, "chk_baseline")->isChecked());
    set_range(w, 101, 900, 900);
    click(w, "bot_start");
    QVERIFY(w->running());
    gone = w;
    // Destroying the main window deletes this window at once, without any events being processed,
    // while its run is still going.
    p.main.reset();
    QVERIFY(gone.isNull());
}

void TestBacktestWindow::bad_input_is_refused()
{
    struct Case {
        int from, to, window;
        QString text;
    };
    // The first two cases fall outside draws 101 to 900, and the third starts after it ends. Each
    // must show exactly one 警告 message and not start a run.
    const std::vector<Case> cases{
        {50, 900, 900, QStringLiteral("検証する回は第101回から第900回までの範囲で指定してください。")},
        {101, 901, 900, QStringLiteral("検証する回は第101回から第900回までの範囲で指定してください。")},
        {300, 200, 900, QStringLiteral("検証する回の始めが終わりより後になっています。")},
    };
    Program p;
    BacktestWindow* w = p.open();
    for (const Case& c : cases) {
        set_range(w, c.from, c.to, c.window);
        click(w, "bot_start");
        QVERIFY(!w->running());
        QCOMPARE(p.dialogs.messages.size(), size_t(1));
        QCOMPARE(p.dialogs.messages.back().title, QStringLiteral("警告"));
        QCOMPARE(p.dialogs.messages.back().text, c.text);
        // Clearing the messages keeps the count at one for each case.
        p.dialogs.messages.clear();
    }

    // Too few draws for any target.
    Program few(80);
    w = few.open();
    click(w, "bot_start");
    QVERIFY(!w->running());
    QCOMPARE(few.dialogs.last_text(),
             QStringLiteral("データが少なすぎます。検証する回の前に100回以上のデータが必要です。"));
}

QTEST_MAIN(TestBacktestWindow)
#include "test_backtest_window.moc"
