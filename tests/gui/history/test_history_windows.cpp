// The draw history browser (old_data) and the entry dialog (nyu_data), driven as a user would.

#include <csignal>
#include <memory>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

#include "base/format.h"
#include "gui/history/entry_dialog.h"
#include "gui/history/history_browser.h"
#include "gui/object_names.h"
#include "history/draw_csv.h"
#include "history/draw_file.h"
#include "history/file_guard.h"
#include "support/cli.h"
#include "support/fake_dialogs.h"
#include "support/files.h"
#include "support/fixtures.h"
#include "support/program.h"

using namespace nemu;
using nemu::testing::Draw;
using nemu::testing::FakeDialogs;
using nemu::testing::history_of;
using nemu::testing::TestProgram;

namespace {

// These are the exact texts expected from the faked message boxes. kInvalid is shown for a box
// that is not a number from 1 to 43, kDuplicate for a repeated number, and kCorrect for the
// question before an entered draw is overwritten. kWriteError is shown when saving fails, and
// kNoPredecessor for a row beyond the next draw.
const QString kInvalid = QStringLiteral("入力したデータが不正です。");
const QString kDuplicate = QStringLiteral("複数入力されている数字があります。");
const QString kCorrect = QStringLiteral("データを修正しますがよろしいですか？");
const QString kWriteError = QStringLiteral("ﾌｧｲﾙへの書き出し中にエラーが発生しました。");
const QString kNoPredecessor = QStringLiteral("前回までの抽選データが入力されてません。");

// Five draws, each given out of order so that the windows must sort them.
DrawHistory five_draws()
{
    // The first draw is shown sorted as 02 08 10 13 27 30 with the bonus 39 last.
    return history_of({{{30, 2, 8, 10, 13, 27}, 39},
                       {{43, 1, 9, 16, 20, 21}, 5},
                       {{38, 36, 31, 15, 5, 1}, 13},
                       {{16, 18, 26, 27, 34, 40}, 41},
                       {{9, 15, 21, 23, 27, 28}, 43}});
}

// One run of the program: its directory with loto6.dat, the main window and the menu command.
struct ProgramRun : TestProgram {
    // Records each message box instead of showing it and answers questions from its answers queue.
    FakeDialogs fake;
    // Whether the starting history reached the data file, so the file and the session agree before
    // each test.
    bool written = false;

    explicit ProgramRun(const DrawHistory& h = {})
    {
        // The session history is replaced first, then saved to the run's own data path.
        session.history() = h;
        written = save_draw_file(session.history(), session.data_path());
    }

    void open_from_menu() { menu("data_old"); }
    HistoryBrowser* browser() const { return window<HistoryBrowser>(object_name::kHistoryBrowser); }
    EntryDialog* dialog() const { return window<EntryDialog>(object_name::kEntryDialog); }
    // Returns an empty array when the file cannot be opened. Tests compare these bytes before and
    // after an action to show that nothing was written.
    QByteArray file_bytes() const
    {
        QFile f(session.data_path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The seven number cells of browser row i.
    QStringList row(int i) const
    {
        // Six main-number labels lab_h1_i..lab_h6_i followed by the bonus label lab_b_i.
        QStringList out;
        for (int k = 1; k <= 6; ++k)
            out << browser()->findChild<QLabel*>(QStringLiteral("lab_h%1_%2").arg(k).arg(i))->text();
        out << browser()->findChild<QLabel*>(QStringLiteral("lab_b_%1").arg(i))->text();
        return out;
    }
    // The draw-number label of row i, such as 001.
    QString kai(int i) const { return browser()->findChild<QLabel*>(QStringLiteral("lab_kai_%1").arg(i))->text(); }
    void click_row(int i) const
    {
        QTest::mouseClick(browser()->findChild<QPushButton*>(QStringLiteral("nyu_bot_%1").arg(i)), Qt::LeftButton);
    }

    QStringList boxes() const
    {
        QStringList out;
        for (int k = 0; k < 7; ++k)
            out << dialog()->box(k)->text();
        return out;
    }
    // Types the seven texts into the boxes, key by key; full-width characters arrive as an input
    // method commits them.
    void type(const QStringList& texts) const
    {
        // Each box is cleared first. ASCII characters go through key clicks. Anything else, such
        // as full-width digits, is delivered as an input method commit, since no key event
        // produces it.
        for (int k = 0; k < 7; ++k) {
            QLineEdit* box = dialog()->box(k);
            box->clear();
            for (QChar c : texts[k]) {
                if (c.unicode() < 0x80) {
                    QTest::keyClick(box, c.toLatin1());
                } else {
                    QInputMethodEvent commit;
                    commit.setCommitString(QString(c));
                    QApplication::sendEvent(box, &commit);
                }
            }
        }
    }
    void click_dialog(const char* name) const
    {
        QTest::mouseClick(dialog()->findChild<QPushButton*>(QLatin1String(name)), Qt::LeftButton);
    }
};

// A slot holding -1 is shown as "--", and any other value as two digits. Slots 1..6 are the main
// numbers and slot 7 is the bonus.
QStringList formatted(const DrawHistory& h, int d)
{
    QStringList out;
    for (int s = 1; s <= 7; ++s)
        out << (h.draw_numbers[d][s] == -1 ? QStringLiteral("--") : format_00(h.draw_numbers[d][s]));
    return out;
}

// A row with no draw shows "--" in all seven cells, while the boxes of a new draw start empty.
const QStringList kEmptyRow(7, QStringLiteral("--"));
const QStringList kEmptyBoxes(7, QString());

} // namespace

class HistoryWindowsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The browser.
    void browser_opens_at_draw_one_with_fresh_numbers();
    void scrolling_moves_the_rows_data();
    void scrolling_moves_the_rows();
    void keys_scroll_the_rows_data();
    void keys_scroll_the_rows();
    void row_buttons_data();
    void row_buttons();
    void closing_discards_the_browser();
    void reopening_keeps_an_existing_browser();

