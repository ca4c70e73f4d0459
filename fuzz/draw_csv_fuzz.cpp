// libFuzzer target for the results CSV reader: any file must be read as draws that are each a
// valid draw, once and in order, or refused with a message; what it reads (numbers, dates,
// winners and prizes) must come back the same through the export, and its numbers through the
// data file after an import with the default keep.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include <QByteArray>

#include "history/draw_csv.h"
#include "history/draw_file.h"

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void check_draw(const nemu::RealDraw& d)
{
    check(d.draw >= 1 && d.draw <= 999999);
    for (size_t i = 0; i < d.main.size(); ++i) {
        check(d.main[i] >= 1 && d.main[i] <= nemu::kNumbers);
        if (i > 0)
            check(d.main[i - 1] < d.main[i]);
        check(d.main[i] != d.bonus);
    }
    check(d.bonus >= 1 && d.bonus <= nemu::kNumbers);
    const auto amount = [](const std::optional<qint64>& v) { return !v || *v >= 0; };
    for (int tier = 1; tier <= 5; ++tier) {
        check(amount(d.winners[tier]) && amount(d.prize_yen[tier]));
        check(!(d.winners[tier] == 0 && d.prize_yen[tier] > 0)); // no prize without winners
    }
    check(!d.winners[0] && !d.prize_yen[0]);
    check(!(d.winners[1] && d.winners[5] && *d.winners[1] > *d.winners[5]));
    check(amount(d.carryover_yen) && amount(d.sales_yen));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const nemu::CsvReadResult r = nemu::read_draw_csv(bytes);
    if (!r.ok()) {
        check(!r.error().isEmpty() && r.draws.empty() && r.line >= 0);
        return 0;
    }
    check(r.error().isEmpty() && !r.draws.empty());
    for (const nemu::UnreadCell& c : r.unread)
        check(c.line >= 2 && !c.column.isEmpty() && !c.what.isEmpty());
    for (size_t i = 0; i < r.draws.size(); ++i) {
        check_draw(r.draws[i]);
        if (i > 0)
            check(r.draws[i - 1].draw < r.draws[i].draw);
    }

    // The export reads back as the same draws, dates and facts included, every cell readable.
    const nemu::CsvReadResult back = nemu::read_draw_csv(nemu::encode_draw_csv(r.draws));
    check(back.ok() && back.draws == r.draws && back.unread.empty());

    // Imported into an empty history with the default keep, and through the data file.
    const nemu::ImportPlan plan = nemu::plan_import({}, r.draws);
    const bool consecutive = r.draws.back().draw - r.draws.front().draw + 1 == int(r.draws.size());
    if (consecutive && r.draws.size() <= size_t(nemu::kMaxDraws))
        check(plan.ok() && plan.kept.size() == r.draws.size()); // everything fits: nothing is left out
    if (!plan.ok())
        return 0;
    check(!plan.kept.empty() && plan.kept.size() <= size_t(nemu::kMaxDraws));
    check(plan.first_draw == plan.kept.front().draw && plan.first_draw <= nemu::kMaxFirstDraw);
    nemu::DrawHistory history;
    nemu::fill_history(history, plan.kept);
    nemu::rebuild_draw_numbers(history);
    nemu::DrawHistory loaded;
    check(nemu::load_draw_bytes(loaded, nemu::encode_draw_file(history)) == nemu::LoadResult::Loaded);
    check(loaded.first_draw == plan.first_draw && loaded.draw_count == int(plan.kept.size()));
    const std::vector<nemu::RealDraw> stored = nemu::draws_from_history(loaded, loaded.first_draw);
    for (size_t i = 0; i < stored.size(); ++i)
        check(stored[i].same_numbers(plan.kept[i]));
    return 0;
}
