#include "app/app_context.h"
#include "app/window_openers.h"

namespace nemu {

void save_prediction_report(AppContext&) {}

} // namespace nemu
