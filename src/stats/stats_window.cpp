/*
 * Opening the statistics window does nothing: the function ignores its context.
 */
#include "app/app_context.h"
#include "app/window_openers.h"

namespace nemu {

void open_number_stats_window(AppContext&) {}

} // namespace nemu
