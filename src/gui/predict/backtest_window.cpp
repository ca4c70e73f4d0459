/*
 * Tests the prediction settings on past draws and compares the results with chance, using a worker
 * thread so the window stays responsive. The constructor builds the widgets, fills the draw span
 * from the history and shows a summary of the settings. start() checks the request, clears the old
 * figures and starts a std::thread that runs run_backtest. The thread posts its progress and its
 * result back to the GUI thread as queued calls, each tagged with the run number it started under.
 * finished() drops posts from a stale run, joins the thread and fills the summary, the per-draw
 * table and the charts. The worker shares run_ and cancel_ with the window, so stop_worker must
 * join the thread before the window closes or is destroyed.
 */
#include "gui/predict/backtest_window.h"

#include <cmath>
#include <optional>

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include "base/format.h"
#include "base/messages.h"
#include "gui/dialogs.h"
#include "gui/object_names.h"
#include "gui/open_window.h"
#include "gui/painting.h"
#include "gui/predict/predict_windows.h"
#include "gui/save_file.h"
#include "gui/session.h"
#include "gui/window_setup.h"

namespace nemu {

namespace {

// rank_table rows 1..5 as the window names them.
const std::array<QString, 6> kRankingCaptions{QString(),
                                              QStringLiteral("二次元解析"),
                                              QStringLiteral("二次元Ｗ解析"),
                                              QStringLiteral("周期解析"),
                                              QStringLiteral("分岐予測解析"),
                                              QStringLiteral("総合")};
// The rows in the order the tables list them: the total first.
constexpr std::array<int, 5> kRankingOrder{5, 1, 2, 3, 4};

// For example, tier 3 is captioned "3等".
QString tier_caption(int tier)
{
    return QStringLiteral("%1等").arg(tier);
}
// kThirdOrBetter gets its own caption. Any other figure is treated as a tier number.
QString figure_caption(int figure)
{
    return figure == kThirdOrBetter ? QStringLiteral("3等以上") : tier_caption(figure);
}

// 比: observed / expected, or a dash when nothing is expected or nothing was observed.
QString ratio_text(double observed, double expected)
{
    // Shows two decimals: 12 observed against 8.0 expected gives "1.50".
    const std::optional<double> ratio = figure_ratio(observed, expected);
    return ratio ? QString::number(*ratio, 'f', 2) : QStringLiteral("–");
}

// The session keeps the check box's state while the program runs, for the next window.
constexpr char kBaselineProperty[] = "nemu_backtest_baseline";

// What the figures of the summary mean, and what they do not claim.
const char* const kExplanation =
    "観測: 予想した組み合せのうち実際に当たった数（上の表、通り）、当選数字が順位の上位k個に入った数の平均"
    "（下の表）。\n"
    "期待値: 抽選と無関係な組み合せ・順位で平均して起こる値。比 = 観測 ÷ 期待値（どちらかが0のときは「–」）。\n"
    "±2標準偏差: 抽選と無関係なら、観測はたいていこの範囲に入ります。同じ回の120通りは数字を共有するので、"
    "独立な120通りよりばらつきが大きく、その分も含めて正確に求めています。\n"
    "p値: 抽選と無関係な組み合せ・順位で、観測以上になる確率（片側: 偶然より多いかだけを調べます）。"
    "当選した組み合せの数のp値は各回の抽選を模擬して求め、p値の欄にマウスを置くと、模擬抽選で観測以上になった回数を示します。\n"
    "補正後p値: 多くの数値を同時に調べたことを考えに入れたp値（Holm法）。0.05未満なら偶然ではまれな多さです。"
    "範囲より下の数値や、範囲より上でも補正後p値が0.05以上の数値は、偶然より多いとは言えません。\n"
    "ランダムの観測・ランダムのp値・ランダムの補正後p値（「ランダムな組み合せと比べる」のとき）: "
    "各回120通りの無作為な組み合せを同じ回で採点した結果です。予想の欄と並べて読めます。"
    "その補正はランダムの6個の数値の中だけで行います。\n"
    "抽選は無作為です。ここに示すのは過去の回での数値だけで、次の抽選が予想できることを示すものではありません。";

// The p-value of a ticket figure with the simulated runs behind it, as a tool tip.
QString simulated_tip(const TierSummary& t, int simulations)
{
    // Shows the count behind the p-value. With 999 simulations and 49 at least as high as
    // observed, the tip reads p = (1 + 49) ÷ (999 + 1) = 0.05.
    return QStringLiteral("模擬抽選%1回のうち観測以上: %2回 (p = (1 + %2) ÷ (%1 + 1))")
        .arg(grouped(simulations), grouped(t.simulated_at_least));
}

QString decimal(double v, int digits)
{
    return QString::number(v, 'f', digits);
}

// Values of 0.001 and above get three decimals, so 0.0456 shows as "0.046". Smaller values use
// one-digit scientific notation, so 0.00042 shows as "4.2e-04" rather than rounding to "0.000".
QString p_text(double p)
{
    if (p >= 0.001)
        return QString::number(p, 'f', 3);
    return QString::number(p, 'e', 1);
}

// Turns the first problem check_backtest_input found into the warning start() shows.
// BacktestInputError::None falls through to an empty string.
QString input_message(const BacktestInputCheck& c, const BacktestRequest& r)
{
    switch (c.error) {
    case BacktestInputError::NoDraws:
        return QStringLiteral("検証できる回がありません。");
    case BacktestInputError::NotConsecutive:
        return QStringLiteral("第%1回のデータがありません。").arg(c.draw);
    case BacktestInputError::IncompleteDraw:
        return QStringLiteral("第%1回の当選数字が正しくありません。").arg(c.draw);
    case BacktestInputError::TooFewDraws:
        return QStringLiteral("データが少なすぎます。検証する回の前に%1回以上のデータが必要です。")
            .arg(kMinDrawsBeforeTarget);
    case BacktestInputError::TargetsOutside:
        // A reversed span gets its own message, because the allowed-range message would not say
        // what is wrong when both ends lie inside the range.
        if (r.targets.first > r.targets.last)
            return QStringLiteral("検証する回の始めが終わりより後になっています。");
        return QStringLiteral("検証する回は第%1回から第%2回までの範囲で指定してください。")
            .arg(c.allowed.first)
            .arg(c.allowed.last);
    case BacktestInputError::WindowOutside:
        return QStringLiteral("参照する回数は1から%1までで指定してください。").arg(kMaxBacktestWindow);
    case BacktestInputError::InvalidSettings:
        return QStringLiteral("予想の設定が正しくありません。");
    case BacktestInputError::NoAlgorithm:
        return run_error_message(RunError::NoAlgorithm);
    case BacktestInputError::SimulationsOutside:
        return QStringLiteral("模擬抽選の回数は%1から%2までで指定してください。")
            .arg(kMinSimulations)
            .arg(kMaxSimulations);
    case BacktestInputError::None:
        break;
    }
    return {};
}

// The analyses on or off with their parameters, the narrowing and the combination settings.
QString settings_summary(const PredictionSettings& s)
{
    // Makes a Roman numeral from U+2160 (Ⅰ). With offset 1, index 0 gives Ⅰ and index 2 gives Ⅲ.
    const auto level = [](int index, int offset) {
        return QStringLiteral("検索レベル") + QChar(0x2160 + index + offset - 1);
    };
    const std::array<QString, 3> waves{QStringLiteral("基本波"), QStringLiteral("補正波"),
                                       QStringLiteral("基本波+補正波")};
    // A wave index outside 0..2 shows "?" instead of reading past the array.
    const auto wave = [&](int i) { return i >= 0 && i < 3 ? waves[size_t(i)] : QStringLiteral("?"); };
    // The settings store these zero-based and the caption is one-based, so up 0 and down 2 show as
    // "優良1・不良3".
    const auto narrow = [](int up, int down) { return QStringLiteral("優良%1・不良%2").arg(up + 1).arg(down + 1); };
    const auto on = [](bool b) { return switch_caption(b); };
    QStringList lines;
    // The first two lines pair the analyses two per line, each with its on/off state, search level
    // or wave, and narrowing.
    lines << QStringLiteral("二次元解析 %1 (%2, %3)   周期解析 %4 (%5, %6)")
                 .arg(on(s.chk_sw[0]), level(s.com_ken1, 1), narrow(s.com_up1, s.com_down1), on(s.chk_sw[1]),
                      wave(s.com_nami), narrow(s.com_up3, s.com_down3));
    lines << QStringLiteral("二次元Ｗ解析 %1 (%2, %3)   分岐予測解析 %4 (%5)")
                 .arg(on(s.chk_sw[2]), level(s.com_ken2, 1), narrow(s.com_up2, s.com_down2), on(s.chk_sw[3]),
                      narrow(s.com_up4, s.com_down4));
    lines << QStringLiteral("組み合せ: 優良絞込み%1・不良絞込み%2, %3")
                 .arg(s.com_up + 1)
                 .arg(s.com_down + 1)
                 .arg(mode_caption(s.com_kumi));
    return lines.join(QLatin1Char('\n'));
}

// Makes a read-only table with no selection and no row header. The row height is the font height
// plus 8 pixels, and the fixed tier height and minimum hits height below are computed from it.
QTableWidget* make_table(const QString& name, const QStringList& headers)
{
    auto* t = new QTableWidget(0, int(headers.size()));
    t->setObjectName(name);
    t->setHorizontalHeaderLabels(headers);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionMode(QAbstractItemView::NoSelection);
    t->verticalHeader()->setVisible(false);
    t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 8);
    return t;
}

// Every call makes a new item. The table takes ownership and deletes whatever item was in that
// cell before.
void set_cell(QTableWidget* t, int row, int column, const QString& text, bool right = true)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    t->setItem(row, column, item);
}

