// Every window names draws by their real numbers when the history starts at a later draw: here
// records 1..900 hold draws 1200..2099, so four-digit numbers show everywhere, unclipped.

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QtTest>

#include "base/format.h"
#include "gui/object_names.h"
#include "history/draw_file.h"
#include "support/fake_dialogs.h"
#include "support/later_history.h"
#include "support/program.h"

using namespace nemu;
using namespace nemu::testing;

namespace {

// Each test builds its own program around one history. The history goes into the session and also
// into the data file at the session's data path, so both hold the same draws before the main
// window is shown.
struct Program : TestProgram {
    // Collects the messages and save requests the windows produce. The tests read `messages` to
    // see that a prediction raised no warning, and `save_requests` for the proposed report name.
    FakeDialogs dialogs;

    explicit Program(const DrawHistory& h)
    {
        session.history() = h;
        save_draw_file(h, session.data_path());
        main->show();
    }

    // Finds a window by its object name and a control inside it; `T` defaults to QLabel. A missing
    // window or control ends the run with qFatal, so a renamed control fails loudly instead of
    // being dereferenced as null.
    template <class T = QLabel>
    T* control(const char* window_name, const QString& name) const
    {
        QWidget* w = window(window_name);
        T* c = w ? w->findChild<T*>(name) : nullptr;
        if (!c)
            qFatal("no control %s in %s", qPrintable(name), window_name);
        return c;
    }

    // A prediction from the settings window with its defaults, for target item `index`.
    void predict(int index)
    {
        // Item 0 of the target list is the last entered draw and item 1 is the next one. So
        // `predict(1)` on the 900-record history targets record 901, which is draw 2100.
        menu("yosou_start");
        control<QComboBox>(object_name::kSettingsWindow, QStringLiteral("com_yosou"))->setCurrentIndex(index);
        control<QPushButton>(object_name::kSettingsWindow, QStringLiteral("bot_ok"))->click();
    }
};

// The whole text fits in the label: nothing of a four-digit number is cut off.
bool fits(const QLabel* l)
{
    // contentsRect leaves out the frame and margins, so this measures the room the text really
    // has.
    return l->fontMetrics().horizontalAdvance(l->text()) <= l->contentsRect().width();
}

// A combo box loses width to its arrow, so the text is measured against the style's edit field,
// not the whole widget.
bool fits(QComboBox* c)
{
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
    return c->fontMetrics().horizontalAdvance(c->currentText()) <= field.width();
}

// The five row captions of the settings window, top row first.
QStringList row_labels(const Program& p)
{
    QStringList out;
    for (int i = 0; i < 5; ++i)
        out << p.control(object_name::kSettingsWindow, QStringLiteral("lab_kai_%1").arg(i))->text();
    return out;
}

} // namespace

// `later_` is built once and copied into each test's program. Record n holds draw 1199 + n, and
// every expected number below follows from that.
class RealDrawNumbersTest : public QObject {
    Q_OBJECT

    const DrawHistory later_ = later_history(1200, 2099);

private Q_SLOTS:
    // Guards the fixture: 900 records starting at draw 1200, so the last entered draw is 2099
    // (record 900).
    void initTestCase()
    {
        QCOMPARE(int(later_.draw_count), 900);
        QCOMPARE(later_.first_draw, 1200);
    }

    // The browser starts at records 1..10, which are draws 1200..1209. The settings window's first
    // target is record 900 (draw 2099), and its rows are the five records before it, 2098 down to
    // 2094. The stats axis labels run from 2099 to 2159, ten draws apart over seven labels.
    void window_labels_data()
    {
        QTest::addColumn<QByteArray>("menu");
        QTest::addColumn<QByteArray>("window");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        QTest::newRow("about range") << QByteArray("help_version") << QByteArray(object_name::kAboutWindow) << "Label3"
                                     << "第1200回-第2099回";
        QTest::newRow("browser first row")
            << QByteArray("data_old") << QByteArray(object_name::kHistoryBrowser) << "lab_kai_0"
            << "1200";
        QTest::newRow("browser last row")
            << QByteArray("data_old") << QByteArray(object_name::kHistoryBrowser) << "lab_kai_9"
            << "1209";
        QTest::newRow("settings first row")
            << QByteArray("yosou_start") << QByteArray(object_name::kSettingsWindow) << "lab_kai_0"
            << "2098";
        QTest::newRow("settings last row")
            << QByteArray("yosou_start") << QByteArray(object_name::kSettingsWindow) << "lab_kai_4"
            << "2094";
        QTest::newRow("stats axis start")
            << QByteArray("data_suzi") << QByteArray(object_name::kStatsWindow) << "lab_gura_0"
            << "2099";
        QTest::newRow("stats axis end") << QByteArray("data_suzi") << QByteArray(object_name::kStatsWindow)
                                        << "lab_gura_6"
                                        << "2159";
        QTest::newRow("data view before a prediction")
            << QByteArray("data_yosou") << QByteArray(object_name::kPredictionDataWindow) << "lab_yosoukai"
            << "第---回";
    }

