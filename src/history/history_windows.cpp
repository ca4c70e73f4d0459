/*
 * Gives open_history_browser an empty body that ignores the context.
 */
#include "app/app_context.h"
#include "app/window_openers.h"

namespace nemu {

void open_history_browser(AppContext&) {}

} // namespace nemu
