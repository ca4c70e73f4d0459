// The prediction settings window (yosou_set): the target draw, the five draws before it, the four
// analyses with their parameters and narrowing, and the combination settings. Its Start button
// runs the prediction.

#include <algorithm>
#include <array>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>

#include "base/format.h"
#include "gui/dialogs.h"
#include "gui/object_names.h"
#include "gui/open_window.h"
#include "gui/painting.h"
#include "gui/predict/predict_windows.h"
#include "gui/session.h"
#include "gui/window_setup.h"
#include "predict/prediction_run.h"

namespace nemu {

namespace {

constexpr int kWidth = 622;
constexpr int kHeight = 454;

// The analysis panels in the window's order AG1..AG4.
const std::array<QString, 4> kPanelNames{QStringLiteral("二次元解析"), QStringLiteral("周期解析"),
                                         QStringLiteral("二次元Ｗ解析"), QStringLiteral("分岐予測解析")};

QRect panel_rect(int panel) // 0..3: two rows of two
{
    return QRect(8 + (panel % 2) * 307, 8 + (panel / 2) * 100, 299, 94);
}

const QRect kRowsPanel(8, 210, 368, 236);
const QRect kPredictPanel(384, 210, 230, 236);

QRect row_box_rect(int row, int box) // box 0..5 main numbers, 6 bonus
{
    const int left = kRowsPanel.left() + 104 + box * 36 + (box == 6 ? 8 : 0);
    return QRect(left, kRowsPanel.top() + 50 + row * 36, 30, 26);
}

QRect row_label_rect(int row)
{
    return QRect(kRowsPanel.left() + 32, kRowsPanel.top() + 50 + row * 36, 44, 26);
}

QRect checkbox_rect(int panel)
{
    const QRect r = panel_rect(panel);
    return QRect(r.right() - 26, r.top() + 3, 20, 20);
}

class SettingsWindow final : public QWidget {
public:
    SettingsWindow(Session& session, QWidget* parent);

    // What the lists, switches and boxes hold now.
    PredictionSettings settings() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void build_analysis_panels();
    void build_draw_rows();
    void build_prediction_panel();
    void fill_initial_contents();
    void fill_target_list();
    void follow_history();
    QComboBox* add_list(const QString& name, const QRect& geometry);
    void fill_recent_rows();
    void show_rows(const RecentRows& rows, bool labels);
    void set_draw_labels(int first_record);
    QString row_label(int record) const;
    void clear_boxes();
    void clear_settings();
    void start();

    Session& session_;

