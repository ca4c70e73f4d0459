/*
 * A one-row window for entering or correcting the numbers of one draw, with seven boxes (six main
 * numbers, then the bonus) filled from draw_numbers of that draw, and buttons to cancel, clear and
 * save. Saving reads each box with read_box_number and refuses values outside 1..kNumbers or
 * repeated ones. It asks before replacing a draw that holds data, then stores the draw, recomputes
 * draw_count and all number lists, refreshes the browser and rewrites the data file.
 * open_entry_dialog reuses, or closes and replaces, the window kept in ctx.entry_dialog.
 */
#include "history/entry_dialog.h"

#include <algorithm>

#include <QPainter>
#include <QPointer>

#include "app/app_context.h"
#include "app/dialogs.h"
#include "app/format.h"
#include "app/main_window.h"
#include "app/painting.h"
#include "app/window_setup.h"
#include "history/draw_row.h"
#include "history/history_browser.h"

namespace nemu {

namespace {

constexpr int kWidth = 364;
constexpr int kHeight = 100;
constexpr int kFrameRight = kWidth - 6;
constexpr int kHeaderTop = 6;
constexpr int kRowTop = kHeaderTop + draw_row::kHeaderHeight + 4;
constexpr int kRowHeight = 38;
constexpr int kBoxHeight = 26;
constexpr int kButtonTop = kRowTop + kRowHeight + 5;
constexpr int kButtonWidth = 72;
constexpr int kButtonHeight = 24;

bool is_space(QChar c)
{
    return c == QLatin1Char(' ') || c == QChar(0x3000); // the ideographic space of a Japanese IME
}

// Accepts ASCII and full-width digits, so numbers typed in full-width IME mode count; any other
// character gives -1.
int digit_value(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'０' && u <= u'９')
        return u - u'０';
    return -1;
}

// True when draw d holds data that a save would replace.
bool holds_data(const DrawHistory& h, int d)
{
    // A draw counts as filled when its first listed main number is set or its bonus is nonzero.
    return h.draw_numbers[d][1] != -1 || h.draw_flags[d][kBonusColumn] != 0;
}

} // namespace

// Spaces count only at the ends: " 07 " gives 7, but "1 2" is refused because the inner space is
// no digit. Capping at 1000 keeps long digit strings from overflowing, so "99999" gives 1000,
// which save then rejects as out of range.
std::optional<int> read_box_number(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && is_space(text[begin]))
        ++begin;
    while (end > begin && is_space(text[end - 1]))
        --end;
    if (begin == end)
        return std::nullopt;
    int value = 0;
    for (qsizetype i = begin; i < end; ++i) {
        const int digit = digit_value(text[i]);
        if (digit < 0)
            return std::nullopt;
        value = std::min(value * 10 + digit, 1000); // leading zeros are fine; large values stay large
    }
    return value;
}

EntryDialog::EntryDialog(AppContext& ctx, int draw)
    : QWidget(ctx.main_window, kFixedWindowFlags),
      ctx_(ctx), draw_(draw)
{
    setup_fixed_window(this, QStringLiteral("nyu_data"), QStringLiteral("抽選データ入力"), QSize(kWidth, kHeight));

    lab_kai_ = value_label(this, QStringLiteral("lab_kai"), draw_row::kai_rect(kRowTop, kRowHeight),
                           gothic_font(11, true), format_000(draw_));

    const auto& numbers = ctx_.history.draw_numbers[draw_];
    const QFont box_font = gothic_font(11, true);
    for (int k = 0; k < 7; ++k) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QStringLiteral("nyu_%1").arg(k));
        e->setGeometry(draw_row::number_rect(k, kRowTop, kRowHeight, kBoxHeight));
        e->setFont(box_font);
        e->setMaxLength(2);
        e->setAlignment(Qt::AlignCenter);
        e->setTextMargins(0, 0, 0, 0);
        // Slot k+1 of draw_numbers fills box k; -1 leaves the box empty. shown_ keeps each box's
        // first text for has_changes.
        const int v = numbers[k + 1];
        e->setText(v == -1 ? QString() : format_00(v));
        shown_[k] = e->text();
        nyu_[k] = e;
    }

    auto button = [&](const QString& name, const QString& text, int index) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setFont(pgothic_font(9));
        // Index 0 is leftmost and index 2 ends at the frame: 358 - 78 + 6 = 286, and 286 + 72 =
        // 358.
        b->setGeometry(kFrameRight - (3 - index) * (kButtonWidth + 6) + 6, kButtonTop, kButtonWidth, kButtonHeight);
        return b;
    };
    connect(button(QStringLiteral("bot1"), QStringLiteral("ｷｬﾝｾﾙ"), 0), &QPushButton::clicked, this,
            &QWidget::close);
    connect(button(QStringLiteral("bot2"), QStringLiteral("ｸﾘｱ"), 1), &QPushButton::clicked, this,
            &EntryDialog::clear);
    connect(button(QStringLiteral("bot3"), QStringLiteral("ｾｰﾌﾞ"), 2), &QPushButton::clicked, this,
            &EntryDialog::save);

    center_on_screen(this);
}

