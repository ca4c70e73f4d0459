/*
 * A Qt Test suite for the number-data window: each test builds a TestProgram around a draw
 * history, opens the window through the "data_suzi" menu command, and reads its labels, radio
 * buttons, painted pixels and graph segments. The results are checked against the session's
 * history and engine tables, against tables computed afresh from the history, and against the JSON
 * printed by the command-line tool. Helpers in the anonymous namespace find named children,
 * fatally when absent, gather label texts, rebuild the expected graph segments from cycle_wave and
 * test pixel colours. The layout rows share one Program held in layout_, built on first use and
 * reset in cleanupTestCase. Every other test builds its own Program, and each *_data slot supplies
 * the rows its namesake reads with QFETCH.
 */
#include <algorithm>
#include <memory>

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "base/format.h"
#include "gui/object_names.h"
#include "gui/painting.h"
#include "gui/stats/stats_window.h"
#include "history/draw_file.h"
#include "stats/number_stats.h"
#include "support/fake_dialogs.h"
#include "support/fixtures.h"
#include "support/program.h"

using namespace nemu;
using namespace nemu::testing;

namespace {

// The path is joined at compile time from NEMU_SOURCE_DIR, and the same file feeds both
// shipped_history and the CLI's --data argument, so the window and the tool read identical draws.
const QString kShippedFile = QStringLiteral(NEMU_SOURCE_DIR "/data/loto6.dat");

// Any result other than LoadResult::Loaded aborts the whole run with qFatal rather than failing a
// single test, since callers go on to use the history unchecked.
DrawHistory shipped_history()
{
    DrawHistory h;
    if (load_draw_file(h, kShippedFile) != LoadResult::Loaded)
        qFatal("cannot read the shipped history");
    return h;
}

// A program with its main window, its hidden progress window and the number data command.
struct Program : TestProgram {
    // The given history is copied into the session before the main window is shown; the stats
    // window itself is only created later by open().
    explicit Program(const DrawHistory& h)
    {
        session.history() = h;
        main->show();
    }

    // Looks the window up by object name; the tests rely on this returning null when no window is
    // open, as after a close.
    StatsWindow* stats_window() { return window<StatsWindow>(object_name::kStatsWindow); }
    // Returns whatever window exists after the menu command, so a second call while the window is
    // open yields the same instance.
    StatsWindow* open()
    {
        menu("data_suzi");
        return stats_window();
    }
};

// The default type QLabel lets text() read labels directly; findChild returns null both for a
// missing name and for a child of another type, and either case stops the run instead of
// dereferencing null.
template <typename T = QLabel>
T* child(QWidget* w, const QString& name)
{
    T* c = w->findChild<T*>(name);
    if (!c)
        qFatal("no control %s", qPrintable(name));
    return c;
}

QString text(QWidget* w, const QString& name)
{
    return child(w, name)->text();
}

// The texts of the number, its figures and its companion rows.
QStringList shown_texts(QWidget* w)
{
    // The order is fixed: the four figure labels, then sixteen pairs lab_ai_i, lab_aif_i, 36
    // strings in all. The axis labels lab_gura_* are left out, so the tests compare them
    // separately.
    QStringList out;
    for (const char* name : {"lab_number", "lab_hz", "lab_gen", "lab_bgen"})
        out << text(w, QLatin1String(name));
    for (int i = 0; i < 16; ++i)
        out << text(w, QStringLiteral("lab_ai_%1").arg(i)) << text(w, QStringLiteral("lab_aif_%1").arg(i));
    return out;
}

// The segments the engine's tables call for: number n, wave kind k, from draw_count on.
QList<QLine> expected_lines(const Session& session, int n, int kind)
{
    // Each step i gives one segment 5 pixels wide, from x = 51 + 5i to 56 + 5i, using the wave
    // values at draw d and d + 1. Up to 60 steps are made, stopping once d + 1 would pass
    // kMaxDraws. With an empty history the last segment ends at 56 + 5·59 = 351, the value
    // asserted in the first test.
    QList<QLine> lines;
    for (int i = 0; i < 60 && session.history().draw_count + i + 1 <= kMaxDraws; ++i) {
        const int d = session.history().draw_count + i;
        const auto& wave = session.engine().cycle_wave[kind][n];
        // When d is 0, as for an empty history's first point, 0.0 is used instead of reading
        // wave[0].
        lines << QLine(51 + 5 * i, stats::graph_y(d >= 1 ? wave[d] : 0.0f), 56 + 5 * i, stats::graph_y(wave[d + 1]));
    }
    return lines;
}

// The window as it is painted, at one pixel per unit.
QImage picture(QWidget* w)
{
    // Converting to RGB32 makes pixel() return opaque values that compare directly with
    // QColor::rgb() in all_of.
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// True when every pixel of columns x0..x1 in rows y0..y1 has the colour c.
bool all_of(const QImage& img, int x0, int x1, int y0, int y1, QColor c)
{
    // Both ranges are inclusive, an empty range yields true, and the scan stops at the first pixel
    // of another colour.
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (img.pixel(x, y) != c.rgb())
                return false;
    return true;
}

void click(QWidget* w, const QString& name)
{
    // Taking the child as QAbstractButton lets the same helper press the push buttons and the
    // radio buttons.
    QTest::mouseClick(child<QAbstractButton>(w, name), Qt::LeftButton);
}

} // namespace

// QtTest runs the private slots in declaration order, and a slot named X_data supplies the rows
// for slot X.
class StatsWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Program> layout_; // one window for the layout rows

private Q_SLOTS:
    // Destroys the shared layout Program once every layout row has run.
    void cleanupTestCase() { layout_.reset(); }
    void opens_on_number_one_with_the_basic_wave();
    void controls_in_place_data();
    void controls_in_place();
    void figures_keep_clear_of_their_frames_data();
    void figures_keep_clear_of_their_frames();
    void axis_keeps_clear_of_the_edge_data();
    void axis_keeps_clear_of_the_edge();
    void arrows_stop_at_the_ends();
    void keys_step_and_close_data();
    void keys_step_and_close();
    void options_change_only_the_graph_data();
    void options_change_only_the_graph();
    void number_never_in_its_own_affinity_rows();
    void opens_with_any_history_data();
    void opens_with_any_history();
    void every_opening_starts_afresh();
    void command_while_open_brings_it_forward();
    void follows_the_history_data();
    void follows_the_history();
    void window_and_cli_show_the_same();
};