// Shows `chart` in `view` in place of the one it showed.
void set_chart(QChartView* view, QChart* chart)
{
    // The view takes ownership of the new chart and releases the old one without deleting it, so
    // the old chart is deleted here to avoid a leak. Deleting it only after setChart means the
    // view never points at a freed chart.
    QChart* old = view->chart();
    view->setChart(chart);
    delete old;
}

} // namespace

BacktestWindow::BacktestWindow(Session& session, QWidget* parent)
    : QWidget(parent, Qt::Window),
      session_(session)
{
    // The object name is also the key open_backtest_window uses to find the window.
    setObjectName(object_name::kBacktestWindow);
    setWindowTitle(QStringLiteral("予想の検証"));
    // The window deletes itself when closed, so closeEvent runs first and the destructor then runs
    // on an already joined worker.
    setAttribute(Qt::WA_DeleteOnClose);
    // set_defaults and refresh_settings write into widgets that build creates, so build must come
    // first.
    build();
    set_defaults();
    refresh_settings();
    resize(900, 700);
    center_on_screen(this);
}

BacktestWindow::~BacktestWindow()
{
    // The worker's lambdas capture this, so the thread must be joined before the members it
    // touches go away.
    stop_worker();
}

void BacktestWindow::build()
{
    // The widgets are created before the connects below, which need start_, cancel_button_, save_
    // and open_settings_ to exist.
    QGroupBox* conditions = build_conditions();
    QHBoxLayout* actions = build_actions();
    build_tabs();

    // The state of the run (under way, stopped, what was tested) stays in view above the pages,
    // however the summary is scrolled.
    totals_ = new QLabel(this);
    totals_->setObjectName(QStringLiteral("lab_totals"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(conditions);
    layout->addLayout(actions);
    layout->addWidget(totals_);
    layout->addWidget(tabs_, 1);

    connect(start_, &QPushButton::clicked, this, [this] { start(); });
    connect(cancel_button_, &QPushButton::clicked, this, [this] { cancel(); });
    connect(save_, &QPushButton::clicked, this, [this] { save_csv(); });
    connect(open_settings_, &QPushButton::clicked, this, [this] { open_settings_window(session_, parentWidget()); });
    // A finished prediction changes the settings the next run will use. During a run the summary
    // keeps showing the settings that run is using.
    connect(&session_, &Session::predictionFinished, this, [this] {
        if (!running())
            refresh_settings();
    });
    // Starts idle. With no result yet, saving is disabled as well.
    set_running(false);
}

// The targets, the window the predictions see, the baseline and the prediction settings.
QGroupBox* BacktestWindow::build_conditions()
{
    auto* conditions = new QGroupBox(QStringLiteral("条件"), this);
    auto* grid = new QGridLayout(conditions);
    // Makes a spin box named for lookup and limited to [min, max].
    const auto spin = [&](const QString& name, int min, int max) {
        auto* s = new QSpinBox(conditions);
        s->setObjectName(name);
        s->setRange(min, max);
        return s;
    };
    // Both draw boxes accept any value from 1 to 99999. check_backtest_input enforces the real
    // limits when a run starts.
    from_ = spin(QStringLiteral("spin_from"), 1, 99999);
    to_ = spin(QStringLiteral("spin_to"), 1, 99999);
    window_ = spin(QStringLiteral("spin_window"), 1, kMaxBacktestWindow);
    window_->setValue(kDefaultBacktestWindow);
    auto* range = new QHBoxLayout;
    range->addWidget(new QLabel(QStringLiteral("検証する回"), conditions));
    range->addWidget(from_);
    range->addWidget(new QLabel(QStringLiteral("から"), conditions));
    range->addWidget(to_);
    range->addWidget(new QLabel(QStringLiteral("まで"), conditions));
    range->addSpacing(24);
    range->addWidget(new QLabel(QStringLiteral("参照する回数"), conditions));
    range->addWidget(window_);
    range->addSpacing(24);
    baseline_ = new QCheckBox(QStringLiteral("ランダムな組み合せと比べる"), conditions);
    baseline_->setObjectName(QStringLiteral("chk_baseline"));
    baseline_->setToolTip(QStringLiteral("各回120通りの無作為な組み合せも同じ回で採点し、予想と並べて表示します。"));
    // The check box starts in the state stored on the session, and toggling it writes the state
    // back.
    baseline_->setChecked(session_.property(kBaselineProperty).toBool());
    connect(baseline_, &QCheckBox::toggled, this, [this](bool on) { session_.setProperty(kBaselineProperty, on); });
    range->addWidget(baseline_);
    range->addStretch(1);
    grid->addLayout(range, 0, 0, 1, 2);

    settings_text_ = new QLabel(conditions);
    settings_text_->setObjectName(QStringLiteral("lab_settings"));
    settings_text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    open_settings_ = new QPushButton(QStringLiteral("予想設定を開く"), conditions);
    open_settings_->setObjectName(QStringLiteral("bot_settings"));
    grid->addWidget(new QLabel(QStringLiteral("予想の設定:"), conditions), 1, 0, Qt::AlignTop);
    auto* settings_row = new QHBoxLayout;
    settings_row->addWidget(settings_text_, 1);
    settings_row->addWidget(open_settings_, 0, Qt::AlignTop);
    grid->addLayout(settings_row, 1, 1);
    grid->setColumnStretch(1, 1);
    return conditions;
}

// Start, cancel, the progress and saving the table.
QHBoxLayout* BacktestWindow::build_actions()
{
    start_ = new QPushButton(QStringLiteral("開始"), this);
    start_->setObjectName(QStringLiteral("bot_start"));
    cancel_button_ = new QPushButton(QStringLiteral("中止"), this);
    cancel_button_->setObjectName(QStringLiteral("bot_cancel"));
    save_ = new QPushButton(QStringLiteral("CSVで保存"), this);
    save_->setObjectName(QStringLiteral("bot_csv"));
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("progress"));
    // A range of 0..1 at 0 shows an empty bar until start() sets the range to the number of target
    // draws.
    bar_->setRange(0, 1);
    bar_->setValue(0);
    auto* actions = new QHBoxLayout;
    actions->addWidget(start_);
    actions->addWidget(cancel_button_);
    actions->addWidget(bar_, 1);
    actions->addWidget(save_);
    return actions;
}

// The totals, the tier and hit figures against chance, the verdict and what the figures mean.
QWidget* BacktestWindow::build_summary_page()
{
    // Columns 7 to 9 hold the random-combination figures and are shown only after a run that
    // scored them.
    tiers_ = make_table(QStringLiteral("table_tiers"),
                        {QStringLiteral("等級"), QStringLiteral("観測"), QStringLiteral("期待値"),
                         QStringLiteral("±2標準偏差"), QStringLiteral("比"), QStringLiteral("p値"),
                         QStringLiteral("補正後p値"), QStringLiteral("ランダムの観測"), QStringLiteral("ランダムのp値"),
                         QStringLiteral("ランダムの補正後p値")});
    hits_ = make_table(QStringLiteral("table_hits"),
                       {QStringLiteral("順位"), QStringLiteral("上位"), QStringLiteral("観測(平均的中数)"),
                        QStringLiteral("期待値"), QStringLiteral("比"), QStringLiteral("p値"),
                        QStringLiteral("補正後p値"), QStringLiteral("回数")});
    // The tier figures are shown whole.
    constexpr int tier_rows = kTicketFigures - 1;
    // The row count never changes. The height is set to the header plus every row plus the frames,
    // so all figures show without a scroll bar.
    tiers_->setRowCount(tier_rows);
    tiers_->setFixedHeight(tiers_->horizontalHeader()->sizeHint().height() +
                           tier_rows * tiers_->verticalHeader()->defaultSectionSize() + 2 * tiers_->frameWidth() + 2);
    tiers_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The random columns stay hidden until fill_summary finds a baseline.
    for (int c = 7; c < tiers_->columnCount(); ++c)
        tiers_->setColumnHidden(c, true);
    verdict_ = new QLabel(this);
    verdict_->setObjectName(QStringLiteral("lab_verdict"));
    verdict_->setWordWrap(true);
    QFont bold = verdict_->font();
    bold.setBold(true);
    verdict_->setFont(bold);
    auto* explanation = new QLabel(QString::fromUtf8(kExplanation), this);
    explanation->setObjectName(QStringLiteral("lab_explanation"));
    explanation->setWordWrap(true);
    explanation->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* summary_page = new QWidget;
    auto* summary_layout = new QVBoxLayout(summary_page);
    summary_layout->addWidget(new QLabel(QStringLiteral("当選した組み合せの数 (各回120通り)"), summary_page));
    summary_layout->addWidget(tiers_);
    summary_layout->addWidget(new QLabel(QStringLiteral("当選数字が順位の上位に入った数"), summary_page));
    // At least a few rows of the hits, however small the window: the page scrolls instead.
    hits_->setMinimumHeight(hits_->horizontalHeader()->sizeHint().height() +
                            6 * hits_->verticalHeader()->defaultSectionSize() + 2 * hits_->frameWidth() + 2);
    // The hits table takes the page's spare height. Its minimum height of six rows makes the
    // scroll area scroll instead of squeezing it.
    summary_layout->addWidget(hits_, 1);
    summary_layout->addWidget(verdict_);
    summary_layout->addWidget(explanation);
    return summary_page;
}

// One row per target: its numbers, the tiers its combinations reached, the rankings' hits.
void BacktestWindow::build_targets_table()
{
    // The columns are the draw, its numbers and its bonus, one per prize tier, then one per
    // ranking (in kRankingOrder) and top size. fill_targets writes in this same order, so the two
    // must stay in step.
    QStringList headers{QStringLiteral("回"), QStringLiteral("当選数字"), QStringLiteral("ボーナス")};
    for (int tier = 1; tier <= kPrizeTiers; ++tier)
        headers << tier_caption(tier);
    for (const int row : kRankingOrder)
        for (const int k : kTopSizes)
            headers << QStringLiteral("%1 上位%2").arg(kRankingCaptions[size_t(row)]).arg(k);
    per_target_ = make_table(QStringLiteral("table_targets"), headers);
}

// The cumulative prize tickets and the mean top-k hits, filled after a run.
QWidget* BacktestWindow::build_chart_page()
{
    // Each view starts with its own default chart. set_chart replaces it after every run or clear.
    tickets_chart_ = new QChartView;
    tickets_chart_->setObjectName(QStringLiteral("chart_tickets"));
    tickets_chart_->setRenderHint(QPainter::Antialiasing);
    hits_chart_ = new QChartView;
    hits_chart_->setObjectName(QStringLiteral("chart_hits"));
    hits_chart_->setRenderHint(QPainter::Antialiasing);
    auto* band_note = new QLabel(QStringLiteral("帯は回ごとの時点で求めた期待値±2標準偏差です。"
                                                "累計の線が全体としてこの帯に収まる確率を示すものではなく、"
                                                "多くの回を見れば偶然でも帯を出ることがあります。"));
    band_note->setObjectName(QStringLiteral("lab_band_note"));
    band_note->setWordWrap(true);
    auto* chart_page = new QWidget;
    auto* chart_layout = new QVBoxLayout(chart_page);
    chart_layout->addWidget(tickets_chart_, 1);
    chart_layout->addWidget(band_note);
    chart_layout->addWidget(hits_chart_, 1);
    return chart_page;
}

// The summary (scrolling when the window is small), the per-target table and the charts.
void BacktestWindow::build_tabs()
{
    QWidget* summary_page = build_summary_page();
    build_targets_table();
    QWidget* chart_page = build_chart_page();

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("tabs"));
    // Because the page is resizable, it fills the width and scrolls vertically only when the hits
    // table's minimum height no longer fits.
    auto* summary_scroll = new QScrollArea;
    summary_scroll->setObjectName(QStringLiteral("scroll_summary"));
    summary_scroll->setWidgetResizable(true);
    summary_scroll->setFrameShape(QFrame::NoFrame);
    summary_scroll->setWidget(summary_page);
    tabs_->addTab(summary_scroll, QStringLiteral("集計"));
    tabs_->addTab(per_target_, QStringLiteral("回ごと"));
    tabs_->addTab(chart_page, QStringLiteral("グラフ"));
}

