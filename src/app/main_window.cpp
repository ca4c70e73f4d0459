/*
 * Builds the main window: a painted canvas of three panels, four tabs and six blocks of 30
 * combination cells, with labels laid over the cells and a menu bar wired to the program's
 * commands. The geometry helpers place both the painted cells and their labels, so the two always
 * line up. show_combo_page copies one page of the engine's combo_table into the labels and colours
 * any number found in the predicted draw, which comes from the history or, failing that, from the
 * record. Session signals drive the refreshes: a generation selects page 1, while a finished run,
 * an entered draw or a kept prediction redraws the labels.
 */
#include "app/main_window.h"

#include <algorithm>

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QMenuBar>
#include <QPainter>

#include "app/links.h"
#include "app/prize_check.h"
#include "app/record_hooks.h"
#include "app/report_export.h"
#include "base/format.h"
#include "gui/dialogs.h"
#include "gui/history/history_browser.h"
#include "gui/history/history_actions.h"
#include "gui/object_names.h"
#include "gui/painting.h"
#include "gui/popularity/popularity_window.h"
#include "gui/predict/predict_windows.h"
#include "gui/record/record_store.h"
#include "gui/record/record_window.h"
#include "gui/session.h"
#include "gui/stats/stats_window.h"
#include "gui/update/update_window.h"
#include "gui/window_setup.h"
#include "predict/backtest_score.h"
#include "record/record_db.h"

namespace nemu {

namespace {

// The canvas size; the window adds the menu bar's height on top of this (see the constructor's
// setFixedSize).
constexpr int kWidth = 700;
constexpr int kHeight = 445;

// Where things stand on the main window's picture.
const QRect kDrawPanel(10, 8, 170, 64);
// The three panels share one row, 10 pixels apart: 10..180, 190..510 and 520..690, which leaves a
// 10-pixel margin in the 700-wide canvas.
const QRect kEnginePanel(190, 8, 320, 64);
const QRect kModePanel(520, 8, 170, 64);
// The tabs run from y 80 to 106. The accent strip fills 106..109, and the blocks start at 112.
constexpr int kTabTop = 80;
constexpr int kTabWidth = 118;
constexpr int kTabHeight = 26;
// Two rows of blocks: the first starts at 112, the second at 278 (112 + 160 + 6) and ends at 438,
// inside the 445-high canvas.
constexpr int kBlockTop = 112;
constexpr int kBlockWidth = 222;
constexpr int kBlockHeight = 160;
constexpr int kCellWidth = 30;
constexpr int kCellHeight = 23;
constexpr int kRowStep = 26;

// The colours of a number that was drawn in the predicted draw.
const QColor kDrawnMain{0xD8, 0x2A, 0x10};
const QColor kDrawnBonus{0x16, 0x5C, 0xD8};

// Marks a number label "main", "bonus" or not at all (""): its text in the mark's colour, or in
// the plain colour of a value label.
void mark_label(QLabel* l, const QString& mark)
{
    // A label that is already marked this way is left alone. A label never marked has no "drawn"
    // property, which reads as empty, so it keeps the palette it was built with.
    if (l->property("drawn").toString() == mark)
        return;
    l->setProperty("drawn", mark);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, mark.isEmpty()                  ? palette::kText
                                       : mark == QLatin1String("main") ? kDrawnMain
                                                                       : kDrawnBonus);
    l->setPalette(pal);
}

// Three blocks per row, 229 pixels apart: block 5 is column 1, row 1, at x 239, y 278.
QRect block_rect(int block) // block 1..6
{
    const int col = (block - 1) % 3;
    const int row = (block - 1) / 3;
    return QRect(10 + col * 229, kBlockTop + row * (kBlockHeight + 6), kBlockWidth, kBlockHeight);
}

// Cell of slot s (1..6) of combination c (1..30) of a page.
QRect cell_rect(int c, int s)
{
    // Five combinations per block, and the row of six cells is centred with an 11-pixel inset. For
    // example, c = 7, s = 2 lands in block 2, row 1, at x 239 + 11 + 34 = 284, y 112 + 26 + 26 =
    // 164.
    const QRect b = block_rect((c - 1) / 5 + 1);
    const int r = (c - 1) % 5;
    const int left = b.left() + (kBlockWidth - (6 * kCellWidth + 5 * 4)) / 2;
    return QRect(left + (s - 1) * (kCellWidth + 4), b.top() + 26 + r * kRowStep, kCellWidth, kCellHeight);
}

QRect tab_rect(int k)
{
    // Tabs sit 122 pixels apart, so tab 4 spans x 376..494.
    return QRect(10 + (k - 1) * (kTabWidth + 4), kTabTop, kTabWidth, kTabHeight);
}

QPixmap paint_tab(int k, bool selected)
{
    QPixmap pm(kTabWidth, kTabHeight);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, kTabHeight);
    if (selected) {
        g.setColorAt(0, QColor(0x5A, 0x8F, 0xD8));
        g.setColorAt(1, palette::kAccent);
    } else {
        g.setColorAt(0, QColor(0xFA, 0xF9, 0xF4));
        g.setColorAt(1, QColor(0xD6, 0xD2, 0xC2));
    }
    p.setBrush(g);
    p.setPen(selected ? QColor(0x1F, 0x3A, 0x66) : palette::kFrameDark);
    // The rounded rectangle reaches 6 pixels below the pixmap, so its lower corners are cut off
    // and only the top of the tab is rounded.
    p.drawRoundedRect(QRectF(0.5, 0.5, kTabWidth - 1, kTabHeight + 6), 5, 5);
    p.setFont(pgothic_font(10, true));
    p.setPen(selected ? Qt::white : palette::kCaption);
    p.drawText(QRect(0, 0, kTabWidth, kTabHeight), Qt::AlignCenter, QStringLiteral("組み合せ%1").arg(k));
    return pm;
}

