#include "update/update_session.h"

#include <algorithm>
#include <memory>

#include <QSignalBlocker>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QTimer>

#include "base/config.h"
#include "history/file_guard.h"

namespace nemu {

namespace {

// The pages are Shift_JIS (code page 932). The whole response is decoded at once, so a character
// split between two packets comes out whole. Bytes that are no character become U+FFFD; the
// markers that the readers look for are ASCII or whole characters and are not affected.
QString decode_response(const QByteArray& bytes)
{
    QStringDecoder decoder("windows-31j");
    if (!decoder.isValid())
        decoder = QStringDecoder("Shift_JIS");
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

} // namespace

QString default_results_host()
{
    return QString::fromUtf8(config::kResultsHost);
}

quint16 default_results_port()
{
    return config::kResultsPort;
}

UpdateSession::UpdateSession(DrawHistory& history, DownloadedDraws& downloaded, QObject* parent)
    : QObject(parent),
      history_(history),
      downloaded_(downloaded),
      host_(default_results_host()),
      port_(default_results_port()),
      socket_(new QTcpSocket(this)),
      timer_(new QTimer(this))
{
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &UpdateSession::request_next_page);
    connect(socket_, &QTcpSocket::connected, this, &UpdateSession::on_connected);
    connect(socket_, &QTcpSocket::readyRead, this, &UpdateSession::on_ready_read);
    connect(socket_, &QTcpSocket::disconnected, this, &UpdateSession::on_disconnected);
    connect(socket_, &QTcpSocket::errorOccurred, this, &UpdateSession::on_error);
}

UpdateSession::~UpdateSession()
{
    stop();
}

UpdateSession::Step::Step(UpdateSession* session)
    : session_(session)
{
    ++session_->steps_;
}

UpdateSession::Step::~Step()
{
    // Posted from inside the step, the deletion happens once control is back in the event loop
    // that ran it, after every handler of the step has returned.
    if (--session_->steps_ == 0 && session_->disposed_)
        session_->deleteLater();
}

void UpdateSession::dispose()
{
    stop();
    setParent(nullptr);
    if (steps_ == 0) {
        delete this;
        return;
    }
    disposed_ = true;
}

void UpdateSession::defer(void (UpdateSession::*step)())
{
    const quint64 stops = stops_;
    QMetaObject::invokeMethod(
        this,
        [this, stops, step] {
            if (stops != stops_)
                return;
            const Step guard(this);
            (this->*step)();
        },
        Qt::QueuedConnection);
}

QByteArray UpdateSession::request_text(const QString& page_path, const QString& host)
{
    QByteArray r;
    r += "GET /" + page_path.toUtf8() + " HTTP/1.0\r\n";
    r += "User-Agent: TORVANEX/1.00\r\n";
    r += "Host: " + host.toUtf8() + "\r\n";
    r += "\r\n";
    return r;
}

void UpdateSession::start()
{
    if (running_)
        return;
    running_ = true;
    merged_ = 0;
    room_ = {};
    dropped_ = 0;
    const QDate today = today_.isValid() ? today_ : QDate::currentDate();
    pages_ = first_pages(today.year(), today.month());
    request_next_page();
}

void UpdateSession::stop()
{
    ++stops_;
    timer_->stop();
    running_ = false;
    awaiting_page_ = false;
    const QSignalBlocker quiet(socket_);
    socket_->abort();
}

void UpdateSession::request_next_page()
{
    const Step guard(this);
    {
        const QSignalBlocker quiet(socket_);
        socket_->abort();
    }
    response_.clear();
    received_ = 0;
    awaiting_page_ = true;
    Q_EMIT page_requested(pages_.page_path);
    if (!running_)
        return; // stopped by a receiver of the signal
    socket_->connectToHost(host_, port_);
}

void UpdateSession::on_connected()
{
    const Step guard(this);
    if (awaiting_page_)
        socket_->write(request_text(pages_.page_path, host_));
}

void UpdateSession::collect(const QByteArray& bytes)
{
    // A response beyond any real page's size is cut; the readers see the part kept.
    received_ += bytes.size();
    const qsizetype room = kMaxResponseBytes - response_.size();
    if (room > 0)
        response_.append(bytes.constData(), std::min(room, bytes.size()));
}

void UpdateSession::on_ready_read()
{
    const Step guard(this);
    const QByteArray bytes = socket_->readAll();
    if (awaiting_page_)
        collect(bytes);
}

// The socket's handlers only take note; what follows runs after they have returned, so that
// whatever the receivers of the session's signals do (close the window, wait with the event loop
// running) never happens with the socket's own code on the stack.
void UpdateSession::on_disconnected()
{
    const Step guard(this);
    if (!awaiting_page_)
        return;
    collect(socket_->readAll());
    awaiting_page_ = false;
    defer(&UpdateSession::end_of_page);
}

void UpdateSession::on_error()
{
    const Step guard(this);
    // A server that closes the connection after its response is reported as an error first;
    // that is the end of the page, which the disconnection that follows handles. A connection
    // reset is reported the same way; a page that it cut short is told by its length.
    if (!awaiting_page_ || socket_->error() == QAbstractSocket::RemoteHostClosedError)
        return;
    awaiting_page_ = false;
    defer(&UpdateSession::network_error);
}

void UpdateSession::network_error()
{
    stop();
    Q_EMIT finished(Outcome::NetworkError);
}

void UpdateSession::end_of_page()
{
    {
        const QSignalBlocker quiet(socket_);
        socket_->abort();
    }
    // A response shorter than the length its headers announce was cut off by a broken
    // connection: nothing of it is read, and the update ends as on any network error.
    if (const auto body = announced_body(response_); body && received_ - body->starts_at < body->length) {
        response_.clear();
        network_error();
        return;
    }
    const QString text = decode_response(response_);
    response_.clear();
    if (pages_.failed_pages < 2) {
        read_month_page(pages_, text, downloaded_);
        Q_EMIT progress_changed(pages_.month_progress);
        Q_EMIT status_changed(update_text::kDownloading);
    } else {
        read_block_page(pages_, text, downloaded_);
        Q_EMIT status_changed(update_text::kPleaseWait);
    }
    if (!running_)
        return; // stopped by a receiver of the signals
    if (pages_.failed_pages >= 3)
        finish();
    else
        timer_->start(pause_ms_);
}

bool UpdateSession::decide_room()
{
    room_ = room_needed(downloaded_, history_);
    return room_.drop > 0 && make_room_ && make_room_(room_);
}

void UpdateSession::finish()
{
    running_ = false;
    const quint64 stops = stops_;
    // Draws past record 999 are written only when room is made for them: the oldest draws go
    // first, and the merge follows on the shifted history. The question may run the event loop,
    // so it comes before the lock is taken.
    bool shift = decide_room();
    if (stops != stops_)
        return; // stopped while asked: nothing is written

    // One writer at a time, from the check of the file to its replacement.
    // A folder that cannot be written is left to the write, which then fails as it always did.
    DataFileLock lock(data_path_);
    if (lock.acquire() == DataFileLock::Result::kBusy) {
        Q_EMIT finished(Outcome::Busy);
        return;
    }
    if (file_check_) {
        switch (file_check_(history_)) {
        case FileCheck::Unchanged:
            break;
        case FileCheck::Changed:
            lock.release();
            Q_EMIT finished(Outcome::FileChanged);
            return;
        case FileCheck::Reloaded:
            shift = decide_room();
            if (stops != stops_)
                return;
            break;
        }
    }

    // The merge goes into a copy, so that a failed write leaves the tables as they were.
    auto merged = std::make_unique<DrawHistory>(history_);
    if (shift && !make_room(*merged, room_.drop))
        shift = false;
    const int count = merge_downloaded_draws(downloaded_, *merged);
    const bool written = save_draw_file(*merged, data_path_);
    lock.release();
    if (!written) {
        Q_EMIT finished(Outcome::WriteFailed);
        return;
    }
    if (shift) {
        // Every table follows the shift (draw_numbers as the shift left it, before the merge).
        history_ = *merged;
        dropped_ = room_.drop;
    } else {
        history_.draw_flags = merged->draw_flags;
    }
    merged_ = count;
    Q_EMIT completed(count);

    // The tables follow the file written, even when a receiver has stopped the update; only the
    // loader's wait is left out then. The wait runs the event loop: the window may be closed
    // (the session then outlives this step, see dispose()) and a new update may start.
    const std::function<void(int)> wait = stops == stops_ ? reload_wait_ : std::function<void(int)>();
    const LoadResult result = load_draw_file(history_, data_path_, wait);
    Q_EMIT reloaded();
    if (stops != stops_)
        return;
    Q_EMIT finished(result == LoadResult::Loaded ? Outcome::Completed : Outcome::ReloadDamaged);
}

} // namespace nemu
