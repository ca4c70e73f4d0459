#include "app/app_context.h"
#include "app/window_openers.h"

namespace nemu {

void open_help_document(AppContext&) {}

void open_maker_page(AppContext&, MakerPage) {}

} // namespace nemu