    // The entry dialog.
    void box_checks_data();
    void box_checks();
    void dialog_keys_data();
    void dialog_keys();
    void tab_runs_through_boxes_then_buttons();
    void new_draw_is_saved_and_reads_back_data();
    void new_draw_is_saved_and_reads_back();
    void correction_asks_first_data();
    void correction_asks_first();
    void clear_empties_every_box();
    void failed_save_keeps_the_old_file_data();
    void failed_save_keeps_the_old_file();
    void dialog_keeps_its_draw_data();
    void dialog_keeps_its_draw();

    // The window and nemuralto-cli on the same file.
    void another_writer_beside_the_window();
};

void HistoryWindowsTest::browser_opens_at_draw_one_with_fresh_numbers()
{
    ProgramRun s(history_of({{{30, 2, 8, 10, 13, 27}, 39}, {{43, 1, 9, 16, 20, 21}, 5}, {{3, 2, 1, 6, 5, 4}, 7}}));
    // The starting draws must reach the file before any window opens.
    QVERIFY(s.written);
    // Stale number lists: opening rebuilds them and starts at draw 1.
    for (auto& slots : s.session.history().draw_numbers)
        slots.fill(0);
    s.open_from_menu();

    HistoryBrowser* b = s.browser();
    QVERIFY(b);
    QCOMPARE(b->objectName(), QString(object_name::kHistoryBrowser));
    QCOMPARE(b->windowTitle(), QStringLiteral("抽選データ"));
    QVERIFY(b->isVisible());
    QVERIFY(!b->isModal());
    QCOMPARE(b->size(), QSize(449, 480));
    // Opening must rebuild the zeroed lists and start at draw 1.
    QCOMPARE(s.browser()->top_draw(), 1);

    const QScrollBar* bar = b->findChild<QScrollBar*>(QStringLiteral("Scro1"));
    QVERIFY(bar);
    QCOMPARE(bar->value(), 1);
    QCOMPARE(bar->minimum(), 1);
    // Ten rows are shown, so a top of 990 lets them reach draw 999. The page step equals the ten
    // rows.
    QCOMPARE(bar->maximum(), 990);
    QCOMPARE(bar->singleStep(), 1);
    QCOMPARE(bar->pageStep(), 10);
    // The bar runs the full height at the right edge of the 449-pixel window.
    QCOMPARE(bar->geometry(), QRect(449 - bar->width(), 0, bar->width(), 480));

    for (int i = 0; i < 10; ++i)
        QCOMPARE(s.kai(i), format_000(i + 1));
    QCOMPARE(s.row(0), QStringList({"02", "08", "10", "13", "27", "30", "39"}));
    QCOMPARE(s.row(1), QStringList({"01", "09", "16", "20", "21", "43", "05"}));
    QCOMPARE(s.row(2), QStringList({"01", "02", "03", "04", "05", "06", "07"}));
    for (int i = 3; i < 10; ++i)
        QCOMPARE(s.row(i), kEmptyRow);
    // Draw 4 is beyond the three draws, so its first slot reads -1.
    QCOMPARE(int(s.session.history().draw_numbers[4][1]), -1);
}

void HistoryWindowsTest::scrolling_moves_the_rows_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("top");
    QTest::newRow("to the end") << "end" << 990;
    QTest::newRow("arrow") << "step" << 2;
    QTest::newRow("page") << "page" << 11;
    QTest::newRow("while dragged") << "drag" << 300;
    // One wheel notch is expected to move the top by QApplication::wheelScrollLines().
    QTest::newRow("wheel over the rows") << "wheel" << 1 + QApplication::wheelScrollLines();
}

void HistoryWindowsTest::scrolling_moves_the_rows()
{
    QFETCH(QString, action);
    QFETCH(int, top);
    // A full history, so every top up to 990 has draws to show.
    ProgramRun s(nemu::testing::real_history(kMaxDraws));
    QCOMPARE(int(s.session.history().draw_count), kMaxDraws);
    s.open_from_menu();
    HistoryBrowser* b = s.browser();
    QScrollBar* bar = b->scroll_bar();

    if (action == "end") {
        bar->setValue(990);
    } else if (action == "step") {
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    } else if (action == "page") {
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    } else if (action == "drag") {
        // The slider is held down and moved. The rows are checked while it is still held, and the
        // value only after release.
        bar->setSliderDown(true);
        bar->setSliderPosition(300);
    } else {
        // One notch downwards (-120) is sent over a label in the rows rather than over the bar
        // itself.
        const QPoint at = b->findChild<QLabel*>(QStringLiteral("lab_h3_4"))->geometry().center();
        QWheelEvent wheel(at, b->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(b, &wheel);
    }
    QCOMPARE(s.browser()->top_draw(), top);
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(s.kai(i), format_000(top + i));
        // Each shown row must match the history at top + i.
        QCOMPARE(s.row(i), formatted(s.session.history(), top + i));
    }
    if (action == "drag")
        bar->setSliderDown(false);
    QCOMPARE(bar->value(), top);
}