// The targets of the command's defaults: every draw of the history with enough draws before it.
void BacktestWindow::set_defaults()
{
    // backtest_targets gives the span of draws that have enough history before them. If there is
    // none, both boxes show the last draw, and start() then reports the shortage. An empty history
    // leaves both boxes at their minimum of 1.
    const std::vector<RealDraw> draws = draws_from_history(session_.history(), session_.history().first_draw);
    if (const std::optional<TargetSpan> all = backtest_targets(draws)) {
        from_->setValue(all->first);
        to_->setValue(all->last);
    } else if (!draws.empty()) {
        from_->setValue(draws.back().draw);
        to_->setValue(draws.back().draw);
    }
}

// The settings of the last prediction run, the settings window's defaults before the first.
void BacktestWindow::refresh_settings()
{
    // Until a prediction has been made, default-constructed settings are used and shown.
    settings_ = session_.prediction_state() == Session::PredictionState::Made ? session_.prediction().settings
                                                                              : PredictionSettings{};
    settings_text_->setText(settings_summary(settings_));
}

void BacktestWindow::changeEvent(QEvent* e)
{
    // A prediction may have run while this window's backtest ran.
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && !running())
        refresh_settings();
    QWidget::changeEvent(e);
}

void BacktestWindow::set_running(bool running)
{
    // Every input is locked during a run, so the figures always match the conditions shown. Saving
    // needs a finished, non-empty result.
    start_->setEnabled(!running);
    cancel_button_->setEnabled(running);
    save_->setEnabled(!running && !result_.targets.empty());
    from_->setEnabled(!running);
    to_->setEnabled(!running);
    window_->setEnabled(!running);
    baseline_->setEnabled(!running);
    open_settings_->setEnabled(!running);
}

