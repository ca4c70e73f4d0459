#include "gui/history/history_actions.h"

#include <algorithm>

#include <QFileInfo>
#include <QWidget>

#include "base/messages.h"
#include "gui/dialogs.h"
#include "gui/session.h"
#include "history/history_commands.h"

namespace nemu {

namespace {

// Conflicts listed in the question; the rest are counted.
constexpr int kListedConflicts = 10;
// Unread cells of winners and prizes listed in the summary; the rest are counted.
constexpr int kListedUnread = 10;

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
    lock.release();
    if (!dropped.ok()) {
        show_warning(parent, dropped.error());
        return;
    }
    session.history_written();
    session.announce_history_replaced();
}

// The real number of the last draw that can be entered after dropping the oldest k.
int last_enterable_after_drop(const DrawHistory& h, int k)
{
    return h.real_draw(kMaxDraws) + k;
}

QString import_summary(const ImportPreview& p, const DrawHistory& h)
{
    QStringList lines{QStringLiteral("CSVファイルを読み込みました。"),
                      QStringLiteral("新しく加えた抽選データ: %1回分").arg(p.plan.added),
                      QStringLiteral("数字を置き換えた抽選データ: %1回分").arg(p.plan.replaced)};
    if (p.dropped > 0)
        lines << QStringLiteral("削除した古い抽選データ: %1回分").arg(p.dropped);
    if (p.left_out > 0)
        lines << QStringLiteral("読み込まなかったファイルの古い抽選データ: %1回分（%2）")
                     .arg(p.left_out)
                     .arg(p.left_out_first == p.left_out_last
                              ? draw_label(p.left_out_first)
                              : draw_label(p.left_out_first) + u'～' + draw_label(p.left_out_last));
    lines << QStringLiteral("保存されている抽選データ: %1～%2（%3回分）")
                 .arg(draw_label(h.first_draw), draw_label(h.real_draw(h.draw_count)))
                 .arg(h.draw_count);
    if (p.csv.draws_with_facts() > 0 || !p.csv.unread.empty())
        lines << facts_count_line(p.csv) << unread_cell_lines(p.csv.unread, kListedUnread);
    return lines.join(u'\n');
}

} // namespace

void import_csv_file(Session& session, QWidget* parent)
{
    if (session.prediction_running())
        return;
    const QString path = dialogs().open_file_name(parent, QStringLiteral("CSVファイルの読み込み"),
                                                  QStringLiteral("CSVファイル (*.csv);;すべてのファイル (*)"));
    if (path.isEmpty())
        return;
    if (is_data_file(path, session.data_path())) {
        show_warning(parent, QStringLiteral("CSVファイルを読み込めませんでした。"),
                     QFileInfo(path).fileName() + u'\n' + import_from_data_file_error());
        return;
    }
    const ImportPreview preview = preview_csv_file_import(session.history(), path);
    if (!preview.ok()) {
        show_warning(parent, QStringLiteral("CSVファイルを読み込めませんでした。"),
                     QFileInfo(path).fileName() + u'\n' + preview.error());
        return;
    }
    if (const auto& conflicts = preview.plan.conflicts; !conflicts.empty()) {
        const QString text =
            QStringLiteral("保存されている抽選データと数字が異なる回が%1回あります。\n").arg(conflicts.size()) +
            conflict_legend() + u'\n' + conflict_lines(conflicts, kListedConflicts).join(u'\n') +
            QStringLiteral("\n\nファイルの数字で置き換えてもよろしいですか？");
        if (!ask_confirm(parent, text))
            return;
    }
    // The plan was made from the tables; they are written only over the file they were read from.
    DataFileLock lock(session.data_path());
    if (!session.begin_history_write(lock, parent))
        return;
    const bool written = apply_import(session.history(), preview.plan, session.data_path());
    lock.release();
    if (!written) {
        show_warning(parent, message::write_error());
        return;
    }
    session.history_written();
    session.announce_draws_imported(preview.csv.draws);
    session.announce_history_replaced();
    show_info(parent, import_summary(preview, session.history()));
}

void export_csv_file(Session& session, QWidget* parent)
{
    const QString path = dialogs().save_file_name(parent, QStringLiteral("CSVファイルへの書き出し"),
                                                  QStringLiteral("loto6.csv"), QStringLiteral("CSVファイル (*.csv)"));
    if (path.isEmpty())
        return;
    if (is_data_file(path, session.data_path())) {
        show_warning(parent, export_onto_data_file_error(), QFileInfo(path).fileName());
        return;
    }
    const QFileInfo info(path);
    if (info.exists() && !ask_confirm(parent, info.fileName() + QStringLiteral("に上書きしてもよろしいですか？")))
        return;
    if (!export_history_csv(session.history(), path)) {
        show_warning(parent, message::write_error());
        return;
    }
    show_info(parent, QStringLiteral("ﾌｧｲﾙへの書き出しが終了しました。"));
}

void drop_oldest_draws_asking(Session& session, QWidget* parent)
{
    if (session.prediction_running())
        return;
    const DrawHistory& h = session.history();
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
    if (h.draw_count < kMaxDraws || session.prediction_running())
        return;
    const int k = kDefaultDropDraws;
    const QString text =
        QStringLiteral("保存できる999回分の抽選データがすべて埋まりました。\n"
                       "%1から%2までの古い抽選データを削除して、%3から%4まで入力できるようにしますか？")
            .arg(draw_label(h.first_draw), draw_label(h.real_draw(k)), draw_label(first_draw_past_records(h)),
                 draw_label(last_enterable_after_drop(h, k)));
    if (ask_confirm(parent, text))
        drop_and_show(session, parent, k);
}

} // namespace nemu
