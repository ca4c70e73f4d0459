/*
 * Shows the prediction and purchase record in a window with three tabs: predictions with their
 * generations of combinations, tickets, and the account with prizes and a chart. refresh() loads a
 * RecordView snapshot from the RecordStore and refills every tab from it. The window reads only
 * that copy and makes its edits through the store, whose changed() signal brings the next refresh.
 * Writes by another program are caught by comparing the store's file stamp, both after a short
 * delay when the file-watcher fires and whenever the window is activated. The filling_ flag is
 * raised while code sets widgets, so the selection, page, units and check-box handlers react only
 * to the user.
 */
#include "gui/record/record_window.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <unordered_map>

#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QAbstractTableModel>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include "base/format.h"
#include "gui/dialogs.h"
#include "gui/object_names.h"
#include "gui/open_window.h"
#include "gui/painting.h"
#include "gui/player_model.h"
#include "gui/record/record_store.h"
#include "gui/save_file.h"
#include "gui/session.h"
#include "gui/window_setup.h"
#include "record/typed_input.h"

namespace nemu {

namespace {

// Combinations table layout: column 0 is the row number, the six number columns start at
// kNumberColumn, then come the bought check box, the units spin box and the tier.
constexpr int kNumberColumn = 1; // columns 1..6: the numbers
constexpr int kBoughtColumn = 7;
constexpr int kUnitsColumn = 8;
constexpr int kTierColumn = 9;

// Text colours for a combination number that matches one of the draw's main numbers or its bonus
// number.
const QColor kMainColour(200, 0, 0);
const QColor kBonusColour(0, 0, 200);

// A tier as the lists show it; `no_prize` for a drawn one that won nothing ("はずれ" for a bought
// ticket, "-" among the combinations).
QString tier_text(std::optional<int> tier, const QString& no_prize = QStringLiteral("-"))
{
    // An empty optional means the draw has not happened yet, and 0 means drawn without a prize.
    // Any other tier, for example 3, gives "3等".
    if (!tier)
        return QStringLiteral("未抽選");
    return *tier == 0 ? no_prize : QStringLiteral("%1等").arg(*tier);
}

// Which analyses a kept prediction ran with, from its settings' chk_sw; nothing when they do not say.
std::optional<std::array<bool, 4>> kept_switches(const QJsonObject& settings)
{
    // Only an array of exactly four booleans is accepted. A missing key reads as an empty array
    // and so gives nothing, and a single non-boolean entry rejects the whole array.
    const QJsonArray a = settings.value(QStringLiteral("chk_sw")).toArray();
    if (a.size() != 4)
        return std::nullopt;
    std::array<bool, 4> on{};
    for (int j = 0; j < 4; ++j) {
        if (!a[j].isBool())
            return std::nullopt;
        on[size_t(j)] = a[j].toBool();
    }
    return on;
}

QString numbers_text(const Numbers6& n)
{
    QStringList parts;
    for (int v : n)
        parts << format_00(v);
    return parts.join(QLatin1Char(' '));
}

// What a prediction whose draw was already in its history is: no forecast. Empty for a forecast.
QString seen_text(const PredictionEntry& p)
{
    // target_seen has three states. Unknown gives a caution, true says the prediction already
    // included its own draw, and false gives an empty string, which callers test with isEmpty().
    if (!p.target_seen)
        return QStringLiteral("予想時に%1が抽選データにあったかは不明です。").arg(draw_caption(p.target_draw));
    return *p.target_seen
               ? QStringLiteral("予想時に%1の抽選データを含めて作られた予想です（予想の成績ではありません）。")
                     .arg(draw_caption(p.target_draw))
               : QString();
}

QString result_text(const PredictionRow& row)
{
    if (!row.outcome)
        return QStringLiteral("未抽選");
    const PredictionOutcome& o = *row.outcome;
    QStringList tiers;
    // tier_counts is indexed 1..5 by tier. top_hits holds three counts, for the top 6, 10 and 15
    // in that order, matching the order of the text.
    for (int k = 1; k <= 5; ++k)
        tiers << QStringLiteral("%1等 %2").arg(k).arg(o.tier_counts[size_t(k)]);
    const QString figures = tiers.join(u'・') + QStringLiteral(" ／ 上位6に%1個・上位10に%2個・上位15に%3個")
                                                    .arg(o.top_hits[0])
                                                    .arg(o.top_hits[1])
                                                    .arg(o.top_hits[2]);
    const std::optional<bool> seen = row.prediction.target_seen;
    // The prefix follows the same three states as seen_text: unknown and already-seen results are
    // marked, while a true forecast shows the figures alone.
    if (!seen)
        return QStringLiteral("（予想時に抽選済みか不明）") + figures;
    return *seen ? QStringLiteral("（予想時に抽選済み・予想の成績ではありません）") + figures : figures;
}

QString mode_text(int mode)
{
    // Mode 0 is the normal mode, and every other value is shown as the other mode.
    return mode == 0 ? QStringLiteral("ノーマル") : QStringLiteral("相性");
}

QTableWidgetItem* cell(const QString& text, Qt::Alignment align = Qt::AlignCenter)
{
    auto* item = new QTableWidgetItem(text);
    // Cells are enabled and selectable but never editable, which every read-only list in this
    // window relies on.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setTextAlignment(align);
    return item;
}

QTableWidget* make_table(QWidget* parent, const QString& name, const QStringList& headers)
{
    auto* t = new QTableWidget(0, int(headers.size()), parent);
    t->setObjectName(name);
    t->setHorizontalHeaderLabels(headers);
    t->verticalHeader()->hide();
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->verticalHeader()->setDefaultSectionSize(20);
    return t;
}

QString percent(double share)
{
    // share is a fraction, so 0.853 gives "85.3%".
    return QStringLiteral("%1%").arg(share * 100, 0, 'f', 1);
}

// In the ticket model, columns 6 and 7 come from the player model. data() sends every column from
// kPopularityColumn on to value_data().
constexpr int kPopularityColumn = 6;
constexpr int kReturnColumn = 7;

// What the two columns of the player model say, for their header.
QString value_columns_note(const LoadedModel& m)
{
    return QStringLiteral(
               "第%1回の抽選の見込み（人気度と期待値の窓と同じモデル）。人気度は、1等を分け合う他の口数の見込みが"
               "無作為に選んだ券の何倍か。期待還元率は、1口200円あたりの払戻しの見込み。"
               "どの数字でも当せんの確率は同じで、変わるのは賞金を分け合う口数の見込みだけです。")
        .arg(m.context.next.draw);
}

// The tickets, read from the window's copy of the record as the view asks for rows: thousands of
// tickets cost nothing until they are scrolled to. The player model is fitted (once per facts
// file, shared with the window 人気度と期待値) when its columns are first shown.
class TicketModel : public QAbstractTableModel {
public:
    // load_ is not called here. It is called the first time a value column or its header is
    // needed, and again after each set().
    TicketModel(std::function<std::shared_ptr<const LoadedModel>()> load, QObject* parent)
        : QAbstractTableModel(parent),
          load_(std::move(load))
    {}