void BacktestWindow::start()
{
    if (running())
        return;
    // The request uses the settings of the latest prediction, not whatever was shown when the
    // window opened.
    refresh_settings();
    // The worker gets its own vector built here, held by a shared_ptr to const, so it never reads
    // the session's history while the GUI thread may change it.
    auto draws = std::make_shared<const std::vector<RealDraw>>(
        draws_from_history(session_.history(), session_.history().first_draw));
    BacktestRequest request;
    request.targets = {from_->value(), to_->value()};
    request.window = window_->value();
    request.settings = settings_;
    request.baseline = baseline_->isChecked();
    // The check runs before anything changes, so a rejected request leaves the previous result on
    // screen.
    const BacktestInputCheck check = check_backtest_input(*draws, request);
    if (!check.ok()) {
        show_warning(this, input_message(check, request));
        return;
    }
    // The figures of an earlier run go: what the window shows is the run it is doing.
    clear_result();
    totals_->setText(QStringLiteral("検証中: 第%1回〜第%2回 (%3回)")
                         .arg(request.targets.first)
                         .arg(request.targets.last)
                         .arg(request.targets.size()));
    // The bar counts target draws. The worker's progress calls may reset the maximum to their own
    // total.
    bar_->setRange(0, request.targets.size());
    bar_->setValue(0);
    // The flag is cleared here, otherwise a cancel left over from an earlier run would stop this
    // run at once.
    cancel_ = false;
    // Each run gets a new number. Progress and result posts carry it, and cancel(), closeEvent()
    // and finished() compare against run_ so that posts from a replaced run are ignored.
    const quint64 run = ++run_;
    set_running(true);
    // The thread captures this. stop_worker (from the destructor, cancel and closeEvent) and
    // finished() join it, so it never outlives the window.
    worker_ = std::thread([this, draws, request, run] {
        BacktestControl control;
        control.cancel = &cancel_;
        // This is called on the worker thread. It only posts a queued call, so the bar is touched
        // only on the GUI thread.
        control.progress = [this, run](int done, int total) {
            QMetaObject::invokeMethod(
                this,
                [this, run, done, total] {
                    if (run == run_) {
                        bar_->setMaximum(total);
                        bar_->setValue(done);
                    }
                },
                Qt::QueuedConnection);
        };
        // The result is moved into the queued lambda, and finished() receives it on the GUI
        // thread.
        BacktestResult result = run_backtest(*draws, request, control);
        QMetaObject::invokeMethod(
            this, [this, run, r = std::move(result)]() mutable { finished(run, std::move(r)); }, Qt::QueuedConnection);
    });
}

