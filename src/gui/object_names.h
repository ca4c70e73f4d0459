#pragma once
// The object names of the program's windows: the name a window is set up with, opened and found
// by (gui/open_window.h), and that tests look it up by.

namespace nemu::object_name {

inline constexpr char kMainWindow[] = "main";
inline constexpr char kHistoryBrowser[] = "old_data";
inline constexpr char kEntryDialog[] = "nyu_data";
inline constexpr char kStatsWindow[] = "suzi_data";
inline constexpr char kSettingsWindow[] = "yosou_set";
inline constexpr char kPredictionDataWindow[] = "yosou_data";
inline constexpr char kUpdateWindow[] = "online_update";
inline constexpr char kRecordWindow[] = "kiroku";
inline constexpr char kBacktestWindow[] = "kensho";
inline constexpr char kAboutWindow[] = "version";
inline constexpr char kPopularityWindow[] = "ninki";

} // namespace nemu::object_name