    // The model keeps only a pointer to the window's vector, so each replacement of that vector
    // must be followed by set(). The reset also drops the loaded model and every cached value.
    void set(const std::vector<TicketEntry>* tickets)
    {
        beginResetModel();
        tickets_ = tickets;
        model_.reset();
        values_.clear();
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        // The table is flat: child indexes have no rows, and there are no rows at all before set()
        // is called.
        return parent.isValid() || !tickets_ ? 0 : int(tickets_->size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 8; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!tickets_ || index.row() < 0 || index.row() >= rowCount())
            return {};
        const TicketEntry& t = (*tickets_)[size_t(index.row())];
        if (index.column() >= kPopularityColumn)
            return value_data(t.numbers, index.column(), role);
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(index.column() == 3 ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignCenter);
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case 0:
            return draw_caption(t.draw);
        case 1:
            return numbers_text(t.numbers);
        case 2:
            return QString::number(t.units);
        case 3:
            // units is widened to qint64 before multiplying, so 5 units give 5 × kUnitPriceYen
            // with no int overflow.
            return yen_text(qint64(t.units) * kUnitPriceYen);
        case 4:
            // A generation_id of 0 or less marks a ticket typed by hand. Other tickets show their
            // 1-based place in the generation, with a note when their prediction had already seen
            // its draw.
            if (t.generation_id <= 0)
                return QStringLiteral("手入力");
            return QStringLiteral("予想 %1番目").arg(t.position + 1) +
                   (t.target_seen == std::optional<bool>(true) ? QStringLiteral("（予想時に抽選済み）") : QString());
        default:
            return tier_text(t.tier, QStringLiteral("はずれ"));
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const QStringList headers{QStringLiteral("抽選回"), QStringLiteral("数字"),      QStringLiteral("口数"),
                                         QStringLiteral("購入額"), QStringLiteral("種類"),      QStringLiteral("当選"),
                                         QStringLiteral("人気度"), QStringLiteral("期待還元率")};
        // The header tooltip appears only once the model has been loaded, which happens when the
        // header text below or a value cell is first asked for.
        if (orientation == Qt::Horizontal && role == Qt::ToolTipRole && section >= kPopularityColumn && model_)
            return model_->ok() ? value_columns_note(*model_) : model_->error;
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= headers.size())
            return QAbstractTableModel::headerData(section, orientation, role);
        if (section < kPopularityColumn)
            return headers[section];
        // The figures are those of the next draw the published facts lead to, whatever the ticket's.
        if (!model_)
            model_ = load_();
        // When loading failed, the plain header stays and the error appears in the tooltip.
        return model_->ok() ? headers[section] + QStringLiteral("\n（第%1回）").arg(model_->context.next.draw)
                            : headers[section];
    }

private:
    QVariant value_data(const Numbers6& numbers, int column, int role) const
    {
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
            return {};
        // The model is loaded on first need. data() is const, so model_ and values_ are mutable.
        if (!model_)
            model_ = load_();
        // After a failed load, every value cell shows a dash and carries the error as its tooltip.
        if (!model_->ok())
            return role == Qt::DisplayRole ? QStringLiteral("–") : model_->error;
        if (role == Qt::ToolTipRole)
            return value_columns_note(*model_);
        const CombinationValue& v = value(numbers);
        return column == kPopularityColumn ? QString::number(v.popularity, 'f', 2) : percent(v.return_rate);
    }
    const CombinationValue& value(const Numbers6& numbers) const
    {
        // The key packs the six numbers six bits at a time. For example, {1,2,3,4,5,6} gives
        // ((((1·64+2)·64+3)·64+4)·64+5)·64+6 = 1108099398. The same numbers in another order give
        // another key, so the cache follows the order in which they are stored.
        quint64 key = 0;
        for (int n : numbers)
            key = key * 64 + quint64(n);
        auto found = values_.find(key);
        if (found == values_.end())
            found = values_.emplace(key, combination_value(model_->context, numbers)).first;
        return found->second;
    }

    std::function<std::shared_ptr<const LoadedModel>()> load_;
    const std::vector<TicketEntry>* tickets_ = nullptr;
    mutable std::shared_ptr<const LoadedModel> model_;
    mutable std::unordered_map<quint64, CombinationValue> values_;
};

} // namespace

RecordWindow::RecordWindow(Session& session, RecordStore& store, QWidget* parent)
    : QWidget(parent, kFixedWindowFlags),
      session_(session),
      store_(store)
{
    // Closing deletes the window. open_record_window relies on this to drop a window whose first
    // read failed.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(object_name::kRecordWindow);
    setWindowTitle(QStringLiteral("予想と購入の記録"));
    setFont(pgothic_font(9));
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("kiroku_tabs"));
    tabs_->addTab(build_predictions_page(), QStringLiteral("予想"));
    tabs_->addTab(build_tickets_page(), QStringLiteral("購入"));
    tabs_->addTab(build_account_page(), QStringLiteral("収支"));
    layout->addWidget(tabs_);
    resize(820, 660);
    center_on_screen(this);

    // The record changes under the window: a prediction kept, a draw come in, a change made here.
    connect(&store_, &RecordStore::changed, this, [this] { refresh(); });
    // Another program writing the record (nemuralto-cli): seen by watching the file (which does
    // not open it) and whenever the window is activated.
    look_again_.setSingleShot(true);
    // The single-shot timer turns a burst of change signals into one look 200 ms after the last
    // one, and refresh_if_changed reads only when the stamp differs.
    look_again_.setInterval(200);
    connect(&look_again_, &QTimer::timeout, this, &RecordWindow::refresh_if_changed);
    // A path that does not exist yet is not watched, so until the file appears only activation
    // looks again.
    watcher_.addPath(store_.path());
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] {
        // A file replaced by renaming drops out of the watcher's list. Adding it back keeps later
        // changes signalled.
        if (!watcher_.files().contains(store_.path()))
            watcher_.addPath(store_.path()); // replaced: watched anew
        look_again_.start();
    });
}