// Checks the window's frame (title, fixed 374×479 size, parent, no minimise or maximise buttons,
// not modal) and its opening state: number 1, the basic wave in red, 60 segments, and axis labels
// dc, dc+10 … dc+60.
void StatsWindowTest::opens_on_number_one_with_the_basic_wave()
{
    Program p(shipped_history());
    // dc is read before opening, so the axis labels are compared with the history the window was
    // built from.
    const int dc = p.session.history().draw_count;
    StatsWindow* w = p.open();
    QVERIFY(w);
    QVERIFY(w->isVisible());
    QVERIFY(!w->isModal());
    QCOMPARE(w->objectName(), QString(object_name::kStatsWindow));
    QCOMPARE(w->windowTitle(), QStringLiteral("数字ﾃﾞｰﾀ"));
    QCOMPARE(w->size(), QSize(374, 479));
    QCOMPARE(w->minimumSize(), w->maximumSize());
    QCOMPARE(w->parentWidget(), p.main.get());
    QVERIFY(!(w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));

    QCOMPARE(w->shown_number(), 1);
    QCOMPARE(text(w, "lab_number"), QStringLiteral("01"));
    QVERIFY(child<QRadioButton>(w, "Option1")->isChecked());
    QCOMPARE(w->graph_colour(), QColor(255, 0, 0));
    QCOMPARE(w->graph_lines(), expected_lines(p.session, 1, 1));
    QCOMPARE(int(w->graph_lines().size()), 60);
    QCOMPARE(w->graph_lines().last().x2(), 351);
    for (int i = 0; i < 7; ++i)
        QCOMPARE(text(w, QStringLiteral("lab_gura_%1").arg(i)), QString::number(dc + 10 * i));

    // Figures of number 1 from the history itself.
    int bonus_of_1 = 0;
    // Counts the draws whose bonus is 1 straight from the history, independently of the engine.
    for (int d = 1; d <= dc; ++d)
        bonus_of_1 += p.session.history().bonus(d) == 1;
    QCOMPARE(text(w, "lab_bgen"), QString::number(bonus_of_1) + QStringLiteral("回"));
    QCOMPARE(text(w, "lab_gen"), QString::number(p.session.engine().interval_count[1]) + QStringLiteral("回"));
    // A nonzero count keeps the previous comparison from passing on two empty tables.
    QVERIFY(p.session.engine().interval_count[1] > 0);

    // The analyses reported to the progress window, which stayed hidden.
    QVERIFY(p.session.progress().window());
    // The opening analyses report to the progress window without showing it; its main label keeps
    // the last message.
    QVERIFY(!p.session.progress().window()->isVisible());
    QCOMPARE(p.session.progress().window()->lab_main()->text(), QStringLiteral("二次元解析を実行中..."));

    // Closing discards the window and lets the next command open a new one.
    w->close();
    // Once closed, the window is no longer found by name, so the next command builds a new one.
    QVERIFY(!p.stats_window());
}