void HistoryWindowsTest::keys_scroll_the_rows_data()
{
    QTest::addColumn<int>("draws"); // real draws 1..draws
    QTest::addColumn<int>("from"); // browser_top_draw before the key
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("top"); // browser_top_draw after it
    // Up and Page Up stop at draw 1, and Down and Page Down stop at 990.
    QTest::newRow("Down: one draw on") << 30 << 1 << int(Qt::Key_Down) << 2;
    QTest::newRow("Up: one draw back") << 30 << 7 << int(Qt::Key_Up) << 6;
    QTest::newRow("Up at draw 1") << 30 << 1 << int(Qt::Key_Up) << 1;
    QTest::newRow("Down at the end") << 30 << 990 << int(Qt::Key_Down) << 990;
    QTest::newRow("Page Down: ten on") << 30 << 1 << int(Qt::Key_PageDown) << 11;
    QTest::newRow("Page Up: ten back") << 30 << 25 << int(Qt::Key_PageUp) << 15;
    QTest::newRow("Page Up stops at draw 1") << 30 << 6 << int(Qt::Key_PageUp) << 1;
    QTest::newRow("Page Down stops at the end") << 30 << 985 << int(Qt::Key_PageDown) << 990;
    QTest::newRow("Home") << 30 << 500 << int(Qt::Key_Home) << 1;
    // End puts the last draw on the bottom row: 900 draws give top 891, and 30 draws give 21 even
    // when scrolled far past. With ten draws or fewer, or none, End gives 1, and a full history
    // gives 990.
    QTest::newRow("End: the page ending at the last draw") << 900 << 1 << int(Qt::Key_End) << 891;
    QTest::newRow("End, scrolled past the last draw") << 30 << 700 << int(Qt::Key_End) << 21;
    QTest::newRow("End of a full history") << 999 << 1 << int(Qt::Key_End) << 990;
    QTest::newRow("End of exactly ten draws") << 10 << 5 << int(Qt::Key_End) << 1;
    QTest::newRow("End of eleven draws") << 11 << 1 << int(Qt::Key_End) << 2;
    QTest::newRow("End of a short history") << 4 << 300 << int(Qt::Key_End) << 1;
    QTest::newRow("End of an empty history") << 0 << 300 << int(Qt::Key_End) << 1;
}

void HistoryWindowsTest::keys_scroll_the_rows()
{
    QFETCH(int, draws);
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, top);
    ProgramRun s(draws == 0 ? DrawHistory{} : nemu::testing::real_history(draws));
    QCOMPARE(int(s.session.history().draw_count), draws);
    s.open_from_menu();
    HistoryBrowser* b = s.browser();
    QCOMPARE(s.browser()->top_draw(), 1); // it still opens at draw 1
    // The starting position is set before the key.
    b->scroll_bar()->setValue(from);

    // The keys reach the browser through the row button that has the focus.
    QPushButton* button = b->findChild<QPushButton*>(QStringLiteral("nyu_bot_4"));
    button->setFocus();
    QTest::keyClick(button, Qt::Key(key));

    QCOMPARE(s.browser()->top_draw(), top);
    QCOMPARE(b->scroll_bar()->value(), top);
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(s.kai(i), format_000(top + i));
        QCOMPARE(s.row(i), formatted(s.session.history(), top + i));
    }
    // A key on a focused row button must not act like a click.
    QVERIFY(!s.dialog()); // no key opens the entry dialog
}

void HistoryWindowsTest::row_buttons_data()
{
    QTest::addColumn<int>("draws");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("opens");
    // A row opens the dialog only up to the draw after the last one entered. With an empty history
    // that is draw 1 only; with five draws it is draw 6, while draws 7 and 999 are refused.
    QTest::newRow("draw 1 of an empty history") << 0 << 1 << 0 << true;
    QTest::newRow("draw 2 of an empty history") << 0 << 1 << 1 << false;
    QTest::newRow("draw 1 of a full history") << 5 << 1 << 0 << true;
    QTest::newRow("an entered draw") << 5 << 1 << 2 << true;
    QTest::newRow("the next draw") << 5 << 1 << 5 << true;
    QTest::newRow("one past the next") << 5 << 1 << 6 << false;
    QTest::newRow("far after, scrolled") << 5 << 990 << 9 << false;
}

void HistoryWindowsTest::row_buttons()
{
    QFETCH(int, draws);
    QFETCH(int, top);
    QFETCH(int, row);
    QFETCH(bool, opens);
    ProgramRun s(draws == 0 ? DrawHistory{} : five_draws());
    s.open_from_menu();
    s.browser()->scroll_bar()->setValue(top);
    const QByteArray before = s.file_bytes();

    s.click_row(row);
    // The draw that the clicked row shows.
    const int d = top + row;
    if (opens) {
        QVERIFY(s.fake.messages.empty());
        EntryDialog* e = s.dialog();
        QVERIFY(e);
        QVERIFY(e->isVisible());
        QCOMPARE(e->windowTitle(), QStringLiteral("抽選データ入力"));
        QCOMPARE(e->size(), QSize(364, 100));
        QCOMPARE(e->draw(), d);
        QCOMPARE(e->findChild<QLabel*>(QStringLiteral("lab_kai"))->text(), format_000(d));
        // An entered draw fills the boxes with its formatted numbers, and the next draw opens them
        // empty.
        QCOMPARE(s.boxes(), d <= draws ? formatted(s.session.history(), d) : kEmptyBoxes);
    } else {
        QVERIFY(!s.dialog());
        QCOMPARE(s.fake.messages.size(), size_t(1));
        QCOMPARE(int(s.fake.messages[0].icon), int(MessageIcon::Information));
        QCOMPARE(s.fake.messages[0].title, QStringLiteral("情報"));
        QCOMPARE(s.fake.messages[0].text, kNoPredecessor);
    }
    // Neither opening the dialog nor refusing it writes the file.
    QCOMPARE(s.file_bytes(), before);
}