void RecordWindow::refresh_if_changed()
{
    // Comparing against the stamp that refresh() recorded means a look with no write in between
    // costs two file stats and no read.
    if (store_.file_stamp() != seen_stamp_)
        refresh();
}

void RecordWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Only gaining activation looks again. Losing it also sends ActivationChange, and that case is
    // ignored.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        refresh_if_changed();
}

QWidget* RecordWindow::build_predictions_page()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    predictions_ = make_table(page, QStringLiteral("kiroku_yosou"),
                              {QStringLiteral("予想日時"), QStringLiteral("予想回"), QStringLiteral("世代"),
                               QStringLiteral("結果（120通りの当選数と総合順位の上位の的中数）")});
    predictions_->horizontalHeader()->setStretchLastSection(true);
    predictions_->setMaximumHeight(150);
    // Fixed widths: measuring a thousand rows would slow the opening down.
    for (const auto& [column, width] : {std::pair{0, 120}, {1, 74}, {2, 36}})
        predictions_->setColumnWidth(column, width);
    // Selection changes made by fill_predictions and select_prediction happen while filling_ is
    // raised and are ignored here, which keeps select_prediction from calling itself.
    connect(predictions_, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (!filling_)
            select_prediction(row);
    });
    layout->addWidget(predictions_);

    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("組み合せの世代:")));
    generation_box_ = new QComboBox(page);
    generation_box_->setObjectName(QStringLiteral("kiroku_sedai"));
    generation_box_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // currentIndexChanged also fires while the box is cleared and refilled. filling_ keeps those
    // signals from selecting a generation.
    connect(generation_box_, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!filling_)
            select_generation(i);
    });
    bar->addWidget(generation_box_);
    bar->addSpacing(16);
    drawn_ = new QLabel(page);
    drawn_->setObjectName(QStringLiteral("kiroku_tousen"));
    bar->addWidget(drawn_, 1);
    auto* show = new QPushButton(QStringLiteral("メイン画面に表示"), page);
    show->setObjectName(QStringLiteral("kiroku_hyouji"));
    show->setToolTip(QStringLiteral("この組み合せをメイン画面に表示します。当選確認はこの予想で確認します。"));
    connect(show, &QPushButton::clicked, this, [this] { show_in_main_window(); });
    bar->addWidget(show);
    layout->addLayout(bar);

    pages_ = new QTabBar(page);
    pages_->setObjectName(QStringLiteral("kiroku_pages"));
    // Tab index i shows page i + 1, because select_page works with 1-based pages.
    for (int k = 1; k <= 4; ++k)
        pages_->addTab(QStringLiteral("組み合せ%1").arg(k));
    connect(pages_, &QTabBar::currentChanged, this, [this](int i) {
        if (!filling_)
            select_page(i + 1);
    });
    layout->addWidget(pages_);

    build_combos_table(page);
    layout->addWidget(combos_, 1);
    return page;
}

void RecordWindow::build_combos_table(QWidget* page)
{
    QStringList headers{QStringLiteral("No.")};
    for (int s = 1; s <= 6; ++s)
        headers << QStringLiteral("%1").arg(s);
    headers << QStringLiteral("購入") << QStringLiteral("口数") << QStringLiteral("当選");
    combos_ = make_table(page, QStringLiteral("kiroku_kumi"), headers);
    // Rows here are ticked, never selected.
    combos_->setSelectionMode(QAbstractItemView::NoSelection);
    // The rows are created once. fill_combos only rewrites their texts, checks, spin boxes and
    // tiers whenever the generation or page changes.
    combos_->setRowCount(kCombosPerPage);
    combos_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    combos_->setColumnWidth(0, 44);
    for (int s = 1; s <= 6; ++s)
        combos_->setColumnWidth(s, 40);
    combos_->setColumnWidth(kBoughtColumn, 48);
    combos_->setColumnWidth(kUnitsColumn, 70);
    combos_->horizontalHeader()->setStretchLastSection(true);
    const QFont numbers_font = gothic_font(10, true);
    for (int r = 0; r < kCombosPerPage; ++r) {
        combos_->setItem(r, 0, cell(QString::number(r + 1)));
        for (int s = 1; s <= 6; ++s) {
            QTableWidgetItem* item = cell(QStringLiteral("--"));
            item->setFont(numbers_font);
            combos_->setItem(r, s, item);
        }
        auto* bought = new QTableWidgetItem;
        // The bought column is the only item the user can change, so it is the only one whose
        // itemChanged reaches set_bought.
        bought->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        bought->setCheckState(Qt::Unchecked);
        combos_->setItem(r, kBoughtColumn, bought);
        auto* units = new QSpinBox;
        units->setObjectName(QStringLiteral("kiroku_kuchi_%1").arg(r + 1));
        units->setRange(1, kMaxTicketUnits);
        units->setSuffix(QStringLiteral("口"));
        // The lambda captures the 0-based row and passes the 1-based position that set_bought
        // expects.
        connect(units, &QSpinBox::valueChanged, this, [this, r] {
            if (!filling_)
                units_changed(r + 1);
        });
        combos_->setCellWidget(r, kUnitsColumn, units);
        combos_->setItem(r, kTierColumn, cell(QString()));
    }
    // This is connected after every item is placed, so building the rows does not reach
    // combo_item_changed.
    connect(combos_, &QTableWidget::itemChanged, this, &RecordWindow::combo_item_changed);
}