    QComboBox* com_yosou_ = nullptr;
    QComboBox* com_ken1_ = nullptr;
    QComboBox* com_ken2_ = nullptr;
    QComboBox* com_nami_ = nullptr;
    std::array<QComboBox*, 4> com_up_k_{}; // com_up1..com_up4
    std::array<QComboBox*, 4> com_down_k_{}; // com_down1..com_down4
    QComboBox* com_up_ = nullptr;
    QComboBox* com_down_ = nullptr;
    QComboBox* com_kumi_ = nullptr;
    std::array<QCheckBox*, 4> chk_sw_{};
    std::array<QLabel*, 5> lab_kai_{};
    std::array<std::array<QLineEdit*, 7>, 5> boxes_{}; // t_nyu1..t_nyu6, t_nyub
};

SettingsWindow::SettingsWindow(Session& session, QWidget* parent)
    : QWidget(parent, kFixedWindowFlags),
      session_(session)
{
    setup_fixed_window(this, object_name::kSettingsWindow, QStringLiteral("予想設定"), QSize(kWidth, kHeight));
    // The controls are made in this order, which is also the order of the focus chain.
    build_analysis_panels();
    build_draw_rows();
    build_prediction_panel();
    fill_initial_contents();
    center_on_screen(this);
}

void SettingsWindow::build_analysis_panels()
{
    // Parameter list on the first line, narrowing lists on the second. Panel order AG1 2D,
    // AG2 cycle, AG3 2DW, AG4 branch; narrowing lists by engine analysis k.
    const std::array<int, 4> k_of_panel{1, 3, 2, 4};
    for (int p = 0; p < 4; ++p) {
        const QRect r = panel_rect(p);
        auto* chk = new QCheckBox(this);
        chk->setObjectName(QStringLiteral("chk_sw_%1").arg(p));
        chk->setGeometry(checkbox_rect(p));
        chk_sw_[p] = chk;
        const QRect param(r.left() + 12, r.top() + 28, 150, 24);
        if (p == 0)
            com_ken1_ = add_list(QStringLiteral("com_ken1"), param);
        else if (p == 1)
            com_nami_ = add_list(QStringLiteral("com_nami"), param);
        else if (p == 2)
            com_ken2_ = add_list(QStringLiteral("com_ken2"), param);
        const int k = k_of_panel[p];
        com_up_k_[k - 1] = add_list(QStringLiteral("com_up%1").arg(k), QRect(r.left() + 12, r.top() + 60, 134, 24));
        com_down_k_[k - 1] =
            add_list(QStringLiteral("com_down%1").arg(k), QRect(r.left() + 152, r.top() + 60, 134, 24));
    }
    for (int i = 1; i <= 5; ++i)
        com_ken1_->addItem(QStringLiteral("検索レベル") + QChar(0x215F + i)); // Ⅰ..Ⅴ
    for (int i = 1; i <= 3; ++i)
        com_ken2_->addItem(QStringLiteral("検索レベル") + QChar(0x215F + i));
    com_nami_->addItems({QStringLiteral("基本波"), QStringLiteral("補正波"), QStringLiteral("基本波+補正波")});
}

void SettingsWindow::build_draw_rows()
{
    for (int i = 0; i < 5; ++i) {
        lab_kai_[i] = value_label(this, QStringLiteral("lab_kai_%1").arg(i), row_label_rect(i), gothic_font(12, true));
        for (int b = 0; b < 7; ++b) {
            auto* e = new QLineEdit(this);
            e->setObjectName(b < 6 ? QStringLiteral("t_nyu%1_%2").arg(b + 1).arg(i)
                                   : QStringLiteral("t_nyub_%1").arg(i));
            e->setGeometry(row_box_rect(i, b));
            e->setMaxLength(2);
            e->setAlignment(Qt::AlignCenter);
            e->setFont(gothic_font(11, true));
            boxes_[i][b] = e;
        }
    }
}

void SettingsWindow::build_prediction_panel()
{
    const QRect pp = kPredictPanel;
    com_yosou_ = add_list(QStringLiteral("com_yosou"), QRect(pp.left() + 12, pp.top() + 44, 206, 26));
    com_up_ = add_list(QStringLiteral("com_up"), QRect(pp.left() + 12, pp.top() + 98, 100, 24));
    com_down_ = add_list(QStringLiteral("com_down"), QRect(pp.left() + 118, pp.top() + 98, 100, 24));
    com_kumi_ = add_list(QStringLiteral("com_kumi"), QRect(pp.left() + 12, pp.top() + 150, 206, 24));
    com_kumi_->addItems({QStringLiteral("ノーマル"), QStringLiteral("相性分析")});
    auto add_button = [this](const QString& name, const QString& text, int x) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setFont(pgothic_font(9));
        b->setGeometry(kPredictPanel.left() + x, kPredictPanel.top() + 196, 66, 28);
        return b;
    };
    auto* bot_ok = add_button(QStringLiteral("bot_ok"), QStringLiteral("予想開始"), 10);
    auto* bot_kuria = add_button(QStringLiteral("bot_kuria"), QStringLiteral("クリア"), 82);
    auto* bot_kyan = add_button(QStringLiteral("bot_kyan"), QStringLiteral("キャンセル"), 154);
    connect(bot_ok, &QPushButton::clicked, this, [this] { start(); });
    connect(bot_kuria, &QPushButton::clicked, this, [this] { clear_settings(); });
    connect(bot_kyan, &QPushButton::clicked, this, [this] { close(); });
}

// The creation steps, in their order: the target and narrowing lists, empty boxes, the default
// selections, then the rows from the rebuilt draw_numbers.
void SettingsWindow::fill_initial_contents()
{
    const int count = session_.history().draw_count;
    {
        // Filling an empty list selects its first item; the selection is made in its own step.
        const QSignalBlocker block(com_yosou_);
        fill_target_list();
        com_yosou_->setCurrentIndex(-1);
    }
    connect(com_yosou_, &QComboBox::currentIndexChanged, this, [this] { fill_recent_rows(); });
    // The window stays while a prediction hides it; whatever changes the history meanwhile, the
    // draw it shows stays the draw it predicts.
    connect(&session_, &Session::historyChanged, this, [this] { follow_history(); });
    for (int n = 1; n <= 5; ++n) {
        for (QComboBox* c : com_up_k_)
            c->addItem(QStringLiteral("優良パターン%1").arg(n));
        com_up_->addItem(QStringLiteral("優良絞込み%1").arg(n));
    }
    for (int n = 1; n <= 5; ++n) {
        for (QComboBox* c : com_down_k_)
            c->addItem(QStringLiteral("不良パターン%1").arg(n));
        com_down_->addItem(QStringLiteral("不良絞込み%1").arg(n));
    }
    clear_boxes();
    com_ken1_->setCurrentIndex(2);
    com_ken2_->setCurrentIndex(1);
    com_nami_->setCurrentIndex(2);
    com_yosou_->setCurrentIndex(0); // runs fill_recent_rows with draw_numbers as they are
    for (QComboBox* c : com_down_k_)
        c->setCurrentIndex(2);
    com_down_->setCurrentIndex(2);
    for (QComboBox* c : com_up_k_)
        c->setCurrentIndex(2);
    com_up_->setCurrentIndex(2);
    com_kumi_->setCurrentIndex(0);
    for (QCheckBox* c : chk_sw_)
        c->setChecked(true);
    set_draw_labels(count - 1);
    rebuild_draw_numbers(session_.history());
    show_rows(recent_rows(session_.history(), 0), false);
}

// The target list: the last entered draw, then every draw after it up to record 999.
void SettingsWindow::fill_target_list()
{
    const DrawHistory& h = session_.history();
    com_yosou_->clear();
    for (int d = h.draw_count; d <= kMaxDraws; ++d)
        com_yosou_->addItem(draw_caption(h.real_draw(d)));
}

// A draw entered or corrected, an import, an update or old draws dropped: the target list and the
// rows are built again as at creation, for the same distance from the last entered draw (the last
// item when the list has become shorter than that). The run computes its target from draw_count
// and the selected index, so the list must start at the draw_count of now.
void SettingsWindow::follow_history()
{
    DrawHistory& h = session_.history();
    const int index = std::clamp(com_yosou_->currentIndex(), 0, target_item_count(h) - 1);
    {
        const QSignalBlocker block(com_yosou_);
        fill_target_list();
        com_yosou_->setCurrentIndex(index);
    }
    rebuild_draw_numbers(h);
    fill_recent_rows();
}

QComboBox* SettingsWindow::add_list(const QString& name, const QRect& geometry)
{
    auto* c = new QComboBox(this);
    c->setObjectName(name);
    // A list drops down below itself and shows at most 20 items with a scroll bar for the rest
    // (the target list holds up to 550 draws). Styles whose own popup is a menu placed over
    // the list ignore the item limit and grow to the screen's height; the style sheet asks
    // every style for the plain drop-down list. It comes first: the popup takes its scroll bar
    // policy from the style when it is built, which a change of font already does.
    c->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    c->setMaxVisibleItems(20);
    c->setEditable(false);
    c->setFont(pgothic_font(9));
    c->setGeometry(geometry);
    return c;
}

void SettingsWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette::kBackground);
    const QFont small = pgothic_font(9, true);
    for (int i = 0; i < 4; ++i) {
        const QRect r = panel_rect(i);
        paint_panel(p, r, kPanelNames[i]);
        const int band = QFontMetrics(small).horizontalAdvance(kPanelNames[i]) + 12;
        // The tag after the caption, and On/Off beside the check box.
        const QRect tag(r.left() + band + 6, r.top() + 2, 34, 15);
        p.save();
        p.setPen(palette::kAccent);
        p.setBrush(palette::kCell);
        p.drawRoundedRect(tag, 3, 3);
        p.restore();
        paint_caption(p, tag, QStringLiteral("AG%1").arg(i + 1), pgothic_font(8, true), palette::kAccent);
        const QRect box = checkbox_rect(i);
        paint_caption(p, QRect(box.left() - 52, box.top(), 48, box.height()), QStringLiteral("On/Off"), small,
                      palette::kCaption, Qt::AlignRight | Qt::AlignVCenter);
    }

    paint_panel(p, kRowsPanel, QStringLiteral("前回までの当選数字"));
    const QFont head = pgothic_font(9, true);
    const QRect first = row_box_rect(0, 0);
    const QRect last_main = row_box_rect(0, 5);
    const QRect bonus = row_box_rect(0, 6);
    paint_caption(p, QRect(first.left(), kRowsPanel.top() + 26, last_main.right() - first.left() + 1, 18),
                  QStringLiteral("本数字"), head);
    paint_caption(p, QRect(bonus.left() - 14, kRowsPanel.top() + 26, bonus.width() + 28, 18),
                  QStringLiteral("ボーナス"), pgothic_font(8, true));
    const QFont kai = gothic_font(12, true);
    for (int i = 0; i < 5; ++i) {
        const QRect l = row_label_rect(i);
        paint_caption(p, QRect(kRowsPanel.left() + 12, l.top(), 20, l.height()), QStringLiteral("第"), kai,
                      palette::kText);
        paint_caption(p, QRect(l.right() + 1, l.top(), 20, l.height()), QStringLiteral("回"), kai, palette::kText);
    }

    paint_panel(p, kPredictPanel, QStringLiteral("予想"));
    const QRect pp = kPredictPanel;
    const int flags = Qt::AlignLeft | Qt::AlignVCenter;
    paint_caption(p, QRect(pp.left() + 12, pp.top() + 24, 200, 18), QStringLiteral("予想する回"), head,
                  palette::kCaption, flags);
    paint_caption(p, QRect(pp.left() + 12, pp.top() + 78, 200, 18), QStringLiteral("組み合せの絞込み"), head,
                  palette::kCaption, flags);
    paint_caption(p, QRect(pp.left() + 12, pp.top() + 130, 200, 18), QStringLiteral("組み合せ方法"), head,
                  palette::kCaption, flags);
    p.setPen(palette::kFrameDark);
    p.drawLine(pp.left() + 8, pp.top() + 186, pp.right() - 8, pp.top() + 186);
}

