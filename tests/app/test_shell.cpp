// The application shell: start-up, the wait routine, the progress window and the main window.

#include <functional>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "app/main_window.h"
#include "app/start_window.h"
#include "gui/object_names.h"
#include "gui/progress_window.h"
#include "gui/session.h"
#include "history/draw_file.h"
#include "support/fake_dialogs.h"
#include "support/fixtures.h"
#include "support/program.h"

using namespace nemu;
using nemu::testing::FakeDialogs;

namespace {

// Counts the top-level widgets that are MainWindow instances, so a test can tell whether start-up
// opened none, one or more than one main window.
int main_windows()
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<MainWindow*>(w))
            ++n;
    return n;
}

// Runs the start-up sequence with the given file contents; returns the main window or nullptr.
struct Startup {
    // Declared before session because session's initializer builds its data path from this
    // directory; members are constructed in declaration order, so swapping the two would read an
    // unconstructed directory.
    QTemporaryDir dir;
    Session session{dir.filePath(QStringLiteral("loto6.dat"))};
    // Set by the start window's completion callback; run() waits on it, and main stays nullptr
    // when start-up ends without opening a main window.
    bool finished = false;
    MainWindow* main = nullptr;

    // A null pointer writes nothing, which leaves the data path absent for the "missing" case;
    // otherwise the given bytes are written as they are, damaged or not.
    explicit Startup(const QByteArray* file_bytes)
    {
        if (file_bytes) {
            QFile f(session.data_path());
            if (f.open(QIODevice::WriteOnly))
                f.write(*file_bytes);
        }
    }
    // The start window lives on the heap and deletes itself when closed; `during` runs after
    // show() and before the wait, so a test can reach into the window while loading is under way.
    // The test fails if the callback has not fired within 30 seconds.
    void run(const std::function<void(StartWindow&)>& during = {})
    {
        auto* start = new StartWindow(session, [this](MainWindow* w) {
            finished = true;
            main = w;
        });
        start->setAttribute(Qt::WA_DeleteOnClose);
        start->show();
        if (during)
            during(*start);
        QTRY_VERIFY_WITH_TIMEOUT(finished, 30000);
    }
    // The main window handed to the callback is owned here and deleted with the fixture; after a
    // failed start-up main is nullptr and the delete does nothing.
    ~Startup() { delete main; }
};

} // namespace

class ShellTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each slot ending in _data fills the rows for the slot of the same name without that suffix,
    // which QtTest then runs once per row.
    void damaged_file_ends_without_main_window_data();
    void damaged_file_ends_without_main_window();
    void startup_opens_main_window_once();
    void progress_window_is_created_hidden_and_topmost();
    void main_window_opens_empty();
    void menus_have_their_texts_and_shortcuts();
    void menu_commands_open_their_windows_data();
    void menu_commands_open_their_windows();
    void escape_closes_the_windows_data();
    void escape_closes_the_windows();
    void pages_follow_the_tabs();
    void recombine_needs_a_prediction();
};

void ShellTest::damaged_file_ends_without_main_window_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("bytes");
    // Five real draws are encoded, then one byte is overwritten with '2'; the truncated row keeps
    // only the first 4000 bytes of that damaged encoding.
    QByteArray bad = nemu::encode_draw_file(nemu::testing::real_history(5));
    bad[48 * 3 + 7] = '2';
    QTest::newRow("missing") << false << QByteArray();
    QTest::newRow("flag 2") << true << bad;
    QTest::newRow("truncated") << true << bad.left(4000);
}

void ShellTest::damaged_file_ends_without_main_window()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, bytes);
    // Created before the start-up so that the message box raised during it is recorded here
    // instead of shown.
    FakeDialogs dialogs;
    Startup s(present ? &bytes : nullptr);
    s.run();
    QVERIFY(!s.main);
    QCOMPARE(main_windows(), 0);
    QCOMPARE(dialogs.messages.size(), size_t(1));
    QCOMPARE(dialogs.messages[0].icon, MessageIcon::Error);
    QCOMPARE(dialogs.messages[0].title, QStringLiteral("警告"));
    QCOMPARE(dialogs.messages[0].text, QStringLiteral("データが破損しています。"));
    // Where the file is expected, for a user whose file is simply missing.
    QCOMPARE(dialogs.messages[0].informative, QDir::toNativeSeparators(s.session.data_path()));
    QVERIFY(QFileInfo(dialogs.messages[0].informative).isAbsolute());
    if (present) { // nothing was written
        QFile f(s.session.data_path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), bytes);
    }
}