QWidget* RecordWindow::build_tickets_page()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    tickets_ = new QTableView(page);
    tickets_->setObjectName(QStringLiteral("kiroku_kounyu"));
    // The model lives under the view and asks for the player model of the session's data path only
    // when a value column first needs it.
    tickets_->setModel(new TicketModel([this] { return load_player_model(session_.data_path()); }, tickets_));
    tickets_->verticalHeader()->hide();
    tickets_->verticalHeader()->setDefaultSectionSize(20);
    tickets_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tickets_->setSelectionMode(QAbstractItemView::SingleSelection);
    tickets_->horizontalHeader()->setStretchLastSection(true);
    // Widths are set, not measured, and the eighth column stretches to fill the rest.
    for (const auto& [column, width] : {std::pair{0, 80}, {1, 160}, {2, 50}, {3, 90}, {4, 110}, {5, 60}, {6, 90}})
        tickets_->setColumnWidth(column, width);
    layout->addWidget(tickets_, 1);

    auto* remove = new QPushButton(QStringLiteral("選んだ購入を削除"), page);
    remove->setObjectName(QStringLiteral("kiroku_sakujo"));
    connect(remove, &QPushButton::clicked, this, &RecordWindow::remove_selected_ticket);
    layout->addWidget(remove, 0, Qt::AlignRight);

    auto* form = new QHBoxLayout;
    form->addWidget(new QLabel(QStringLiteral("手入力の購入  抽選回:")));
    hand_draw_ = new QLineEdit(page);
    hand_draw_->setObjectName(QStringLiteral("kiroku_te_kai"));
    hand_draw_->setMaximumWidth(70);
    form->addWidget(hand_draw_);
    form->addWidget(new QLabel(QStringLiteral("数字(6つ):")));
    hand_numbers_ = new QLineEdit(page);
    hand_numbers_->setObjectName(QStringLiteral("kiroku_te_suzi"));
    hand_numbers_->setPlaceholderText(QStringLiteral("例: 1,7,15,22,34,41"));
    form->addWidget(hand_numbers_, 1);
    form->addWidget(new QLabel(QStringLiteral("口数:")));
    // Units start at 1 and keep what was typed after an add.
    hand_units_ = new QLineEdit(QStringLiteral("1"), page);
    hand_units_->setObjectName(QStringLiteral("kiroku_te_kuchi"));
    hand_units_->setMaximumWidth(50);
    form->addWidget(hand_units_);
    auto* add = new QPushButton(QStringLiteral("追加"), page);
    add->setObjectName(QStringLiteral("kiroku_te_tsuika"));
    connect(add, &QPushButton::clicked, this, [this] { add_hand_ticket(); });
    for (QLineEdit* box : {hand_draw_, hand_numbers_, hand_units_})
        connect(box, &QLineEdit::returnPressed, this, [this] { add_hand_ticket(); });
    form->addWidget(add);
    layout->addLayout(form);
    return page;
}

QWidget* RecordWindow::build_account_page()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    account_ =
        make_table(page, QStringLiteral("kiroku_shushi"),
                   {QStringLiteral("抽選回"), QStringLiteral("口数"), QStringLiteral("購入額"), QStringLiteral("1等"),
                    QStringLiteral("2等"), QStringLiteral("3等"), QStringLiteral("4等"), QStringLiteral("5等"),
                    QStringLiteral("当選金"), QStringLiteral("収支"), QStringLiteral("賞金未入力")});
    account_->setMinimumHeight(220);
    for (int column = 0; column < 11; ++column)
        account_->setColumnWidth(column, column == 0 ? 184 : column <= 1 ? 44 : (column <= 2 || column >= 8) ? 90 : 32);
    layout->addWidget(account_);
    totals_ = new QLabel(page);
    totals_->setObjectName(QStringLiteral("kiroku_goukei"));
    totals_->setWordWrap(true);
    layout->addWidget(totals_);
    chart_ = new QChartView(page);
    chart_->setObjectName(QStringLiteral("kiroku_graph"));
    chart_->setRenderHint(QPainter::Antialiasing);
    layout->addWidget(chart_, 1);

    layout->addWidget(build_prizes_table(page));
    auto* form = new QHBoxLayout;
    form->addWidget(new QLabel(QStringLiteral("賞金の入力  抽選回:")));
    prize_draw_ = new QLineEdit(page);
    prize_draw_->setObjectName(QStringLiteral("kiroku_shoukin_kai"));
    prize_draw_->setMaximumWidth(70);
    form->addWidget(prize_draw_);
    prize_tier_ = new QComboBox(page);
    prize_tier_->setObjectName(QStringLiteral("kiroku_shoukin_tou"));
    // Only tiers 1 to 4 can be typed here; combo index i stands for tier i + 1.
    for (int k = 1; k <= 4; ++k)
        prize_tier_->addItem(QStringLiteral("%1等").arg(k));
    form->addWidget(prize_tier_);
    prize_yen_ = new QLineEdit(page);
    prize_yen_->setObjectName(QStringLiteral("kiroku_shoukin_en"));
    prize_yen_->setPlaceholderText(QStringLiteral("1口あたりの円"));
    form->addWidget(prize_yen_, 1);
    auto* set = new QPushButton(QStringLiteral("設定"), page);
    set->setObjectName(QStringLiteral("kiroku_shoukin_settei"));
    connect(set, &QPushButton::clicked, this, [this] { set_prize(); });
    for (QLineEdit* box : {prize_draw_, prize_yen_})
        connect(box, &QLineEdit::returnPressed, this, [this] { set_prize(); });
    form->addWidget(set);
    form->addSpacing(20);
    auto* save = new QPushButton(QStringLiteral("CSVファイルへの書き出し..."), page);
    save->setObjectName(QStringLiteral("kiroku_csv"));
    connect(save, &QPushButton::clicked, this, &RecordWindow::export_account);
    form->addWidget(save);
    layout->addLayout(form);
    return page;
}

