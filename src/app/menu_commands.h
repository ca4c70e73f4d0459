#pragma once

namespace nemu {

struct AppContext;

// Connects the main window's menu commands to the windows of every subsystem.
void connect_menu_commands(AppContext& ctx);

} // namespace nemu
