#pragma once
// The online update without windows: requests the results pages one after another over HTTP/1.0,
// hands each response to the page readers, and at the end merges the draws read into the draw
// history (each under its record: real draw number - first_draw + 1), writes loto6.dat and loads
// it again. Draws read past record 999 may first make room by dropping the oldest draws. The
// window and the command-line tool drive it.

#include <functional>

#include <QByteArray>
#include <QDate>
#include <QObject>
#include <QString>

#include "base/format.h"
#include "base/messages.h"
#include "history/draw_file.h"
#include "update/downloaded_draws.h"
#include "update/page_readers.h"

class QTcpSocket;
class QTimer;

namespace nemu {

// The texts of the update as the user sees them.
namespace update_text {
inline const QString kDownloading = QStringLiteral("みずほ銀行よりデータのダウンロードしています...");
inline const QString kPleaseWait = QStringLiteral("しばらくお待ち下さい...");
inline const QString kCompleted = QStringLiteral("アップデートが完了しました。");
inline const QString kNetworkError = QStringLiteral("ネットワークエラーが発生しました。アップデートを中止します。") +
                                     QStringLiteral("\r\n") +
                                     QStringLiteral("インターネットの接続状態をご確認ください。");
inline const QString kWriteError = message::write_error();
inline const QString kReloadError = QStringLiteral("ファイルが読み込めませんでした。");

// "第2100回～第2110回" or "第2100回".
inline QString draw_range(int first, int last)
{
    return first == last ? draw_caption(first) : draw_caption(first) + QStringLiteral("～") + draw_caption(last);
}
// The question that offers to make room for the draws read past record 999.
inline QString make_room_question(const RoomNeeded& room)
{
    return draw_range(room.first, room.last) + QStringLiteral("の抽選データが入りきりません。") +
           QStringLiteral("\r\n") + QStringLiteral("古い抽選データ%1回分（").arg(room.drop) +
           draw_range(room.first_draw, room.first_draw + room.drop - 1) +
           QStringLiteral("）を削除して空きを作りますか？");
}
// What the end of an update says when the user chose not to make room: the draws not saved.
inline QString not_saved_text(const RoomNeeded& room)
{
    return draw_range(room.first, room.last) +
           QStringLiteral("の抽選データは、999回分の記録に入りきらないため保存していません。") +
           QStringLiteral("\r\n") + QStringLiteral("古い抽選データを削除してから、もう一度アップデートしてください。");
}
} // namespace update_text

// The results site as the program is built (NEMU_RESULTS_HOST and NEMU_RESULTS_PORT).
QString default_results_host();
quint16 default_results_port();

class UpdateSession : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Completed, // merged, written and loaded again
        ReloadDamaged, // written, but the reload found the file damaged
        WriteFailed, // loto6.dat could not be written; file and tables as before
        NetworkError, // stopped by a socket error; nothing written
        Busy, // another writer kept loto6.dat locked; nothing written
        FileChanged, // another program has changed loto6.dat since it was read; nothing written
    };
    Q_ENUM(Outcome)

    // What the file check found; see set_file_check().
    enum class FileCheck {
        Unchanged, // the file is still the one the history was read from
        Reloaded, // it was not, and the check has loaded it into the history again
        Changed, // it was not: nothing may be written
    };

    // `history` and `downloaded` must outlive the session.
    UpdateSession(DrawHistory& history, DownloadedDraws& downloaded, QObject* parent = nullptr);
    ~UpdateSession() override;

    void set_host(const QString& host) { host_ = host; }
    void set_port(quint16 port) { port_ = port; }
    // The pause between the end of a response and the next request (1000 ms).
    void set_pause_ms(int ms) { pause_ms_ = ms; }
    // The date that names the first monthly page; an invalid date stands for today.
    void set_today(const QDate& date) { today_ = date; }
    // The draw file that the update writes and loads again.
    void set_data_path(const QString& path) { data_path_ = path; }
    // Called by the reload after a successful load (the loader's 1500 ms wait); none by default.
    void set_reload_wait(std::function<void(int)> wait) { reload_wait_ = std::move(wait); }
    // Asked at the end of an update when draws read lie past record 999 of the history: true
    // drops the oldest room.drop draws before the merge, so that they fit; false (and no
    // function, the default) writes what fits. It may wait with the event loop running (a
    // question); when the update is stopped meanwhile, nothing is written.
    void set_make_room(std::function<bool(const RoomNeeded&)> ask) { make_room_ = std::move(ask); }
    // Called at the end of an update with the data file locked, before anything is written: is
    // the file still the one the history was read from? On Reloaded the merge goes into the
    // history as the check loaded it (the room is found, and make_room asked, again: only for
    // an answer that does not wait); on Changed nothing is written and the update ends with
    // Outcome::FileChanged. None by default: no check.
    void set_file_check(std::function<FileCheck(DrawHistory&)> check) { file_check_ = std::move(check); }

    QString host() const { return host_; }
    quint16 port() const { return port_; }

    // Starts an update from the current month's page. Does nothing while one is running.
    void start();
    // Stops a running update: no further request, nothing written, the history unchanged.
    void stop();
    bool running() const { return running_; }
    // Stops the update and deletes the session, at once or, when one of the session's own steps
    // is running (it may be inside a nested wait, or inside a signal's receiver), as soon as that
    // step has returned. The session leaves its parent at once. For owners that go away during an
    // update, such as the window.
    void dispose();

    const UpdatePages& pages() const { return pages_; }
    // Draws stored into the history by the last finished update.
    int merged_draws() const { return merged_; }
    // The draws that the last finished update read past record 999 of the history, as found
    // before any room was made (count 0 when all fitted).
    const RoomNeeded& room() const { return room_; }
    // The oldest draws that the last finished update dropped to make room; 0 when none.
    int dropped_draws() const { return dropped_; }

    // The request for one page, byte for byte.
    static QByteArray request_text(const QString& page_path, const QString& host);