bool RecordWindow::refresh()
{
    // Taken before reading: a write that comes in meanwhile is read at the next look.
    seen_stamp_ = store_.file_stamp();
    // A failed read leaves the previous view on screen and returns false. open_record_window uses
    // that result to close a new window.
    RecordResult<RecordView> v = load_record_view(store_.db(), PredictionDetail::Brief);
    if (!v) {
        show_warning(this, QStringLiteral("予想と購入の記録を読み込めませんでした。"), v.error());
        return false;
    }
    // The id of the prediction shown now, looked up before view_ is replaced, or 0 when nothing is
    // selected.
    const qint64 shown = selected_ >= 0 && selected_ < int(view_.predictions.size())
                             ? view_.predictions[size_t(selected_)].prediction.id
                             : 0;
    view_ = std::move(v.value);
    // The selection defaults to the first prediction, or to none for an empty list. A prediction
    // with the same id as before takes precedence, so the selection survives the reload.
    int row = view_.predictions.empty() ? -1 : 0;
    for (int i = 0; i < int(view_.predictions.size()); ++i)
        if (view_.predictions[size_t(i)].prediction.id == shown)
            row = i;
    fill_predictions();
    // The generation and page are kept only when the same prediction was found. select_prediction
    // resets them to the last generation and page 1, so they are captured before it runs.
    const int keep_generation =
        shown != 0 && row >= 0 && view_.predictions[size_t(row)].prediction.id == shown ? generation_ : -1;
    const int keep_page = page_;
    select_prediction(row);
    // When the kept index lies beyond the new list of generations, the defaults chosen by
    // select_prediction stay.
    if (keep_generation >= 0 && keep_generation < int(generations_.size())) {
        select_generation(keep_generation);
        select_page(keep_page);
    }
    fill_tickets();
    fill_account();
    return true;
}

