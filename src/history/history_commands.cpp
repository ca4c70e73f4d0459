/*
 * Operations shared by the callers that change the draw history: entering one draw, previewing and
 * applying a CSV import, and dropping the oldest draws. It also builds the message texts about
 * conflicting numbers, unread cells and unusual fifth prizes. Each changing operation ends by
 * writing the data file with save_draw_file. apply_import and drop_oldest_and_save change a heap
 * copy and assign it back only after the write succeeded. enter_draw changes the history first and
 * returns the write's result. The list helpers take a count `shown`, list that many items and sum
 * up the rest in one line.
 */
#include "history/history_commands.h"

#include <algorithm>
#include <memory>
#include <utility>

#include <QFileInfo>

#include "base/format.h"
#include "base/messages.h"
#include "history/own_files.h"

namespace nemu {

namespace {

// "第1200回": in messages the draw number stands as it is.
QString draw_label(int draw)
{
    return QStringLiteral("第%1回").arg(draw);
}

// "01 05 12 20 33 41 (07)"
QString numbers_text(const RealDraw& d)
{
    // Numbers appear in the order they are stored, each with two digits.
    QString s;
    for (int n : d.main)
        s += format_00(n) + u' ';
    return s + QStringLiteral("(%1)").arg(format_00(d.bonus));
}

bool any_recorded(const std::vector<DrawConflict>& conflicts)
{
    return std::any_of(conflicts.begin(), conflicts.end(), [](const DrawConflict& c) { return c.recorded; });
}

} // namespace

bool draw_holds_data(const DrawHistory& history, int draw)
{
    return history.draw_numbers[draw][1] != -1 || history.draw_flags[draw][kBonusColumn] != 0;
}

bool enter_draw(DrawHistory& history, int draw, const std::array<int, 6>& numbers, int bonus, const QString& data_path,
                const std::function<void()>& changed)
{
    // `changed` runs once the tables agree with each other and before the write, so a display
    // updates even when the write fails; the history keeps the new draw either way.
    set_draw(history, draw, numbers, bonus);
    rebuild_draw_numbers_of(history, draw);
    // The count follows the master table; the number lists are then brought in line with it.
    history.draw_count = find_draw_count(history);
    rebuild_draw_numbers(history);
    if (changed)
        changed();
    return save_draw_file(history, data_path);
}

ImportPreview preview_import(const DrawHistory& history, CsvReadResult csv, int keep,
                             const std::vector<RealDraw>& recorded)
{
    ImportPreview p;
    p.csv = std::move(csv);
    // A failed read or plan returns the preview with its counts left at their defaults; callers
    // check csv.ok() and plan.ok().
    if (!p.csv.ok())
        return p;
    const std::vector<RealDraw> stored = draws_from_history(history, history.first_draw);
    // The file's numbers win here; whether they may is asked (window) or given (--overwrite) by
    // the caller, which sees the conflicts. Gaps do not depend on it: the draws held are the same.
    p.plan = plan_import(stored, p.csv.draws, keep, true, recorded);
    if (!p.plan.ok())
        return p;
    // Stored draws older than the plan's first draw are those the import drops: stored 1..10 with
    // first_draw 4 gives dropped = 3.
    for (const RealDraw& d : stored)
        p.dropped += d.draw < p.plan.first_draw;
    // File draws before first_draw are left out: draws 1..20 with first_draw 6 give left_out 5,
    // left_out_first 1 and left_out_last 5. The ascending order lets the loop stop at the first
    // kept draw.
    for (const RealDraw& d : p.csv.draws) { // ascending
        if (d.draw >= p.plan.first_draw)
            break;
        if (p.left_out++ == 0)
            p.left_out_first = d.draw;
        p.left_out_last = d.draw;
    }
    return p;
}

ImportPreview preview_csv_file_import(const DrawHistory& history, const QString& csv_path, int keep,
                                      const std::vector<RealDraw>& recorded)
{
    return preview_import(history, read_draw_csv_file(csv_path), keep, recorded);
}

bool apply_import(DrawHistory& history, const ImportPlan& plan, const QString& data_path)
{
    if (!plan.ok())
        return false;
    // All changes go to the copy; `history` is replaced only after the file is written, so a
    // failed write leaves it as it was.
    auto next = std::make_unique<DrawHistory>(history);
    fill_history(*next, plan.kept);
    rebuild_draw_numbers(*next);
    if (!save_draw_file(*next, data_path))
        return false;
    history = *next;
    return true;
}

QString conflicts_heading(const std::vector<DrawConflict>& conflicts)
{
    return QStringLiteral("保存されている%1と数字が異なる回が%2回あります。")
        .arg(any_recorded(conflicts) ? QStringLiteral("抽選データ・記録") : QStringLiteral("抽選データ"))
        .arg(conflicts.size());
}

QStringList conflict_lines(const std::vector<DrawConflict>& conflicts, int shown)
{
    QStringList lines;
    for (const DrawConflict& c : conflicts) {
        // With shown = 3 and five conflicts, three lines are followed by a line counting the other
        // two.
        if (int(lines.size()) == shown) {
            lines << QStringLiteral("ほか%1回").arg(conflicts.size() - shown);
            break;
        }
        const QString draw = c.recorded ? draw_label(c.draw) + QStringLiteral("（記録）") : draw_label(c.draw);
        lines << QStringLiteral("%1: %2 → %3").arg(draw, numbers_text(c.stored), numbers_text(c.from_file));
    }
    return lines;
}

QString conflict_legend(const std::vector<DrawConflict>& conflicts)
{
    QString legend = QStringLiteral("（保存されている数字 → ファイルの数字、括弧内はボーナス数字）");
    if (any_recorded(conflicts))
        legend += QStringLiteral("\n（記録）: 抽選データになく、予想と購入の記録にある当せん番号");
    return legend;
}

QStringList unread_cell_lines(const std::vector<UnreadCell>& unread, int shown)
{
    if (unread.empty())
        return {};
    // The heading line comes first, so up to shown + 2 lines result.
    QStringList lines{
        QStringLiteral("読めなかった欄: %1欄（当せん口数・賞金などは不明のままです）").arg(unread.size())};
    for (int i = 0; i < int(unread.size()); ++i) {
        if (i == shown) {
            lines << QStringLiteral("ほか%1欄").arg(int(unread.size()) - shown);
            break;
        }
        lines << unread[size_t(i)].message();
    }
    return lines;
}

QString facts_count_line(const CsvReadResult& csv)
{
    return QStringLiteral("当せん口数・賞金などのある回: %1回分").arg(csv.draws_with_facts());
}

QString fifth_prize_line(const std::vector<RealDraw>& draws)
{
    constexpr int kListed = 5;
    QStringList items;
    int count = 0;
    for (const RealDraw& d : draws) {
        const std::optional<qint64> yen = d.prize_yen[5];
        // 0 yen where nobody won pays nothing, as 1,000 yen would.
        if (!yen || *yen == kFifthPrizeYen || (*yen == 0 && d.winners[5] == 0))
            continue;
        if (++count <= kListed)
            items << QStringLiteral("%1（%2円）").arg(draw_label(d.draw), grouped(*yen));
    }
    if (count == 0)
        return {};
    if (count > kListed)
        items << QStringLiteral("ほか%1回").arg(count - kListed);
    return QStringLiteral("5等の賞金が%1円でない回があります（%2回分。収支では5等を1口%1円として数えます）: %3")
        .arg(grouped(kFifthPrizeYen))
        .arg(count)
        .arg(items.join(u'、'));
}

QString replaced_results_line(const ImportPlan& plan)
{
    if (plan.replaced_results == 0)
        return {};
    return QStringLiteral("記録の当せん番号をファイルの数字で置き換えた回: %1回分").arg(plan.replaced_results);
}

bool is_data_file(const QString& path, const QString& data_path)
{
    // Both paths must exist, so a missing data file never matches.
    return QFileInfo::exists(path) && QFileInfo::exists(data_path) && same_file(path, data_path);
}

QString import_from_data_file_error()
{
    return QStringLiteral("抽選データのファイルはCSVファイルとして読み込めません。");
}

// An empty result means the drop is allowed. The tests run in order: an empty history, k outside
// 1..draw_count (draw_count 10 allows 1..10), then a first draw that would pass kMaxFirstDraw
// after dropping k.
QString drop_refusal(const DrawHistory& history, int k)
{
    if (history.draw_count == 0)
        return QStringLiteral("削除する抽選データがありません。");
    if (k < 1 || k > history.draw_count)
        return QStringLiteral("削除できるのは1回分から%1回分（入力されている抽選データの回数）までです。")
            .arg(history.draw_count);
    if (history.first_draw > kMaxFirstDraw - k)
        return QStringLiteral("これ以上古い抽選データを削除できません。");
    return {};
}

DropOutcome drop_oldest_and_save(DrawHistory& history, int k, const QString& data_path)
{
    DropOutcome out;
    if (const QString refusal = drop_refusal(history, k); !refusal.isEmpty()) {
        out.set_error(refusal);
        return out;
    }
    auto next = std::make_unique<DrawHistory>(history);
    if (!drop_oldest_draws(*next, k)) {
        // When drop_oldest_draws refuses, the message comes from the same checks on the unchanged
        // history.
        out.set_error(drop_refusal(history, k));
        return out;
    }
    if (!save_draw_file(*next, data_path)) {
        // A failed write leaves `history` unchanged and reports kWriteFailed.
        out.result = DropResult::kWriteFailed;
        out.set_error(message::write_error());
        return out;
    }
    history = *next;
    out.result = DropResult::kDropped;
    out.set_ok();
    return out;
}

} // namespace nemu