void BacktestWindow::stop_worker()
{
    // run_backtest was given a pointer to this flag through BacktestControl. Setting it before the
    // join asks the run to stop instead of waiting for it to finish. The join blocks the GUI
    // thread until the worker returns.
    cancel_ = true;
    if (worker_.joinable())
        worker_.join();
}

void BacktestWindow::cancel()
{
    if (!running())
        return;
    stop_worker();
    ++run_; // what the stopped run still posts is dropped
    bar_->setValue(0);
    // The partial figures are discarded. After a cancel the window shows no result at all.
    clear_result();
    totals_->setText(QStringLiteral("検証を中止しました。結果はありません。"));
    set_running(false);
}

void BacktestWindow::finished(quint64 run, BacktestResult result)
{
    // A result from a run that was cancelled or replaced is dropped here.
    if (run != run_)
        return;
    if (worker_.joinable())
        worker_.join(); // it has posted its result and is ending
    // A result that is not ok is reported the same way as a cancelled run.
    if (result.ok()) {
        result_ = std::move(result);
        show_result();
    } else {
        clear_result();
        totals_->setText(QStringLiteral("検証を中止しました。結果はありません。"));
    }
    set_running(false);
}

void BacktestWindow::closeEvent(QCloseEvent* e)
{
    stop_worker();
    // Bumping the run number makes any progress or result the worker posted before the join be
    // ignored if it is still queued.
    ++run_;
    QWidget::closeEvent(e);
}