// A row's label names the real draw of its record; a row before draw 1 has none.
QString SettingsWindow::row_label(int record) const
{
    return recent_row_label(session_.history().real_draw(record));
}

void SettingsWindow::set_draw_labels(int first_record)
{
    for (int i = 0; i < 5; ++i)
        lab_kai_[i]->setText(row_label(first_record - i));
}

void SettingsWindow::show_rows(const RecentRows& rows, bool labels)
{
    for (int i = 0; i < 5; ++i) {
        if (labels)
            lab_kai_[i]->setText(row_label(rows.draws[i]));
        for (int b = 0; b < 7; ++b)
            boxes_[i][b]->setText(rows.boxes[i][b]);
    }
}

void SettingsWindow::fill_recent_rows()
{
    const int index = com_yosou_->currentIndex();
    if (index < 0)
        return;
    show_rows(recent_rows(session_.history(), index), true);
}

void SettingsWindow::clear_boxes()
{
    for (auto& row : boxes_)
        for (QLineEdit* e : row)
            e->clear();
}

void SettingsWindow::clear_settings()
{
    clear_boxes();
    com_ken1_->setCurrentIndex(0);
    com_ken2_->setCurrentIndex(0);
    com_nami_->setCurrentIndex(0);
    if (com_yosou_->currentIndex() == 0)
        fill_recent_rows(); // no change of selection, but the rows are refilled all the same
    else
        com_yosou_->setCurrentIndex(0);
    for (QComboBox* c : com_down_k_)
        c->setCurrentIndex(0);
    for (QComboBox* c : com_up_k_)
        c->setCurrentIndex(0);
    set_draw_labels(session_.history().draw_count - 1);
}