void HistoryWindowsTest::closing_discards_the_browser()
{
    ProgramRun s(five_draws());
    s.open_from_menu();
    s.browser()->scroll_bar()->setValue(500);
    s.browser()->close();
    // The removal may only show after events are processed, so the check retries.
    QTRY_VERIFY(!s.browser());

    // A draw that appeared meanwhile (as an update would leave it) shows after a fresh opening.
    set_draw(s.session.history(), 6, {1, 2, 3, 4, 5, 6}, 7);
    s.session.history().draw_count = 6;
    s.open_from_menu();
    QVERIFY(s.browser());
    QCOMPARE(s.browser()->scroll_bar()->value(), 1);
    QCOMPARE(s.browser()->top_draw(), 1);
    QCOMPARE(s.kai(0), QStringLiteral("001"));
    QCOMPARE(s.row(5), QStringList({"01", "02", "03", "04", "05", "06", "07"}));
}

void HistoryWindowsTest::reopening_keeps_an_existing_browser()
{
    ProgramRun s(five_draws());
    s.open_from_menu();
    HistoryBrowser* b = s.browser();
    b->scroll_bar()->setValue(3);
    const QStringList shown = s.row(0);

    // An open browser is only brought to the front.
    s.open_from_menu();
    QCOMPARE(s.browser(), b);
    QCOMPARE(b->scroll_bar()->value(), 3);

    // Hidden by a prediction run, it comes back as it was: same position, no rebuild.
    s.session.announce_prediction_started();
    // Draw 3 changes in the history, yet draw_numbers keeps the old draw 3, whose smallest number
    // is 1. This shows the browser was not rebuilt.
    set_draw(s.session.history(), 3, {11, 12, 13, 14, 15, 16}, 17);
    s.open_from_menu();
    QCOMPARE(s.browser(), b);
    QVERIFY(b->isVisible());
    QCOMPARE(b->scroll_bar()->value(), 3);
    QCOMPARE(s.browser()->top_draw(), 3);
    QCOMPARE(s.kai(0), QStringLiteral("003"));
    QCOMPARE(s.row(0), shown);
    QCOMPARE(int(s.session.history().draw_numbers[3][1]), 1);
}

void HistoryWindowsTest::box_checks_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("message"); // empty: saved
    QTest::addColumn<int>("bonus");
    QTest::addColumn<int>("culprit"); // the box that takes the focus after a refusal
    // A culprit of -1 marks rows that save. In those rows, bonus is the value expected in the new
    // draw's bonus column.
    const QStringList ok = {"01", "02", "03", "04", "05", "06", "07"};
    auto with = [&](int k, const QString& text) {
        QStringList t = ok;
        t[k] = text;
        return t;
    };
    QTest::newRow("zero") << with(0, "0") << kInvalid << 0 << 0;
    QTest::newRow("44") << with(3, "44") << kInvalid << 0 << 3;
    QTest::newRow("empty bonus") << with(6, "") << kInvalid << 0 << 6;
    QTest::newRow("only spaces") << with(2, "  ") << kInvalid << 0 << 2;
    QTest::newRow("letter") << with(5, "a") << kInvalid << 0 << 5;
    QTest::newRow("digit and letter") << with(5, "1a") << kInvalid << 0 << 5;
    QTest::newRow("sign") << with(6, "+7") << kInvalid << 0 << 6;
    QTest::newRow("minus") << with(6, "-7") << kInvalid << 0 << 6;
    QTest::newRow("decimal point") << with(6, "7.") << kInvalid << 0 << 6;
    // Full-width digits are converted, so ４４ is refused as 44 while ４３ below is accepted as 43.
    QTest::newRow("full-width 44") << with(1, "４４") << kInvalid << 0 << 1;
    QStringList two_invalid = with(4, "x");
    two_invalid[2] = "50";
    // Box 2 holds 50 and box 4 holds x, and the first invalid box takes the focus.
    QTest::newRow("two invalid boxes: the first") << two_invalid << kInvalid << 0 << 2;
    QTest::newRow("two main numbers alike") << with(4, "1") << kDuplicate << 0 << 4;
    QTest::newRow("bonus among the main numbers") << with(6, "06") << kDuplicate << 0 << 6;
    // 05 in boxes 0 and 3, 07 in boxes 1 and 2: box 2 is the first to repeat an earlier box.
    QTest::newRow("two repeats: the first repeating box")
        << QStringList({"05", "07", "7", "5", "20", "30", "40"}) << kDuplicate << 0 << 2;
    QStringList both = with(1, "01");
    both[6] = "x";
    // Box 1 repeats box 0 and box 6 holds x. The invalid message wins and the focus goes to box 6.
    QTest::newRow("invalid before duplicate") << both << kInvalid << 0 << 6;
    // Surrounding spaces are ignored and a missing leading zero is accepted.
    QTest::newRow("leading space") << with(6, " 7") << QString() << 7 << -1;
    QTest::newRow("trailing space") << with(6, "7 ") << QString() << 7 << -1;
    QTest::newRow("no leading zero") << with(6, "9") << QString() << 9 << -1;
    QTest::newRow("full-width digits") << with(6, "４３") << QString() << 43 << -1;
}