void ShellTest::startup_opens_main_window_once()
{
    FakeDialogs dialogs;
    const QByteArray good = nemu::encode_draw_file(nemu::testing::real_history(450));
    Startup s(&good);
    QElapsedTimer t;
    t.start();
    // The timer ticks again and again while the load waits: the sequence must not run a second
    // time.
    QPointer<StartWindow> start_window;
    s.run([&start_window](StartWindow& start) {
        start_window = &start;
        // Parented to the start window, so it is destroyed with that window and stops restarting
        // timer1 every 20 ms once start-up closes it.
        auto* again = new QTimer(&start);
        QObject::connect(again, &QTimer::timeout, &start, [&start] { start.timer1()->start(); });
        again->start(20);
    });
    // Loading 450 draws must take at least 1.5 seconds of wall time, measured from before run().
    QVERIFY(t.elapsed() >= 1500);
    QVERIFY(s.main);
    // The timer goes with the start window.
    QTRY_VERIFY_WITH_TIMEOUT(!start_window, 30000);
    // Exactly one main window shows that the repeatedly restarted timer did not open a second one.
    QCOMPARE(main_windows(), 1);
    QVERIFY(s.main->isVisible());
    QVERIFY(s.session.prediction_state() == Session::PredictionState::NotYet);
    QCOMPARE(s.session.history().draw_count, int16_t(450));
    QVERIFY(dialogs.messages.empty());
    QVERIFY(!QApplication::topLevelWidgets().contains(nullptr));
    // No start window may still be visible once the main window is up.
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY(!(qobject_cast<StartWindow*>(w) && w->isVisible()));
}