// Only a selection of labels is listed: one from each block of affinity rows and the corners of
// the grid.
void StatsWindowTest::controls_in_place_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<double>("points"); // 0: not checked
    QTest::newRow("bot_up") << "bot_up" << QRect(104, 8, 44, 23) << 0.0;
    QTest::newRow("bot_down") << "bot_down" << QRect(104, 32, 44, 23) << 0.0;
    QTest::newRow("lab_number") << "lab_number" << QRect(12, 28, 77, 21) << 15.75;
    // The three figures are a little wider and smaller than first laid out, so that the widest
    // values ("888.88", "255回") keep clear of their frames.
    QTest::newRow("lab_hz") << "lab_hz" << QRect(158, 28, 70, 20) << 13.5;
    QTest::newRow("lab_gen") << "lab_gen" << QRect(237, 27, 58, 20) << 13.5;
    QTest::newRow("lab_bgen") << "lab_bgen" << QRect(304, 27, 60, 20) << 13.5;
    QTest::newRow("Option1") << "Option1" << QRect(52, 264, 90, 18) << 0.0;
    QTest::newRow("Option2") << "Option2" << QRect(156, 264, 90, 18) << 0.0;
    QTest::newRow("Option3") << "Option3" << QRect(268, 264, 90, 18) << 0.0;
    QTest::newRow("lab_ai_0") << "lab_ai_0" << QRect(88, 330, 27, 19) << 12.0;
    QTest::newRow("lab_ai_7") << "lab_ai_7" << QRect(333, 330, 27, 19) << 12.0;
    QTest::newRow("lab_aif_3") << "lab_aif_3" << QRect(193, 357, 27, 19) << 12.0;
    QTest::newRow("lab_ai_8") << "lab_ai_8" << QRect(89, 422, 27, 19) << 12.0;
    QTest::newRow("lab_aif_15") << "lab_aif_15" << QRect(334, 449, 27, 19) << 12.0;
}

// Each row reuses the shared window, opening it only if no earlier row did, and measures the
// control in window coordinates through mapTo so nested parents are counted.
void StatsWindowTest::controls_in_place()
{
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(double, points);
    if (!layout_)
        layout_ = std::make_unique<Program>(real_history(500));
    StatsWindow* w = layout_->stats_window() ? layout_->stats_window() : layout_->open();
    QWidget* c = child<QWidget>(w, name);
    const QRect r(c->mapTo(w, QPoint(0, 0)), c->size());
    // No row here has a zero width, but such a row would check the position alone.
    if (place.width() == 0)
        QCOMPARE(r.topLeft(), place.topLeft());
    else
        QCOMPARE(r, place);
    // Only label rows carry a point size, which is what makes the static_cast to QLabel valid.
    if (points > 0) {
        QCOMPARE(c->font().pointSizeF(), points);
        QVERIFY(c->font().bold());
        QVERIFY(static_cast<QLabel*>(c)->alignment().testFlag(Qt::AlignHCenter));
    }
}

// The values are the widest each figure can show, such as "888.88" and "255回", plus a two-digit
// number.
void StatsWindowTest::figures_keep_clear_of_their_frames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::newRow("mean period 08.88") << "lab_hz"
                                       << "08.88";
    QTest::newRow("mean period 104.25") << "lab_hz"
                                        << "104.25";
    QTest::newRow("mean period 888.88") << "lab_hz"
                                        << "888.88";
    QTest::newRow("count 100回") << "lab_gen"
                                 << "100回";
    QTest::newRow("count 255回 (the largest)") << "lab_gen"
                                               << "255回";
    QTest::newRow("bonus count 255回") << "lab_bgen"
                                       << "255回";
    QTest::newRow("number 43") << "lab_number"
                               << "43";
}

