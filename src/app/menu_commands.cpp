/*
 * Fills each menu command slot in the context with a lambda that opens one subsystem's window;
 * every lambda captures ctx by reference, so ctx must outlive the commands.
 */
#include "app/menu_commands.h"

#include "app/app_context.h"
#include "app/window_openers.h"

namespace nemu {

void connect_menu_commands(AppContext& ctx)
{
    ctx.commands.open_settings = [&ctx] { open_settings_window(ctx); };
    ctx.commands.open_prediction_data = [&ctx] { open_prediction_data_window(ctx); };
    ctx.commands.open_history_browser = [&ctx] { open_history_browser(ctx); };
    ctx.commands.open_number_stats = [&ctx] { open_number_stats_window(ctx); };
    ctx.commands.open_online_update = [&ctx] { open_online_update_window(ctx); };
}

} // namespace nemu