// Compares text, not values, so changing "07" to "7" counts as a change.
bool EntryDialog::has_changes() const
{
    for (int k = 0; k < 7; ++k)
        if (nyu_[k]->text() != shown_[k])
            return true;
    return false;
}

void EntryDialog::clear()
{
    for (QLineEdit* e : nyu_)
        e->clear();
    nyu_[0]->setFocus();
}

void EntryDialog::save()
{
    std::array<int, 7> values{};
    for (int k = 0; k < 7; ++k) {
        const std::optional<int> v = read_box_number(nyu_[k]->text());
        if (!v || *v < 1 || *v > kNumbers) {
            show_warning(this, QStringLiteral("入力したデータが不正です。"));
            return;
        }
        values[k] = *v;
    }
    // All seven are compared pairwise, so the bonus may not repeat a main number either.
    for (int a = 0; a < 7; ++a)
        for (int b = a + 1; b < 7; ++b)
            if (values[a] == values[b]) {
                show_warning(this, QStringLiteral("複数入力されている数字があります。"));
                return;
            }

    DrawHistory& h = ctx_.history;
    if (holds_data(h, draw_)) {
        // If this window is destroyed while the question is shown, self becomes null and save
        // stops without touching the history.
        const QPointer<EntryDialog> self(this);
        if (!ask_confirm(this, QStringLiteral("データを修正しますがよろしいですか？")) || !self)
            return;
    }

    // set_draw clears the draw's main flags first, so the old numbers of a corrected draw do not
    // remain.
    set_draw(h, draw_, {values[0], values[1], values[2], values[3], values[4], values[5]}, values[6]);
    rebuild_draw_numbers_of(h, draw_);
    // The count follows the master table, as the next start of the program will find it; the
    // number lists are then brought in line with it.
    h.draw_count = find_draw_count(h);
    rebuild_draw_numbers(h);
    if (auto* browser = qobject_cast<HistoryBrowser*>(ctx_.history_browser.data()))
        browser->show_rows();

    // A failed write leaves the previous file in place; the tables keep the new draw.
    if (!save_draw_file(h, ctx_.data_path()))
        show_warning(this, QStringLiteral("ﾌｧｲﾙへの書き出し中にエラーが発生しました。"));
    // The window closes after a save even when the write failed.
    close();
}

void EntryDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette::kBackground);
    draw_row::paint_header(p, kHeaderTop, kFrameRight);
    draw_row::paint_row(p, kRowTop, kRowHeight, kFrameRight, false, kBoxHeight);
}

void open_entry_dialog(AppContext& ctx)
{
    const int d = ctx.edit_draw;
    if (auto* open = qobject_cast<EntryDialog*>(ctx.entry_dialog.data())) {
        if (open->draw() == d || open->has_changes()) {
            // Typed numbers are never thrown away by a click in the browser.
            ctx.edit_draw = static_cast<int16_t>(open->draw());
            show_in_front(open);
            return;
        }
        // An open window for another draw with nothing typed is closed and replaced by one for d.
        open->close();
    }
    auto* dialog = new EntryDialog(ctx, d);
    ctx.entry_dialog = dialog;
    dialog->show();
}

} // namespace nemu