void HistoryWindowsTest::box_checks()
{
    QFETCH(QStringList, texts);
    QFETCH(QString, message);
    QFETCH(int, bonus);
    QFETCH(int, culprit);
    ProgramRun s(five_draws());
    s.open_from_menu();
    // Row 5 is draw 6, the next draw, so a save needs no confirmation.
    s.click_row(5);
    QVERIFY(s.dialog());
    const QByteArray before = s.file_bytes();
    const auto flags_before = s.session.history().draw_flags;

    s.type(texts);
    QCOMPARE(s.boxes(), texts);
    // bot3 is the save button.
    s.click_dialog("bot3");

    if (message.isEmpty()) {
        QVERIFY(s.fake.messages.empty());
        QCOMPARE(int(s.session.history().draw_count), 6);
        // The saved bonus lands in draw 6's bonus column.
        QCOMPARE(int(s.session.history().draw_flags[6][kBonusColumn]), bonus);
        QVERIFY(s.file_bytes() != before);
        return;
    }
    QCOMPARE(s.fake.messages.size(), size_t(1));
    QCOMPARE(int(s.fake.messages[0].icon), int(MessageIcon::Error));
    QCOMPARE(s.fake.messages[0].title, QStringLiteral("警告"));
    QCOMPARE(s.fake.messages[0].text, message);
    QVERIFY(s.dialog() && s.dialog()->isVisible());
    QCOMPARE(s.boxes(), texts);
    // A refused save must leave the history flags, the count and the file untouched.
    QVERIFY(s.session.history().draw_flags == flags_before);
    QCOMPARE(int(s.session.history().draw_count), 5);
    QCOMPARE(s.file_bytes(), before);
    // The box to mend has the focus, its text selected so that typing replaces it.
    QCOMPARE(s.dialog()->focusWidget(), s.dialog()->box(culprit));
    QCOMPARE(s.dialog()->box(culprit)->selectedText(), texts[culprit]);
}

void HistoryWindowsTest::dialog_keys_data()
{
    QTest::addColumn<QString>("focus"); // the control that has the focus
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("result"); // saved, cancelled or cleared
    // Return or keypad Enter saves from a box because bot3 is the default button. On a focused
    // button, Return presses that button. Escape cancels from anywhere.
    QTest::newRow("Return in a box saves") << "nyu_3" << int(Qt::Key_Return) << "saved";
    QTest::newRow("keypad Enter in the bonus box saves") << "nyu_6" << int(Qt::Key_Enter) << "saved";
    QTest::newRow("Return on ｾｰﾌﾞ saves") << "bot3" << int(Qt::Key_Return) << "saved";
    QTest::newRow("Return on ｸﾘｱ clears") << "bot2" << int(Qt::Key_Return) << "cleared";
    QTest::newRow("Return on ｷｬﾝｾﾙ cancels") << "bot1" << int(Qt::Key_Return) << "cancelled";
    QTest::newRow("Escape in a box cancels") << "nyu_0" << int(Qt::Key_Escape) << "cancelled";
    QTest::newRow("Escape on ｾｰﾌﾞ cancels") << "bot3" << int(Qt::Key_Escape) << "cancelled";
}

void HistoryWindowsTest::dialog_keys()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(QString, result);
    ProgramRun s(five_draws());
    s.open_from_menu();
    s.click_row(5);
    EntryDialog* e = s.dialog();
    // The save button must be the default when the dialog opens.
    QVERIFY(e->findChild<QPushButton*>(QStringLiteral("bot3"))->isDefault());
    const QByteArray before = s.file_bytes();
    s.type({"40", "3", "12", "27", "09", "33", "5"});

    QWidget* target = e->findChild<QWidget*>(focus);
    target->setFocus();
    // Keypad Enter carries the keypad modifier.
    QTest::keyClick(target, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);

    QVERIFY(s.fake.messages.empty());
    if (result == "saved") {
        QCOMPARE(int(s.session.history().draw_count), 6);
        // The browser shows the saved draw with its main numbers sorted and the bonus last.
        QCOMPARE(s.row(5), QStringList({"03", "09", "12", "27", "33", "40", "05"}));
        QVERIFY(s.file_bytes() != before);
    } else {
        QCOMPARE(int(s.session.history().draw_count), 5);
        QCOMPARE(s.file_bytes(), before);
    }
    // Clearing keeps the dialog open with empty boxes. Saving and cancelling both close it.
    if (result == "cleared") {
        QVERIFY(s.dialog() && s.dialog()->isVisible());
        QCOMPARE(s.boxes(), kEmptyBoxes);
    } else {
        QVERIFY(!s.dialog() || !s.dialog()->isVisible());
    }
}

void HistoryWindowsTest::tab_runs_through_boxes_then_buttons()
{
    ProgramRun s(five_draws());
    s.open_from_menu();
    // Row 1 is draw 2.
    s.click_row(1); // a correction: the boxes hold numbers
    EntryDialog* e = s.dialog();
    // The window must be active for focus changes to be real.
    e->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(e));
    // The first box has the focus on opening, its number selected.
    QCOMPARE(QApplication::focusWidget(), e->box(0));
    QCOMPARE(e->box(0)->selectedText(), QStringLiteral("01"));

    // Tab runs from box 0 through boxes 1..6, then the three buttons, and wraps back to box 0.
    const QStringList order = {"nyu_1", "nyu_2", "nyu_3", "nyu_4", "nyu_5", "nyu_6", "bot1", "bot2", "bot3", "nyu_0"};
    for (const QString& name : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), name);
        // The default mark (what Return presses) is on the focused button, else on ｾｰﾌﾞ.
        const QString marked = name.startsWith(QStringLiteral("bot")) ? name : QStringLiteral("bot3");
        for (const char* b : {"bot1", "bot2", "bot3"})
            QCOMPARE(e->findChild<QPushButton*>(QLatin1String(b))->isDefault(), marked == QLatin1String(b));
    }
    // Back-tab from box 0 reaches bot3, and three more steps pass bot2 and bot1 to box 6.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("bot3"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    // A box reached by Tab has its number selected: typing replaces it.
    QCOMPARE(QApplication::focusWidget(), e->box(6));
    // Draw 2's bonus is 05.
    QCOMPARE(e->box(6)->selectedText(), QStringLiteral("05"));
    // Typing replaces the selection rather than adding to it.
    QTest::keyClicks(e->box(6), "8");
    QCOMPARE(e->box(6)->text(), QStringLiteral("8"));
}