// Writes the test value into the shared window, grabs a picture, and puts the old text back at
// once so later rows see the window unchanged.
void StatsWindowTest::figures_keep_clear_of_their_frames()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    if (!layout_)
        layout_ = std::make_unique<Program>(real_history(500));
    StatsWindow* w = layout_->stats_window() ? layout_->stats_window() : layout_->open();
    QLabel* l = child(w, name);
    const QString old = l->text();
    l->setText(value);
    const QImage img = picture(w);
    l->setText(old);

    // Left and right of the text: the cell's dark frame line, then at least two blank columns
    // before the first ink, all along the text's rows.
    const QRect r(l->mapTo(w, QPoint(0, 0)), l->size());
    // The label's top and bottom rows are skipped, leaving only rows that cross the text.
    const int y0 = r.top() + 1;
    const int y1 = r.bottom() - 1;
    const QColor frame = palette::kFrameDark;
    // Walks out from the label's centre, one column at a time, until a column that is frame colour
    // over every text row. Reaching the image edge means no frame, which the next check reports.
    int left = r.center().x();
    while (left > 0 && !all_of(img, left, left, y0, y1, frame))
        --left;
    int right = r.center().x();
    while (right < img.width() - 1 && !all_of(img, right, right, y0, y1, frame))
        ++right;
    QVERIFY2(left > 0 && right < img.width() - 1, "no frame around the value");
    // Something other than cell colour between the frames shows the value was actually painted.
    QVERIFY2(!all_of(img, left + 1, right - 1, y0, y1, palette::kCell), "no text painted");
    // The two columns next to each frame must be plain cell colour, which is the required margin.
    QVERIFY2(all_of(img, left + 1, left + 2, y0, y1, palette::kCell), "text touches the left frame");
    QVERIFY2(all_of(img, right - 2, right - 1, y0, y1, palette::kCell), "text touches the right frame");
}

// The axis runs from draws to draws + 60, so these rows cover three-digit labels, a mix, and
// four-digit labels only.
void StatsWindowTest::axis_keeps_clear_of_the_edge_data()
{
    QTest::addColumn<int>("draws");
    QTest::newRow("three digits: 900 to 960") << 900;
    QTest::newRow("three and four digits: 945 to 1005") << 945;
    QTest::newRow("four digits: 999 to 1059") << 999;
}

void StatsWindowTest::axis_keeps_clear_of_the_edge()
{
    QFETCH(int, draws);
    Program p(real_history(draws));
    StatsWindow* w = p.open();
    const QImage img = picture(w);
    // The black graph area ends at x = 360 and y = 251; the frame's bottom line runs at y = 228.
    // Each number is found by its ink in the band below that line, within 24 pixels of its tick.
    const int area_right = 360;
    for (int i = 0; i < 7; ++i) {
        QCOMPARE(text(w, QStringLiteral("lab_gura_%1").arg(i)), QString::number(draws + 10 * i));
        // Ticks sit 50 pixels apart from x = 49. For i = 6 the tick is 349, and the scan covers
        // 325 to min(373, 360) = 360, cut off at the area's edge.
        const int tick = 49 + 50 * i;
        int first = -1;
        int last = -1;
        // A column counts as ink when any of its pixels in rows 229 to 251 is not black.
        for (int x = tick - 24; x <= std::min(tick + 24, area_right); ++x)
            if (!all_of(img, x, x, 229, 251, Qt::black)) {
                if (first < 0)
                    first = x;
                last = x;
            }
        QVERIFY2(first > 0, "no axis number");
        // Under its tick (the last one as near as the edge allows), two black rows above it.
        QVERIFY2(qAbs((first + last) / 2 - tick) <= 8, qPrintable(QString::number(draws + 10 * i)));
        // The two rows just under the frame line stay black over the whole ink span, which keeps
        // the text clear of the line.
        QVERIFY(all_of(img, first, last, 229, 230, Qt::black));
    }
    // Two black columns at least between the last number and the edge of the area.
    QVERIFY2(all_of(img, area_right - 1, area_right, 229, 251, Qt::black), "axis text touches the edge");
}

// From 1, ▼ must change nothing; ▲ gives 2, and 41 more presses reach 2 + 41 = 43, where ▲ changes
// nothing and ▼ gives 42.
void StatsWindowTest::arrows_stop_at_the_ends()
{
    Program p(real_history(500));
    StatsWindow* w = p.open();
    const QStringList at_one = shown_texts(w);
    const QList<QLine> graph_one = w->graph_lines();
    click(w, "bot_down");
    QCOMPARE(w->shown_number(), 1);
    QCOMPARE(shown_texts(w), at_one);
    QCOMPARE(w->graph_lines(), graph_one);

    click(w, "bot_up");
    QCOMPARE(text(w, "lab_number"), QStringLiteral("02"));
    QCOMPARE(w->graph_lines(), expected_lines(p.session, 2, 1));
    QVERIFY(shown_texts(w) != at_one);
    for (int i = 0; i < 41; ++i)
        click(w, "bot_up");
    QCOMPARE(text(w, "lab_number"), QStringLiteral("43"));
    const QStringList at_43 = shown_texts(w);
    click(w, "bot_up");
    QCOMPARE(w->shown_number(), 43);
    QCOMPARE(shown_texts(w), at_43);
    QCOMPARE(w->graph_lines(), expected_lines(p.session, 43, 1));
    click(w, "bot_down");
    QCOMPARE(text(w, "lab_number"), QStringLiteral("42"));
}