void BacktestWindow::clear_result()
{
    // Clearing result_ also disables saving at the next set_running(false), since save_ needs
    // targets.
    result_ = {};
    totals_->clear();
    verdict_->clear();
    // The tier rows are kept, because the fixed table height depends on them. Only their items are
    // deleted. takeItem hands ownership back, which is why the items are deleted here.
    for (int r = 0; r < tiers_->rowCount(); ++r)
        for (int c = 0; c < tiers_->columnCount(); ++c)
            delete tiers_->takeItem(r, c);
    hits_->setRowCount(0);
    per_target_->setRowCount(0);
    // Each view gets an empty chart, and set_chart deletes the chart of the previous run.
    for (QChartView* view : {tickets_chart_, hits_chart_})
        set_chart(view, new QChart);
}

void BacktestWindow::show_result()
{
    // All three parts read result_, which finished() has just set.
    fill_summary();
    fill_targets();
    fill_charts();
}

void BacktestWindow::fill_summary()
{
    const BacktestSummary& s = result_.summary;
    totals_->setText(QStringLiteral("検証した回: %1回   予想した組み合せ: %2通り   模擬抽選: 各回%3回")
                         .arg(grouped(s.targets), grouped(s.tickets), grouped(s.simulations)));
    // Figure 0 is skipped: row r shows figure r + 1, as in the column captions of fill_targets'
    // tiers.
    tiers_->setRowCount(kTicketFigures - 1);
    for (int f = 1; f < kTicketFigures; ++f) {
        const TierSummary& t = s.tiers[size_t(f)];
        const int r = f - 1;
        set_cell(tiers_, r, 0, figure_caption(f), false);
        set_cell(tiers_, r, 1, QString::number(t.observed));
        // Expectations below 10 get three decimals and larger ones get one.
        set_cell(tiers_, r, 2, decimal(t.expected, t.expected < 10 ? 3 : 1));
        // The band is clamped at zero. With expected 1.0 and SD 0.8 it shows "0.00 〜 2.60", and
        // with expected 4.2 and SD 1.5 it shows "1.20 〜 7.20".
        set_cell(tiers_, r, 3,
                 QStringLiteral("%1 〜 %2")
                     .arg(decimal(std::max(0.0, t.expected - 2 * t.sd_total), t.expected < 10 ? 2 : 1),
                          decimal(t.expected + 2 * t.sd_total, t.expected < 10 ? 2 : 1)));
        set_cell(tiers_, r, 4, ratio_text(double(t.observed), t.expected));
        set_cell(tiers_, r, 5, p_text(t.p_value));
        // The p-value item was created just above, so item(r, 5) is never null here.
        tiers_->item(r, 5)->setToolTip(simulated_tip(t, s.simulations));
        set_cell(tiers_, r, 6, p_text(t.p_adjusted));
        // Without a baseline these cells stay empty, as clear_result left them.
        if (s.has_baseline) {
            const TierSummary& b = s.baseline[size_t(f)];
            set_cell(tiers_, r, 7, QString::number(b.observed));
            set_cell(tiers_, r, 8, p_text(b.p_value));
            tiers_->item(r, 8)->setToolTip(simulated_tip(b, s.simulations));
            set_cell(tiers_, r, 9, p_text(b.p_adjusted));
        }
    }
    for (int c = 7; c < tiers_->columnCount(); ++c)
        tiers_->setColumnHidden(c, !s.has_baseline);
    // The hits table grows one row at a time, and a ranking/top-size pair with no target draws
    // gets no row.
    int rows = 0;
    hits_->setRowCount(0);
    for (const int row : kRankingOrder) {
        for (size_t ki = 0; ki < kTopSizes.size(); ++ki) {
            const HitSummary& h = s.hits[size_t(row)][ki];
            if (h.targets == 0)
                continue;
            hits_->setRowCount(rows + 1);
            set_cell(hits_, rows, 0, kRankingCaptions[size_t(row)], false);
            set_cell(hits_, rows, 1, QStringLiteral("%1個").arg(h.k));
            set_cell(hits_, rows, 2, decimal(h.mean, 3));
            set_cell(hits_, rows, 3, decimal(h.expected_mean, 3));
            set_cell(hits_, rows, 4, ratio_text(h.mean, h.expected_mean));
            set_cell(hits_, rows, 5, p_text(h.p_value));
            set_cell(hits_, rows, 6, p_text(h.p_adjusted));
            set_cell(hits_, rows, 7, QString::number(h.targets));
            ++rows;
        }
    }
    // A run with a baseline adds the random combinations' verdict on a second line, so the two can
    // be compared.
    QString verdict = backtest_verdict(s.verdict);
    if (s.has_baseline)
        verdict += QStringLiteral("\nランダムな組み合せ: ") + backtest_verdict(s.baseline_verdict);
    verdict_->setText(verdict);
    // The columns are sized after every cell is filled, so they fit the widest figure.
    tiers_->resizeColumnsToContents();
    hits_->resizeColumnsToContents();
}