// The painted background of the main window.
class MainCanvas : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette::kBackground);
        paint_panel(p, kDrawPanel, QStringLiteral("予想回"));
        paint_panel(p, kEnginePanel, QStringLiteral("予想エンジン設定"));
        paint_panel(p, kModePanel, QStringLiteral("組み合せ設定"));
        // The four AG captions use the same 76-pixel pitch and x positions as the lab_sw_ labels
        // built in build_labels, so each caption sits above its value.
        for (int i = 0; i < 4; ++i)
            paint_caption(p, QRect(kEnginePanel.left() + 8 + i * 76, kEnginePanel.top() + 20, 70, 14),
                          QStringLiteral("AG%1").arg(i + 1), pgothic_font(9, true));
        // The strip under the tabs.
        p.fillRect(QRect(10, kTabTop + kTabHeight, kWidth - 20, 3), palette::kAccent);
        for (int b = 1; b <= 6; ++b) {
            const QRect r = block_rect(b);
            paint_panel(p, r);
            paint_caption(p, QRect(r.left(), r.top() + 3, r.width(), 18), QStringLiteral("-%1-").arg(b),
                          pgothic_font(10, true));
            // Block b paints the cells of combinations (b-1)*5+1 through b*5, matching the labels
            // that cell_rect places.
            for (int c = (b - 1) * 5 + 1; c <= b * 5; ++c)
                for (int s = 1; s <= 6; ++s)
                    paint_cell(p, cell_rect(c, s));
        }
    }
};

} // namespace

void ClickableLabel::mousePressEvent(QMouseEvent* e)
{
    // The signal fires on the press, after the base handling, not on release.
    QLabel::mousePressEvent(e);
    Q_EMIT clicked();
}

MainWindow::MainWindow(Session& session)
    : QMainWindow(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                               Qt::MSWindowsFixedSizeDialogHint),
      session_(session),
      record_(new RecordStore(session, record_file_path(session.data_path()), this))
{
    // Construction order matters: the labels and tabs must exist before the following code hides
    // tab pictures and before any signal can call show_combo_page.
    setObjectName(object_name::kMainWindow);
    setWindowTitle(QStringLiteral("Nemuralto"));
    auto* canvas = new MainCanvas(this);
    canvas->setFixedSize(kWidth, kHeight);
    setCentralWidget(canvas);
    build_menus();
    build_labels(canvas);
    build_tabs(canvas);
    // The menu bar's height is added so that the canvas keeps its full 700 × 445 size below the
    // menus.
    setFixedSize(kWidth, kHeight + menuBar()->sizeHint().height());
    center_on_screen(this);

    // Opening: tab 1 selected, every combination empty.
    for (int k = 2; k <= 4; ++k)
        tabs_[k - 1][1]->hide();
    // -1 marks an empty cell, which show_combo_page shows as "--" and never colours.
    for (auto& page : session_.engine().combo_table)
        for (auto& combo : page)
            combo.fill(-1);

    // Every generation, a run's or a re-combination's, shows page 1 with its draw and mode; the
    // end of a run shows which analyses took part.
    connect(&session_, &Session::combinationsGenerated, this, &MainWindow::show_generation);
    connect(&session_, &Session::predictionFinished, this, [this] {
        // Only the labels are refreshed, not the selected page, so the user stays on the tab they
        // were viewing.
        set_switch_labels(session_.prediction().switches);
        show_combo_page(selected_page_); // the marks of the prediction just made
    });
    // A kept prediction from the record: its combinations, draw and mode, and which analyses took
    // part when its settings say so.
    connect(&session_, &Session::keptPredictionShown, this, [this] {
        // Without known switches the AG labels go back to "---", as at opening, rather than
        // keeping the previous run's values.
        if (session_.prediction().switches_known)
            set_switch_labels(session_.prediction().switches);
        else
            for (QLabel* l : lab_sw_)
                l->setText(QStringLiteral("---"));
        show_generation();
    });
    // A draw entered, corrected, imported or updated may be the predicted one: mark its numbers.
    connect(&session_, &Session::historyChanged, this, [this] { show_combo_page(selected_page_); });
    // Predictions, re-combinations and incoming draws go into the record.
    connect_record(session_, *record_);
}