void ShellTest::progress_window_is_created_hidden_and_topmost()
{
    // The progress window is made on demand: none exists before the first status or bar update,
    // and that update creates it hidden.
    GuiProgress progress;
    QVERIFY(!progress.window());
    progress.set_status("二次元解析を実行中...");
    progress.set_bar(17);
    ProgressWindow* w = progress.window();
    QVERIFY(w);
    QVERIFY(!w->isVisible());
    QCOMPARE(w->lab_main()->text(), QStringLiteral("二次元解析を実行中..."));
    QCOMPARE(w->label1()->text(), QStringLiteral("Nemuralto予想エンジン"));
    QCOMPARE(w->proba()->value(), 17);
    QCOMPARE(w->proba()->maximum(), 43);
    QVERIFY(w->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(w->windowFlags() & Qt::FramelessWindowHint);
    progress.show();
    QVERIFY(w->isVisible());
    // After close() the window pointer is cleared, though not necessarily at once, hence the
    // retrying check.
    progress.close();
    QTRY_VERIFY(!progress.window());
}

void ShellTest::main_window_opens_empty()
{
    // An empty data path is enough for a session whose main window is only inspected, with nothing
    // loaded or saved.
    Session session(QString{});
    session.engine().combo_table[2][5][3] = 17; // whatever was there before
    MainWindow w(session);
    QCOMPARE(w.windowTitle(), QStringLiteral("Nemuralto"));
    QCOMPARE(w.lab_yosoukai()->text(), QStringLiteral("第---回"));
    QCOMPARE(w.lab_kumiawase()->text(), QStringLiteral("---"));
    for (int i = 0; i < 4; ++i)
        QCOMPARE(w.lab_sw(i)->text(), QStringLiteral("---"));
    // Pages 1..4, combinations 1..30 and slots 1..6 are indexed from one, so index 0 of each
    // dimension is never examined; building the main window must set every checked entry to -1,
    // the 17 planted above included.
    for (int page = 1; page <= 4; ++page)
        for (int c = 1; c <= 30; ++c)
            for (int s = 1; s <= 6; ++s)
                QCOMPARE(session.engine().combo_table[page][c][s], int16_t(-1));
    // Each of the four pages is selected in turn and all 6 × 30 of its labels must read "--";
    // lab_kumi takes a slot from one and an entry from zero.
    for (int page = 1; page <= 4; ++page) {
        w.select_combo_page(page);
        for (int s = 1; s <= 6; ++s)
            for (int e = 0; e < 30; ++e)
                QCOMPARE(w.lab_kumi(s, e)->text(), QStringLiteral("--"));
    }
    // The last label, slot 6 entry 29, must also be findable by its object name.
    QVERIFY(w.findChild<QLabel*>(QStringLiteral("lab_kumi6_29")));
}

void ShellTest::menus_have_their_texts_and_shortcuts()
{
    Session session(QString{});
    MainWindow w(session);
    // Each tuple is an action's object name, its visible text and its shortcut; an empty
    // QKeySequence means the action must have no shortcut.
    const QList<std::tuple<QString, QString, QKeySequence>> expected = {
        {"file_hozon", "予想結果の保存", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"file_csv_import", "CSVファイルの読み込み...", {}},
        {"file_csv_export", "CSVファイルへの書き出し...", {}},
        {"file_drop_old", "古い抽選データの削除...", {}},
        {"file_update", "オンラインアップデート", {}},
        {"file_end", "Nemuraltoの終了", QKeySequence(Qt::CTRL | Qt::Key_X)},
        {"yosou_start", "予想(&S)", {}},
        {"yosou_kumi", "再組み合せ(&K)", {}},
        {"yosou_kakunin", "当選確認(&T)", {}},
        {"yosou_kensho", "予想の検証(&V)", {}},
        {"yosou_kiroku", "予想と購入の記録(&R)", {}},
        {"data_suzi", "数字ﾃﾞｰﾀ", QKeySequence(Qt::Key_F1)},
        {"data_yosou", "予想ﾃﾞｰﾀ", QKeySequence(Qt::Key_F2)},
        {"data_old", "抽選ﾃﾞｰﾀ", QKeySequence(Qt::Key_F3)},
        {"data_ninki", "人気度と期待値(&N)", {}},
        {"help_help", "ﾍﾙﾌﾟ(&C)", {}},
        {"online_soft", "ソフトウェアの情報(&N)", {}},
        {"online_support", "ｻﾎﾟｰﾄﾍﾟｰｼﾞ(&Q)", {}},
        {"online_home", "Velquor ﾎｰﾑﾍﾟｰｼﾞ(&H)", {}},
        {"help_version", "ﾊﾞｰｼﾞｮﾝ情報(&A)", {}},
    };
    for (const auto& [name, text, key] : expected) {
        auto* a = w.findChild<QAction*>(name);
        QVERIFY2(a, qPrintable(name));
        QCOMPARE(a->text(), text);
        QCOMPARE(a->shortcut(), key);
    }
    // The menu bar's top-level titles must appear in exactly this order.
    QStringList titles;
    for (QAction* a : w.menuBar()->actions())
        titles << a->text();
    QCOMPARE(titles, (QStringList{"ﾌｧｲﾙ(&F)", "予想(&Y)", "データ(&D)", "ﾍﾙﾌﾟ(&H)"}));
    auto* online = w.findChild<QMenu*>(QStringLiteral("menu_online"));
    QVERIFY(online);
    QCOMPARE(online->title(), QStringLiteral("Velquorｵﾝﾗｲﾝﾍﾟｰｼﾞ(&W)"));
}

// The program's own wiring: each menu command opens its window, once.
void ShellTest::menu_commands_open_their_windows_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("title");
    QTest::newRow("オンラインアップデート") << "file_update" << object_name::kUpdateWindow << "オンラインアップデート";
    QTest::newRow("予想(&S)") << "yosou_start" << object_name::kSettingsWindow << "予想設定";
    QTest::newRow("数字ﾃﾞｰﾀ") << "data_suzi" << object_name::kStatsWindow << "数字ﾃﾞｰﾀ";
    QTest::newRow("予想ﾃﾞｰﾀ") << "data_yosou" << object_name::kPredictionDataWindow << "予想データ";
    QTest::newRow("抽選ﾃﾞｰﾀ") << "data_old" << object_name::kHistoryBrowser << "抽選データ";
    QTest::newRow("人気度と期待値") << "data_ninki" << object_name::kPopularityWindow << "人気度と期待値";
    QTest::newRow("ﾊﾞｰｼﾞｮﾝ情報(&A)") << "help_version" << object_name::kAboutWindow << "ﾊﾞｰｼﾞｮﾝ情報";
}

