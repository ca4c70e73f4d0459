/*
 * Shows, from the fitted player model, how popular a set of six numbers is and the expected return
 * that follows: a chart of the number weights, figures for typed numbers, the prediction's 120
 * combinations, a builder of the least popular sixes from the top-ranked numbers, and a held-out
 * check of the fit. open_popularity_window builds the window and calls load before it is first
 * shown. load copies the facts and draws, sets context_ when the model is usable and fills the
 * labels, chart and list. Every figure except the check needs context_. The list and the builder
 * also need a prediction, and the list is refilled when one finishes.
 */
#include "gui/popularity/popularity_window.h"

#include <algorithm>
#include <bit>

#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QScrollArea>
#include <QStyle>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>

#include "gui/object_names.h"
#include "gui/painting.h"
#include "gui/open_window.h"
#include "gui/player_model.h"
#include "gui/session.h"
#include "gui/window_setup.h"

namespace nemu {

namespace {

const char* const kExplanation =
    "どの数字を選んでも、当せんの確率は変わりません。変わるのは、当せんしたときに同じ等級の賞金を分け合う"
    "口数の見込みだけです。人気度は、1等を分け合う他の口数の見込みが無作為に選んだ券の何倍かを表します。"
    "平均するとロト6が払い戻すのは購入額の半分に満たず、どの選び方でも利益は見込めません。";

// The opt-in builder: the least popular sixes of this many top-ranked numbers.
constexpr int kTopNumbers = 12;
// How many built sixes are listed; twelve numbers give 924 sixes to choose from.
constexpr int kBuilt = 10;

QString yen(double v)
{
    // Truncates toward zero to whole yen and groups the digits, so 1234567.8 shows as 1,234,567円.
    return QLocale(QLocale::Japanese).toString(static_cast<qint64>(v)) + QStringLiteral("円");
}

QString percent(double v, int decimals = 1)
{
    // v is a fraction: 0.4567 with one decimal shows as 45.7%.
    return QString::number(100 * v, 'f', decimals) + QStringLiteral("%");
}

QString numbers_text(const Numbers& n)
{
    QStringList parts;
    for (int x : n)
        parts << QString::number(x).rightJustified(2, QLatin1Char('0'));
    return parts.join(QLatin1Char(' '));
}

// The list of the prediction's combinations: 組み合せ (1–120), the six numbers, 人気度, 期待還元率.
constexpr int kListColumns = 4;

// A table item that sorts by the number it holds.
class SortItem : public QTableWidgetItem {
public:
    using QTableWidgetItem::QTableWidgetItem;
    bool operator<(const QTableWidgetItem& o) const override
    {
        // Items compare by the value stored under Qt::UserRole instead of their text, so 9 sorts
        // before 10 and 0.95 before 1.20; every item in the list comes from sorted_item.
        return data(Qt::UserRole).toDouble() < o.data(Qt::UserRole).toDouble();
    }
};

QTableWidgetItem* sorted_item(double value, const QString& text)
{
    auto* item = new SortItem(text);
    item->setData(Qt::UserRole, value);
    return item;
}

} // namespace

// The 43 numbers' weights as bars; the line marks the mean (1).
class WeightChart : public QWidget {
public:
    explicit WeightChart(PopularityWindow* w)
        : QWidget(w),
          window_(w)
    {
        setObjectName(QStringLiteral("pic_ninki"));
        setMinimumSize(560, 140);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        // Until load sets a context the chart stays blank white.
        if (!window_->context_)
            return;
        const Weights& w = window_->context_->model.weight;
        // The scale tops at the largest weight of numbers 1 to kPoolSize, skipping index 0, but at
        // least 2, so the mean line never sits above the middle; a largest weight of 1.6 still
        // scales to 2.
        const double top = std::max(2.0, *std::max_element(w.begin() + 1, w.begin() + kPoolSize + 1));
        // The bottom 16 pixels are left for the number labels.
        const int base = height() - 16;
        // Each number gets an equal column; at the minimum width of 560 that is about 13 pixels.
        const double step = width() / static_cast<double>(kPoolSize);
        for (int n = 1; n <= kPoolSize; ++n) {
            const int x = static_cast<int>((n - 1) * step);
            // A weight equal to top gives height base - 4, so its bar reaches 4 pixels below the
            // top edge.
            const int h = static_cast<int>((base - 4) * w[n] / top);
            // Bars are inset 2 pixels and 3 narrower than their column, red for weights at or
            // above the mean of 1, blue below it.
            p.fillRect(x + 2, base - h, static_cast<int>(step) - 3, h,
                       w[n] >= 1 ? QColor(200, 60, 60) : QColor(60, 110, 200));
            // Only odd numbers are labelled, which leaves room for the text under the narrow
            // columns.
            if (n % 2 == 1)
                p.drawText(QRect(x - 4, base + 1, static_cast<int>(step) + 8, 14), Qt::AlignCenter, QString::number(n));
        }
        p.setPen(Qt::darkGray);
        // The mean line is where a bar of weight 1 would end.
        const int mean_y = base - static_cast<int>((base - 4) / top);
        p.drawLine(0, mean_y, width(), mean_y);
    }

private:
    PopularityWindow* window_;
};

PopularityWindow::PopularityWindow(Session& session, QWidget* parent)
    : QWidget(parent, Qt::Window),
      session_(session)
{
    setObjectName(QString::fromLatin1(object_name::kPopularityWindow));
    setWindowTitle(QStringLiteral("人気度と期待値"));
    // open_window expects a window that deletes itself on close, so a later opening builds and
    // loads a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    // Everything scrolls together, so that the lists below the table never squeeze it.
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* note = new QLabel(QString::fromUtf8(kExplanation));
    note->setObjectName(QStringLiteral("lab_setsumei"));
    note->setWordWrap(true);
    layout->addWidget(note);
    lab_status_ = new QLabel;
    lab_status_->setObjectName(QStringLiteral("lab_status"));
    lab_status_->setWordWrap(true);
    layout->addWidget(lab_status_);
    chart_ = new WeightChart(this);
    layout->addWidget(chart_);
    auto* legend =
        new QLabel(QStringLiteral("棒: 買う人がその数字を選ぶ多さ（1が平均、線）。赤は平均より多く、青は平均より少なく"
                                  "選ばれる数字です。抽選で出る多さではありません。"));
    legend->setObjectName(QStringLiteral("lab_hanrei"));
    legend->setWordWrap(true);
    layout->addWidget(legend);
    lab_basis_ = new QLabel;
    lab_basis_->setObjectName(QStringLiteral("lab_basis"));
    lab_basis_->setWordWrap(true);
    layout->addWidget(lab_basis_);
    layout->addWidget(build_inputs(), 1);
    scroll->setWidget(content);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    resize(660, 760);
    center_on_screen(this);
    // Each finished prediction refills the list from the new engine tables, using the context kept
    // from load.
    connect(&session_, &Session::predictionFinished, this, &PopularityWindow::fill_combinations);
}

QWidget* PopularityWindow::build_inputs()
{
    auto* box = new QWidget;
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    t_numbers_ = new QLineEdit(QStringLiteral("1,2,3,4,5,6"));
    t_numbers_->setObjectName(QStringLiteral("t_numbers"));
    auto* calc = new QPushButton(QStringLiteral("計算"));
    calc->setObjectName(QStringLiteral("bot_calc"));
    grid->addWidget(new QLabel(QStringLiteral("6個の数字:")), 0, 0);
    grid->addWidget(t_numbers_, 0, 1);
    grid->addWidget(calc, 0, 2);
    lab_value_ = new QLabel;
    lab_value_->setObjectName(QStringLiteral("lab_value"));
    lab_value_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // One face for the digits and the Japanese around them, as in the other windows.
    lab_value_->setFont(pgothic_font(lab_value_->font().pointSizeF()));
    grid->addWidget(lab_value_, 1, 0, 1, 3);
    chk_least_ = new QCheckBox(QStringLiteral("人気の低い順に並べる"));
    chk_least_->setObjectName(QStringLiteral("chk_least"));
    grid->addWidget(chk_least_, 2, 0, 1, 3);
    list_ = new QTableWidget(0, kListColumns);
    list_->setObjectName(QStringLiteral("list_combinations"));
    list_->setHorizontalHeaderLabels({QStringLiteral("組み合せ"), QStringLiteral("予想の組合せ"),
                                      QStringLiteral("人気度"), QStringLiteral("期待還元率")});
    list_->horizontalHeader()->setStretchLastSection(true);
    // The combination's own number is in its column; the rows' display positions would only
    // mislead once the table is sorted.
    list_->verticalHeader()->hide();
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Turns sorting on, by 組み合せ ascending, before any rows exist.
    sort_list(false);
    grid->addWidget(list_, 3, 0, 1, 3);
    // The list keeps its room when the texts below it grow.
    list_->setMinimumHeight(220);
    grid->setRowStretch(3, 1);
    auto* build = new QPushButton(QStringLiteral("上位%1個の数字から人気の低い組合せを作る").arg(kTopNumbers));
    build->setObjectName(QStringLiteral("bot_build"));
    lab_built_ = new QLabel;
    lab_built_->setObjectName(QStringLiteral("lab_built"));
    lab_built_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(build, 5, 0, 1, 3);
    grid->addWidget(lab_built_, 6, 0, 1, 3);
    connect(build, &QPushButton::clicked, this, &PopularityWindow::build_least_popular);
    bot_validate_ = new QPushButton(QStringLiteral("予測の検証"));
    bot_validate_->setObjectName(QStringLiteral("bot_validate"));
    lab_validation_ = new QLabel;
    lab_validation_->setObjectName(QStringLiteral("lab_validation"));
    lab_validation_->setWordWrap(true);
    // The check button and its text sit in row 4, between the list in row 3 and the builder in
    // rows 5 and 6.
    grid->addWidget(bot_validate_, 4, 0);
    grid->addWidget(lab_validation_, 4, 1, 1, 2);
    connect(calc, &QPushButton::clicked, this, &PopularityWindow::show_typed);
    connect(t_numbers_, &QLineEdit::returnPressed, this, &PopularityWindow::show_typed);
    connect(bot_validate_, &QPushButton::clicked, this, &PopularityWindow::validate);
    // Toggling re-sorts the rows already listed; it does not refill them.
    connect(chk_least_, &QCheckBox::toggled, this, &PopularityWindow::sort_list);
    return box;
}

void PopularityWindow::load()
{
    const std::shared_ptr<const LoadedModel> loaded = load_player_model(session_.data_path());
    const FittedModel& m = loaded->model;
    // facts_, draws_ and last_known_sales_ are set even when the model failed, so that validate
    // still has draws to check.
    facts_ = m.facts;
    draws_ = m.draws;
    last_known_sales_ = 0;
    // last_known_sales_ ends as the draw of the last fact, in order, whose ticket count is set and
    // not marked estimated; 0 when there is none.
    for (size_t i = 0; i < facts_.size(); ++i)
        if (m.tickets.tickets[i] && !m.tickets.estimated[i])
            last_known_sales_ = facts_[i].draw;
    // On a failure only the status line shows the error; context_ is not set, so the chart, the
    // figures and the list stay empty.
    if (!loaded->ok()) {
        lab_status_->setText(loaded->error);
        return;
    }
    const ModelFit& fit = m.fit;
    const ValueContext& c = loaded->context;
    context_ = c;
    const ReturnEstimate average = average_ticket_return(c, 1000), random = random_ticket_return(c, 1000);
    lab_status_->setText(QStringLiteral("第%1回〜第%2回の当せん口数から推定（無作為に選ばれた券 %3）")
                             .arg(fit.first_draw)
                             .arg(fit.last_draw)
                             .arg(percent(fit.model.random_share, 0)));
    // Sales show in units of ten thousand, rounded: 4,523,000 tickets reads 約452万口; an unknown
    // carry-over is shown as counted at 0 yen.
    lab_basis_->setText(
        QStringLiteral(
            "第%1回の見込み: 販売 約%2万口、キャリーオーバー %3。期待還元率の平均: 買われた券 %4、無作為な券 %5")
            .arg(c.next.draw)
            .arg(qRound(c.next.tickets / 1e4))
            .arg(c.next.carryover ? yen(*c.next.carryover) : QStringLiteral("不明（0円として計算）"))
            .arg(percent(average.rate))
            .arg(percent(random.rate)));
    chart_->update();
    // Fills the figures for the default numbers and the list now that the context is set.
    show_typed();
    fill_combinations();
}

void PopularityWindow::show_typed()
{
    if (!context_)
        return;
    // Numbers may be split by any run of commas, ideographic commas or whitespace; empty parts are
    // dropped, so "1,,2" has two parts.
    const QStringList parts =
        t_numbers_->text().split(QRegularExpression(QStringLiteral("[,、\\s]+")), Qt::SkipEmptyParts);
    Numbers n{};
    // Fewer or more than six parts, a part that is not an integer, or a number outside
    // 1..kPoolSize fails, and the loop stops at the first failure.
    bool ok = parts.size() == kPick;
    for (int i = 0; ok && i < kPick; ++i) {
        n[static_cast<size_t>(i)] = parts[i].toInt(&ok);
        ok = ok && n[static_cast<size_t>(i)] >= 1 && n[static_cast<size_t>(i)] <= kPoolSize;
    }
    std::sort(n.begin(), n.end());
    // Sorting first lets adjacent_find catch repeats: "5 3 5 1 2 4" sorts to 1 2 3 4 5 5 and is
    // refused.
    if (!ok || std::adjacent_find(n.begin(), n.end()) != n.end()) {
        lab_value_->setText(QStringLiteral("1から43までの異なる数字を6個入力してください。"));
        return;
    }
    const CombinationValue v = combination_value(*context_, n);
    QString text = QStringLiteral("%1　人気度 %2　期待還元率 %3（±%4）\n")
                       .arg(numbers_text(n), QString::number(v.popularity, 'f', 2), percent(v.return_rate),
                            percent(v.return_rate_error, 2));
    // One line per tier: the odds as 1 over the chance rounded (a chance of 0.0002 shows as
    // 1/5,000), the other holders with two decimals for tiers 1 and 2 and none below, and the
    // prize.
    for (int t = 1; t <= kTiers; ++t)
        text += QStringLiteral("%1等: 確率 1/%2　分け合う他の口数 %3　1口の賞金の見込み %4\n")
                    .arg(t)
                    .arg(QLocale(QLocale::Japanese).toString(qRound64(1 / v.chance[t])))
                    .arg(QLocale(QLocale::Japanese).toString(v.co_holders[t], 'f', t <= 2 ? 2 : 0), yen(v.prize[t]));
    // Trimming drops the newline after the last tier line.
    lab_value_->setText(text.trimmed());
}

void PopularityWindow::fill_combinations()
{
    // With sorting on, each setItem could move a row away from the index the loop writes to, so
    // sorting stays off while the rows are filled.
    list_->setSortingEnabled(false);
    list_->setRowCount(0);
    // Without a context or a prediction (target_draw 0) the list stays empty, but sorting is
    // switched back on.
    if (!context_ || session_.prediction().target_draw == 0) {
        sort_list(chk_least_->isChecked());
        return;
    }
    const EngineTables& t = session_.engine();
    list_->setRowCount(120);
    // Row c - 1 holds combination c, read from slots 1..kPick of generated_combos[c].
    for (int c = 1; c <= 120; ++c) {
        Numbers n{};
        for (int slot = 1; slot <= kPick; ++slot)
            n[static_cast<size_t>(slot - 1)] = t.generated_combos[c][slot];
        const CombinationValue v = combination_value(*context_, n);
        list_->setItem(c - 1, 0, sorted_item(c, QString::number(c)));
        // The numbers column sorts by the combination number too, so sorting by it gives the
        // prediction's order.
        list_->setItem(c - 1, 1, sorted_item(c, numbers_text(v.numbers)));
        list_->setItem(c - 1, 2, sorted_item(v.popularity, QString::number(v.popularity, 'f', 2)));
        list_->setItem(c - 1, 3, sorted_item(v.return_rate, percent(v.return_rate)));
    }
    list_->resizeColumnsToContents();
    // Each heading whole, with room for the sort arrow.
    const int arrow = list_->style()->pixelMetric(QStyle::PM_HeaderMarkSize) + list_->fontMetrics().height();
    for (int column = 0; column < kListColumns; ++column)
        list_->setColumnWidth(
            column, std::max(list_->columnWidth(column), list_->horizontalHeader()->sectionSizeHint(column) + arrow));
    // Restores the order the check box asks for, after the column widths are set.
    sort_list(chk_least_->isChecked());
}

void PopularityWindow::sort_list(bool least_popular_first)
{
    // In the prediction's order (組み合せ 1 at the top) unless the least popular go first.
    list_->horizontalHeader()->setSortIndicator(least_popular_first ? 2 : 0, Qt::AscendingOrder);
    // Enabling sorting sorts at once by the indicated column in ascending order: 人気度 when the
    // least popular go first, else 組み合せ.
    list_->setSortingEnabled(true);
}

void PopularityWindow::build_least_popular()
{
    std::vector<int> top;
    // Takes the first twelve entries of rank_table[5][2], in position order, that hold a number in
    // 1..kPoolSize; other entries are skipped.
    for (int p = 1; p <= kPoolSize && static_cast<int>(top.size()) < kTopNumbers; ++p)
        if (const int n = session_.engine().rank_table[5][2][p]; n >= 1 && n <= kPoolSize)
            top.push_back(n);
    // Refuses without a context, without a prediction, or when fewer than twelve valid numbers
    // were found.
    if (!context_ || session_.prediction().target_draw == 0 || static_cast<int>(top.size()) < kTopNumbers) {
        lab_built_->setText(QStringLiteral("予想を実行すると、その上位の数字から組合せを作れます。"));
        return;
    }
    // The weights for the next draw, given the previous draw when the context holds it.
    const Weights w = draw_weights(context_->model, context_->next.previous ? &*context_->next.previous : nullptr);
    std::vector<std::pair<double, Numbers>> sixes;
    // Every 12-bit mask with six bits set picks one six from the top numbers: 924 of the 4096
    // masks.
    for (unsigned mask = 0; mask < (1u << kTopNumbers); ++mask) {
        if (std::popcount(mask) != kPick)
            continue;
        Numbers n{};
        size_t at = 0;
        for (int i = 0; i < kTopNumbers; ++i)
            if (mask & (1u << i))
                n[at++] = top[static_cast<size_t>(i)];
        std::sort(n.begin(), n.end());
        // Keyed by ticket_chance under those weights, so the smallest values come first in the
        // pair comparison.
        sixes.emplace_back(ticket_chance(context_->model, w, n), n);
    }
    // Only the first ten are ordered; equal values fall back to comparing the numbers, so the
    // result does not depend on mask order.
    std::partial_sort(sixes.begin(), sixes.begin() + kBuilt, sixes.end());
    QStringList lines{QStringLiteral("人気の低い順（当せんの確率はどれも同じです）:")};
    for (int k = 0; k < kBuilt; ++k) {
        // Each chosen six is valued again with combination_value for its popularity and return
        // rate.
        const CombinationValue v = combination_value(*context_, sixes[static_cast<size_t>(k)].second);
        lines << QStringLiteral("%1　人気度 %2　期待還元率 %3")
                     .arg(numbers_text(v.numbers), QString::number(v.popularity, 'f', 2), percent(v.return_rate));
    }
    lab_built_->setText(lines.join(QLatin1Char('\n')));
}

void PopularityWindow::validate()
{
    // known keeps only the draws up to last_known_sales_, the last fact with counted sales.
    std::vector<ModelDraw> known;
    std::copy_if(draws_.begin(), draws_.end(), std::back_inserter(known),
                 [&](const ModelDraw& d) { return d.draw <= last_known_sales_; });
    QStringList lines{QStringLiteral("当せん口数のばらつき（一様な選び方との比の対数の分散）のうち、"
                                     "あてはめに使わなかった回でモデルが説明できた割合:")};
    // Checks twice, first on the draws with counted sales, then on all draws; each gives its own
    // line or its error, and an error does not stop the other check.
    for (const std::vector<ModelDraw>* draws : {&known, &draws_}) {
        const HeldOut h = held_out(*draws, 300);
        if (!h.ok()) {
            lines << QString::fromStdString(h.error);
            continue;
        }
        // The three explained shares held_out returns are shown in order as 3等, 4等 and 5等.
        lines << QStringLiteral("第%1〜%2回（第%3〜%4回であてはめ）: 3等 %5、4等 %6、5等 %7")
                     .arg(h.check_first)
                     .arg(h.check_last)
                     .arg(h.fit.first_draw)
                     .arg(h.fit.last_draw)
                     .arg(percent(h.tiers[0].explained, 0), percent(h.tiers[1].explained, 0),
                          percent(h.tiers[2].explained, 0));
    }
    lab_validation_->setText(lines.join(QLatin1Char('\n')));
}

void open_popularity_window(Session& session, QWidget* parent)
{
    // The window opens even while a prediction runs; prepare calls load before it is first shown
    // and always reports ready.
    open_window(
        session, QString::fromLatin1(object_name::kPopularityWindow),
        [&] { return new PopularityWindow(session, parent); }, WhilePredicting::Open,
        [](QWidget* w) {
            static_cast<PopularityWindow*>(w)->load();
            return true;
        });
}

} // namespace nemu
