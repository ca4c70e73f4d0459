#include "engine/engine.h"

namespace nemu {
} // namespace nemu