void ShellTest::menu_commands_open_their_windows()
{
    QFETCH(QString, action);
    QFETCH(QString, window);
    QFETCH(QString, title);
    // The session is given 300 real draws so that windows reading the history have data to show.
    nemu::testing::TestProgram p;
    p.session.history() = nemu::testing::real_history(300);
    p.main->show();
    p.menu(qPrintable(action));
    QWidget* w = p.window(qPrintable(window));
    QVERIFY(w);
    QVERIFY(w->isVisible());
    QCOMPARE(w->objectName(), window);
    QCOMPARE(w->windowTitle(), title);
    QCOMPARE(w->parentWidget(), p.main.get());
    // Asked for again, the same window comes to the front.
    p.menu(qPrintable(action));
    QCOMPARE(p.window(qPrintable(window)), w);
    // Closed, it is forgotten at once.
    w->close();
    QVERIFY(!p.window(qPrintable(window)));
}

// Escape closes each window as its close button does, wherever the key lands in it that no
// control takes for itself; with a modifier it closes nothing.
void ShellTest::escape_closes_the_windows_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control"); // that has the key; empty: the window itself
    QTest::newRow("予想の検証") << "yosou_kensho" << object_name::kBacktestWindow << "";
    QTest::newRow("予想の検証, start button") << "yosou_kensho" << object_name::kBacktestWindow << "bot_start";
    QTest::newRow("予想と購入の記録, predictions") << "yosou_kiroku" << object_name::kRecordWindow << "kiroku_yosou";
    QTest::newRow("予想と購入の記録, hand entry") << "yosou_kiroku" << object_name::kRecordWindow << "kiroku_te_suzi";
    QTest::newRow("予想と購入の記録, prize form")
        << "yosou_kiroku" << object_name::kRecordWindow << "kiroku_shoukin_en";
    QTest::newRow("予想設定, target list") << "yosou_start" << object_name::kSettingsWindow << "com_yosou";
    QTest::newRow("数字ﾃﾞｰﾀ, option") << "data_suzi" << object_name::kStatsWindow << "Option2";
    QTest::newRow("予想データ") << "data_yosou" << object_name::kPredictionDataWindow << "";
    QTest::newRow("抽選データ") << "data_old" << object_name::kHistoryBrowser << "";
    QTest::newRow("オンラインアップデート") << "file_update" << object_name::kUpdateWindow << "";
    QTest::newRow("ﾊﾞｰｼﾞｮﾝ情報, close button") << "help_version" << object_name::kAboutWindow << "com_kaku";
}

void ShellTest::escape_closes_the_windows()
{
    QFETCH(QString, action);
    QFETCH(QString, window);
    QFETCH(QString, control);
    FakeDialogs dialogs;
    nemu::testing::TestProgram p;
    p.session.history() = nemu::testing::real_history(300);
    p.main->show();
    p.menu(qPrintable(action));
    QWidget* w = p.window(qPrintable(window));
    QVERIFY(w);
    // An empty control name sends the keys to the window itself; a name that is not found fails
    // the test at the next check.
    QWidget* target = control.isEmpty() ? w : w->findChild<QWidget*>(control);
    QVERIFY(target);
    // The page that holds the control is shown first, as a user would.
    for (QWidget* c = target; c->parentWidget(); c = c->parentWidget())
        if (auto* pages = qobject_cast<QStackedWidget*>(c->parentWidget()))
            pages->setCurrentWidget(c);
    // Shift+Escape must leave the window open, with the same pointer still registered, before the
    // plain Escape closes it.
    QTest::keyClick(target, Qt::Key_Escape, Qt::ShiftModifier);
    QCOMPARE(p.window(qPrintable(window)), w);
    QTest::keyClick(target, Qt::Key_Escape);
    QVERIFY(!p.window(qPrintable(window)));
    // Closing by Escape must raise no message box, which FakeDialogs would otherwise have
    // recorded.
    QVERIFY(dialogs.messages.empty());
}