void HistoryWindowsTest::new_draw_is_saved_and_reads_back_data()
{
    QTest::addColumn<bool>("empty_history");
    QTest::newRow("first draw of an empty history") << true;
    QTest::newRow("draw after the last") << false;
}

void HistoryWindowsTest::new_draw_is_saved_and_reads_back()
{
    QFETCH(bool, empty_history);
    ProgramRun s(empty_history ? DrawHistory{} : five_draws());
    const int d = empty_history ? 1 : 6;
    s.open_from_menu();
    // The row just below the last entered draw.
    s.click_row(d - 1);
    QVERIFY(s.dialog());
    QCOMPARE(s.boxes(), kEmptyBoxes);

    // Typing a third digit is ignored.
    QTest::keyClicks(s.dialog()->box(0), "123"); // two characters at most
    QCOMPARE(s.dialog()->box(0)->text(), QStringLiteral("12"));
    s.type({"40", "3", "12", "27", "09", "33", "5"});
    s.click_dialog("bot3");

    QVERIFY(s.fake.messages.empty()); // a new draw is not a correction
    QVERIFY(!s.dialog() || !s.dialog()->isVisible());
    QCOMPARE(int(s.session.history().draw_count), d);
    const QStringList saved = {"03", "09", "12", "27", "33", "40", "05"};
    // The new draw shows in the browser, and the row after it stays empty.
    QCOMPARE(s.row(d - 1), saved); // the browser shows it at once
    QCOMPARE(s.row(d), kEmptyRow);

    // A fresh load of the file must give back the same flags and count, and the file must match a
    // fresh encoding.
    DrawHistory fresh;
    QCOMPARE(load_draw_file(fresh, s.session.data_path()), LoadResult::Loaded);
    QVERIFY(fresh.draw_flags == s.session.history().draw_flags);
    QCOMPARE(int(fresh.draw_count), d);
    QCOMPARE(s.file_bytes(), encode_draw_file(s.session.history()));
}

void HistoryWindowsTest::correction_asks_first_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

void HistoryWindowsTest::correction_asks_first()
{
    QFETCH(bool, yes);
    ProgramRun s(five_draws());
    s.open_from_menu();
    s.click_row(1);
    QCOMPARE(s.boxes(), QStringList({"01", "09", "16", "20", "21", "43", "05"}));
    const QByteArray before = s.file_bytes();
    const auto flags_before = s.session.history().draw_flags;

    const QStringList typed = {"41", "7", "25", "2", "38", "11", "9"};
    s.type(typed);
    // The fake message box answers the question with this value.
    s.fake.answers.push_back(yes);
    s.click_dialog("bot3");

    QCOMPARE(s.fake.messages.size(), size_t(1));
    QCOMPARE(int(s.fake.messages[0].icon), int(MessageIcon::Question));
    QCOMPARE(s.fake.messages[0].title, QStringLiteral("確認"));
    QCOMPARE(s.fake.messages[0].text, kCorrect);
    // A correction does not add a draw, whatever the answer.
    QCOMPARE(int(s.session.history().draw_count), 5);
    if (!yes) {
        // Answering no keeps the dialog with the typed numbers and changes nothing else.
        QVERIFY(s.dialog() && s.dialog()->isVisible());
        QCOMPARE(s.boxes(), typed);
        QVERIFY(s.session.history().draw_flags == flags_before);
        QCOMPARE(s.file_bytes(), before);
        QCOMPARE(s.row(1), QStringList({"01", "09", "16", "20", "21", "43", "05"}));
        return;
    }
    // After yes, the main numbers are stored sorted with the bonus 09 last, the dialog closes, and
    // reopening draw 2 shows the saved numbers.
    const QStringList ascending = {"02", "07", "11", "25", "38", "41", "09"};
    QCOMPARE(s.row(1), ascending);
    QTRY_VERIFY(!s.dialog());
    s.click_row(1);
    QCOMPARE(s.boxes(), ascending);
    DrawHistory fresh;
    QCOMPARE(load_draw_file(fresh, s.session.data_path()), LoadResult::Loaded);
    QVERIFY(fresh.draw_flags == s.session.history().draw_flags);
}

void HistoryWindowsTest::clear_empties_every_box()
{
    ProgramRun s(five_draws());
    s.open_from_menu();
    s.click_row(2);
    const QByteArray before = s.file_bytes();
    // The focus starts in box 4.
    s.dialog()->box(4)->setFocus();
    s.click_dialog("bot2");
    QCOMPARE(s.boxes(), kEmptyBoxes);
    // After clearing, the focus returns to box 0.
    QCOMPARE(s.dialog()->focusWidget(), s.dialog()->box(0));
    // Clearing touches only the boxes; draw 3 keeps its first number 1 and the file is unchanged.
    QCOMPARE(int(s.session.history().draw_numbers[3][1]), 1);
    QCOMPARE(s.file_bytes(), before);
    QVERIFY(s.fake.messages.empty());
}