// Each row names the control holding the focus, the number to start from, the key, and the number
// expected afterwards.
void StatsWindowTest::keys_step_and_close_data()
{
    QTest::addColumn<QString>("focus"); // the control that has the focus
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("number"); // after the key; 0: the window closed
    QTest::newRow("Up: next higher, as ▲") << "bot_up" << 1 << int(Qt::Key_Up) << 2;
    QTest::newRow("Down: next lower, as ▼") << "bot_up" << 5 << int(Qt::Key_Down) << 4;
    QTest::newRow("Down at 1") << "bot_down" << 1 << int(Qt::Key_Down) << 1;
    QTest::newRow("Up at 43") << "bot_down" << 43 << int(Qt::Key_Up) << 43;
    QTest::newRow("Up on an option button") << "Option2" << 7 << int(Qt::Key_Up) << 8;
    QTest::newRow("Down on an option button") << "Option3" << 7 << int(Qt::Key_Down) << 6;
    QTest::newRow("Escape closes") << "bot_down" << 3 << int(Qt::Key_Escape) << 0;
    QTest::newRow("Escape on an option button") << "Option1" << 3 << int(Qt::Key_Escape) << 0;
}

// Runs each key on its row's control, then shows that Up and Down give the same texts as the
// matching arrow button.
void StatsWindowTest::keys_step_and_close()
{
    QFETCH(QString, focus);
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, number);
    Program p(real_history(500));
    StatsWindow* w = p.open();
    QWidget* target = child<QWidget>(w, focus);
    // Clicking an option row's button also selects that wave, so the kind is read only afterwards.
    if (focus.startsWith(QStringLiteral("Option")))
        click(w, focus);
    const int kind = w->shown_wave_kind();
    while (w->shown_number() < from)
        w->step_up();
    target->setFocus();
    QTest::keyClick(target, Qt::Key(key));

    // The Escape rows end here, once the window can no longer be found.
    if (number == 0) {
        QVERIFY(!p.stats_window());
        return;
    }
    QCOMPARE(w->shown_number(), number);
    QCOMPARE(text(w, "lab_number"), format_00(number));
    QCOMPARE(w->shown_wave_kind(), kind);
    QCOMPARE(w->graph_lines(), expected_lines(p.session, number, kind));
    // Exactly what the arrow button shows.
    const QStringList by_key = shown_texts(w);
    // Returns to the start number by calling the step methods, then presses the arrow that matches
    // the key, and expects the very same texts.
    while (w->shown_number() > from)
        w->step_down();
    while (w->shown_number() < from)
        w->step_up();
    click(w, key == Qt::Key_Up ? "bot_up" : "bot_down");
    QCOMPARE(shown_texts(w), by_key);
}

// Wave kinds 1, 2 and 3 are drawn in red, yellow and blue.
void StatsWindowTest::options_change_only_the_graph_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("補正波 yellow") << "Option2" << 2 << QColor(255, 255, 0);
    QTest::newRow("合成波 blue") << "Option3" << 3 << QColor(0, 0, 255);
    QTest::newRow("基本波 red again") << "Option1" << 1 << QColor(255, 0, 0);
}