    // Opens the window through its menu entry and checks the label's text and that the text is not
    // clipped.
    void window_labels()
    {
        QFETCH(QByteArray, menu);
        QFETCH(QByteArray, window);
        QFETCH(QString, label);
        QFETCH(QString, text);
        Program p(later_);
        p.menu(menu.constData());
        QLabel* l = p.control(window.constData(), label);
        QCOMPARE(l->text(), text);
        QVERIFY2(fits(l), qPrintable(l->text()));
    }

    // Picking item 1 (record 901) moves the rows to records 900..896, which are draws 2099..2095.
    // The first entry field then shows the first number of record 900. Item 99, draw 2198, is the
    // widest text the list can show.
    void settings_list_and_rows_follow_the_target()
    {
        Program p(later_);
        p.menu("yosou_start");
        auto* list = p.control<QComboBox>(object_name::kSettingsWindow, QStringLiteral("com_yosou"));
        // Records 900..999 are draws 2099..2198; the second item is the next draw.
        QCOMPARE(list->count(), 100);
        QCOMPARE(list->itemText(0), QStringLiteral("第2099回"));
        QCOMPARE(list->itemText(1), QStringLiteral("第2100回"));
        QCOMPARE(list->itemText(99), QStringLiteral("第2198回"));
        list->setCurrentIndex(1);
        QCOMPARE(row_labels(p), (QStringList{"2099", "2098", "2097", "2096", "2095"}));
        QCOMPARE(p.control<QLineEdit>(object_name::kSettingsWindow, QStringLiteral("t_nyu1_0"))->text(),
                 format_00(later_.draw_numbers[900][1]));
        list->setCurrentIndex(99);
        QVERIFY2(fits(list), qPrintable(list->currentText()));
        for (int i = 0; i < 5; ++i)
            QVERIFY(fits(p.control(object_name::kSettingsWindow, QStringLiteral("lab_kai_%1").arg(i))));
        // Clear goes back to the first target's rows.
        p.control<QPushButton>(object_name::kSettingsWindow, QStringLiteral("bot_kuria"))->click();
        QCOMPARE(row_labels(p), (QStringList{"2098", "2097", "2096", "2095", "2094"}));
    }