void HistoryWindowsTest::failed_save_keeps_the_old_file_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("folder is a file") << "file";
#ifdef Q_OS_UNIX
    // The file-size limit case needs POSIX resource limits.
    QTest::newRow("write stops part-way") << "limit";
#endif
}

void HistoryWindowsTest::failed_save_keeps_the_old_file()
{
    QFETCH(QString, failure);
    ProgramRun s(five_draws());
    const QString old_path = s.session.data_path();
    const QByteArray before = s.file_bytes();
    s.open_from_menu();
    s.click_row(5);
    s.type({"1", "2", "3", "4", "5", "6", "7"});

    if (failure == "file") {
        // The program's folder is now the old data file itself, so no file can be made in it.
        s.session.set_data_path(old_path + QStringLiteral("/loto6.dat"));
        s.click_dialog("bot3");
    } else {
#ifdef Q_OS_UNIX
        // Writes stop after a few records; the old file must not be replaced by the part written.
        rlimit old_limit{};
        getrlimit(RLIMIT_FSIZE, &old_limit);
        rlimit small = old_limit;
        // Files are limited to 1000 bytes. SIGXFSZ is ignored so that a write past the limit fails
        // rather than ending the process. Both the limit and the handler are restored after the
        // save attempt.
        small.rlim_cur = 1000;
        const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &small);
        s.click_dialog("bot3");
        setrlimit(RLIMIT_FSIZE, &old_limit);
        std::signal(SIGXFSZ, old_handler);
#endif
    }

    QCOMPARE(s.fake.messages.size(), size_t(1));
    QCOMPARE(int(s.fake.messages[0].icon), int(MessageIcon::Error));
    QCOMPARE(s.fake.messages[0].title, QStringLiteral("警告"));
    QCOMPARE(s.fake.messages[0].text, kWriteError);
    QVERIFY(!s.dialog() || !s.dialog()->isVisible());
    // The tables hold the new draw; the file on disk is the previous one.
    QCOMPARE(int(s.session.history().draw_count), 6);
    QCOMPARE(s.row(5), QStringList({"01", "02", "03", "04", "05", "06", "07"}));
    QFile old_file(old_path);
    QVERIFY(old_file.open(QIODevice::ReadOnly));
    QCOMPARE(old_file.readAll(), before);
    DrawHistory fresh;
    QCOMPARE(load_draw_file(fresh, old_path), LoadResult::Loaded);
    QCOMPARE(int(fresh.draw_count), 5);
    // The folder holds only loto6.dat, so no partly written file is left behind.
    QCOMPARE(QDir(QFileInfo(old_path).path()).entryList(QDir::Files), QStringList{"loto6.dat"});
}

void HistoryWindowsTest::dialog_keeps_its_draw_data()
{
    QTest::addColumn<bool>("typed");
    QTest::newRow("typed numbers keep the dialog") << true;
    QTest::newRow("an untouched dialog gives way") << false;
}

void HistoryWindowsTest::dialog_keeps_its_draw()
{
    QFETCH(bool, typed);
    ProgramRun s(five_draws());
    s.open_from_menu();
    s.click_row(5);
    EntryDialog* first = s.dialog();
    QCOMPARE(first->draw(), 6);
    // Only the typed case leaves numbers in the boxes.
    if (typed)
        s.type({"10", "20", "30", "40", "41", "42", "43"});

    // The same draw again only brings the dialog forward.
    s.click_row(5);
    QCOMPARE(s.dialog(), first);

    s.browser()->scroll_bar()->setValue(3);
    s.click_row(0); // draw 3
    QVERIFY(s.fake.messages.empty());
    // An untouched dialog is replaced by one for draw 3, and the old dialog is eventually deleted,
    // leaving exactly one.
    if (!typed) {
        QVERIFY(s.dialog() != first);
        QCOMPARE(s.dialog()->draw(), 3);
        QCOMPARE(s.boxes(), formatted(s.session.history(), 3));
        QTRY_VERIFY(!s.main->findChildren<EntryDialog*>().contains(first));
        QCOMPARE(s.main->findChildren<EntryDialog*>().size(), qsizetype(1));
        return;
    }
    // With typed numbers, the dialog stays on draw 6.
    QCOMPARE(s.dialog(), first);
    QCOMPARE(first->draw(), 6);
    QCOMPARE(first->findChild<QLabel*>(QStringLiteral("lab_kai"))->text(), QStringLiteral("006"));
    s.click_dialog("bot3");
    QVERIFY(s.fake.messages.empty());
    QCOMPARE(int(s.session.history().draw_count), 6);
    QCOMPARE(int(s.session.history().draw_numbers[3][1]), 1); // draw 3 untouched
    QCOMPARE(int(s.session.history().draw_numbers[6][1]), 10);
    // With the top at draw 3, row 3 shows draw 6, now holding the typed numbers.
    QCOMPARE(s.row(3), QStringList({"10", "20", "30", "40", "41", "42", "43"}));
}

