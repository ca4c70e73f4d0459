// The settings window, a prediction started from it, and the prediction data view, on the shipped
// history (draws 1 to 900), driven through the main window's menus.

#include <algorithm>
#include <memory>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "base/format.h"
#include "gui/object_names.h"
#include "gui/wait.h"
#include "history/draw_file.h"
#include "support/fake_dialogs.h"
#include "support/program.h"

using namespace nemu;
using namespace nemu::testing;

namespace {

// Number of draws in the shipped history. Expected row labels are derived from it: at opening, row
// i shows draw kShippedCount - 1 - i, so 899 down to 895.
constexpr int kShippedCount = 900;

// The program as the start-up leaves it, with the shipped history beside it.
struct Program : TestProgram {
    // Records the message boxes the program would show instead of showing them. The refused-start
    // and agreement tests read dialogs.messages to tell a refused start from one that went
    // through.
    FakeDialogs dialogs;
    // Bound once to the session's progress. The TestProgram base, and so session, is built before
    // any member of this struct, so the reference is valid from here on.
    GuiProgress& progress = session.progress();

    Program()
    {
        // The file is copied before it is loaded, because load_draw_file reads from
        // session.data_path(). The command-line test later hands the same path to the separate
        // process, so both read identical data.
        QFile::copy(QStringLiteral(NEMU_SOURCE_DIR "/data/loto6.dat"), session.data_path());
        load_draw_file(session.history(), session.data_path());
        main->show();
    }

    // Returns null when no such window exists. The cancel and Escape checks rely on that to see
    // that the window was discarded and not merely hidden.
    QWidget* settings() const { return window(object_name::kSettingsWindow); }
    QWidget* data_view() const { return window(object_name::kPredictionDataWindow); }
    // True once a prediction has been written to the session. A refused start or a run still in
    // progress leaves it false.
    bool made() const { return session.prediction_state() == Session::PredictionState::Made; }

    template <class T>
    T* control(const QString& name) const
    {
        // The lookup is by object name inside the settings window. qFatal aborts the whole test
        // binary when the window or the control is missing, so callers may dereference the result
        // without a check.
        T* c = settings() ? settings()->findChild<T*>(name) : nullptr;
        if (!c)
            qFatal("no control %s", qPrintable(name));
        return c;
    }
    QComboBox* list(const QString& name) const { return control<QComboBox>(name); }
    QLineEdit* box(int row, int b) const
    {
        // Columns 0 to 5 map to t_nyuN_row with N = b + 1, and column 6 maps to the bonus box
        // t_nyub_row. For example, box(2, 3) is "t_nyu4_2" and box(4, 6) is "t_nyub_4".
        return control<QLineEdit>(b < 6 ? QStringLiteral("t_nyu%1_%2").arg(b + 1).arg(row)
                                        : QStringLiteral("t_nyub_%1").arg(row));
    }
    QCheckBox* chk(int j) const { return control<QCheckBox>(QStringLiteral("chk_sw_%1").arg(j)); }
    // Types draws into the rows left empty (draws not entered yet), so that a start goes through.
    void fill_empty_rows() const
    {
        // Writes 1 + b + 6 * i, so row 0 gets 1 to 7 and row 4 gets 25 to 31. The values stay
        // distinct within a row and below 44, which the refused-start cases show is rejected. Rows
        // that already hold text are left as they are.
        for (int i = 0; i < 5; ++i)
            for (int b = 0; b < 7; ++b)
                if (box(i, b)->text().isEmpty())
                    box(i, b)->setText(QString::number(1 + b + 6 * i));
    }
    // com_yosou is the target list. Index 0 is the first item, whose draw is the one a start
    // predicts with no offset.
    int target_index() const { return list(QStringLiteral("com_yosou"))->currentIndex(); }
    QString target_text() const { return list(QStringLiteral("com_yosou"))->currentText(); }
    QString label(int row) const { return control<QLabel>(QStringLiteral("lab_kai_%1").arg(row))->text(); }
    void click(const char* button) const
    {
        // QTest sends a press and a release at the button, so the button reacts as it would to a
        // user's click.
        QTest::mouseClick(control<QPushButton>(QLatin1String(button)), Qt::LeftButton);
    }