Q_SIGNALS:
    void page_requested(const QString& page_path);
    void status_changed(const QString& text);
    void progress_changed(int month_progress);
    // The file has been written and the tables hold the merged draws; the reload follows.
    void completed(int merged_draws);
    // The reload that follows completed() has returned: the tables hold what the file gave, with
    // draw_count counted again when it loaded. Sent even when the update has been stopped since
    // completed(), because the tables have changed all the same.
    void reloaded();
    // The end of an update, whatever the outcome; after a stop() nothing is emitted.
    void finished(nemu::UpdateSession::Outcome outcome);

private:
    // Held while a step of the session runs, so that dispose() waits for it.
    class Step {
    public:
        explicit Step(UpdateSession* session);
        ~Step();
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;

    private:
        UpdateSession* session_;
    };

    // Runs `step` from the event loop once the running signal handler has returned, unless the
    // update has been stopped in between.
    void defer(void (UpdateSession::*step)());
    void request_next_page();
    void on_connected();
    void on_ready_read();
    void on_disconnected();
    void on_error();
    void end_of_page();
    void network_error();
    void finish();
    // Finds the room the draws read need and asks whether to make it.
    bool decide_room();
    void collect(const QByteArray& bytes);

    DrawHistory& history_;
    DownloadedDraws& downloaded_;
    QString host_;
    quint16 port_ = 80;
    int pause_ms_ = 1000;
    QDate today_;
    QString data_path_;
    std::function<void(int)> reload_wait_;
    std::function<bool(const RoomNeeded&)> make_room_;
    std::function<FileCheck(DrawHistory&)> file_check_;

    QTcpSocket* socket_ = nullptr;
    QTimer* timer_ = nullptr;
    bool running_ = false;
    bool awaiting_page_ = false; // a request is out and its response not yet complete
    quint64 stops_ = 0; // calls of stop() so far
    int steps_ = 0; // steps of the session running now (nested ones included)
    bool disposed_ = false;
    UpdatePages pages_;
    QByteArray response_; // the response kept for the readers, at most kMaxResponseBytes
    qint64 received_ = 0; // every byte of the response received, kept or not
    int merged_ = 0;
    RoomNeeded room_;
    int dropped_ = 0;
};

} // namespace nemu