PredictionSettings SettingsWindow::settings() const
{
    PredictionSettings s;
    s.com_yosou = com_yosou_->currentIndex();
    s.com_ken1 = com_ken1_->currentIndex();
    s.com_ken2 = com_ken2_->currentIndex();
    s.com_nami = com_nami_->currentIndex();
    s.com_up1 = com_up_k_[0]->currentIndex();
    s.com_up2 = com_up_k_[1]->currentIndex();
    s.com_up3 = com_up_k_[2]->currentIndex();
    s.com_up4 = com_up_k_[3]->currentIndex();
    s.com_down1 = com_down_k_[0]->currentIndex();
    s.com_down2 = com_down_k_[1]->currentIndex();
    s.com_down3 = com_down_k_[2]->currentIndex();
    s.com_down4 = com_down_k_[3]->currentIndex();
    s.com_up = com_up_->currentIndex();
    s.com_down = com_down_->currentIndex();
    s.com_kumi = com_kumi_->currentIndex();
    for (int j = 0; j < 4; ++j)
        s.chk_sw[j] = chk_sw_[j]->isChecked();
    for (int i = 0; i < 5; ++i)
        for (int b = 0; b < 7; ++b)
            s.rows[i][b] = boxes_[i][b]->text();
    return s;
}

void SettingsWindow::start()
{
    // The run's waits let events through; the window is hidden then, and a second start is ignored.
    const PredictionResult r = session_.run_prediction(settings(), [this] { hide(); });
    if (!r.ok())
        show_warning(this, r.error());
}

} // namespace

void open_settings_window(Session& session, QWidget* parent)
{
    // While a prediction runs its settings window stays hidden.
    open_window(
        session, object_name::kSettingsWindow, [&] { return new SettingsWindow(session, parent); },
        WhilePredicting::Refuse);
}

} // namespace nemu