void MainWindow::build_menus()
{
    // The slot is taken as auto so that any lambda fits. A shortcut is set only when one is given.
    auto add = [this](QMenu* menu, const QString& name, const QString& text, auto slot, const QKeySequence& key = {}) {
        QAction* a = menu->addAction(text);
        a->setObjectName(name);
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("ﾌｧｲﾙ(&F)"));
    file->setObjectName(QStringLiteral("menu_file"));
    add(
        file, QStringLiteral("file_hozon"), QStringLiteral("予想結果の保存"),
        [this] { save_prediction_report(session_, this); }, QKeySequence(Qt::CTRL | Qt::Key_S));
    file->addSeparator();
    add(file, QStringLiteral("file_csv_import"), QStringLiteral("CSVファイルの読み込み..."),
        [this] { import_csv_file(session_, this); });
    add(file, QStringLiteral("file_csv_export"), QStringLiteral("CSVファイルへの書き出し..."),
        [this] { export_csv_file(session_, this); });
    add(file, QStringLiteral("file_drop_old"), QStringLiteral("古い抽選データの削除..."),
        [this] { drop_oldest_draws_asking(session_, this); });
    file->addSeparator();
    add(file, QStringLiteral("file_update"), QStringLiteral("オンラインアップデート"),
        [this] { open_online_update_window(session_, this); });
    file->addSeparator();
    // Closing here goes through closeEvent, which ends the program.
    add(
        file, QStringLiteral("file_end"), QStringLiteral("Nemuraltoの終了"), [this] { close(); },
        QKeySequence(Qt::CTRL | Qt::Key_X));

    QMenu* predict = menuBar()->addMenu(QStringLiteral("予想(&Y)"));
    predict->setObjectName(QStringLiteral("menu_yosou"));
    add(predict, QStringLiteral("yosou_start"), QStringLiteral("予想(&S)"),
        [this] { open_settings_window(session_, this); });
    add(predict, QStringLiteral("yosou_kumi"), QStringLiteral("再組み合せ(&K)"), [this] { recombine(); });
    add(predict, QStringLiteral("yosou_kakunin"), QStringLiteral("当選確認(&T)"), [this] { check_prizes(); });
    add(predict, QStringLiteral("yosou_kensho"), QStringLiteral("予想の検証(&V)"),
        [this] { open_backtest_window(session_, this); });
    add(predict, QStringLiteral("yosou_kiroku"), QStringLiteral("予想と購入の記録(&R)"),
        [this] { open_record_window(session_, *record_, this); });

    QMenu* data = menuBar()->addMenu(QStringLiteral("データ(&D)"));
    data->setObjectName(QStringLiteral("menu_data"));
    // F1 to F3 open the data windows; help has no key of its own.
    add(
        data, QStringLiteral("data_suzi"), QStringLiteral("数字ﾃﾞｰﾀ"),
        [this] { open_number_stats_window(session_, this); }, QKeySequence(Qt::Key_F1));
    add(
        data, QStringLiteral("data_yosou"), QStringLiteral("予想ﾃﾞｰﾀ"),
        [this] { open_prediction_data_window(session_, this); }, QKeySequence(Qt::Key_F2));
    add(
        data, QStringLiteral("data_old"), QStringLiteral("抽選ﾃﾞｰﾀ"), [this] { open_history_browser(session_, this); },
        QKeySequence(Qt::Key_F3));
    add(data, QStringLiteral("data_ninki"), QStringLiteral("人気度と期待値(&N)"),
        [this] { open_popularity_window(session_, this); });

    QMenu* help = menuBar()->addMenu(QStringLiteral("ﾍﾙﾌﾟ(&H)"));
    help->setObjectName(QStringLiteral("menu_help"));
    add(help, QStringLiteral("help_help"), QStringLiteral("ﾍﾙﾌﾟ(&C)"), [this] { open_help_document(this); });
    help->addSeparator();
    QMenu* online = help->addMenu(QStringLiteral("Velquorｵﾝﾗｲﾝﾍﾟｰｼﾞ(&W)"));
    online->setObjectName(QStringLiteral("menu_online"));
    add(online, QStringLiteral("online_soft"), QStringLiteral("ソフトウェアの情報(&N)"),
        [this] { open_maker_page(this, MakerPage::SoftwareInfo); });
    add(online, QStringLiteral("online_support"), QStringLiteral("ｻﾎﾟｰﾄﾍﾟｰｼﾞ(&Q)"),
        [this] { open_maker_page(this, MakerPage::Support); });
    online->addSeparator();
    add(online, QStringLiteral("online_home"), QStringLiteral("Velquor ﾎｰﾑﾍﾟｰｼﾞ(&H)"),
        [this] { open_maker_page(this, MakerPage::Home); });
    help->addSeparator();
    add(help, QStringLiteral("help_version"), QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報(&A)"),
        [this] { open_about_window(session_, this); });
}