// At number 7, choosing a wave must change only the colour and the segments, leaving the figures,
// the rows and the axis as they were.
void StatsWindowTest::options_change_only_the_graph()
{
    QFETCH(QString, option);
    QFETCH(int, kind);
    QFETCH(QColor, colour);
    Program p(real_history(500));
    StatsWindow* w = p.open();
    for (int i = 0; i < 6; ++i)
        click(w, "bot_up");
    // Start from another wave so that every option changes something.
    click(w, kind == 3 ? "Option2" : "Option3");
    const QStringList before = shown_texts(w);
    const QStringList axis_before = {text(w, "lab_gura_0"), text(w, "lab_gura_6")};

    click(w, option);
    QCOMPARE(w->shown_wave_kind(), kind);
    QCOMPARE(w->shown_number(), 7);
    QCOMPARE(w->graph_colour(), colour);
    QCOMPARE(w->graph_lines(), expected_lines(p.session, 7, kind));
    QCOMPARE(shown_texts(w), before);
    QCOMPARE(QStringList({text(w, "lab_gura_0"), text(w, "lab_gura_6")}), axis_before);

    // The wave stays chosen while the number changes.
    click(w, "bot_up");
    QCOMPARE(w->graph_colour(), colour);
    QCOMPARE(w->graph_lines(), expected_lines(p.session, 8, kind));
}

// For every number, the sixteen labels lab_ai_0..7 and lab_aif_0..7 must hold sixteen different
// numbers, none of them the number shown.
void StatsWindowTest::number_never_in_its_own_affinity_rows()
{
    Program p(shipped_history());
    StatsWindow* w = p.open();
    bool own_next_draw_seen = false;
    for (int n = 1; n <= 43; ++n) {
        const QString shown = text(w, "lab_number");
        QCOMPARE(shown, format_00(n));
        QSet<QString> numbers;
        for (int i = 0; i < 8; ++i) {
            numbers << text(w, QStringLiteral("lab_ai_%1").arg(i)) << text(w, QStringLiteral("lab_aif_%1").arg(i));
            // Rows 8 to 15 are not excluded; across all 43 numbers the number must appear there at
            // least once.
            own_next_draw_seen |= text(w, QStringLiteral("lab_ai_%1").arg(i + 8)) == shown ||
                                  text(w, QStringLiteral("lab_aif_%1").arg(i + 8)) == shown;
        }
        QVERIFY2(!numbers.contains(shown), qPrintable(shown));
        QCOMPARE(int(numbers.size()), 16); // best and worst eight are different numbers
        click(w, "bot_up");
    }
    QVERIFY(own_next_draw_seen); // the next-draw rows may hold the number itself
}

// draws 0 means an empty history; lines is the expected segment count, and flat means every
// segment at y = 152 with zero figures.
void StatsWindowTest::opens_with_any_history_data()
{
    QTest::addColumn<int>("draws"); // real draws 1..draws; 0 an empty history
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("flat");
    QTest::newRow("empty") << 0 << 60 << true;
    QTest::newRow("6 draws") << 6 << 60 << false;
    QTest::newRow("940 draws: the graph stops at draw 999") << 940 << 59 << false;
    QTest::newRow("999 draws: no draw after the last") << 999 << 0 << false;
}

// Goes through every wave and every number, stepping up from 1 to 43 and back down 42 times before
// the next wave.
void StatsWindowTest::opens_with_any_history()
{
    QFETCH(int, draws);
    QFETCH(int, lines);
    QFETCH(bool, flat);
    Program p(draws ? real_history(draws) : DrawHistory{});
    StatsWindow* w = p.open();
    QVERIFY(w && w->isVisible());
    // The last axis label reads draws + 60, for example 1059 with 999 draws.
    QCOMPARE(text(w, "lab_gura_6"), QString::number(draws + 60));
    for (int kind : {3, 2, 1}) {
        w->choose_wave(kind);
        for (int n = 1; n <= 43; ++n) {
            QCOMPARE(w->graph_lines(), expected_lines(p.session, n, kind));
            QCOMPARE(int(w->graph_lines().size()), lines);
            if (flat) {
                for (const QLine& l : w->graph_lines())
                    QVERIFY(l.y1() == 152 && l.y2() == 152);
                QCOMPARE(text(w, "lab_hz"), QStringLiteral("00.00"));
                QCOMPARE(text(w, "lab_gen"), QStringLiteral("0回"));
                QCOMPARE(text(w, "lab_bgen"), QStringLiteral("0回"));
            }
            w->step_up();
        }
        for (int n = 43; n > 1; --n)
            w->step_down();
    }
    // Every axis label stays readable on the black graph area, four digits too.
    for (int i = 0; i < 7; ++i) {
        QLabel* l = child(w, QStringLiteral("lab_gura_%1").arg(i));
        // The text's last pixel, at x + advance − 1, must not pass the graph area's right edge at
        // 360.
        QVERIFY(l->x() + l->fontMetrics().horizontalAdvance(l->text()) - 1 <= 360);
    }
}

