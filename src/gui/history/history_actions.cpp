/*
 * Carries out the history commands: importing and exporting CSV files and dropping the oldest
 * draws, with the questions and summaries shown along the way. Every path that writes follows the
 * same order: take a DataFileLock on the data file, let the session approve the write, write,
 * release the lock, then call history_written and announce the replaced history. An import first
 * makes sure the record can be read and previews its changes, and asks about any conflicts and
 * dropped draws before taking the lock. offer_room repeats the drop offer once the last record has
 * been filled.
 */
#include "gui/history/history_actions.h"

#include <algorithm>

#include <QFileInfo>
#include <QSet>
#include <QWidget>

#include "base/messages.h"
#include "gui/dialogs.h"
#include "gui/save_file.h"
#include "gui/session.h"
#include "history/history_commands.h"
#include "record/record_db.h"

namespace nemu {

namespace {

// Conflicts listed in the question; the rest are counted.
constexpr int kListedConflicts = 10;

QString draw_label(int draw)
{
    return QStringLiteral("第%1回").arg(draw);
}

void drop_and_show(Session& session, QWidget* parent, int k)
{
    DataFileLock lock(session.data_path());
    if (!session.begin_history_write(lock, parent))
        return;
    const DropOutcome dropped = drop_oldest_and_save(session.history(), k, session.data_path());
    // The lock is released before any message appears, so the file is not held locked while a
    // modal box waits.
    lock.release();
    if (!dropped.ok()) {
        show_warning(parent, dropped.error());
        return;
    }
    // history_written comes before the announcement, so that listeners reacting to the replacement
    // see the write already recorded.
    session.history_written();
    session.announce_history_replaced();
}

// The real number of the last draw that can be entered after dropping the oldest k.
int last_enterable_after_drop(const DrawHistory& h, int k)
{
    // If record kMaxDraws holds real draw 1200 and k is 30, draws up to 1230 can be entered after
    // the drop.
    return h.real_draw(kMaxDraws) + k;
}

QString draw_range(int first, int last)
{
    // Equal ends give one label such as 第5回; otherwise 第5回～第9回.
    return first == last ? draw_label(first) : draw_label(first) + u'～' + draw_label(last);
}

// Asked before an import drops stored draws (records 1..p.dropped): how many and which, how
// many of them the file does not hold, and the draws the history keeps.
QString drop_question(const ImportPreview& p, const DrawHistory& h)
{
    QSet<int> in_file;
    for (const RealDraw& d : p.csv.draws)
        in_file.insert(d.draw);
    const int first = h.first_draw;
    const int last = h.real_draw(p.dropped);
    int not_in_file = 0;
    // Counts the dropped draws that the file lacks: with first 1, last 3 and a file holding only
    // draw 2, the count is 2.
    for (int d = first; d <= last; ++d)
        not_in_file += !in_file.contains(d);
    const int kept = int(p.plan.kept.size());
    return QStringLiteral("読み込むと、保存されている古い抽選データが削除されます。\n"
                          "削除する回: %1（%2回分）\n"
                          "削除する回のうち、このファイルにない回: %3回分\n"
                          "読み込み後の抽選データ: %4（%5回分）\n\n"
                          "よろしいですか？")
        .arg(draw_range(first, last))
        .arg(p.dropped)
        .arg(not_in_file)
        .arg(draw_range(p.plan.first_draw, p.plan.first_draw + kept - 1))
        .arg(kept);
}

QString import_summary(const ImportPreview& p, const DrawHistory& h)
{
    QStringList lines{QStringLiteral("CSVファイルを読み込みました。"),
                      QStringLiteral("新しく加えた抽選データ: %1回分").arg(p.plan.added),
                      QStringLiteral("数字を置き換えた抽選データ: %1回分").arg(p.plan.replaced)};
    // The replaced-results, left-out and fifth-prize lines appear only when they have something to
    // report.
    if (const QString replaced = replaced_results_line(p.plan); !replaced.isEmpty())
        lines << replaced;
    if (p.left_out > 0)
        lines << QStringLiteral("読み込まなかったファイルの古い抽選データ: %1回分（%2）")
                     .arg(p.left_out)
                     .arg(draw_range(p.left_out_first, p.left_out_last));
    lines << QStringLiteral("保存されている抽選データ: %1～%2（%3回分）")
                 .arg(draw_label(h.first_draw), draw_label(h.real_draw(h.draw_count)))
                 .arg(h.draw_count);
    if (p.csv.draws_with_facts() > 0 || !p.csv.unread.empty())
        lines << facts_count_line(p.csv) << unread_cell_lines(p.csv.unread, kListedUnreadCells);
    if (const QString fifth = fifth_prize_line(p.csv.draws); !fifth.isEmpty())
        lines << fifth;
    return lines.join(u'\n');
}

} // namespace

void import_csv_file(Session& session, QWidget* parent)
{
    // Nothing is imported while a prediction runs.
    if (session.prediction_running())
        return;
    const QString path = dialogs().open_file_name(parent, QStringLiteral("CSVファイルの読み込み"),
                                                  QStringLiteral("CSVファイル (*.csv);;すべてのファイル (*)"));
    if (path.isEmpty())
        return;
    // Importing the data file itself is refused before anything is read.
    if (is_data_file(path, session.data_path())) {
        show_warning(parent, QStringLiteral("CSVファイルを読み込めませんでした。"),
                     QFileInfo(path).fileName() + u'\n' + import_from_data_file_error());
        return;
    }
    // The record's results count as stored draws; a record that cannot be read stops the import
    // before anything is written, so that the history and the record never disagree.
    const RecordResult<std::vector<RealDraw>> recorded = recorded_draws(session.data_path());
    if (!recorded.ok()) {
        show_warning(parent, QStringLiteral("CSVファイルを読み込めませんでした。"),
                     recorded.error() + QStringLiteral("\n抽選データも記録も変えていません。"));
        return;
    }
    const ImportPreview preview = preview_csv_file_import(session.history(), path, kKeepWhatFits, recorded.value);
    if (!preview.ok()) {
        show_warning(parent, QStringLiteral("CSVファイルを読み込めませんでした。"),
                     QFileInfo(path).fileName() + u'\n' + preview.error());
        return;
    }
    if (const auto& conflicts = preview.plan.conflicts; !conflicts.empty()) {
        const QString text = conflicts_heading(conflicts) + u'\n' + conflict_legend(conflicts) + u'\n' +
                             conflict_lines(conflicts, kListedConflicts).join(u'\n') +
                             QStringLiteral("\n\nファイルの数字で置き換えてもよろしいですか？");
        if (!ask_confirm(parent, text))
            return;
    }
    // The drop question comes after the conflict question; declining either one ends the import
    // with nothing written.
    if (preview.dropped > 0 && !ask_confirm(parent, drop_question(preview, session.history())))
        return;
    // The plan was made from the tables; they are written only over the file they were read from.
    DataFileLock lock(session.data_path());
    // If the session refuses the write, the function returns without touching the tables or the
    // file.
    if (!session.begin_history_write(lock, parent))
        return;
    const bool written = apply_import(session.history(), preview.plan, session.data_path());
    lock.release();
    if (!written) {
        show_warning(parent, message::write_error());
        return;
    }
    session.history_written();
    // The imported draws are announced before the replaced history, and the summary is built from
    // the history after the write.
    session.announce_draws_imported(preview.csv.draws);
    session.announce_history_replaced();
    show_info(parent, import_summary(preview, session.history()));
}

void export_csv_file(Session& session, QWidget* parent)
{
    const QString path = choose_save_path(parent, session.data_path(), QStringLiteral("CSVファイルへの書き出し"),
                                          QStringLiteral("loto6.csv"), QStringLiteral("CSVファイル (*.csv)"));
    if (path.isEmpty())
        return;
    // The winners and prizes that the record knows go with the numbers.
    const RecordResult<std::vector<RealDraw>> draws = draws_to_export(session.history(), session.data_path());
    // The CSV is written even when the record could not be read; it then holds the numbers in
    // draws.value, without winners or prizes, and the warning below reports that.
    if (!save_chosen_file(parent, session.data_path(), path, encode_draw_csv(draws.value)))
        return;
    if (!draws.ok()) {
        show_warning(parent, QStringLiteral("当せん口数・賞金は記録から読めなかったため、書き出していません。"),
                     draws.error());
        return;
    }
    show_info(parent, QStringLiteral("ﾌｧｲﾙへの書き出しが終了しました。"));
}

void drop_oldest_draws_asking(Session& session, QWidget* parent)
{
    if (session.prediction_running())
        return;
    const DrawHistory& h = session.history();
    // k is capped at the number of stored draws; max(k, 1) makes sure the refusal check is asked
    // about at least one draw even when the history is empty.
    const int k = std::min<int>(kDefaultDropDraws, h.draw_count);
    if (const QString refusal = drop_refusal(h, std::max(k, 1)); !refusal.isEmpty()) {
        show_warning(parent, refusal);
        return;
    }
    const QString text =
        QStringLiteral("%1から%2までの抽選データを削除します。\n"
                       "削除すると、%3まで入力できるようになります。\n"
                       "よろしいですか？")
            .arg(draw_label(h.first_draw), draw_label(h.real_draw(k)), draw_label(last_enterable_after_drop(h, k)));
    if (!ask_confirm(parent, text))
        return;
    drop_and_show(session, parent, k);
}

void offer_room(Session& session, QWidget* parent)
{
    const DrawHistory& h = session.history();
    // The offer is made only when every record is in use and no prediction is running.
    if (h.draw_count < kMaxDraws || session.prediction_running())
        return;
    const int k = kDefaultDropDraws;
    const QString text =
        QStringLiteral("保存できる999回分の抽選データがすべて埋まりました。\n"
                       "%1から%2までの古い抽選データを削除して、%3から%4まで入力できるようにしますか？")
            .arg(draw_label(h.first_draw), draw_label(h.real_draw(k)), draw_label(first_draw_past_records(h)),
                 draw_label(last_enterable_after_drop(h, k)));
    // Declining leaves the history full and unchanged.
    if (ask_confirm(parent, text))
        drop_and_show(session, parent, k);
}

} // namespace nemu