void MainWindow::build_labels(QWidget* canvas)
{
    lab_yosoukai_ = value_label(canvas, QStringLiteral("lab_yosoukai"),
                                QRect(kDrawPanel.left() + 6, kDrawPanel.top() + 22, kDrawPanel.width() - 12, 34),
                                pgothic_font(16, true), QStringLiteral("第---回"));
    lab_kumiawase_ = value_label(canvas, QStringLiteral("lab_kumiawase"),
                                 QRect(kModePanel.left() + 6, kModePanel.top() + 22, kModePanel.width() - 12, 34),
                                 pgothic_font(15, true), QStringLiteral("---"));
    for (int i = 0; i < 4; ++i)
        lab_sw_[i] = value_label(canvas, QStringLiteral("lab_sw_%1").arg(i),
                                 QRect(kEnginePanel.left() + 8 + i * 76, kEnginePanel.top() + 36, 70, 24),
                                 pgothic_font(14, true), QStringLiteral("---"));
    const QFont cell_font = gothic_font(11, true);
    // The object names use a 0-based element. For example, slot 2 of combination 7 is lab_kumi2_6,
    // matching the lab_kumi accessor.
    for (int s = 1; s <= 6; ++s)
        for (int c = 1; c <= 30; ++c)
            lab_kumi_[s - 1][c - 1] = value_label(canvas, QStringLiteral("lab_kumi%1_%2").arg(s).arg(c - 1),
                                                  cell_rect(c, s), cell_font, QStringLiteral("--"));
}

void MainWindow::build_tabs(QWidget* canvas)
{
    for (int k = 1; k <= 4; ++k) {
        // Picture 1 is the selected look and picture 0 the plain one; select_combo_page shows
        // exactly one of each pair.
        for (int pic = 0; pic <= 1; ++pic) {
            auto* l = new ClickableLabel(canvas);
            l->setObjectName(QStringLiteral("bot%1_%2").arg(k).arg(pic));
            l->setPixmap(paint_tab(k, pic == 1));
            l->setGeometry(tab_rect(k));
            l->setCursor(Qt::PointingHandCursor);
            tabs_[k - 1][pic] = l;
            // Only the plain picture acts: the selected tab's picture does nothing.
            if (pic == 0)
                connect(l, &ClickableLabel::clicked, this, [this, k] { select_combo_page(k); });
        }
    }
}

void MainWindow::show_combo_page(int page)
{
    const auto& table = session_.engine().combo_table;
    const std::optional<DrawOutcome> drawn = marked_draw();
    for (int c = 1; c <= 30; ++c)
        for (int s = 1; s <= 6; ++s) {
            // The table is indexed by page, combination and slot, all from 1, as page k of the
            // tabs.
            const int v = table[page][c][s];
            QLabel* l = lab_kumi_[s - 1][c - 1];
            l->setText(v == -1 ? QStringLiteral("--") : format_00(v));
            QString mark;
            if (drawn && v != -1) {
                // A main number takes precedence over the bonus. If 7 is drawn as a main number
                // and 12 as the bonus, a cell holding 7 is marked "main", 12 is marked "bonus" and
                // any other number stays plain.
                if (std::find(drawn->main.begin(), drawn->main.end(), v) != drawn->main.end())
                    mark = QStringLiteral("main");
                else if (v == drawn->bonus)
                    mark = QStringLiteral("bonus");
            }
            mark_label(l, mark);
        }
}