void BacktestWindow::fill_targets()
{
    const std::vector<BacktestTarget>& targets = result_.targets;
    per_target_->setRowCount(int(targets.size()));
    for (int i = 0; i < int(targets.size()); ++i) {
        const BacktestTarget& t = targets[size_t(i)];
        QStringList numbers;
        for (const int n : t.main)
            numbers << format_00(n);
        set_cell(per_target_, i, 0, QString::number(t.draw));
        set_cell(per_target_, i, 1, numbers.join(QLatin1Char(' ')), false);
        set_cell(per_target_, i, 2, format_00(t.bonus));
        // Column 3 is the first tier column, after the draw, numbers and bonus, matching the
        // headers of build_targets_table.
        int c = 3;
        for (int tier = 1; tier <= kPrizeTiers; ++tier)
            set_cell(per_target_, i, c++, QString::number(t.score.combos.tier_counts[size_t(tier)]));
        for (const int row : kRankingOrder)
            for (size_t ki = 0; ki < kTopSizes.size(); ++ki)
                set_cell(per_target_, i, c++,
                         t.score.rankings.ranked[size_t(row)] ? QString::number(t.score.rankings.hits[size_t(row)][ki])
                                                              : QString());
    }
    per_target_->resizeColumnsToContents();
}

namespace {

// The running total of prize combinations (any tier), by target.
QLineSeries* cumulative_series(const std::vector<BacktestTarget>& targets, bool baseline, double& top)
{
    // Raises top to the largest running total so the y axis covers every line. For example, prize
    // counts of 0, 2 and 1 give points 0, 2 and 3. With baseline set it sums the random
    // combinations' counts instead.
    auto* series = new QLineSeries;
    int64_t sum = 0;
    for (const BacktestTarget& t : targets) {
        sum += ticket_figure((baseline ? t.score.baseline : t.score.combos).tier_counts, kAnyPrize);
        series->append(t.draw, double(sum));
        top = std::max(top, double(sum));
    }
    return series;
}

// Cumulative prize combinations (any tier) against their expectation by chance and its band of
// +-2 SD, each point from the exact variance of the targets up to it (they share numbers, so it
// is wider than for independent tickets); the random combinations' line beside them when the run
// scored them.
QChart* tickets_chart(const std::vector<BacktestTarget>& targets, bool baseline, const QFont& font)
{
    // The expectation adds tickets × probability for each draw, and the variance adds each draw's
    // variance. So with per-draw variances of 4 and 5, the second point's band is the mean ± 2 ×
    // 3.
    auto* chart = new QChart;
    chart->setTitle(QStringLiteral("当選した組み合せの累計 (1等〜5等)"));
    chart->setTitleFont(font);
    // top starts at 1 so that a run with no prizes and no expectation still gets a non-empty y
    // range.
    double top = 1;
    QLineSeries* observed = cumulative_series(targets, false, top);
    observed->setName(QStringLiteral("予想の当選"));
    QLineSeries* random = baseline ? cumulative_series(targets, true, top) : nullptr;
    auto* expected = new QLineSeries;
    expected->setName(QStringLiteral("期待値"));
    auto* upper = new QLineSeries;
    auto* lower = new QLineSeries;
    double mean = 0, variance = 0;
    const double p = figure_probability(kAnyPrize);
    for (const BacktestTarget& t : targets) {
        mean += t.score.combos.tickets * p;
        variance += t.score.variance[kAnyPrize];
        const double sd = std::sqrt(variance);
        expected->append(t.draw, mean);
        upper->append(t.draw, mean + 2 * sd);
        lower->append(t.draw, std::max(0.0, mean - 2 * sd));
        top = std::max(top, mean + 2 * sd);
    }
    auto* band = new QAreaSeries(upper, lower);
    // The area series does not own its edges: they go with it.
    upper->setParent(band);
    lower->setParent(band);
    band->setName(QStringLiteral("±2標準偏差 (回ごとの時点で)"));
    band->setColor(QColor(180, 200, 240, 140));
    band->setBorderColor(QColor(180, 200, 240));
    chart->addSeries(band);
    chart->addSeries(expected);
    if (random) {
        random->setName(QStringLiteral("ランダムな組み合せの当選"));
        random->setPen(QPen(QColor(40, 150, 60), 1.5));
        chart->addSeries(random);
    }
    chart->addSeries(observed);
    expected->setPen(QPen(QColor(40, 80, 200), 1.5, Qt::DashLine));
    observed->setPen(QPen(QColor(200, 40, 40), 2));
    auto* ax = new QValueAxis;
    ax->setLabelFormat(QStringLiteral("%d"));
    ax->setTitleText(QStringLiteral("回"));
    // The x range is at least one draw wide, so a single target draw gets the range draw..draw+1
    // instead of an empty range. With no targets the axis keeps its default range.
    if (!targets.empty())
        ax->setRange(targets.front().draw, std::max(targets.back().draw, targets.front().draw + 1));
    auto* ay = new QValueAxis;
    ay->setLabelFormat(QStringLiteral("%d"));
    ay->setTitleText(QStringLiteral("通り"));
    // Adds 5% headroom above the highest line or band edge before rounding to nice numbers.
    ay->setRange(0, top * 1.05);
    ay->applyNiceNumbers();
    chart->addAxis(ax, Qt::AlignBottom);
    chart->addAxis(ay, Qt::AlignLeft);
    // Series can only attach to axes already added to the chart, so the axes are added first.
    // Every series, the band included, shares the same two axes.
    for (QAbstractSeries* series : chart->series()) {
        series->attachAxis(ax);
        series->attachAxis(ay);
    }
    chart->legend()->setFont(font);
    chart->legend()->setAlignment(Qt::AlignBottom);
    return chart;
}

// Mean top-k hits of each ranking against 6k/43.
QChart* hits_chart(const BacktestSummary& s, const QFont& font)
{
    // The chance line sits at the category indices 0, 1, … of the top sizes, so it lines up with
    // the bar groups.
    auto* hits = new QChart;
    hits->setTitle(QStringLiteral("上位k個に入った当選数字の平均的中数"));
    hits->setTitleFont(font);
    auto* bars = new QBarSeries;
    for (const int row : kRankingOrder) {
        // A ranking is left out when its first top size covers no target draw, as the hits table
        // leaves out rows with no draws.
        if (s.hits[size_t(row)][0].targets == 0)
            continue;
        auto* set = new QBarSet(kRankingCaptions[size_t(row)]);
        for (size_t ki = 0; ki < kTopSizes.size(); ++ki)
            *set << s.hits[size_t(row)][ki].mean;
        bars->append(set);
    }
    hits->addSeries(bars);
    auto* chance = new QLineSeries;
    chance->setName(QStringLiteral("期待値 6k/43"));
    chance->setPen(QPen(Qt::black, 2, Qt::DashLine));
    for (size_t ki = 0; ki < kTopSizes.size(); ++ki)
        chance->append(double(ki), expected_top_k_hits(kTopSizes[ki]));
    hits->addSeries(chance);
    auto* categories = new QBarCategoryAxis;
    for (const int k : kTopSizes)
        categories->append(QStringLiteral("上位%1個").arg(k));
    auto* hy = new QValueAxis;
    hy->setTitleText(QStringLiteral("平均的中数"));
    // The y range starts from the chance value at the largest top size, so the dashed line always
    // fits. If that value is 6k/43, k = 10 gives about 1.40, and any higher mean raises it.
    double hmax = expected_top_k_hits(kTopSizes.back());
    for (const int row : kRankingOrder)
        for (const HitSummary& h : s.hits[size_t(row)])
            hmax = std::max(hmax, h.mean);
    hy->setRange(0, hmax * 1.1);
    hy->applyNiceNumbers();
    hits->addAxis(categories, Qt::AlignBottom);
    hits->addAxis(hy, Qt::AlignLeft);
    bars->attachAxis(categories);
    bars->attachAxis(hy);
    chance->attachAxis(categories);
    chance->attachAxis(hy);
    hits->legend()->setFont(font);
    hits->legend()->setAlignment(Qt::AlignBottom);
    return hits;
}

} // namespace

void BacktestWindow::fill_charts()
{
    // Both charts are rebuilt on every run, and set_chart deletes the previous ones.
    const QFont font = pgothic_font(9);
    set_chart(tickets_chart_, tickets_chart(result_.targets, result_.summary.has_baseline, font));
    set_chart(hits_chart_, hits_chart(result_.summary, font));
}

void BacktestWindow::save_csv()
{
    // This guard matches set_running, which only enables saving when there is a result.
    if (result_.targets.empty())
        return;
    // An empty path means the dialog was cancelled, and nothing is written.
    const QString path = choose_save_path(this, session_.data_path(), QStringLiteral("CSVで保存"),
                                          QStringLiteral("backtest.csv"), QStringLiteral("CSV (*.csv)"));
    if (!path.isEmpty())
        save_chosen_file(this, session_.data_path(), path,
                         kUtf8Bom + encode_backtest_csv(result_.targets, result_.summary));
}

void open_backtest_window(Session& session, QWidget* parent)
{
    // The window's object name is passed to open_window. The lambda is the factory that creates
    // the window with the given parent.
    open_window(session, object_name::kBacktestWindow, [&] { return new BacktestWindow(session, parent); });
}

} // namespace nemu