void ShellTest::pages_follow_the_tabs()
{
    Session session(QString{});
    MainWindow w(session);
    w.show();
    auto& table = session.engine().combo_table;
    // Fills every entry with a value in 1..43 from (page*7 + c + s) % 43 + 1; for page 4,
    // combination 30, slot 6 this gives (28+30+6)%43+1 = 22, the label checked at the end.
    for (int page = 1; page <= 4; ++page)
        for (int c = 1; c <= 30; ++c)
            for (int s = 1; s <= 6; ++s)
                table[page][c][s] = int16_t((page * 7 + c + s) % 43 + 1);
    table[2][14][3] = -1; // an empty entry among numbers

    // Builds a four-letter string with one letter per tab: 'S' when the selected picture is
    // visible, 'p' when only the plain one is, '?' when neither is.
    auto tab_state = [&] {
        QString s;
        for (int k = 1; k <= 4; ++k)
            // The selected picture lies over the plain one; a plain tab shows only its plain picture.
            s += w.tab_picture(k, 1)->isVisible() ? 'S' : (w.tab_picture(k, 0)->isVisible() ? 'p' : '?');
        return s;
    };
    // Page 1 is the selected page when the window opens.
    QCOMPARE(tab_state(), QStringLiteral("Sppp"));

    // Clicking the plain picture of tab 2 selects page 2 and fills its 180 labels from the table.
    QTest::mouseClick(w.tab_picture(2, 0), Qt::LeftButton);
    QCOMPARE(w.selected_page(), 2);
    QCOMPARE(tab_state(), QStringLiteral("pSpp"));
    for (int c = 1; c <= 30; ++c)
        for (int s = 1; s <= 6; ++s) {
            // The entry set to -1 shows as "--"; every other value is written in two digits with a
            // leading zero.
            const QString want = (c == 14 && s == 3)
                                     ? QStringLiteral("--")
                                     : QStringLiteral("%1").arg(table[2][c][s], 2, 10, QLatin1Char('0'));
            QCOMPARE(w.lab_kumi(s, c - 1)->text(), want);
        }
    QCOMPARE(w.lab_kumi(1, 0)->text(), QStringLiteral("17")); // (2*7+1+1)%43+1
    QCOMPARE(w.lab_kumi(1, 27)->text(), QStringLiteral("01")); // (14+28+1)%43+1: leading zero

    // A click on the selected tab's picture changes nothing, even when the table changed meanwhile.
    table[2][1][1] = 40;
    QTest::mouseClick(w.tab_picture(2, 1), Qt::LeftButton);
    QCOMPARE(w.lab_kumi(1, 0)->text(), QStringLiteral("17"));
    QCOMPARE(tab_state(), QStringLiteral("pSpp"));

    // Page 4 is selected through its plain picture, and its last label is compared with the
    // table's value.
    QTest::mouseClick(w.tab_picture(4, 0), Qt::LeftButton);
    QCOMPARE(tab_state(), QStringLiteral("pppS"));
    QCOMPARE(w.lab_kumi(6, 29)->text(), QStringLiteral("%1").arg(table[4][30][6], 2, 10, QLatin1Char('0')));
}

void ShellTest::recombine_needs_a_prediction()
{
    // With no prediction made, the recombine command must stop at an information message and leave
    // both the labels and the table at their empty values.
    FakeDialogs dialogs;
    Session session(QString{});
    MainWindow w(session);
    w.findChild<QAction*>(QStringLiteral("yosou_kumi"))->trigger();
    QCOMPARE(dialogs.messages.size(), size_t(1));
    QCOMPARE(dialogs.messages[0].icon, MessageIcon::Information);
    QCOMPARE(dialogs.messages[0].title, QStringLiteral("情報"));
    QCOMPARE(dialogs.messages[0].text, QStringLiteral("予想されていません。"));
    QCOMPARE(w.lab_kumi(1, 0)->text(), QStringLiteral("--"));
    QCOMPARE(session.engine().combo_table[1][1][1], int16_t(-1));
}

QTEST_MAIN(ShellTest)
#include "test_shell.moc"