    // With three draws the first target is record 3, so its rows stand for records 2 down to -2.
    // From draw 3 those are draws 4, 3, 2, 1 and 0; draw 0 does not exist, so its row is empty.
    // Numbers below 1000 show with three digits.
    void rows_before_the_history_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<QStringList>("labels");
        // Three draws: the first target's rows stand for records 2 down to -2. Those before the
        // history name the real draws they stand for, down to draw 1.
        QTest::newRow("from draw 1200") << 1200 << QStringList{"1201", "1200", "1199", "1198", "1197"};
        QTest::newRow("from draw 3") << 3 << QStringList{"004", "003", "002", "001", ""};
        QTest::newRow("from draw 1") << 1 << QStringList{"002", "001", "", "", ""};
    }

    // A three-draw history starting at `first`; only the settings rows are checked.
    void rows_before_the_history()
    {
        QFETCH(int, first);
        QFETCH(QStringList, labels);
        Program p(later_history(first, first + 2));
        p.menu("yosou_start");
        QCOMPARE(row_labels(p), labels);
    }

    // The engine keeps a record number, 901, while every label and the report name show the real
    // draw, 2100.
    void prediction_names_the_real_draw()
    {
        Program p(later_);
        p.predict(1);
        QVERIFY(p.dialogs.messages.empty());
        QCOMPARE(p.session.engine().target_draw, int16_t(901)); // the engine counts records
        QCOMPARE(p.main->lab_yosoukai()->text(), QStringLiteral("第2100回"));
        QVERIFY(fits(p.main->lab_yosoukai()));

        p.menu("data_yosou");
        QLabel* view = p.control(object_name::kPredictionDataWindow, QStringLiteral("lab_yosoukai"));
        QCOMPARE(view->text(), QStringLiteral("第2100回"));
        QVERIFY(fits(view));

        // The fake dialogs record the save request without writing anything, so only the proposed
        // name is checked.
        p.menu("file_hozon");
        QCOMPARE(p.dialogs.save_requests.size(), size_t(1));
        QCOMPARE(p.dialogs.save_requests[0].default_name, QStringLiteral("LOTO6第2100回予想結果.txt"));

        // Room made after the run: the records move, but a re-combination still names the draw
        // that was predicted, and so does the report.
        QVERIFY(drop_oldest_draws(p.session.history(), 100));
        // Dropping the 100 oldest draws moves draw 2100 from record 901 to record 801. The
        // existing prediction must still name 2100.
        p.session.announce_history_changed(1, kMaxDraws);
        p.menu("yosou_kumi");
        QCOMPARE(p.main->lab_yosoukai()->text(), QStringLiteral("第2100回"));
        p.menu("file_hozon");
        QCOMPARE(p.dialogs.save_requests.back().default_name, QStringLiteral("LOTO6第2100回予想結果.txt"));

        // A new settings window and run take the history as it is now: record 801 is draw 2100.
        p.window(object_name::kSettingsWindow)->close();
        // Closing the settings window makes the next `predict` open a fresh one, which reads the
        // shortened history.
        QVERIFY(!p.window(object_name::kSettingsWindow));
        p.predict(1);
        QCOMPARE(p.session.engine().target_draw, int16_t(801));
        QCOMPARE(p.main->lab_yosoukai()->text(), QStringLiteral("第2100回"));
    }

    // The scroll value is the record of the top row. At the maximum the rows show 2189..2198,
    // which are records 990..999.
    void browser_and_entry_dialog_at_the_end()
    {
        Program p(later_);
        p.menu("data_old");
        auto* scroll = p.control<QScrollBar>(object_name::kHistoryBrowser, QStringLiteral("Scro1"));
        scroll->setValue(scroll->maximum());
        QCOMPARE(p.control(object_name::kHistoryBrowser, QStringLiteral("lab_kai_0"))->text(), QStringLiteral("2189"));
        QCOMPARE(p.control(object_name::kHistoryBrowser, QStringLiteral("lab_kai_9"))->text(), QStringLiteral("2198"));

        // Record 901, the next draw to enter, is draw 2100.
        scroll->setValue(901);
        QLabel* row = p.control(object_name::kHistoryBrowser, QStringLiteral("lab_kai_0"));
        QCOMPARE(row->text(), QStringLiteral("2100"));
        QVERIFY(fits(row));
        // The entry button of the top row opens the entry dialog for that row's draw, here record
        // 901 (draw 2100).
        p.control<QPushButton>(object_name::kHistoryBrowser, QStringLiteral("nyu_bot_0"))->click();
        QLabel* kai = p.control(object_name::kEntryDialog, QStringLiteral("lab_kai"));
        QCOMPARE(kai->text(), QStringLiteral("2100"));
        QVERIFY(fits(kai));
    }

    // The first and last draw of the range, and the text the about window shows for it. A last
    // draw before the first means an empty history.
    void about_range_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<QString>("range");
        QTest::newRow("one draw") << 1200 << 1200 << QStringLiteral("第1200回-第1200回");
        QTest::newRow("empty from draw 1200") << 1200 << 1199 << QStringLiteral("第1200回から（未入力）");
        QTest::newRow("empty from draw 1") << 1 << 0 << QStringLiteral("第1回-第0回");
    }

    // Only the range label of the about window is checked, for its text and for fitting.
    void about_range()
    {
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QString, range);
        Program p(later_history(first, last));
        p.menu("help_version");
        QLabel* l = p.control(object_name::kAboutWindow, QStringLiteral("Label3"));
        QCOMPARE(l->text(), range);
        QVERIFY(fits(l));
    }
};

// Each test runs in its own QApplication made by QTEST_MAIN.
QTEST_MAIN(RealDrawNumbersTest)
#include "test_real_draw_numbers.moc"
