#pragma once
// The backtest: how the settings window's prediction would have done on draws that already
// happened. For each target draw T the prediction is made from the draws before T only, exactly
// as the window makes it for the next draw, and scored against T (backtest_score.h).
// No windows: the command-line tool and the program's window share it.

#include <atomic>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include <QByteArray>
#include <QString>

#include "engine/draw_history.h"
#include "engine/engine.h"
#include "history/draw_csv.h"
#include "predict/backtest_score.h"
#include "predict/prediction_run.h"

namespace nemu {

// W: how many of the draws immediately before a target its prediction sees.
constexpr int kDefaultBacktestWindow = 900;
constexpr int kMaxBacktestWindow = kMaxDraws - 1; // the target is the record after the history
// A target needs at least this many draws before it in the given draws.
constexpr int kMinDrawsBeforeTarget = 100;

// Real draw numbers of the first and last target, both included.
struct TargetSpan {
    int first = 0;
    int last = 0;
    int size() const { return last - first + 1; }
};

// The targets that the draws allow: every draw with at least kMinDrawsBeforeTarget draws before
// it in `draws` (consecutive, ascending). Nothing when there are too few draws.
std::optional<TargetSpan> backtest_targets(std::span<const RealDraw> draws);

struct BacktestRequest {
    TargetSpan targets; // real draw numbers; backtest_targets(draws) for all
    int window = kDefaultBacktestWindow; // W, 1..998
    // The settings window's choices. com_yosou and rows are set for every target: com_yosou 1
    // (the next draw after the history) and the rows filled from the history as the window fills
    // them; what they hold here is not used.
    PredictionSettings settings;
    // Simulated draws per target for the tickets' tier p-values (see NullSimulation).
    int simulations = kDefaultSimulations;
    // Also score 120 uniformly random tickets per target (random_tickets with baseline_seed of the
    // target) against the same draws, beside the prediction's.
    bool baseline = false;
};

enum class BacktestInputError {
    None,
    NoDraws, // the list is empty
    NotConsecutive, // a draw number is missing or out of order (`draw`: the first one expected)
    IncompleteDraw, // `draw` does not hold six different numbers 1..43 and another bonus
    TooFewDraws, // no draw has kMinDrawsBeforeTarget draws before it
    TargetsOutside, // the targets are not within `allowed` (or first > last)
    WindowOutside, // W is not within 1..kMaxBacktestWindow
    InvalidSettings, // an index outside its list's items
    NoAlgorithm, // no analysis switched on
    SimulationsOutside, // simulations not within kMinSimulations..kMaxSimulations
};

struct BacktestInputCheck {
    BacktestInputError error = BacktestInputError::None;
    int draw = 0; // the draw that NotConsecutive and IncompleteDraw name
    TargetSpan allowed{}; // the targets the draws allow (when there are any)
    bool ok() const { return error == BacktestInputError::None; }
};

// Checks everything that run_backtest needs before anything runs.
BacktestInputCheck check_backtest_input(std::span<const RealDraw> draws, const BacktestRequest& request);

// One target's result.
struct BacktestTarget {
    int draw = 0; // real number of the target draw T
    std::array<int, 6> main{}; // T's main numbers, ascending
    int bonus = 0;
    int history_draws = 0; // the prediction saw draws T - history_draws .. T - 1
    TargetScore score; // its 120 combinations and its rankings against T
};

// The history that the prediction for `target` sees: the min(window, draws before it) draws
// immediately before it, as records 1..n, first_draw = target - n, draw_numbers rebuilt. Every
// record after n is empty. The input must have passed check_backtest_input. When `history` holds
// the history of previous_target = target - 1 from the same draws and window, only what changes
// is written.
void fill_backtest_history(DrawHistory& history, std::span<const RealDraw> draws, int target, int window,
                           int previous_target = 0);

// The prediction for one target on `tables`, scored against the target. The tables are left
// holding the prediction (rank_table, combo_table, ...). The generator starts afresh
// (the first generation after a start), so the result depends only on the draws before the
// target, the window and the settings: reused tables give what fresh ones give. `history` is
// scratch space, overwritten (previous_target as for fill_backtest_history). The input must
// have passed check_backtest_input.
BacktestTarget run_backtest_target(EngineTables& tables, DrawHistory& history, std::span<const RealDraw> draws,
                                   int target, int window, const PredictionSettings& settings, int previous_target = 0);

struct BacktestControl {
    // Worker threads: 0 for the number of processors. Never more than there are targets.
    int jobs = 0;
    // Checked before every target (a target takes a few milliseconds); once it reads true no
    // further target starts and the run returns cancelled, without results.
    const std::atomic<bool>* cancel = nullptr;
    // Called after each finished target with the targets done so far and the targets in all.
    // It is called on the worker threads, but never by two at once and with `done` rising by one
    // from call to call; it must return quickly and must not touch a window directly (a window
    // posts it to its own thread, e.g. QMetaObject::invokeMethod with a queued connection).
    std::function<void(int done, int total)> progress;
};

struct BacktestResult {
    BacktestInputCheck input; // refused input: nothing ran
    bool cancelled = false; // cancelled: no targets, no summary
    std::vector<BacktestTarget> targets; // ascending by draw, one per target
    BacktestSummary summary; // summarize_backtest of the targets' scores
    bool ok() const { return input.ok() && !cancelled; }
};

// Runs the backtest over request.targets on `draws` (consecutive, ascending): each worker owns
// its own engine tables and takes the next target from a shared counter; the results are stored
// by target, so they do not depend on the number of workers or the order in which targets finish.
// Blocks until every worker has stopped (the calling thread works as one of them): a window calls
// it from a thread of its own and receives the result as a whole at the end.
// Engine progress is silent; the run's progress is the targets done (see BacktestControl).
BacktestResult run_backtest(std::span<const RealDraw> draws, const BacktestRequest& request,
                            const BacktestControl& control = {});

// The summary's verdict in plain Japanese: what was tested (how many figures of each kind, each
// one-sided for more than chance, Holm-adjusted), whether any adjusted p-value is below 0.05, and
// for figures outside their band of +-2 SD that are not, no more than that.
QString backtest_verdict(const Verdict& verdict);

// The rankings of rank_table rows 1..5 as the outputs name them.
constexpr std::array<const char*, 6> kRankingNames{"", "2d", "2dw", "cycle", "branch", "total"};

// The ticket figures 1..6 as the outputs name them: tier1..tier5, tier3_or_better.
QByteArray ticket_figure_name(int figure);

// The summary and the per-target table as CSV (UTF-8, CR LF line ends). First the summary as
// lines that start with "# ": the run (targets, tickets, simulated draws per target), a header
// "# figure,observed,expected,sd_total,ratio,p_value,p_adjusted,simulated_at_least" and one line
// per figure (tier1..tier5, tier3_or_better, <ranking>_top<k> of the rankings present, then
// random_<tier figure> for the baseline), every figure a total over the targets (sd_total its
// standard deviation; ratio empty when nothing is expected or observed; simulated_at_least the
// simulated runs behind a ticket figure's p_value, empty for the rankings' exact ones), and
// "# verdict," with backtest_verdict (and "# random_verdict," for the baseline).
// Then the per-target table, header first:
//   draw,n1..n6,bonus      the target draw
//   history                the draws its prediction saw (the ones just before it)
//   tickets                complete combinations scored (120)
//   tier1..tier5           combinations that reach the 1st..5th prize tier
//   <ranking>_top<k>       for ranking total, 2d, 2dw, cycle, branch and k 6, 10, 15: how many of
//                          the six main numbers are among the ranking's top k numbers; empty
//                          when the analysis was switched off
//   random_tier1..5        with the baseline: the random tickets reaching each tier
QByteArray encode_backtest_csv(std::span<const BacktestTarget> targets, const BacktestSummary& summary);

} // namespace nemu