void HistoryWindowsTest::another_writer_beside_the_window()
{
    using nemu::testing::bytes_of;
    using nemu::testing::CliRun;
    using nemu::testing::run_cli_command;
    using nemu::testing::write_bytes;
    // kChanged is expected when the file was changed by another program and is read again. kBusy
    // is expected when another writer holds the file.
    const QString kChanged = QStringLiteral("抽選データが他のプログラムで変更されました。読み込み直します。");
    const QString kBusy =
        QStringLiteral("抽選データを他のプログラムが書き込み中です。しばらくしてからやり直してください。");

    // The program open on the shipped history, draws 1..900, read as at its start.
    ProgramRun s;
    const QString data = s.session.data_path();
    QVERIFY(QFile::remove(data));
    // The file is replaced with the shipped history and loaded again, giving 900 draws.
    QVERIFY(QFile::copy(QStringLiteral(NEMU_SOURCE_DIR "/data/loto6.dat"), data));
    QCOMPARE(s.session.load_history(), LoadResult::Loaded);
    QCOMPARE(int(s.session.history().draw_count), 900);
    s.open_from_menu(); // the browser, from which draws are entered
    // Counts the history reloads that follow.
    QSignalSpy changed(&s.session, &Session::historyChanged);

    // The tool imports draws 901..905 beside the open window.
    const CsvReadResult real = read_draw_csv_file(QStringLiteral(NEMU_SOURCE_DIR "/data/loto6-results.csv"));
    const QString csv = s.dir.filePath(QStringLiteral("new.csv"));
    // CSV rows 900..904 are draws 901..905.
    QVERIFY(write_bytes(csv, encode_draw_csv({real.draws.begin() + 900, real.draws.begin() + 905})));
    CliRun r = run_cli_command(QStringLiteral("import"), {"--csv", csv, "--data", data});
    QCOMPARE(r.code, 0);
    const QByteArray tool_wrote = bytes_of(data);

    // One draw entered in the window, into record 901 that it still takes for empty: nothing is
    // written over the tool's draws, the window says so and reads the file again.
    open_entry_dialog(s.session, 901, s.main.get());
    QVERIFY(s.dialog());
    s.type({"1", "2", "3", "4", "5", "6", "7"});
    s.click_dialog("bot3");
    QCOMPARE(s.fake.messages.size(), size_t(1));
    QCOMPARE(s.fake.messages[0].text, kChanged);
    // The save must write nothing. The session instead reads the file again, ending with the
    // tool's 905 draws.
    QCOMPARE(bytes_of(data), tool_wrote);
    QCOMPARE(int(s.session.history().draw_count), 905);
    QCOMPARE(encode_draw_file(s.session.history()), tool_wrote);
    QCOMPARE(changed.size(), 1);
    // The one emission so far carries 1 and kMaxDraws.
    QCOMPARE(changed[0], (QVariantList{1, int(kMaxDraws)}));
    QTRY_VERIFY(!s.dialog());

    // The window writes again once it has read what the tool wrote.
    open_entry_dialog(s.session, 906, s.main.get());
    s.type({"1", "2", "3", "4", "5", "6", "7"});
    s.click_dialog("bot3");
    QCOMPARE(s.fake.messages.size(), size_t(1));
    QCOMPARE(int(s.session.history().draw_count), 906);
    QCOMPARE(bytes_of(data), encode_draw_file(s.session.history()));

    // Activated again after the tool has dropped the oldest draw, the main window reads the file.
    r = run_cli_command(QStringLiteral("shift"), {"--drop", "1", "--data", data});
    QCOMPARE(r.code, 0);
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(s.main.get(), &activate);
    // The activation reload sees the dropped draw: first_draw becomes 2 and the count falls back
    // to 905.
    QTRY_COMPARE(s.session.history().first_draw, 2);
    QCOMPARE(s.fake.messages.size(), size_t(2));
    QCOMPARE(s.fake.messages[1].text, kChanged);
    QCOMPARE(int(s.session.history().draw_count), 905);
    // Two more emissions since the first, with no new message for the save of draw 906.
    QCOMPARE(changed.size(), 3);
    // Nothing new: activated again, nothing is said.
    QApplication::sendEvent(s.main.get(), &activate);
    QApplication::processEvents();
    // With the file unchanged, a second activation adds no message.
    QCOMPARE(s.fake.messages.size(), size_t(2));

    // While the window writes, the tool waits a short while and stops, writing nothing.
    const QByteArray before = bytes_of(data);
    {
        DataFileLock window_writes(data);
        // The lock taken here stands in for the window writing at that moment.
        QCOMPARE(window_writes.acquire(), DataFileLock::Result::kLocked);
        r = run_cli_command(QStringLiteral("shift"), {"--drop", "1", "--data", data});
        // The tool exits with 1, prints kBusy on its error stream, writes nothing to its output
        // and leaves the file alone.
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(kBusy), qPrintable(r.err));
        QCOMPARE(r.out, QByteArray());
        QCOMPARE(bytes_of(data), before);

        // And while another writer holds the file, the window's save waits and stops the same way.
        open_entry_dialog(s.session, 905, s.main.get()); // draw 906, a correction
        s.type({"8", "9", "10", "11", "12", "13", "14"});
        s.click_dialog("bot3");
        // The window's save meets the same lock, says kBusy and changes neither the file nor
        // memory.
        QCOMPARE(s.fake.messages.back().text, kBusy);
        QCOMPARE(bytes_of(data), before);
        QCOMPARE(encode_draw_file(s.session.history()), before);
    }
    // Once the lock is gone, both write again; the dialog has kept the numbers typed.
    QVERIFY(s.dialog());
    s.click_dialog("bot3");
    // The smallest typed number, 8, is now first in the corrected draw.
    QCOMPARE(int(s.session.history().draw_numbers[905][1]), 8);
    QCOMPARE(bytes_of(data), encode_draw_file(s.session.history()));
    r = run_cli_command(QStringLiteral("shift"), {"--drop", "1", "--data", data});
    QCOMPARE(r.code, 0);
    // No lock file is left behind once the tool has finished.
    QVERIFY(!QFile::exists(data_lock_path(data)));
}

// These tests drive widgets, so they need a full QApplication main.
QTEST_MAIN(HistoryWindowsTest)
#include "test_history_windows.moc"
