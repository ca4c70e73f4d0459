#pragma once

namespace nemu {

// Waits `milliseconds` while the event loop keeps running: every event that arrives during the
// wait is handled. A wait of 0 or less returns at once without handling any event, and a wait
// returns at once when the program quits (QCoreApplication::quit or exit) during it or before it.
void wait_with_events(int milliseconds);

} // namespace nemu