    // The history's numbers of draw d, as the boxes show them.
    std::array<QString, 7> numbers_of(int d) const
    {
        // draw_numbers slots are 1-based: slots 1 to 6 hold the six numbers and slot 7 the bonus.
        // format_00 pads to two digits, so draw 899 reads "03" to "38", as the opening test checks
        // literally.
        std::array<QString, 7> out;
        for (int s = 0; s < 7; ++s)
            out[s] = format_00(session.history().draw_numbers[d][s + 1]);
        return out;
    }
    std::array<QString, 7> row(int i) const
    {
        // Reads the seven boxes of row i in the same order as numbers_of, so the two arrays can be
        // compared directly.
        std::array<QString, 7> out;
        for (int b = 0; b < 7; ++b)
            out[b] = box(i, b)->text();
        return out;
    }
    QStringList switch_labels() const
    {
        // The main window's four switch labels. They read "---" before any run and "ON" or "OFF"
        // after one.
        QStringList out;
        for (int j = 0; j < 4; ++j)
            out << main->lab_sw(j)->text();
        return out;
    }
    // Page 1 on the main window holds the generator's combinations 1 to 30.
    bool page_1_shows_the_run() const
    {
        // Both the combinations and the labels are indexed from 1 on the engine side, while
        // lab_kumi takes a 0-based column. Combination c therefore sits in column c - 1.
        for (int c = 1; c <= 30; ++c)
            for (int s = 1; s <= 6; ++s)
                if (main->lab_kumi(s, c - 1)->text() != format_00(session.engine().generated_combos[c][s]))
                    return false;
        // The page check comes last and is required: tests select another page before a run, so a
        // pass proves the run switched the main window back to page 1.
        return main->selected_page() == 1;
    }
};

// Item texts in list order, so a whole combo box can be compared with one QCOMPARE.
QStringList items(const QComboBox* c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

// Builds word1 to wordn, so numbered("X", 3) gives X1, X2, X3. With n = 0 the list is empty.
QStringList numbered(const QString& word, int n)
{
    QStringList out;
    for (int i = 1; i <= n; ++i)
        out << word + QString::number(i);
    return out;
}

// Seven empty texts, which is what a row shows when its draw lies beyond the entered history.
const std::array<QString, 7> kEmptyRow{};

} // namespace

// Each slot builds its own Program, so no window or session state passes from one test to the
// next. The only process-wide change, the application style, is undone by a scope guard.
class PredictionWindowsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void opens_with_defaults()
    {
        Program p;
        p.menu("yosou_start");
        QWidget* w = p.settings();
        QVERIFY(w && w->isVisible());
        QCOMPARE(w->objectName(), QString(object_name::kSettingsWindow));
        // Title and size are fixed values; the window is expected to open at exactly this size.
        QCOMPARE(w->windowTitle(), QStringLiteral("予想設定"));
        QCOMPARE(w->size(), QSize(622, 454));

        // com_ken2 offers only the first three of these levels, taken with mid(0, 3).
        const QStringList levels{"検索レベルⅠ", "検索レベルⅡ", "検索レベルⅢ", "検索レベルⅣ", "検索レベルⅤ"};
        struct Expected {
            const char* name;
            QStringList items;
            int index;
        };
        const Expected lists[] = {
            {"com_ken1", levels, 2},
            {"com_ken2", levels.mid(0, 3), 1},
            {"com_nami", {"基本波", "補正波", "基本波+補正波"}, 2},
            {"com_up1", numbered("優良パターン", 5), 2},
            {"com_up2", numbered("優良パターン", 5), 2},
            {"com_up3", numbered("優良パターン", 5), 2},
            {"com_up4", numbered("優良パターン", 5), 2},
            {"com_down1", numbered("不良パターン", 5), 2},
            {"com_down2", numbered("不良パターン", 5), 2},
            {"com_down3", numbered("不良パターン", 5), 2},
            {"com_down4", numbered("不良パターン", 5), 2},
            {"com_up", numbered("優良絞込み", 5), 2},
            {"com_down", numbered("不良絞込み", 5), 2},
            {"com_kumi", {"ノーマル", "相性分析"}, 0},
        };
        for (const Expected& e : lists) {
            const QComboBox* c = p.list(QLatin1String(e.name));
            QCOMPARE(items(c), e.items);
            // QVERIFY2 carries the list's name, so a failure says which of the fourteen lists is
            // wrong.
            QVERIFY2(c->currentIndex() == e.index, e.name);
            QVERIFY(!c->isEditable());
        }
        const QComboBox* target = p.list(QStringLiteral("com_yosou"));
        // One item per draw from 900 to 999. Index 0 is draw 900, the draw after the last one in
        // the history being at the same index as the last entered draw's successor.
        QCOMPARE(target->count(), 100);
        QCOMPARE(target->itemText(0), QStringLiteral("第900回"));
        QCOMPARE(target->itemText(99), QStringLiteral("第999回"));
        QCOMPARE(target->currentIndex(), 0);
        for (int j = 0; j < 4; ++j) {
            QVERIFY(p.chk(j)->isChecked());
            QVERIFY(p.chk(j)->text().isEmpty());
        }
        // Rows: draws 899 to 895 from the rebuilt draw_numbers, bonus last.
        for (int i = 0; i < 5; ++i) {
            // Labels use three digits (format_000), unlike the two-digit number boxes.
            QCOMPARE(p.label(i), format_000(kShippedCount - 1 - i));
            QCOMPARE(p.row(i), p.numbers_of(kShippedCount - 1 - i));
            for (int b = 0; b < 7; ++b)
                QCOMPARE(p.box(i, b)->maxLength(), 2);
        }
        // A literal check as well, so that a wrong rebuild of draw_numbers cannot pass by being
        // compared only with itself.
        QCOMPARE(p.row(0), (std::array<QString, 7>{"03", "10", "15", "18", "27", "40", "38"}));
    }

