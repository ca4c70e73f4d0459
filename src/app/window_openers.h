#pragma once
// The main window's menu commands that open or run the other windows. Each is defined beside
// the window it opens.

namespace nemu {

struct AppContext;

void open_settings_window(AppContext& ctx);        // 予想(&S): prediction settings (predict/)
void open_prediction_data_window(AppContext& ctx); // 予想ﾃﾞｰﾀ (F2): prediction data view (predict/)
void open_history_browser(AppContext& ctx);        // 抽選ﾃﾞｰﾀ (F3): draw history browser (history/)
void open_number_stats_window(AppContext& ctx);    // 数字ﾃﾞｰﾀ (F1): number statistics (stats/)
void open_online_update_window(AppContext& ctx);   // オンラインアップデート (update/)
void save_prediction_report(AppContext& ctx);      // 予想結果の保存 (Ctrl+S): report export (app/)
void open_about_window(AppContext& ctx);           // ﾊﾞｰｼﾞｮﾝ情報(&A) (app/)

enum class MakerPage { Home, SoftwareInfo, Support };
void open_help_document(AppContext& ctx);              // ﾍﾙﾌﾟ(&C) (app/)
void open_maker_page(AppContext& ctx, MakerPage page); // online pages submenu (app/)

} // namespace nemu
