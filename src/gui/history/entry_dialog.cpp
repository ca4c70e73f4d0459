#include "gui/history/entry_dialog.h"

#include <algorithm>

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

#include "base/format.h"
#include "base/messages.h"
#include "gui/dialogs.h"
#include "gui/history/draw_row.h"
#include "gui/history/history_actions.h"
#include "gui/object_names.h"
#include "gui/open_window.h"
#include "gui/painting.h"
#include "gui/session.h"
#include "gui/window_setup.h"
#include "history/history_commands.h"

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

int digit_value(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'０' && u <= u'９')
        return u - u'０';
    return -1;
}

} // namespace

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

EntryDialog::EntryDialog(Session& session, int draw, QWidget* parent)
    : QWidget(parent, kFixedWindowFlags),
      session_(session),
      draw_(draw)
{
    setup_fixed_window(this, object_name::kEntryDialog, QStringLiteral("抽選データ入力"), QSize(kWidth, kHeight));

    lab_kai_ = value_label(this, QStringLiteral("lab_kai"), draw_row::kai_rect(kRowTop, kRowHeight),
                           gothic_font(11, true), format_000(session_.history().real_draw(draw_)));

    const auto& numbers = session_.history().draw_numbers[draw_];
    const QFont box_font = gothic_font(11, true);
    for (int k = 0; k < 7; ++k) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QStringLiteral("nyu_%1").arg(k));
        e->setGeometry(draw_row::number_rect(k, kRowTop, kRowHeight, kBoxHeight));
        e->setFont(box_font);
        e->setMaxLength(2);
        e->setAlignment(Qt::AlignCenter);
        e->setTextMargins(0, 0, 0, 0);
        const int v = numbers[k + 1];
        e->setText(v == -1 ? QString() : format_00(v));
        shown_[k] = e->text();
        nyu_[k] = e;
    }

    auto button = [&](const QString& name, const QString& text, int index) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setFont(pgothic_font(9));
        b->setGeometry(kFrameRight - (3 - index) * (kButtonWidth + 6) + 6, kButtonTop, kButtonWidth, kButtonHeight);
        b->setAutoDefault(true); // Return presses the button that has the focus
        buttons_[index] = b;
        return b;
    };
    QPushButton* bot1 = button(QStringLiteral("bot1"), QStringLiteral("ｷｬﾝｾﾙ"), 0);
    QPushButton* bot2 = button(QStringLiteral("bot2"), QStringLiteral("ｸﾘｱ"), 1);
    QPushButton* bot3 = button(QStringLiteral("bot3"), QStringLiteral("ｾｰﾌﾞ"), 2);
    bot3->setDefault(true); // in a box, Return saves
    connect(bot1, &QPushButton::clicked, this, &QWidget::close);
    connect(bot2, &QPushButton::clicked, this, &EntryDialog::clear);
    connect(bot3, &QPushButton::clicked, this, &EntryDialog::save);

    // Tab runs through the boxes in order, then the buttons from left to right.
    const std::array<QWidget*, 10> tab_chain{nyu_[0], nyu_[1], nyu_[2], nyu_[3], nyu_[4],
                                             nyu_[5], nyu_[6], bot1,    bot2,    bot3};
    for (size_t i = 1; i < tab_chain.size(); ++i)
        setTabOrder(tab_chain[i - 1], tab_chain[i]);
    // Told after the buttons have handled their own focus events, so the mark stays as set here.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { mark_default(now); });
    // The first box is ready for typing, its number (when correcting) selected.
    nyu_[0]->setFocus();
    nyu_[0]->selectAll();
    // The history read again or replaced: this record may hold another draw now.
    connect(&session_, &Session::historyReplaced, this, [this] {
        if (isVisible())
            close();
    });

    center_on_screen(this);
}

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
            refuse(k, message::invalid_data());
            return;
        }
        values[k] = *v;
    }
    // The first box, in box order, that repeats a number of an earlier box.
    for (int k = 1; k < 7; ++k)
        if (std::find(values.begin(), values.begin() + k, values[k]) != values.begin() + k) {
            refuse(k, QStringLiteral("複数入力されている数字があります。"));
            return;
        }

    const bool correction = draw_holds_data(session_.history(), draw_);
    const QPointer<EntryDialog> self(this);
    if (correction) {
        if (!ask_confirm(this, QStringLiteral("データを修正しますがよろしいですか？")) || !self)
            return;
    }
    // When another program has written the data file, it is read again (which closes this
    // dialog) and nothing is saved.
    const Session::EntryWrite result = session_.enter_draw(
        draw_, {values[0], values[1], values[2], values[3], values[4], values[5]}, values[6], parentWidget());
    if (result == Session::EntryWrite::Refused || !self)
        return;
    // A failed write leaves the previous file in place; the tables keep the new draw.
    const bool written = result == Session::EntryWrite::Written;
    if (!written)
        show_warning(this, message::write_error());
    // The last record has just been entered: the next draw needs room, offered now.
    const bool full_now = written && !correction && draw_ == kMaxDraws;
    Session& session = session_;
    QWidget* const parent = parentWidget();
    close();
    if (full_now)
        offer_room(session, parent);
}

void EntryDialog::refuse(int k, const QString& message)
{
    const QPointer<EntryDialog> self(this);
    show_warning(this, message);
    if (!self) // gone while the message was up, with the main window
        return;
    nyu_[k]->setFocus(Qt::OtherFocusReason);
    nyu_[k]->selectAll();
}

void EntryDialog::keyPressEvent(QKeyEvent* e)
{
    // Return and Enter save when the focused box or button leaves them alone (Escape cancels, as
    // it closes every window: see open_window).
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (enter && !(e->modifiers() & ~Qt::KeypadModifier)) {
        buttons_[2]->click();
        return;
    }
    QWidget::keyPressEvent(e);
}

EntryDialog::~EntryDialog()
{
    // The base class's destructor moves the focus away and the application reports it; by then
    // this is no longer a dialog to mark.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

void EntryDialog::mark_default(QWidget* focus)
{
    if (!focus || focus->window() != this)
        return;
    auto* focused = qobject_cast<QPushButton*>(focus);
    for (QPushButton* b : buttons_)
        b->setDefault(b == (focused ? focused : buttons_[2]));
}

void EntryDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette::kBackground);
    draw_row::paint_header(p, kHeaderTop, kFrameRight);
    draw_row::paint_row(p, kRowTop, kRowHeight, kFrameRight, false, kBoxHeight);
}

void open_entry_dialog(Session& session, int draw, QWidget* parent)
{
    const QString name = object_name::kEntryDialog;
    if (auto* open = qobject_cast<EntryDialog*>(session.window(name))) {
        if (open->draw() == draw || open->has_changes()) {
            // Typed numbers are never thrown away by a click in the browser.
            show_in_front(open);
            return;
        }
        open->close();
    }
    open_window(session, name, [&] { return new EntryDialog(session, draw, parent); });
}

} // namespace nemu