    void target_selection_fills_the_rows_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("first_filled"); // rows from here down show their draws
        // Row i shows draw 900 + index - 1 - i, and it is filled only while that draw is at most
        // 900. With index 1, row 0 is draw 900, so every row is filled.
        QTest::newRow("next draw") << 1 << 0;
        // With index 2, row 0 is draw 901, which is not in the history and stays empty; rows 1 to
        // 4 show draws 900 to 897.
        QTest::newRow("two ahead") << 2 << 1;
        // With index 6, rows 0 to 4 are draws 905 to 901, all empty. A first_filled of 5 means no
        // row is filled.
        QTest::newRow("six ahead") << 6 << 5;
        QTest::newRow("last item") << 99 << 5;
    }
    void target_selection_fills_the_rows()
    {
        QFETCH(int, index);
        QFETCH(int, first_filled);
        Program p;
        p.menu("yosou_start");
        // Setting the index from code is enough: the labels and rows follow without any button.
        p.list(QStringLiteral("com_yosou"))->setCurrentIndex(index);
        for (int i = 0; i < 5; ++i) {
            // With index 2 and i = 0, d is 901.
            const int d = kShippedCount + index - 1 - i;
            QCOMPARE(p.label(i), format_000(d));
            QCOMPARE(p.row(i), i >= first_filled ? p.numbers_of(d) : kEmptyRow);
        }
        // Back to the first item with the keyboard, as the user would.
        QComboBox* target = p.list(QStringLiteral("com_yosou"));
        target->setFocus();
        // QComboBox moves to its first item on Home. The rows must then refill for a change made
        // by the user as well, giving draw 899 on top and draw 895 in row 4.
        QTest::keyClick(target, Qt::Key_Home);
        QCOMPARE(target->currentIndex(), 0);
        QCOMPARE(p.label(0), QStringLiteral("899"));
        QCOMPARE(p.row(4), p.numbers_of(895));
    }

    void clear_resets_the_analysis_lists()
    {
        Program p;
        p.menu("yosou_start");
        // Every analysis list is set to its last item, so that a reset to index 0 is visible on
        // each of them.
        for (const char* name : {"com_ken1", "com_ken2", "com_nami", "com_up1", "com_up2", "com_up3", "com_up4",
                                 "com_down1", "com_down2", "com_down3", "com_down4"})
            p.list(QLatin1String(name))->setCurrentIndex(p.list(QLatin1String(name))->count() - 1);
        p.list(QStringLiteral("com_yosou"))->setCurrentIndex(3);
        p.list(QStringLiteral("com_up"))->setCurrentIndex(0);
        p.list(QStringLiteral("com_down"))->setCurrentIndex(4);
        p.list(QStringLiteral("com_kumi"))->setCurrentIndex(1);
        p.chk(1)->setChecked(false);
        p.box(3, 2)->setText(QStringLiteral("41"));

        // bot_kuria returns the twelve lists checked below to index 0, including the target list.
        // com_down, com_kumi and the switches keep their values, and the rows are refilled for the
        // first target.
        p.click("bot_kuria");
        for (const char* name : {"com_ken1", "com_ken2", "com_nami", "com_yosou", "com_up1", "com_up2", "com_up3",
                                 "com_up4", "com_down1", "com_down2", "com_down3", "com_down4"})
            QVERIFY2(p.list(QLatin1String(name))->currentIndex() == 0, name);
        QCOMPARE(p.list(QStringLiteral("com_ken1"))->currentText(), QStringLiteral("検索レベルⅠ"));
        QCOMPARE(p.list(QStringLiteral("com_nami"))->currentText(), QStringLiteral("基本波"));
        QCOMPARE(p.list(QStringLiteral("com_up"))->currentIndex(), 0);
        QCOMPARE(p.list(QStringLiteral("com_down"))->currentIndex(), 4);
        QCOMPARE(p.list(QStringLiteral("com_kumi"))->currentIndex(), 1);
        QVERIFY(!p.chk(1)->isChecked() && p.chk(0)->isChecked());
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(p.label(i), format_000(kShippedCount - 1 - i));
            QCOMPARE(p.row(i), p.numbers_of(kShippedCount - 1 - i));
        }

        // With the first target already selected the rows are refilled all the same.
        p.box(0, 0)->setText(QStringLiteral("42"));
        p.box(4, 6)->clear();
        p.click("bot_kuria");
        QCOMPARE(p.row(0), p.numbers_of(899));
        QCOMPARE(p.row(4), p.numbers_of(895));
    }

    // The target list holds up to 550 draws: its popup shows 20 of them and scrolls, instead of
    // covering the screen as a style's own menu-like popup does.
    void target_list_shows_twenty_rows_data()
    {
        QTest::addColumn<QString>("style");
        // Fusion and Windows are styles built into Qt, so both rows run on any platform.
        QTest::newRow("Fusion") << QStringLiteral("Fusion");
        QTest::newRow("Windows") << QStringLiteral("Windows");
    }
    void target_list_shows_twenty_rows()
    {
        QFETCH(QString, style);
        // The current style's name is saved first. setStyle returns null for an unknown name,
        // which QVERIFY turns into a failure.
        const QString previous = QApplication::style()->name();
        QVERIFY(QApplication::setStyle(style));
        // The guard restores the previous style even when a check fails and returns early, so
        // later tests see the usual style.
        const auto restore = qScopeGuard([&] { QApplication::setStyle(previous); });

        Program p;
        p.menu("yosou_start");
        QComboBox* target = p.list(QStringLiteral("com_yosou"));
        target->showPopup();
        QAbstractItemView* view = target->view();
        // QTRY_VERIFY polls until its timeout, because the popup may only become visible after
        // events have been processed.
        QTRY_VERIFY(view->isVisible());
        // Probes a point 4 pixels in and 2 pixels above the bottom of the viewport. indexAt gives
        // row -1 when no item is under it.
        const auto bottom_row = [view] { return view->indexAt(QPoint(4, view->viewport()->height() - 2)).row(); };
        QCOMPARE(view->indexAt(QPoint(4, 2)).row(), 0);
        // A top row of 0 and a bottom row of 19 mean exactly 20 items are visible.
        QCOMPARE(bottom_row(), 19);
        QVERIFY(view->verticalScrollBar()->isVisible());
        view->scrollToBottom();
        // After scrolling to the bottom, the last item (row 99 of 100) reaches the viewport's
        // bottom.
        QCOMPARE(bottom_row(), 99);
        target->hidePopup();
    }

    void start_shows_the_prediction()
    {
        Program p;
        // Page 3 is selected first, so page_1_shows_the_run can prove that the run switched back
        // to page 1.
        p.main->select_combo_page(3);
        p.menu("yosou_start");
        p.list(QStringLiteral("com_ken1"))->setCurrentIndex(0);
        // The box's text " 7" ends up as the integer 7 in recent_draws[0][0], which is checked
        // below.
        p.box(0, 0)->setText(QStringLiteral(" 7")); // a leading blank is accepted
        // The pointer is kept so that the same object can be recognised after the run has hidden
        // the window.
        QWidget* const settings = p.settings();
        p.click("bot_ok");

        QVERIFY(p.dialogs.messages.empty());
        QCOMPARE(p.main->lab_yosoukai()->text(), QStringLiteral("第900回"));
        QCOMPARE(p.switch_labels(), (QStringList{"ON", "ON", "ON", "ON"}));
        QCOMPARE(p.main->lab_kumiawase()->text(), QStringLiteral("ノーマル"));
        QVERIFY(p.page_1_shows_the_run());
        QVERIFY(p.made());
        QCOMPARE(p.session.engine().recent_draws[0][0], int16_t(7));
        QVERIFY(!p.session.prediction_running());
        // Either no progress window was ever made, or it has been hidden again by the time click
        // returns.
        QVERIFY(!p.progress.window() || !p.progress.window()->isVisible());

        // Hidden, not destroyed: the next showing has the last settings.
        QCOMPARE(p.settings(), settings);
        QVERIFY(!settings->isVisible());
        p.menu("yosou_start");
        QCOMPARE(p.settings(), settings);
        QVERIFY(settings->isVisible());
        QCOMPARE(p.list(QStringLiteral("com_ken1"))->currentIndex(), 0);
        QCOMPARE(p.box(0, 0)->text(), QStringLiteral(" 7"));

        // Cancel destroys it; the next showing has the defaults again.
        p.click("bot_kyan");
        QVERIFY(!p.settings());
        p.menu("yosou_start");
        QVERIFY(p.settings() && p.settings()->isVisible());
        QCOMPARE(p.list(QStringLiteral("com_ken1"))->currentIndex(), 2);
        QCOMPARE(p.box(0, 0)->text(), QStringLiteral("03"));

        // The close box too.
        p.settings()->close();
        QVERIFY(!p.settings());

        // And Escape, whichever control has the focus; the next showing has the defaults.
        for (const char* name : {"com_yosou", "com_ken2", "t_nyu3_1", "t_nyub_4", "chk_sw_2", "bot_kuria"}) {
            p.menu("yosou_start");
            // QPointer becomes null once the widget is deleted, which separates a destroyed window
            // from a hidden one.
            QPointer<QWidget> w = p.settings();
            QVERIFY(w && w->isVisible());
            // A setting is changed on every pass so that reopening with defaults afterwards means
            // something.
            p.list(QStringLiteral("com_ken1"))->setCurrentIndex(0);
            QWidget* control = p.control<QWidget>(QLatin1String(name));
            control->setFocus();
            QTest::keyClick(control, Qt::Key_Escape);
            // The window is no longer found as soon as Escape is handled. The object itself goes
            // only when deferred deletions are processed on the next line, after which w must be
            // null.
            QVERIFY2(!p.settings(), name);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY2(!w, name);
        }
        p.menu("yosou_start");
        QCOMPARE(p.list(QStringLiteral("com_ken1"))->currentIndex(), 2);
        // With a modifier it is just a key.
        QTest::keyClick(p.settings(), Qt::Key_Escape, Qt::ShiftModifier);
        QVERIFY(p.settings() && p.settings()->isVisible());
    }

    // The window that a prediction has hidden follows the history: whatever adds draws or drops
    // the oldest, it lists the draws from the new last one, keeps the distance of the selected
    // target from it, shows the draws before that target, and a start predicts the draw it shows.
    void settings_follow_the_history_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("items"); // in the target list afterwards
        QTest::addColumn<int>("selected_index"); // afterwards
        QTest::addColumn<QString>("selected"); // its text
        // After one draw is entered, the last entered draw 901 is the first item, and the list
        // runs from there, one item shorter (100 to 99).
        QTest::newRow("last entered draw, one entered") << 0 << "entry" << 99 << 0 << "第901回";
        QTest::newRow("next draw, one entered") << 1 << "entry" << 99 << 1 << "第902回";
        QTest::newRow("three ahead, one entered") << 3 << "entry" << 99 << 3 << "第904回";
        // The last item stays selected. Its index drops from 99 to 98 because the list has lost
        // its first item.
        QTest::newRow("last item, one entered") << 99 << "entry" << 99 << 98 << "第999回";
        // Dropping 100 records moves the list's start back by 100 records (100 to 200 items). Real
        // draw numbers are kept, so index 1 still names draw 901.
        QTest::newRow("next draw, oldest 100 dropped") << 1 << "drop" << 200 << 1 << "第901回";
        // In this row the window stays open during the change instead of being hidden by a run.
        QTest::newRow("next draw, entered in the open window") << 1 << "entry, shown" << 99 << 1 << "第902回";
    }
    void settings_follow_the_history()
    {
        QFETCH(int, index);
        QFETCH(QString, change);
        QFETCH(int, items);
        QFETCH(int, selected_index);
        QFETCH(QString, selected);
        Program p;
        p.menu("yosou_start");
        p.list(QStringLiteral("com_yosou"))->setCurrentIndex(index);
        // The edit in row 4 is expected to be lost: after the change, every row is compared with
        // the history again.
        p.box(4, 0)->setText(QStringLiteral("9")); // rebuilt as at opening
        if (!change.endsWith(QLatin1String("shown"))) {
            // Targets ahead of the history leave rows empty, and a start refuses empty boxes. The
            // rows are filled first so that the run goes through and hides the window.
            p.fill_empty_rows();
            p.click("bot_ok");
            QVERIFY(!p.settings()->isVisible());
        }

        DrawHistory& h = p.session.history();
        if (change.startsWith(QLatin1String("entry"))) {
            // As the update leaves it: the flags and the count, draw_numbers not rebuilt.
            set_draw(h, kShippedCount + 1, {2, 11, 19, 27, 35, 42}, 8);
            // The count is recomputed from the flags that set_draw leaves, so draw_count becomes
            // 901.
            h.draw_count = find_draw_count(h);
            // The arguments name the first and last record that changed; here only the new record
            // 901.
            p.session.announce_history_changed(kShippedCount + 1, kShippedCount + 1);
        } else {
            QVERIFY(drop_oldest_draws(h, 100));
            // Every record's position has shifted, so the whole range 1 to kMaxDraws is announced.
            p.session.announce_history_changed(1, kMaxDraws);
        }

        p.menu("yosou_start");
        QVERIFY(p.settings()->isVisible());
        const QComboBox* target = p.list(QStringLiteral("com_yosou"));
        QCOMPARE(target->count(), items);
        QCOMPARE(target->itemText(0), draw_caption(h.real_draw(h.draw_count)));
        // The list always ends at record kMaxDraws, so its length is kMaxDraws - draw_count + 1.
        // One more draw shortens it by one, and dropping 100 lengthens it by 100.
        QCOMPARE(target->itemText(items - 1), draw_caption(h.real_draw(kMaxDraws)));
        QCOMPARE(p.target_index(), selected_index);
        QCOMPARE(p.target_text(), selected);
        // For example, after an entry with index 3 the record is 901 + 3 = 904, captioned as draw
        // 904.
        const int record = h.draw_count + selected_index; // what a start predicts
        QCOMPARE(draw_caption(h.real_draw(record)), selected);
        for (int i = 0; i < 5; ++i) {
            const int d = record - 1 - i;
            QCOMPARE(p.label(i), format_000(h.real_draw(d)));
            // Rows hold the five records before the target. Those past draw_count are empty.
            QCOMPARE(p.row(i), d <= h.draw_count ? p.numbers_of(d) : kEmptyRow);
        }
        if (h.draw_count == kShippedCount + 1 && selected_index >= 1 && selected_index <= 5) // the draw entered
            QCOMPARE(p.row(selected_index - 1), (std::array<QString, 7>{"02", "11", "19", "27", "35", "42", "08"}));

        p.fill_empty_rows();
        p.click("bot_ok");
        QVERIFY(p.dialogs.messages.empty());
        QCOMPARE(p.main->lab_yosoukai()->text(), selected);
        // target_draw holds the record, not the real draw number. After a drop they differ by 100:
        // record 801 for draw 901.
        QCOMPARE(int(p.session.engine().target_draw), record);
    }

    void refused_start_changes_nothing_data()
    {
        // A valid value, 17, is used in the last case, so only the cleared switches can cause the
        // refusal there.
        QTest::addColumn<QString>("text"); // for box t_nyu4(2); empty when the switches are cleared
        QTest::addColumn<bool>("switches_off");
        QTest::addColumn<QString>("message");
        const QString invalid = QStringLiteral("入力したデータが不正です。");
        QTest::newRow("empty box") << "" << false << invalid;
        // 0 and 44 lie just outside the accepted range, and "a" is not a number.
        QTest::newRow("zero") << "0" << false << invalid;
        QTest::newRow("44") << "44" << false << invalid;
        QTest::newRow("letter") << "a" << false << invalid;
        QTest::newRow("no analysis") << "17" << true << QStringLiteral("すべてのアルゴリズムにチェックが入ってません");
    }
    void refused_start_changes_nothing()
    {
        QFETCH(QString, text);
        QFETCH(bool, switches_off);
        QFETCH(QString, message);
        Program p;
        p.menu("yosou_start");
        p.box(2, 3)->setText(text);
        if (switches_off)
            for (int j = 0; j < 4; ++j)
                p.chk(j)->setChecked(false);
        p.click("bot_ok");

        // Exactly one message, with an error icon, the fixed title and the case's text.
        QCOMPARE(p.dialogs.messages.size(), size_t(1));
        QCOMPARE(p.dialogs.messages[0].icon, MessageIcon::Error);
        QCOMPARE(p.dialogs.messages[0].title, QStringLiteral("警告"));
        QCOMPARE(p.dialogs.messages[0].text, message);
        QVERIFY(p.settings()->isVisible());
        // The progress window is null, not only hidden: a refused start never begins a run.
        QVERIFY(!p.progress.window());
        QVERIFY(!p.made());
        QCOMPARE(p.main->lab_yosoukai()->text(), QStringLiteral("第---回"));
        QCOMPARE(p.switch_labels(), (QStringList{"---", "---", "---", "---"}));
        QCOMPARE(p.main->lab_kumi(1, 0)->text(), QStringLiteral("--"));
        const EngineTables& t = p.session.engine();
        // The engine tables stay as the start-up left them: no target, zeroed recent draws and
        // ranks, and combo_table's first cell unchanged.
        QCOMPARE(t.target_draw, int16_t(0));
        QVERIFY(t.recent_draws == decltype(t.recent_draws){});
        QVERIFY(t.rank_table == RankTable{});
        QCOMPARE(t.combo_table[1][1][1], int16_t(-1));
    }

    // A run after one with all four analyses: the switched-off ones have empty rankings, the
    // main window and the data view say so.
    void switched_off_analyses_data()
    {
        QTest::addColumn<QList<bool>>("on");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("only AG2 (cycle)")
            << QList<bool>{false, true, false, false} << QStringList{"OFF", "ON", "OFF", "OFF"};
        QTest::newRow("only AG1 (2D)") << QList<bool>{true, false, false, false}
                                       << QStringList{"ON", "OFF", "OFF", "OFF"};
        QTest::newRow("AG3 and AG4") << QList<bool>{false, false, true, true} << QStringList{"OFF", "OFF", "ON", "ON"};
    }
    void switched_off_analyses()
    {
        QFETCH(QList<bool>, on);
        QFETCH(QStringList, labels);
        Program p;
        p.menu("yosou_start");
        // A first run with all four analyses fills every ranking, so the second run must actively
        // empty the switched-off ones.
        p.click("bot_ok");
        p.menu("yosou_start");
        for (int j = 0; j < 4; ++j)
            p.chk(j)->setChecked(on[j]);
        p.click("bot_ok");
        QCOMPARE(p.switch_labels(), labels);
        QVERIFY(p.page_1_shows_the_run());

        const RankTable& ranks = p.session.engine().rank_table;
        // Panel j, tied to chk_sw_j, maps to rank table row {1, 3, 2, 4}[j]. Panel 1, for example,
        // reads row 3.
        const int row_of_panel[4] = {1, 3, 2, 4};
        for (int j = 0; j < 4; ++j) {
            const auto& numbers = ranks[row_of_panel[j]][2];
            // Slot 0 of each ranking is skipped, as positions start at 1. A full ranking has no
            // zero and an emptied one has only zeros.
            const bool filled = std::all_of(numbers.begin() + 1, numbers.end(), [](int16_t n) { return n != 0; });
            const bool empty = std::all_of(numbers.begin() + 1, numbers.end(), [](int16_t n) { return n == 0; });
            QVERIFY(on[j] ? filled : empty);
        }
        if (on == QList<bool>{true, false, false, false}) // the total follows the only ranking
            QVERIFY(ranks[5][2] == ranks[1][2]);

        p.menu("data_yosou");
        QWidget* view = p.data_view();
        QVERIFY(view && view->isVisible());
        for (int j = 0; j < 4; ++j) {
            QCOMPARE(view->findChild<QLabel*>(QStringLiteral("lab_sw_%1").arg(j))->text(), labels[j]);
            for (int i = 0; i < 15; ++i) {
                // Each panel owns 15 good and 15 bad labels, numbered 15 * j + i, so panel 2 uses
                // 30 to 44.
                const QString good = view->findChild<QLabel*>(QStringLiteral("lab_ag_y1_%1").arg(15 * j + i))->text();
                const QString bad = view->findChild<QLabel*>(QStringLiteral("lab_ag_f1_%1").arg(15 * j + i))->text();
                // An analysis that is switched off shows "--" in every label of its panel; one
                // that is on shows no "--".
                QCOMPARE(good == QStringLiteral("--"), !on[j]);
                QCOMPARE(bad == QStringLiteral("--"), !on[j]);
            }
        }
    }

    void data_view_shows_the_rankings_in_panel_order()
    {
        Program p;
        // Before any prediction.
        p.menu("data_yosou");
        QPointer<QWidget> view = p.data_view();
        QVERIFY(view && view->isVisible());
        QCOMPARE(view->objectName(), QString(object_name::kPredictionDataWindow));
        QCOMPARE(view->windowTitle(), QStringLiteral("予想データ"));
        QCOMPARE(view->size(), QSize(620, 413));
        // The lambda captures view by reference, so after view is reassigned below it reads the
        // new window.
        auto text = [&view](const QString& name) { return view->findChild<QLabel*>(name)->text(); };
        QCOMPARE(text(QStringLiteral("lab_sw_0")), QStringLiteral("---"));
        QCOMPARE(text(QStringLiteral("lab_yosoukai")), QStringLiteral("第---回"));
        // 60 labels per side: four panels of 15 each.
        for (int e = 0; e < 60; ++e) {
            QCOMPARE(text(QStringLiteral("lab_ag_y1_%1").arg(e)), QStringLiteral("--"));
            QCOMPARE(text(QStringLiteral("lab_ag_f1_%1").arg(e)), QStringLiteral("--"));
        }

        // A run discards the open view.
        p.menu("yosou_start");
        p.list(QStringLiteral("com_kumi"))->setCurrentIndex(1);
        p.list(QStringLiteral("com_yosou"))->setCurrentIndex(1);
        p.click("bot_ok");
        // The run removes the open view at once; the QPointer then proves that it was deleted.
        QVERIFY(!p.data_view());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!view);

        p.menu("data_yosou");
        view = p.data_view();
        QVERIFY(view);
        // Index 1 of the target list was chosen, so the view names draw 901, and com_kumi index 1
        // names its mode.
        QCOMPARE(text(QStringLiteral("lab_yosoukai")), QStringLiteral("第901回"));
        QCOMPARE(text(QStringLiteral("lab_kumiawase")), QStringLiteral("相性分析"));
        for (int j = 0; j < 4; ++j)
            QCOMPARE(text(QStringLiteral("lab_sw_%1").arg(j)), QStringLiteral("ON"));
        const RankTable& ranks = p.session.engine().rank_table;
        const int row_of_block[4] = {1, 3, 2, 4}; // 2D, cycle, 2D W, branch
        for (int b = 0; b < 4; ++b)
            for (int i = 0; i < 15; ++i) {
                const int e = 15 * b + i;
                // The good side shows ranking positions 1 to 15.
                QCOMPARE(text(QStringLiteral("lab_ag_y1_%1").arg(e)), format_00(ranks[row_of_block[b]][2][i + 1]));
                // The bad side reads from the end, 43 - i, so e = 0 shows position 43 and i = 14
                // shows position 29.
                QCOMPARE(text(QStringLiteral("lab_ag_f1_%1").arg(e)), format_00(ranks[row_of_block[b]][2][43 - i]));
            }
        // Filled once: a re-combination leaves it as it was.
        const QString before = text(QStringLiteral("lab_yosoukai"));
        // yosou_kumi only recombines. The open view keeps what it showed when it was filled.
        p.menu("yosou_kumi");
        QCOMPARE(text(QStringLiteral("lab_yosoukai")), before);
        view->close();
        QVERIFY(!p.data_view());
    }

    void data_view_closes_with_escape()
    {
        Program p;
        p.menu("data_yosou");
        QPointer<QWidget> view = p.data_view();
        QVERIFY(view && view->isVisible());
        // The key goes to whichever widget holds the focus, or to the view itself when none does,
        // as a user's key press would.
        QTest::keyClick(view->focusWidget() ? view->focusWidget() : view.data(), Qt::Key_Escape);
        QVERIFY(!p.data_view());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!view);
        // Closing the view must leave the main window open.
        QVERIFY(p.main->isVisible());
    }

    void recombination_keeps_the_last_mode()
    {
        Program p;
        p.menu("yosou_start");
        p.list(QStringLiteral("com_kumi"))->setCurrentIndex(1);
        p.click("bot_ok");
        QCOMPARE(p.main->lab_kumiawase()->text(), QStringLiteral("相性分析"));
        // A copy of the whole array, taken so that it can be compared after the recombination.
        const auto first = p.session.engine().generated_combos;
        p.main->select_combo_page(4);

        // The menu reuses the last run's target and mode, so no dialog is shown and the captions
        // stay the same. The combinations differ, and page 1 is selected again.
        p.menu("yosou_kumi");
        QVERIFY(p.dialogs.messages.empty());
        QCOMPARE(p.main->lab_kumiawase()->text(), QStringLiteral("相性分析"));
        QCOMPARE(p.main->lab_yosoukai()->text(), QStringLiteral("第900回"));
        QVERIFY(p.session.engine().generated_combos != first);
        QVERIFY(p.page_1_shows_the_run());
    }

    // During the run's waits the menus work; the run's own windows stay as the run left them.
    void no_second_run_while_one_is_in_progress()
    {
        Program p;
        // The history browser is opened first to see what a run does to another open window.
        p.menu("data_old");
        QWidget* browser = p.window(object_name::kHistoryBrowser);
        QVERIFY(browser && browser->isVisible());
        p.menu("yosou_start");
        QWidget* settings = p.settings();
        bool checked = false;
        // The timer fires during the run's waits, which means click has not yet returned. A
        // failing check only leaves the lambda, with checked still false, so the check after click
        // fails as well.
        QTimer::singleShot(10, [&] {
            QVERIFY(p.session.prediction_running());
            QVERIFY(!settings->isVisible());
            QVERIFY(p.progress.window() && p.progress.window()->isVisible());
            QVERIFY(!browser->isVisible());
            // A second start is attempted in the middle of the run: the menu must not show the
            // hidden settings window.
            p.menu("yosou_start");
            QVERIFY(!settings->isVisible());
            // click() is used because it works on a hidden button, where a simulated mouse click
            // would not reach it.
            p.control<QPushButton>(QStringLiteral("bot_ok"))->click();
            p.menu("data_yosou");
            QVERIFY(!p.data_view());
            // Nothing has been written yet, so no inner run went through.
            QVERIFY(!p.made());
            QCOMPARE(p.main->lab_yosoukai()->text(), QStringLiteral("第---回"));
            checked = true;
        });
        p.click("bot_ok");
        // True only if the lambda ran to its end while the first run was waiting.
        QVERIFY(checked);
        QVERIFY(!p.session.prediction_running());
        QVERIFY(p.made());
        QVERIFY(p.page_1_shows_the_run());
        QVERIFY(!browser->isVisible());
        // The browser stays hidden but is kept; it is the same object as before the run.
        QCOMPARE(p.window(object_name::kHistoryBrowser), browser);
        p.menu("yosou_start");
        QVERIFY(settings->isVisible());
    }

    // The first generation after a start is the same in the window and in a fresh CLI process.
    void window_and_command_line_agree_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::newRow("defaults") << false;
        QTest::newRow("edited settings") << true;
    }
    void window_and_command_line_agree()
    {
        QFETCH(bool, edited);
        Program p;
        p.menu("yosou_start");
        QJsonObject settings;
        // Every change is made both in the window and in the JSON object under the control's own
        // name, so that both sides get the same settings.
        if (edited) {
            const std::pair<const char*, int> choices[] = {{"com_yosou", 1}, {"com_ken1", 4}, {"com_ken2", 0},
                                                           {"com_nami", 1},  {"com_up3", 4},  {"com_down2", 0},
                                                           {"com_up", 0},    {"com_down", 4}, {"com_kumi", 1}};
            for (const auto& [name, index] : choices) {
                p.list(QLatin1String(name))->setCurrentIndex(index);
                settings[QLatin1String(name)] = index;
            }
            p.chk(3)->setChecked(false);
            settings[QStringLiteral("chk_sw")] = QJsonArray{true, true, true, false};
            p.box(0, 0)->setText(QStringLiteral("5"));
            // The rows are read back from the boxes after the edits, so the file carries exactly
            // the texts that the window checked.
            QJsonArray rows;
            for (int i = 0; i < 5; ++i) {
                QJsonArray row;
                for (int b = 0; b < 7; ++b)
                    row.append(p.box(i, b)->text());
                rows.append(row);
            }
            settings[QStringLiteral("rows")] = rows;
        }
        p.click("bot_ok");
        QVERIFY(p.dialogs.messages.empty());

        // Without --settings, the command-line run uses its own defaults, which must match the
        // window's defaults.
        QStringList args{QStringLiteral("predict"), QStringLiteral("--data"), p.session.data_path()};
        if (edited) {
            QFile f(p.dir.filePath(QStringLiteral("settings.json")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QJsonDocument(settings).toJson());
            f.close();
            args << QStringLiteral("--settings") << f.fileName();
        }
        QProcess cli;
        cli.start(QStringLiteral(NEMU_CLI_PATH), args);
        // Allows the process up to 60 seconds. A timeout or a nonzero exit fails the test before
        // the output is parsed.
        QVERIFY(cli.waitForFinished(60000));
        QCOMPARE(cli.exitCode(), 0);
        const QJsonObject out = QJsonDocument::fromJson(cli.readAllStandardOutput()).object();

        const EngineTables& t = p.session.engine();
        QCOMPARE(out[QStringLiteral("target_draw")].toInt(), int(t.target_draw));
        const QJsonArray combos = out[QStringLiteral("combinations")].toArray();
        QCOMPARE(combos.size(), 120);
        // The JSON arrays are 0-based and the engine tables 1-based, hence c - 1 and s - 1.
        for (int c = 1; c <= 120; ++c)
            for (int s = 1; s <= 6; ++s)
                QCOMPARE(combos[c - 1].toArray()[s - 1].toInt(), int(t.generated_combos[c][s]));
        const QJsonArray ranks = out[QStringLiteral("rank_table")].toArray();
        for (int row = 1; row <= 5; ++row)
            for (int pos = 1; pos <= kNumbers; ++pos) {
                // Each ranking entry is a pair holding the table's fields [1] and [2] at that
                // position.
                const QJsonArray pair = ranks[row - 1].toArray()[pos - 1].toArray();
                QCOMPARE(pair[0].toInt(), int(t.rank_table[row][1][pos]));
                QCOMPARE(pair[1].toInt(), int(t.rank_table[row][2][pos]));
            }
        const QJsonObject main = out[QStringLiteral("main_window")].toObject();
        QCOMPARE(main[QStringLiteral("lab_yosoukai")].toString(), p.main->lab_yosoukai()->text());
        QCOMPARE(main[QStringLiteral("lab_kumiawase")].toString(), p.main->lab_kumiawase()->text());
        QStringList sw;
        // The command line reports the same label texts the main window shows, so the switch
        // labels must match one for one.
        for (const QJsonValue v : main[QStringLiteral("lab_sw")].toArray())
            sw << v.toString();
        QCOMPARE(sw, p.switch_labels());
    }
};

QTEST_MAIN(PredictionWindowsTest)
#include "test_prediction_windows.moc"
