// The prediction run: settings in, engine calls, result out.

#include "predict/prediction_run.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/format.h"
#include "base/messages.h"

namespace nemu {

namespace {

int16_t to_int16(int32_t v)
{
    // A score outside 16 bits does not occur for a well-formed history; if one did, it keeps its
    // side of the ranking instead of wrapping around.
    return static_cast<int16_t>(
        std::clamp<int32_t>(v, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

void rank_into(EngineTables& t, const std::array<int32_t, 44>& scores, int32_t offset, int16_t k)
{
    for (int n = 1; n <= kNumbers; ++n)
        t.rank_input[n] = to_int16(scores[n] + offset);
    rank_scores(t, k);
}

bool is_number(const QString& text)
{
    bool ok = false;
    text.toDouble(&ok); // leading and trailing blanks are allowed
    return ok;
}

} // namespace

QString recent_row_label(int draw)
{
    return draw >= 1 ? format_000(draw) : QString();
}

RecentRows recent_rows(const DrawHistory& h, int target_index)
{
    RecentRows r;
    const int target = h.draw_count + target_index;
    for (int i = 0; i < 5; ++i) {
        const int d = target - 1 - i;
        r.draws[i] = d;
        if (d < 1 || d > h.draw_count)
            continue; // not entered yet, or before the first draw: the row stays empty
        for (int s = 0; s < 7; ++s) {
            const int v = h.draw_numbers[d][s + 1];
            if (v != -1)
                r.boxes[i][s] = format_00(v);
        }
    }
    return r;
}

bool box_value(const QString& text, double* value)
{
    // A box nearly always holds one or two ASCII digits: read here as toDouble reads them, which
    // is many times slower (a backtest reads 35 boxes twice for every target).
    const auto digit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    bool ok = false;
    double v = 0;
    if (!text.isEmpty() && text.size() <= 2 && std::all_of(text.begin(), text.end(), digit)) {
        for (const QChar c : text)
            v = v * 10 + (c.unicode() - u'0');
        ok = true;
    } else {
        v = text.toDouble(&ok);
    }
    if (!ok || !(v >= 1.0 && v <= 43.0))
        return false;
    if (value)
        *value = v;
    return true;
}

QString run_error_message(RunError e)
{
    switch (e) {
    case RunError::InvalidData:
        return message::invalid_data();
    case RunError::NoAlgorithm:
        return QStringLiteral("すべてのアルゴリズムにチェックが入ってません");
    case RunError::None:
        break;
    }
    return {};
}

namespace {

// Why the window would refuse to run these settings for this history, or RunError::None.
RunError check_run(const DrawHistory& h, const PredictionSettings& s)
{
    // Every box of a row must be a number before any of them is tested for its range.
    for (const auto& row : s.rows) {
        for (const QString& box : row)
            if (!is_number(box))
                return RunError::InvalidData;
        for (const QString& box : row)
            if (!box_value(box, nullptr))
                return RunError::InvalidData;
    }
    // A target offset from a settings file, or an empty history's draw 0, can stand for no draw
    // at all.
    const int target = h.draw_count + s.com_yosou;
    if (target < 1 || target > kMaxDraws)
        return RunError::InvalidData;
    if (std::none_of(s.chk_sw.begin(), s.chk_sw.end(), [](bool on) { return on; }))
        return RunError::NoAlgorithm;
    return RunError::None;
}

// recent_draws from the number boxes, group_bounds from the narrowing lists, and the four
// analysis rankings emptied.
void prepare_tables(EngineTables& t, const PredictionSettings& s)
{
    for (int i = 0; i < 5; ++i)
        for (int slot = 0; slot < 7; ++slot) {
            double v = 0;
            box_value(s.rows[i][slot], &v);
            t.recent_draws[i][slot] = static_cast<int16_t>(round_half_even(v));
        }

    const std::array<int, 4> up{s.com_up1, s.com_up2, s.com_up3, s.com_up4};
    const std::array<int, 4> down{s.com_down1, s.com_down2, s.com_down3, s.com_down4};
    for (int k = 0; k < 4; ++k) {
        t.group_bounds[2 * k] = static_cast<uint8_t>(5 + 2 * up[k]);
        t.group_bounds[2 * k + 1] = static_cast<uint8_t>(39 - 2 * down[k]);
    }

    // An analysis switched off takes no part: its ranking stays empty.
    for (int k = 1; k <= 4; ++k)
        for (int field = 1; field <= 2; ++field)
            t.rank_table[k][field].fill(0);
}

// The analyses switched on, in the order of the panels, each ranked into its row.
void run_analyses(EngineTables& t, const DrawHistory& h, const PredictionSettings& s, int target, Progress& progress,
                  TableScope scope)
{
    if (s.chk_sw[0]) {
        run_2d_analysis(t, h, static_cast<int16_t>(s.com_ken1 + 1), progress, scope);
        rank_into(t, t.score_2d, 0, 1);
    }
    if (s.chk_sw[1]) {
        // The target checked above: a draw saved during the waits must not move it past draw 999.
        run_cycle_analysis(t, h, static_cast<int16_t>(s.com_nami + 1), static_cast<int16_t>(target), progress, scope);
        rank_into(t, t.score_cycle, 500, 3);
    }
    if (s.chk_sw[2]) {
        run_2dw_analysis(t, h, static_cast<int16_t>(s.com_ken2 + 3), progress, scope);
        rank_into(t, t.score_2dw, 0, 2);
    }
    if (s.chk_sw[3]) {
        run_branch_analysis(t, h, progress, scope);
        rank_into(t, t.score_branch, 0, 4);
    }
}

} // namespace

PredictionResult run_prediction(EngineTables& t, const DrawHistory& h, const PredictionSettings& s, Progress& progress,
                                const PredictionHooks& hooks, TableScope scope)
{
    PredictionResult result;
    result.switches = s.chk_sw;
    result.mode = static_cast<int16_t>(s.com_kumi);
    result.run_error = check_run(h, s);
    if (!result.ok())
        return result;
    // Taken before the waits: a draw saved meanwhile does not move the target.
    const int target = h.draw_count + s.com_yosou;

    if (hooks.started)
        hooks.started();
    progress.wait(50); // lets the progress window be painted

    prepare_tables(t, s);
    run_analyses(t, h, s, target, progress, scope);

    t.target_draw = static_cast<int16_t>(target);
    if (scope == TableScope::All || result.mode != 0) // the normal mode reads no affinity
        build_affinity(t, h);
    synthesize_ranking(t);
    t.combo_bounds[0] = static_cast<int16_t>(7 + 2 * s.com_up);
    t.combo_bounds[1] = static_cast<int16_t>(37 - 2 * s.com_down);
    generate_combinations(t, result.mode);
    if (hooks.generated)
        hooks.generated(result.mode);
    return result;
}

} // namespace nemu
