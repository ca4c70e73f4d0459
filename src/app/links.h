#pragma once
// The addresses that the help menu and the about window hand to the desktop.

#include <QUrl>

#include "app/window_openers.h"

namespace nemu {

// The maker's base address (configured at build time, ends with "/").
QUrl maker_base_url();
// The home page is the base address, the other two pages lie under it.
QUrl maker_page_url(MakerPage page);
// help.htm in the current working directory.
QUrl help_document_url();

} // namespace nemu
