#pragma once
// The prediction run: the settings window's choices in, the engine's calls in their fixed order,
// the result out. Free of widgets, so that the window and the command-line tool share it.

#include <array>
#include <cstdint>
#include <functional>

#include <QString>

#include "engine/draw_history.h"
#include "engine/engine.h"
#include "engine/progress.h"

namespace nemu {

// What the settings window (yosou_set) holds when Start is pressed: the selected index of each
// list, the four analysis switches and the texts of the 35 number boxes.
// The initial values are the window's defaults; the rows start empty.
struct PredictionSettings {
    int com_yosou = 0; // target draw = draw_count + index
    int com_ken1 = 2; // two-dimensional search level index + 1
    int com_ken2 = 1; // two-dimensional W search level index + 3
    int com_nami = 2; // wave kind index + 1
    // Narrowing of the panels: 1 two-dimensional, 2 two-dimensional W, 3 cycle, 4 branch.
    int com_up1 = 2, com_up2 = 2, com_up3 = 2, com_up4 = 2;
    int com_down1 = 2, com_down2 = 2, com_down3 = 2, com_down4 = 2;
    int com_up = 2; // combination pool of first numbers 7 + 2 * index
    int com_down = 2; // combination bound of the other numbers 37 - 2 * index
    int com_kumi = 0; // 0 normal, 1 affinity
    // Panels AG1 two-dimensional, AG2 cycle, AG3 two-dimensional W, AG4 branch prediction.
    std::array<bool, 4> chk_sw{true, true, true, true};
    // [row 0..4][box 0..6]: t_nyu1..t_nyu6 then t_nyub; row 0 is the draw just before the target.
    std::array<std::array<QString, 7>, 5> rows{};
};

// Number of items in each list other than com_yosou.
constexpr int kLevelItems1 = 5; // com_ken1
constexpr int kLevelItems2 = 3; // com_ken2
constexpr int kWaveItems = 3; // com_nami
constexpr int kPatternItems = 5; // com_up1..4, com_down1..4, com_up, com_down
constexpr int kModeItems = 2; // com_kumi

// Items of com_yosou for a history: draws draw_count .. 999.
inline int target_item_count(const DrawHistory& h)
{
    return kMaxDraws - h.draw_count + 1;
}

// The five draw rows for a target list index, as the window shows them.
struct RecentRows {
    std::array<int, 5> draws{}; // row i stands for draw T - 1 - i
    std::array<std::array<QString, 7>, 5> boxes{}; // "07", or empty
};

// Label text of a row's draw: three digits, empty for a draw below 1.
QString recent_row_label(int draw);
// Rows for target index `target_index` (T = draw_count + index): a draw not yet entered, a draw
// below 1 and a slot of draw_numbers that holds -1 give empty boxes.
RecentRows recent_rows(const DrawHistory& h, int target_index);

// The value of a box when it is an acceptable number: a decimal number (surrounding blanks
// allowed) from 1 to 43. Integral values are what the window's two-character boxes hold.
bool box_value(const QString& text, double* value);

enum class RunError { None, InvalidData, NoAlgorithm };

// The message that the window and the command-line tool show for a refused run.
QString run_error_message(RunError e);

struct PredictionResult {
    RunError run_error = RunError::None;
    std::array<bool, 4> switches{}; // AG1..AG4 as they took part (lab_sw)
    int16_t mode = 0; // combination mode given to the generator

    bool ok() const { return run_error == RunError::None; }
    // Why the run was refused (run_error_message), ready to show; empty when ok().
    QString error() const { return run_error_message(run_error); }
};

// The steps around the engine that belong to whoever shows the run.
struct PredictionHooks {
    // After the checks passed, before anything changes: hide the settings, show the progress, ...
    // The run then waits 50 ms through the progress so that this is painted.
    std::function<void()> started;
    // Right after the combinations are generated, with the mode: page 1 and the labels.
    std::function<void(int16_t mode)> generated;
};

// The rank_table row (1..4) of each panel AG1..AG4.
constexpr std::array<int, 4> kPanelRankRow{1, 3, 2, 4};

// Checks the settings and, when they pass, runs the prediction on `t`: recent_draws,
// group_bounds, the switched-on analyses with their rankings, target_draw, affinity, synthesis,
// combo_bounds and the combinations. A refused run changes nothing and calls no hook: boxes
// that are no number from 1 to 43, and a target outside draws 1..999, are invalid data.
// Settings indexes must lie in their lists' ranges (the window cannot hold anything else).
// With TableScope::Scores the analyses write only what the ranking and the combinations read.
PredictionResult run_prediction(EngineTables& t, const DrawHistory& h, const PredictionSettings& s, Progress& progress,
                                const PredictionHooks& hooks = {}, TableScope scope = TableScope::All);

} // namespace nemu