// Changes the number and wave, then closes the window. Sending the posted DeferredDelete events
// destroys it, so the next command cannot reuse it.
void StatsWindowTest::every_opening_starts_afresh()
{
    Program p(real_history(300));
    StatsWindow* w = p.open();
    for (int i = 0; i < 4; ++i)
        click(w, "bot_up");
    click(w, "Option3");
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A longer history and spoilt tables: the next opening recomputes from the history.
    p.session.history() = real_history(500);
    // Fills the session's tables with values no analysis would produce, so figures that match
    // fresh tables show the opening recomputed them.
    for (auto& row : p.session.engine().affinity)
        row.fill(999);
    p.session.engine().interval_count.fill(0);
    w = p.open();
    QCOMPARE(text(w, "lab_number"), QStringLiteral("01"));
    QCOMPARE(w->shown_wave_kind(), 1);
    QVERIFY(child<QRadioButton>(w, "Option1")->isChecked());
    QCOMPARE(w->graph_colour(), QColor(255, 0, 0));
    QCOMPARE(text(w, "lab_gura_0"), QStringLiteral("500"));

    // The expected values come from new tables built from the same 500-draw history, for number 1
    // and wave 1.
    const auto fresh = make_engine_tables();
    SilentProgress silent;
    stats::run_opening_analyses(*fresh, p.session.history(), silent);
    const stats::NumberView v =
        stats::number_view(*fresh, p.session.history(), stats::count_bonuses(p.session.history()), 1, 1);
    QCOMPARE(text(w, "lab_gen"), v.figures.interval_count);
    QCOMPARE(text(w, "lab_hz"), v.figures.mean_interval);
    QCOMPARE(text(w, "lab_ai_0"), format_00(v.rows.affinity_best[0]));
    QCOMPARE(text(w, "lab_aif_8"), format_00(v.rows.next_worst[0]));
}

// The command on an open window raises it without recomputing: the history grows to 310 draws, but
// the number 02 and the axis label 300 remain.
void StatsWindowTest::command_while_open_brings_it_forward()
{
    Program p(real_history(300));
    StatsWindow* w = p.open();
    click(w, "bot_up");
    p.session.history() = real_history(310);
    QCOMPARE(p.open(), w);
    QCOMPARE(int(p.main->findChildren<StatsWindow*>().size()), 1);
    QCOMPARE(text(w, "lab_number"), QStringLiteral("02"));
    QCOMPARE(text(w, "lab_gura_0"), QStringLiteral("300"));
}

void StatsWindowTest::follows_the_history_data()
{
    // With a 300-draw history, draw 300 rewrites the last draw and draw 301 appends a new one.
    QTest::addColumn<int>("draw"); // entered after 300 draws: 300 corrected, 301 new
    QTest::addColumn<bool>("predicting"); // a prediction runs while the draw is entered
    QTest::newRow("bonus of the last draw corrected") << 300 << false;
    QTest::newRow("next draw entered") << 301 << false;
    QTest::newRow("entered while a prediction runs") << 301 << true;
}

