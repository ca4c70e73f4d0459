#include "app/app_context.h"
#include "app/window_openers.h"

namespace nemu {

void open_about_window(AppContext&) {}

} // namespace nemu
