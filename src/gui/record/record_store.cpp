/*
 * Wraps the record database so that the program's windows share one copy and hear about every
 * change to it. The constructor ties the store to the session: a changed history and imported draw
 * files feed results and published prize facts into the database. db() opens the file lazily and,
 * on the first successful open, writes the history's results into it. The window's edits pass
 * through announced(), which emits changed() only on success. Background work goes through
 * background(), which also emits changed() on success but shows only its first failure, and stays
 * silent when there is no path.
 */
#include "gui/record/record_store.h"

#include <QDateTime>
#include <QFileInfo>

#include "gui/dialogs.h"
#include "gui/session.h"
#include "record/account.h"

namespace nemu {

RecordStore::RecordStore(Session& session, QString path, QWidget* parent)
    : QObject(parent),
      session_(session),
      path_(path),
      db_(std::move(path)),
      parent_(parent)
{
    // Whatever changed the history, the record keeps results under real draw numbers.
    connect(&session_, &Session::historyChanged, this, [this] {
        // Before the first successful open, results are written only when the record file is
        // already present, so a changed history alone does not go through keep_results into a
        // record that was never used.
        if (synced_ || (!path_.isEmpty() && QFileInfo::exists(path_)))
            keep_results(history_results(session_.history()));
    });
    // A results file also gives the draws that the history leaves out, and maybe their facts.
    connect(&session_, &Session::drawsImported, this, [this](const std::vector<RealDraw>& draws) {
        // Facts go through keep_facts, which opens the record through db() when needed. Results
        // follow only when the file is already present.
        keep_facts(facts_of_draws(draws));
        if (QFileInfo::exists(path_))
            keep_results(results_of_draws(draws));
    });
}

RecordStore::~RecordStore() = default;

RecordDb& RecordStore::db()
{
    // A failed open leaves synced_ false, so the next call tries again and shows any new notes
    // again. An empty path never opens and returns the unopened database.
    if (!synced_ && !path_.isEmpty()) {
        const bool opened = db_.open().ok();
        for (const QString& note : db_.take_notes())
            show_info(parent_, note);
        if (opened) {
            synced_ = true;
            keep_results(history_results(session_.history()));
        }
    }
    return db_;
}

QString RecordStore::file_stamp() const
{
    QString stamp;
    // The write-ahead log is covered as well as the database, because a write may touch only the
    // log. For example, a 4096-byte file with no log gives "4096:<msecs>;-;".
    for (const QString& file : {path_, path_ + QStringLiteral("-wal")}) {
        const QFileInfo f(file);
        stamp += f.exists() ? QStringLiteral("%1:%2;").arg(f.size()).arg(f.lastModified().toMSecsSinceEpoch())
                            : QStringLiteral("-;");
    }
    return stamp;
}

// Passes the result back unchanged and emits changed() only when it reports success, so a refused
// edit from a window triggers no refresh.
template <typename T>
T RecordStore::announced(T done)
{
    if (done.ok())
        Q_EMIT changed();
    return done;
}

RecordResult<qint64> RecordStore::add_ticket(const TicketEntry& t)
{
    return announced(db().add_ticket(t));
}

RecordDone RecordStore::set_generation_ticket(qint64 generation_id, int position, int draw, const Numbers6& numbers,
                                              int units)
{
    return announced(db().set_generation_ticket(generation_id, position, draw, numbers, units));
}

RecordDone RecordStore::remove_ticket(qint64 id)
{
    return announced(db().remove_ticket(id));
}

RecordDone RecordStore::set_prize(int draw, int tier, qint64 yen)
{
    return announced(db().set_prize(draw, tier, yen));
}

void RecordStore::background(const Refusal& done)
{
    if (done.ok()) {
        Q_EMIT changed();
        return;
    }
    // Only the first failure in a run is shown. With an empty path no record is kept, so failures
    // say nothing.
    if (reported_ || path_.isEmpty())
        return;
    reported_ = true;
    show_warning(parent_, QStringLiteral("予想と購入の記録を保存できませんでした。"), done.error());
}

void RecordStore::keep_prediction(const PredictionEntry& p, int mode, const std::vector<Numbers6>& combos)
{
    const RecordResult<qint64> id = db().add_prediction(p, mode, combos);
    // A failed insert resets last_prediction_ to 0, so keep_generation adds no later
    // re-combination to an earlier run's prediction.
    last_prediction_ = id.ok() ? id.value : 0;
    background(id);
}

void RecordStore::keep_generation(int mode, const std::vector<Numbers6>& combos)
{
    if (last_prediction_ != 0)
        background(db().add_generation(last_prediction_, mode, combos));
}

void RecordStore::keep_results(const std::vector<DrawResult>& results)
{
    if (path_.isEmpty())
        return;
    // A record that cannot be changed now (its folder, another program's long write) keeps what it
    // has; the window shows the tickets checked in memory, and says once that it did.
    const RecordResult<QString> checked = db_.check_results(results);
    // The note is shown once per run, and only when the check succeeded and returned a message.
    if (checked.ok() && !checked.value.isEmpty() && !noted_) {
        noted_ = true;
        show_info(parent_, checked.value);
    }
    background(checked);
}

void RecordStore::keep_facts(const std::vector<PublishedFacts>& facts)
{
    if (facts.empty() || path_.isEmpty())
        return;
    // The first pass uses the default handling of typed prizes and reports the draws whose typed
    // amounts differ, or were typed where nobody won. Only a yes to the question below runs a
    // second pass with TypedPrizes::Replace.
    RecordResult<FactsKept> kept = db().keep_facts(facts);
    const std::vector<int> differ = kept.value.typed_differ;
    const std::vector<int> nobody_won = kept.value.typed_nobody_won;
    // Where the file says nobody won, replacing means removing the typed amount.
    const QString removed = nobody_won.empty()
                                ? QString()
                                : QStringLiteral("（CSVファイルでは当せんがない（該当なし）等級の、入力した賞金は"
                                                 "削除します（%1回分）: %2）\n")
                                      .arg(nobody_won.size())
                                      .arg(listed_draws(nobody_won));
    // The list of nobody-won draws is shown only inside this question, so when no amounts differ
    // there is no question and those draws are not mentioned.
    if (kept.ok() && !differ.empty() &&
        ask_confirm(parent_, QStringLiteral("入力した賞金がCSVファイルの賞金と異なる回があります（%1回分）: %2\n"
                                            "CSVファイルの賞金で置き換えますか？\n%3"
                                            "（「いいえ」を選ぶと、入力した賞金を残します）")
                                 .arg(differ.size())
                                 .arg(listed_draws(differ), removed)))
        kept = db().keep_facts(facts, TypedPrizes::Replace);
    background(kept);
}

} // namespace nemu