void RecordWindow::fill_predictions()
{
    // filling_ covers the rebuild, so that setRowCount and setItem do not call select_prediction
    // through currentCellChanged.
    filling_ = true;
    predictions_->setRowCount(int(view_.predictions.size()));
    for (int i = 0; i < int(view_.predictions.size()); ++i) {
        const PredictionRow& row = view_.predictions[size_t(i)];
        const PredictionEntry& p = row.prediction;
        predictions_->setItem(i, 0, cell(p.created.toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm"))));
        predictions_->setItem(i, 1, cell(draw_caption(p.target_draw)));
        predictions_->setItem(i, 2, cell(QString::number(p.generations)));
        QTableWidgetItem* result = cell(result_text(row), Qt::AlignLeft | Qt::AlignVCenter);
        // A result of a draw the run had already seen is shown apart from the forecasts.
        if (row.outcome && p.target_seen != std::optional<bool>(false)) {
            result->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
            result->setToolTip(seen_text(p));
        }
        predictions_->setItem(i, 3, result);
    }
    filling_ = false;
}

void RecordWindow::select_prediction(int row)
{
    selected_ = row;
    generations_.clear();
    // A row outside the list, such as -1 for an empty list, leaves generations_ empty. The box is
    // then emptied and select_generation receives -1.
    if (row >= 0 && row < int(view_.predictions.size())) {
        generations_ = store_.db().generations(view_.predictions[size_t(row)].prediction.id).value;
        filling_ = true;
        predictions_->setCurrentCell(row, 0);
        filling_ = false;
    }
    filling_ = true;
    generation_box_->clear();
    for (const GenerationEntry& g : generations_)
        generation_box_->addItem(
            QStringLiteral("%1%2（%3）")
                .arg(g.number == 1 ? QStringLiteral("予想時") : QStringLiteral("再組み合せ%1").arg(g.number - 1),
                     QString(), mode_text(g.mode)));
    filling_ = false;
    // The latest generation is selected first, so with three generations this passes index 2.
    select_generation(int(generations_.size()) - 1);
}

void RecordWindow::select_generation(int index)
{
    generation_ = index;
    filling_ = true;
    // With -1 the box stays empty and fill_combos shows no combinations.
    if (index >= 0)
        generation_box_->setCurrentIndex(index);
    filling_ = false;
    // Choosing a generation always goes back to page 1.
    select_page(1);
}

void RecordWindow::select_page(int page)
{
    // The page is clamped to 1..kComboPages, so a page kept from before a refresh cannot point
    // past the tab bar.
    page_ = std::clamp(page, 1, kComboPages);
    filling_ = true;
    pages_->setCurrentIndex(page_ - 1);
    filling_ = false;
    fill_combos();
}

void RecordWindow::fill_combos()
{
    filling_ = true;
    // g and row are null when their index is out of range, and every step below checks them.
    const GenerationEntry* g =
        generation_ >= 0 && generation_ < int(generations_.size()) ? &generations_[size_t(generation_)] : nullptr;
    const PredictionRow* row =
        selected_ >= 0 && selected_ < int(view_.predictions.size()) ? &view_.predictions[size_t(selected_)] : nullptr;
    const std::optional<DrawResult> result = row ? row->result : std::nullopt;
    if (!row)
        drawn_->setText(QStringLiteral("予想の記録はまだありません。"));
    else if (result)
        drawn_->setText(
            QStringLiteral("%1の当選番号: %2 (%3)")
                .arg(draw_caption(row->prediction.target_draw), numbers_text(result->main), format_00(result->bonus)) +
            (seen_text(row->prediction).isEmpty() ? QString() : QLatin1Char(' ') + seen_text(row->prediction)));
    else
        drawn_->setText(QStringLiteral("%1は未抽選です。").arg(draw_caption(row->prediction.target_draw)));

    // Maps each position in the generation to the ticket bought for it. Positions outside
    // 0..kCombosPerTarget-1 are skipped, and when two tickets share a position, the later one in
    // view_.tickets takes precedence.
    std::vector<const TicketEntry*> bought(kCombosPerTarget, nullptr);
    if (g)
        for (const TicketEntry& t : view_.tickets)
            if (t.generation_id == g->id && t.position >= 0 && t.position < kCombosPerTarget)
                bought[size_t(t.position)] = &t;
    for (int r = 0; r < kCombosPerPage; ++r) {
        // Rows map to positions by page: on page 2, row 0 is position kCombosPerPage.
        const int position = (page_ - 1) * kCombosPerPage + r;
        const bool have = g && position < int(g->combinations.size());
        // A row with no combination is filled with -1. That shows as "--" and is never coloured.
        const Numbers6 n = have ? g->combinations[size_t(position)] : Numbers6{-1, -1, -1, -1, -1, -1};
        for (int s = 0; s < 6; ++s) {
            QTableWidgetItem* item = combos_->item(r, kNumberColumn + s);
            const int v = n[size_t(s)];
            item->setText(v < 1 ? QStringLiteral("--") : format_00(v));
            QColor colour = palette().color(QPalette::Text);
            // A main-number match takes precedence over the bonus colour.
            if (result && v > 0) {
                if (std::find(result->main.begin(), result->main.end(), v) != result->main.end())
                    colour = kMainColour;
                else if (v == result->bonus)
                    colour = kBonusColour;
            }
            item->setForeground(colour);
        }
        const TicketEntry* t = bought[size_t(position)];
        QTableWidgetItem* tick = combos_->item(r, kBoughtColumn);
        // Rows without a combination lose every flag, so they cannot be ticked.
        tick->setFlags(have ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable : Qt::NoItemFlags);
        tick->setCheckState(t ? Qt::Checked : Qt::Unchecked);
        auto* units = static_cast<QSpinBox*>(combos_->cellWidget(r, kUnitsColumn));
        const auto removed = g ? removed_units_.find({g->id, position}) : removed_units_.end();
        // A ticked row shows its bought units. An unticked row shows the units of a ticket removed
        // from it earlier in this window, or else 1.
        units->setValue(t ? t->units : removed != removed_units_.end() ? removed->second : 1);
        units->setEnabled(have);
        std::optional<int> tier;
        if (have && result)
            tier = int(nemu::prize_tier(n, result->outcome()));
        combos_->item(r, kTierColumn)->setText(have && result ? tier_text(tier) : QString());
    }
    filling_ = false;
}

bool RecordWindow::show_in_main_window()
{
    // Nothing is shown unless both a prediction and a generation are selected.
    if (selected_ < 0 || selected_ >= int(view_.predictions.size()) || generation_ < 0 ||
        generation_ >= int(generations_.size()))
        return false;
    const PredictionEntry& p = view_.predictions[size_t(selected_)].prediction;
    const GenerationEntry& g = generations_[size_t(generation_)];
    // Whether its draw was already entered when it was made, as the record keeps it.
    const bool seen = p.target_seen.value_or(false);
    // The list holds predictions without their settings: they are read for the analyses' labels.
    const RecordResult<std::optional<PredictionEntry>> full = store_.db().prediction(p.id);
    // A failed read, a missing prediction and settings without four boolean switches all pass
    // nullopt.
    const std::optional<std::array<bool, 4>> switches =
        full.ok() && full.value ? kept_switches(full.value->settings) : std::nullopt;
    // A false return is taken to mean that a prediction is running, and the user is told to wait.
    if (!session_.show_kept_prediction(p.target_draw, p.first_draw, int16_t(g.mode), seen, switches, g.combinations)) {
        show_info(this, QStringLiteral("予想の実行中です。終わってから表示してください。"));
        return false;
    }
    return true;
}

void RecordWindow::combo_item_changed(QTableWidgetItem* item)
{
    if (filling_ || item->column() != kBoughtColumn)
        return;
    // row + 1 turns the 0-based row into the 1-based position that set_bought takes.
    set_bought(item->row() + 1, item->checkState() == Qt::Checked);
}

void RecordWindow::set_bought(int position, bool bought)
{
    // The call is ignored without a selected prediction and generation, as when the record is
    // empty.
    if (selected_ < 0 || generation_ < 0 || generation_ >= int(generations_.size()))
        return;
    const GenerationEntry& g = generations_[size_t(generation_)];
    // Turns the 1-based row on the current page into the index in the generation: page 3, position
    // 1 gives 2 × kCombosPerPage.
    const int index = (page_ - 1) * kCombosPerPage + position - 1;
    if (index < 0 || index >= int(g.combinations.size()))
        return;
    auto* units = static_cast<QSpinBox*>(combos_->cellWidget(position - 1, kUnitsColumn));
    const int draw = view_.predictions[size_t(selected_)].prediction.target_draw;
    // Unticking sends 0 units for the position, and ticking sends the spin box's value. A refusal
    // is shown, and write_failed reloads the window.
    if (const RecordDone done =
            store_.set_generation_ticket(g.id, index, draw, g.combinations[size_t(index)], bought ? units->value() : 0);
        !done)
        write_failed(done);
}

void RecordWindow::units_changed(int position)
{
    // A unit change is written only for a ticked row. On an unticked row the value waits until the
    // box is ticked.
    if (combos_->item(position - 1, kBoughtColumn)->checkState() == Qt::Checked)
        set_bought(position, true);
}

bool RecordWindow::add_hand_ticket()
{
    // read_ticket parses and checks all three boxes, and its error text is shown as it stands.
    const TypedTicket typed = read_ticket(hand_draw_->text(), hand_numbers_->text(), hand_units_->text());
    if (!typed.ok()) {
        show_warning(this, typed.error());
        return false;
    }
    const TicketEntry& t = typed.ticket;
    if (const RecordResult<qint64> done = store_.add_ticket(t); !done)
        return write_failed(done);
    // Only the numbers are cleared, so the draw and units stay for the next entry.
    hand_numbers_->clear();
    return true;
}

void RecordWindow::remove_selected_ticket()
{
    const int row = tickets_->currentIndex().row();
    // currentIndex() gives row -1 when nothing is chosen.
    if (row < 0 || row >= int(view_.tickets.size()))
        return;
    // The ticket is copied rather than referenced, because removing it emits changed(), which
    // refreshes and replaces view_ before this function returns.
    const TicketEntry t = view_.tickets[size_t(row)];
    if (!ask_confirm(this, QStringLiteral("%1の購入（%2、%3口）を削除してもよろしいですか？")
                               .arg(draw_caption(t.draw), numbers_text(t.numbers))
                               .arg(t.units)))
        return;
    // Noted first: the record's announcement refills the combinations at once.
    if (t.generation_id > 0)
        removed_units_[{t.generation_id, t.position}] = t.units;
    if (const RecordDone done = store_.remove_ticket(t.id); !done)
        write_failed(done);
}

bool RecordWindow::set_prize()
{
    // The tier comes from the combo index plus one and goes through the same text parser as the
    // typed boxes.
    const TypedPrize typed =
        read_prize(prize_draw_->text(), QString::number(prize_tier_->currentIndex() + 1), prize_yen_->text());
    if (!typed.ok()) {
        show_warning(this, typed.error());
        return false;
    }
    // The amount the record holds now, to say what the new one replaces.
    std::optional<qint64> old;
    // When the draw has no prizes yet, old stays empty, source stays Unknown and no replacement
    // note is shown.
    PrizeSource source = PrizeSource::Unknown;
    for (const DrawPrizes& p : view_.prizes)
        if (p.draw == typed.draw) {
            // yen and source are indexed by tier number, here 1..4.
            old = p.yen[size_t(typed.tier)];
            source = p.source[size_t(typed.tier)];
        }
    if (const RecordDone done = store_.set_prize(typed.draw, typed.tier, typed.yen); !done)
        return write_failed(done);
    prize_yen_->clear();
    // The user is told only when an existing amount changed, and the note gives the old amount so
    // it can be typed back.
    if (old && *old != typed.yen)
        show_info(this, replaced_prize_text(typed.draw, typed.tier, *old, source, typed.yen) +
                            QStringLiteral("元に戻すには、%1を入力して設定してください。").arg(QString::number(*old)));
    return true;
}

void RecordWindow::export_account()
{
    const QString path =
        choose_save_path(this, session_.data_path(), QStringLiteral("収支のCSVファイルへの書き出し"),
                         QStringLiteral("shushi.csv"), QStringLiteral("CSVファイル (*.csv);;すべてのファイル (*)"));
    // A cancelled dialog gives an empty path, and nothing is written then.
    if (!path.isEmpty())
        save_chosen_file(this, session_.data_path(), path, kUtf8Bom + account_csv(view_.account));
}

bool RecordWindow::write_failed(const Refusal& done)
{
    show_warning(this, QStringLiteral("予想と購入の記録に書き込めませんでした。"), done.error());
    // Reloading makes the window show what the record really holds after the refused write,
    // including a check box the user had just ticked.
    refresh();
    return false;
}

void RecordWindow::fill_tickets()
{
    // The model is handed a pointer into view_, so this must run after each replacement of view_,
    // as it does in refresh().
    static_cast<TicketModel*>(tickets_->model())->set(&view_.tickets);
}

namespace {

constexpr int kAccountColumns = 11;

// One row of the 収支 table: a draw or a total line, with its label.
void set_account_row(QTableWidget* table, int row, const QString& label, const AccountSum& s, bool total)
{
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    // A row counts as drawn when some of its draws are drawn, or when it covers no draws. An
    // all-undrawn row leaves the tier and unknown-prize cells blank.
    const bool drawn = s.drawn_draws() > 0 || s.draws == 0;
    QStringList texts{label, QString::number(s.units), yen_text(s.cost)};
    for (int k = 1; k <= 5; ++k)
        texts << (drawn ? QString::number(s.tier_units[size_t(k)]) : QString());
    texts << prize_text(s, s.prize()) << prize_text(s, s.balance());
    if (!drawn)
        texts << QString();
    else if (total)
        texts << QStringLiteral("%1回・%2口").arg(s.unknown_draws).arg(s.unknown_units);
    else
        texts << (s.unknown_units > 0 ? QStringLiteral("%1口").arg(s.unknown_units) : QString());
    for (int column = 0; column < kAccountColumns; ++column) {
        // Columns 2, 8 and 9 hold amounts and are right-aligned.
        const bool money = column == 2 || column == 8 || column == 9;
        QTableWidgetItem* item = cell(texts[column], money ? right : Qt::AlignCenter);
        if (total) {
            QFont bold = item->font();
            bold.setBold(true);
            item->setFont(bold);
        }
        table->setItem(row, column, item);
    }
}

QString share_text(std::optional<double> share)
{
    return share ? percent(*share) : QStringLiteral("–");
}

// The returns under the table: over the draws whose amounts are all known, and beside random
// tickets over the draws whose 1等..4等 amounts are all known; each says how many draws it covers.
QString account_summary(const Account& a)
{
    QString text = QStringLiteral("還元率 %1（賞金がすべて分かっている抽選済みの%2回）")
                       .arg(share_text(a.known.return_share()))
                       .arg(a.known.draws);
    // When no drawn draw has all of its 1..4 amounts known, the comparison line says so instead of
    // showing two dashes.
    if (a.compared.draws == 0)
        text +=
            QStringLiteral("\nランダムな購入との比較 –（1〜4等の賞金がすべて分かっている抽選済みの回がありません）");
    else
        text += QStringLiteral("\nランダムな購入との比較（1〜4等の賞金がすべて分かっている%1回）: この%1回の還元率 %2、"
                               "同じ口数のランダムな購入の平均 %3")
                    .arg(a.compared.draws)
                    .arg(share_text(a.compared.return_share()), share_text(a.compared.random_share()));
    // Each caveat line below is added only when its group covers at least one draw.
    if (a.unknown.draws > 0)
        text += QStringLiteral("\n賞金が未入力の当選が%1回・%2口あり、当選金・収支・還元率に含まれていません。")
                    .arg(a.unknown.draws)
                    .arg(a.unknown.unknown_units);
    if (a.seen.draws > 0)
        text += QStringLiteral("\n予想時に抽選済みだった予想から購入した%1口（%2回分、当選金 %3）を含みます。"
                               "その当選は予想の成績ではありません。")
                    .arg(a.seen.units)
                    .arg(a.seen.draws)
                    .arg(prize_text(a.seen, a.seen.prize()));
    if (a.undrawn.draws > 0)
        text += QStringLiteral("\n未抽選の%1回（購入額 %2）は収支に含まれていません。")
                    .arg(a.undrawn.draws)
                    .arg(yen_text(a.undrawn.cost));
    return text;
}

} // namespace

void RecordWindow::fill_account()
{
    const Account& a = view_.account;
    const std::vector<AccountLine> lines = account_lines(a);
    // One row per draw, followed by the total lines from account_lines.
    account_->setRowCount(int(a.draws.size() + lines.size()));
    int row = 0;
    for (const AccountDraw& d : a.draws)
        set_account_row(account_, row++, draw_caption(d.draw), d, false);
    for (const AccountLine& line : lines)
        set_account_row(account_, row++, QStringLiteral("%1（%2回）").arg(line.label).arg(line.sum->draws), *line.sum,
                        true);
    totals_->setText(account_summary(a));
    fill_prizes();
    fill_chart();
}

QTableWidget* RecordWindow::build_prizes_table(QWidget* page)
{
    prizes_ = make_table(page, QStringLiteral("kiroku_shoukin"),
                         {QStringLiteral("抽選回"), QStringLiteral("1等（1口）"), QStringLiteral("2等（1口）"),
                          QStringLiteral("3等（1口）"), QStringLiteral("4等（1口）")});
    prizes_->setToolTip(QStringLiteral("記録にある賞金と、その出どころ（入力: 設定で入力、取込: CSVファイルから）。"
                                       "5等は1,000円です。"));
    prizes_->horizontalHeader()->setStretchLastSection(true);
    prizes_->setColumnWidth(0, 74);
    for (int column = 1; column <= 4; ++column)
        prizes_->setColumnWidth(column, 170);
    prizes_->setMaximumHeight(110);
    return prizes_;
}

void RecordWindow::fill_prizes()
{
    prizes_->setRowCount(int(view_.prizes.size()));
    for (int i = 0; i < int(view_.prizes.size()); ++i) {
        const DrawPrizes& p = view_.prizes[size_t(i)];
        prizes_->setItem(i, 0, cell(draw_caption(p.draw)));
        for (int tier = 1; tier <= 4; ++tier) {
            const std::optional<qint64> yen = p.yen[size_t(tier)];
            // A tier nobody won shows a fixed note instead of an amount. A source tag is added
            // only to a known amount whose source is known.
            QString text = p.nobody_won[size_t(tier)] ? QStringLiteral("該当なし") : yen_text(yen);
            if (yen && p.source[size_t(tier)] != PrizeSource::Unknown)
                text += p.source[size_t(tier)] == PrizeSource::Typed ? QStringLiteral("（入力）")
                                                                     : QStringLiteral("（取込）");
            prizes_->setItem(i, tier, cell(text, Qt::AlignRight | Qt::AlignVCenter));
        }
    }
}

void RecordWindow::fill_chart()
{
    auto* chart = new QChart;
    const QFont font = pgothic_font(9);
    chart->setTitle(QStringLiteral("購入額と当選金の累計"));
    chart->setTitleFont(font);
    auto* cost = new QLineSeries;
    cost->setName(QStringLiteral("購入額の累計"));
    auto* won = new QLineSeries;
    won->setName(QStringLiteral("当選金の累計（分かっている賞金）"));
    // The sums run in the order of the account's draws, and an unknown prize counts as 0 in the
    // won line.
    qint64 cost_sum = 0, won_sum = 0;
    // first stays 0 until a draw is seen, so with no draws the axis spans 0..1.
    int first = 0, last = 1;
    for (const AccountDraw& d : view_.account.draws) {
        cost_sum += d.cost;
        won_sum += d.prize().value_or(0);
        cost->append(d.draw, double(cost_sum));
        won->append(d.draw, double(won_sum));
        if (first == 0)
            first = d.draw;
        last = d.draw;
    }
    chart->addSeries(cost);
    chart->addSeries(won);
    cost->setPen(QPen(QColor(40, 80, 200), 2));
    won->setPen(QPen(QColor(200, 40, 40), 2));
    // A single draw is a point, which a line alone does not show.
    cost->setPointsVisible(true);
    won->setPointsVisible(true);
    auto* ax = new QValueAxis;
    ax->setLabelFormat(QStringLiteral("%d"));
    ax->setTitleText(QStringLiteral("回"));
    // The range is at least one draw wide, so a single draw 1800 gives the range 1800..1801.
    ax->setRange(first, std::max(last, first + 1));
    // Whole draws on the axis: one tick per draw while they are few.
    ax->setTickCount(std::clamp(last - first + 1, 2, 11));
    if (last - first + 1 > 11)
        ax->applyNiceNumbers();
    auto* ay = new QValueAxis;
    ay->setLabelFormat(QStringLiteral("%d"));
    ay->setTitleText(QStringLiteral("円"));
    // The height is never below 1000 yen and has 5% headroom: a cost total of 12000 gives 12600
    // before nice numbers.
    ay->setRange(0, std::max<double>({1000.0, double(cost_sum), double(won_sum)}) * 1.05);
    ay->applyNiceNumbers();
    chart->addAxis(ax, Qt::AlignBottom);
    chart->addAxis(ay, Qt::AlignLeft);
    // Both series are attached to both axes only after the axes were added to the chart, which
    // attachAxis requires.
    for (QAbstractSeries* s : chart->series()) {
        s->attachAxis(ax);
        s->attachAxis(ay);
    }
    // The page leaves the chart little height: small fonts and margins keep the draw numbers on
    // the axis readable instead of elided.
    for (QValueAxis* axis : {ax, ay}) {
        axis->setLabelsFont(font);
        axis->setTitleFont(font);
    }
    chart->setMargins(QMargins(4, 2, 4, 2));
    chart->legend()->setFont(font);
    chart->legend()->setAlignment(Qt::AlignRight);
    QChart* old = chart_->chart();
    chart_->setChart(chart);
    // setChart releases the previous chart without deleting it, so it is deleted here once the
    // view holds the new one.
    delete old;
}

QString kept_prediction_message()
{
    return QStringLiteral("記録から表示した予想です。再組み合せと予想結果の保存には、予想を実行してください。");
}

void open_record_window(Session& session, RecordStore& store, QWidget* parent)
{
    // The first use keeps the history's results: draws that came in while the program was not
    // running (the tool's import or update) are checked before the record is shown.
    if (const RecordDone opened = store.db().open(); !opened) {
        show_warning(parent, QStringLiteral("予想と購入の記録を開けませんでした。"), opened.error());
        return;
    }
    // The last callback loads the record into the window and reports whether that worked. On false
    // the window is closed.
    open_window(
        session, object_name::kRecordWindow, [&] { return new RecordWindow(session, store, parent); },
        WhilePredicting::Open,
        [](QWidget* w) {
            if (static_cast<RecordWindow*>(w)->refresh())
                return true;
            w->close(); // forgotten and deleted
            return false;
        });
}

} // namespace nemu