// The open window shows the figures of the new history for the number and wave it shows, as a
// new opening would compute them.
void StatsWindowTest::follows_the_history()
{
    // The open window, shown on the bonus number with the corrected wave, must show the new
    // history's figures once the draw is entered.
    QFETCH(int, draw);
    QFETCH(bool, predicting);
    FakeDialogs dialogs;
    Program p(real_history(300));
    const DrawHistory next = real_history(301);
    std::array<int, 6> numbers{};
    // Main numbers sit in columns 1 to 6 of draw_numbers and the bonus in column 7.
    for (int s = 0; s < 6; ++s)
        numbers[size_t(s)] = next.draw_numbers[draw][s + 1];
    int bonus = next.draw_numbers[draw][7];
    // When correcting draw 300, the bonus is moved on by bonus % kNumbers + 1 until it misses
    // every main number, so the bonus count really changes; the largest number wraps to 1.
    if (draw == 300) // another bonus, not among the main numbers
        do
            bonus = bonus % kNumbers + 1;
        while (std::find(numbers.begin(), numbers.end(), bonus) != numbers.end());

    StatsWindow* w = p.open();
    while (w->shown_number() < bonus)
        w->step_up();
    w->choose_wave(stats::kCorrectedWave);
    const QString bonus_before = text(w, "lab_bgen");

    p.session.set_prediction_running(predicting);
    // The write must succeed, or the comparisons that follow would test an unchanged history.
    QCOMPARE(p.session.enter_draw(draw, numbers, bonus, p.main.get()), Session::EntryWrite::Written);
    if (predicting) {
        // The run's tables are left alone until it is over.
        QCoreApplication::processEvents();
        QCOMPARE(text(w, "lab_bgen"), bonus_before);
        p.session.set_prediction_running(false);
        p.session.announce_prediction_finished({true, true, true, true});
    }

    const auto fresh = make_engine_tables();
    SilentProgress silent;
    stats::run_opening_analyses(*fresh, p.session.history(), silent);
    const stats::NumberView v =
        stats::number_view(*fresh, p.session.history(), stats::count_bonuses(p.session.history()), bonus, 2);
    // The new count must differ from the old one, so the wait below cannot pass on the unchanged
    // label.
    QVERIFY(v.figures.bonus_count != bonus_before);
    // Polls for up to 30 seconds, because the window may pick up the new history only after
    // further events.
    QTRY_COMPARE_WITH_TIMEOUT(text(w, "lab_bgen"), v.figures.bonus_count, 30000);
    QCOMPARE(w->shown_number(), bonus);
    QCOMPARE(w->shown_wave_kind(), 2);
    QCOMPARE(text(w, "lab_gen"), v.figures.interval_count);
    QCOMPARE(text(w, "lab_hz"), v.figures.mean_interval);
    QCOMPARE(text(w, "lab_ai_0"), format_00(v.rows.affinity_best[0]));
    QCOMPARE(text(w, "lab_aif_8"), format_00(v.rows.next_worst[0]));
    QCOMPARE(text(w, "lab_gura_0"), QString::number(p.session.history().draw_count));
    QCOMPARE(w->graph_lines(), expected_lines(p.session, bonus, 2));
}

// Runs the command-line tool on the shipped file and expects, within 60 seconds and with exit code
// 0, a JSON array of 43 objects, one per number.
void StatsWindowTest::window_and_cli_show_the_same()
{
    QProcess cli;
    cli.start(QStringLiteral(NEMU_CLI_PATH), {QStringLiteral("stats"), QStringLiteral("--data"), kShippedFile});
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), 0);
    const QJsonArray list = QJsonDocument::fromJson(cli.readAllStandardOutput()).array();
    QCOMPARE(list.size(), 43);

    Program p(shipped_history());
    StatsWindow* w = p.open();
    // Formats each number with format_00 to match the label texts, such as "01".
    auto numbers = [](const QJsonValue& v) {
        QStringList out;
        for (const QJsonValue& x : v.toArray())
            out << format_00(x.toInt());
        return out;
    };
    for (int n = 1; n <= 43; ++n) {
        const QJsonObject o = list[n - 1].toObject();
        QCOMPARE(o["number"].toInt(), n);
        for (const char* key : {"lab_number", "lab_hz", "lab_gen", "lab_bgen"})
            QCOMPARE(text(w, QLatin1String(key)), o[QLatin1String(key)].toString());
        QStringList best, worst, next_best, next_worst;
        for (int i = 0; i < 8; ++i) {
            best << text(w, QStringLiteral("lab_ai_%1").arg(i));
            worst << text(w, QStringLiteral("lab_aif_%1").arg(i));
            next_best << text(w, QStringLiteral("lab_ai_%1").arg(i + 8));
            next_worst << text(w, QStringLiteral("lab_aif_%1").arg(i + 8));
        }
        QCOMPARE(best, numbers(o["affinity_best"]));
        QCOMPARE(worst, numbers(o["affinity_worst"]));
        QCOMPARE(next_best, numbers(o["next_best"]));
        QCOMPARE(next_worst, numbers(o["next_worst"]));
        for (int kind = 1; kind <= 3; ++kind) {
            click(w, QStringLiteral("Option%1").arg(kind));
            // graph_y holds, for each wave kind, one pair of y values per segment; x comes from
            // the same formula as expected_lines.
            const QJsonArray ys = o["graph_y"].toObject()[QString::number(kind)].toArray();
            const QList<QLine> lines = w->graph_lines();
            QCOMPARE(lines.size(), ys.size());
            for (int i = 0; i < lines.size(); ++i) {
                const QJsonArray pair = ys[i].toArray();
                QCOMPARE(lines[i], QLine(51 + 5 * i, pair[0].toInt(), 56 + 5 * i, pair[1].toInt()));
            }
        }
        // Returns to the basic wave before stepping up, as the window stands at opening.
        click(w, "Option1");
        click(w, "bot_up");
    }
}

// QTEST_MAIN supplies main and the application object, and the moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(StatsWindowTest)
#include "test_stats_window.moc"
