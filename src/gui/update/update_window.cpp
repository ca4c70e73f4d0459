#include "gui/update/update_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include "gui/dialogs.h"
#include "gui/object_names.h"
#include "gui/open_window.h"
#include "gui/painting.h"
#include "gui/session.h"
#include "gui/wait.h"
#include "gui/window_setup.h"
#include "history/file_guard.h"
#include "update/update_session.h"

namespace nemu {

namespace {

constexpr int kWidth = 385;
constexpr int kHeight = 72;
const QRect kStatusPanel(8, 6, kWidth - 16, 24);

} // namespace

UpdateWindow::UpdateWindow(Session& shared, QWidget* parent)
    : QWidget(parent, kFixedWindowFlags),
      shared_(shared)
{
    setup_fixed_window(this, object_name::kUpdateWindow, QStringLiteral("オンラインアップデート"),
                       QSize(kWidth, kHeight));
    build_controls();
    build_session();

    // Centred on the main window, or on the screen without one.
    QRect around;
    if (parent)
        around = parent->frameGeometry();
    else if (const QScreen* s = QGuiApplication::primaryScreen())
        around = s->availableGeometry();
    if (around.isValid())
        move(around.center() - rect().center());
}

void UpdateWindow::build_controls()
{
    label1_ = new QLabel(this);
    label1_->setObjectName(QStringLiteral("Label1"));
    label1_->setGeometry(kStatusPanel.adjusted(6, 1, -6, -1));
    label1_->setFont(pgothic_font(9.5));
    label1_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label1_->setAttribute(Qt::WA_TranslucentBackground);

    pbar_ = new QProgressBar(this);
    pbar_->setObjectName(QStringLiteral("pbar"));
    pbar_->setGeometry(8, 39, 238, 22);
    pbar_->setRange(0, 12);
    pbar_->setValue(0);
    pbar_->setTextVisible(false);

    cmd_send_ = new QPushButton(QStringLiteral("抽選データの更新"), this);
    cmd_send_->setObjectName(QStringLiteral("cmdSend"));
    cmd_send_->setGeometry(254, 37, 123, 26);
    cmd_send_->setFont(pgothic_font(9.5));
    connect(cmd_send_, &QPushButton::clicked, this, &UpdateWindow::start_update);
}

void UpdateWindow::build_session()
{
    session_ = new UpdateSession(shared_.history(), shared_.downloaded_draws(), this);
    session_->setObjectName(QStringLiteral("update_session"));
    session_->set_reload_wait(wait_with_events);
    // Draws read past record 999: the room-making command is offered before anything is written.
    session_->set_make_room(
        [this](const RoomNeeded& room) { return ask_confirm(this, update_text::make_room_question(room)); });
    // The update writes only over the file that the windows' tables were read from.
    session_->set_file_check([this](DrawHistory&) {
        return shared_.history_file_unchanged() ? UpdateSession::FileCheck::Unchanged
                                                : UpdateSession::FileCheck::Changed;
    });
    connect(session_, &UpdateSession::status_changed, label1_, &QLabel::setText);
    connect(session_, &UpdateSession::progress_changed, pbar_, &QProgressBar::setValue);
    connect(session_, &UpdateSession::completed, this, [this] {
        cmd_send_->setEnabled(true);
        label1_->setText(update_text::kCompleted);
        shared_.history_written();
    });
    // The other windows hear of the new draws once the reload has counted them, even when this
    // window has been closed during the reload's wait (the session outlives it then).
    connect(session_, &UpdateSession::reloaded, &shared_, [shared = &shared_] {
        // The reload reads draw_flags only; an open browser shows draw_numbers.
        rebuild_draw_numbers(shared->history());
        shared->announce_history_changed(1, kMaxDraws);
    });
    connect(session_, &UpdateSession::finished, this, &UpdateWindow::show_outcome);
}

void UpdateWindow::show_outcome(UpdateSession::Outcome outcome)
{
    // A message box waits with the event loop running; the window may be gone when it returns.
    const QPointer<UpdateWindow> alive(this);
    switch (outcome) {
    case UpdateSession::Outcome::Completed:
        // The user chose not to make room: the draws read past record 999 were not saved.
        if (const RoomNeeded& room = session_->room(); room.count > 0 && session_->dropped_draws() == 0)
            show_info(this, update_text::kCompleted + QStringLiteral("\r\n") + update_text::not_saved_text(room));
        break;
    case UpdateSession::Outcome::Busy:
        label1_->clear();
        cmd_send_->setEnabled(true);
        show_warning(this, message::data_file_busy());
        break;
    case UpdateSession::Outcome::FileChanged:
        label1_->clear();
        cmd_send_->setEnabled(true);
        if (!shared_.reload_changed_history(this))
            show_warning(this, message::data_file_changed());
        break;
    case UpdateSession::Outcome::ReloadDamaged:
        show_warning(this, update_text::kReloadError);
        break;
    case UpdateSession::Outcome::WriteFailed:
        label1_->clear();
        cmd_send_->setEnabled(true);
        show_warning(this, update_text::kWriteError);
        break;
    case UpdateSession::Outcome::NetworkError:
        show_warning(this, update_text::kNetworkError);
        if (alive)
            close();
        break;
    }
}

UpdateWindow::~UpdateWindow()
{
    // The window may go while one of the session's steps runs (closed during the reload's wait):
    // the session then stops and goes once that step has returned.
    session_->dispose();
}

void UpdateWindow::start_update()
{
    cmd_send_->setEnabled(false);
    session_->set_data_path(shared_.data_path());
    session_->start();
}

void UpdateWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette::kBackground);
    paint_panel(p, kStatusPanel);
}

void UpdateWindow::closeEvent(QCloseEvent* e)
{
    // The update goes with the window: nothing is written and the history stays as it was.
    session_->stop();
    e->accept();
}

void open_online_update_window(Session& session, QWidget* parent)
{
    open_window(session, object_name::kUpdateWindow, [&] { return new UpdateWindow(session, parent); });
}

} // namespace nemu