std::optional<DrawOutcome> MainWindow::predicted_draw() const
{
    // The target draw is known only after a prediction, so nothing is looked up before one.
    if (session_.prediction_state() != Session::PredictionState::Made)
        return std::nullopt;
    const DrawHistory& h = session_.history();
    const int draw = session_.prediction().target_draw_number();
    if (std::optional<DrawOutcome> drawn = draw_outcome(h, h.record_of(draw)))
        return drawn;
    // A history that an import has moved past the draw no longer holds it; the record keeps its result.
    const RecordResult<std::optional<DrawResult>> kept = record_->db().result(draw);
    // A record that fails to read, or holds no result for the draw, counts the same as a draw not
    // yet entered.
    if (kept.ok() && kept.value)
        return kept.value->outcome();
    return std::nullopt;
}

std::optional<DrawOutcome> MainWindow::marked_draw() const
{
    // When the target draw had already been seen, no number is coloured, even though check_prizes
    // can still score the combinations against it.
    if (session_.prediction().target_seen)
        return std::nullopt;
    return predicted_draw();
}

bool MainWindow::prediction_made()
{
    if (session_.prediction_state() == Session::PredictionState::Made)
        return true;
    show_info(this, QStringLiteral("予想されていません。"));
    return false;
}

void MainWindow::check_prizes()
{
    if (!prediction_made())
        return;
    const Session::Prediction& p = session_.prediction();
    const std::optional<DrawOutcome> drawn = predicted_draw();
    // target_seen is passed on so that the text can treat a draw that was known when the
    // prediction was made differently from a later one.
    show_info(this, drawn
                        ? prize_check_text(session_.engine().combo_table, *drawn, p.target_draw_number(), p.target_seen)
                        : prize_check_not_entered(p.target_draw_number()));
}

void MainWindow::select_combo_page(int k)
{
    for (int t = 1; t <= 4; ++t) {
        // Exactly one picture per tab is shown afterwards; the clickable plain picture of the
        // chosen tab is hidden, so clicking the current tab does nothing.
        tabs_[t - 1][1]->setVisible(t == k);
        tabs_[t - 1][0]->setVisible(t != k);
    }
    // The page is stored before the redraw, so that later refreshes from the session signals
    // redraw this same page.
    selected_page_ = k;
    show_combo_page(k);
}

void MainWindow::show_generation()
{
    // Selecting page 1 also redraws it, so the new combinations and their marks appear before the
    // captions change.
    select_combo_page(1);
    lab_yosoukai_->setText(draw_caption(session_.prediction().target_draw_number()));
    lab_kumiawase_->setText(mode_caption(session_.prediction().mode));
}

void MainWindow::set_switch_labels(const std::array<bool, 4>& on)
{
    for (int j = 0; j < 4; ++j)
        lab_sw_[j]->setText(switch_caption(on[j]));
}

void MainWindow::recombine()
{
    if (!prediction_made())
        return;
    // A prediction loaded from the record is only shown, never re-combined; the user gets a
    // message instead.
    if (session_.prediction().from_record) {
        show_info(this, kept_prediction_message());
        return;
    }
    // The session regenerates the combinations, and its combinationsGenerated signal brings
    // show_generation back here.
    session_.recombine(); // the mode of the last generation, again
}

bool MainWindow::event(QEvent* e)
{
    // Each activation queues its own reload check; the check itself goes to the session.
    if (e->type() == QEvent::WindowActivate) {
        // After the activation has been handled, so that the message opens over an active window.
        QMetaObject::invokeMethod(
            this, [this] { session_.reload_changed_history(this); }, Qt::QueuedConnection);
    }
    // The event is always passed on, so activation is handled normally.
    return QMainWindow::event(e);
}

void MainWindow::closeEvent(QCloseEvent* e)
{
    // Closing the main window ends the program with all its windows; nothing is asked.
    e->accept();
    // Because main turns off quit-on-last-window-closed, this quit is what ends the event loop and
    // lets main tear down the other windows.
    QCoreApplication::quit();
}

} // namespace nemu
