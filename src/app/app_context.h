#pragma once
// What the windows of one run of the program share: the draw history, the engine's tables,
// the prediction state and the secondary windows that are open.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "engine/engine.h"
#include "history/draw_history.h"
#include "update/downloaded_draws.h"

namespace nemu {

class MainWindow;
class GuiProgress;

// The main window's commands that open windows of the other subsystems; connected by
// connect_menu_commands (src/app/menu_commands.h). A command left empty does nothing.
struct MenuCommands {
    std::function<void()> open_settings;        // 予想(&S)
    std::function<void()> open_prediction_data; // 予想ﾃﾞｰﾀ
    std::function<void()> open_history_browser; // 抽選ﾃﾞｰﾀ
    std::function<void()> open_number_stats;    // 数字ﾃﾞｰﾀ
    std::function<void()> open_online_update;   // オンラインアップデート
};

struct AppContext {
    DrawHistory history;
    std::unique_ptr<EngineTables> engine = make_engine_tables();
    DownloadedDraws downloaded_draws{};

    int16_t prediction_state = 0; // 1 until the first prediction, then 2
    int16_t edit_draw = 0;        // the draw the entry dialog edits
    int16_t browser_top_draw = 1; // the draw in the browser's first row

    QString program_dir;          // directory of the executable
    QString data_path() const { return draw_file_path(program_dir); }

    MenuCommands commands;
    MainWindow* main_window = nullptr;
    GuiProgress* progress = nullptr; // the engine progress window (paba)

    // Secondary windows while they exist.
    QPointer<QWidget> settings_window;        // yosou_set
    QPointer<QWidget> prediction_data_window; // yosou_data
    QPointer<QWidget> history_browser;        // old_data
    QPointer<QWidget> entry_dialog;           // nyu_data
    QPointer<QWidget> stats_window;           // suzi_data
    QPointer<QWidget> update_window;          // online_update
    QPointer<QWidget> about_window;           // version

    bool prediction_running = false; // a prediction run is between its start and its end
};

} // namespace nemu
