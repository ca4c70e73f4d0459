#pragma once
// Saving a file at a path the user chooses, for every save of the windows (the report, the CSV
// exports): the save dialog, the refusal of the program's own files (history/own_files.h), the
// question before an existing file is replaced, then the write, whole or not at all.

#include <QByteArray>
#include <QString>

class QWidget;

namespace nemu {

// Begins a CSV file with Japanese text that the windows save, so that spreadsheet programs read it
// as UTF-8 (files meant to be imported again go without it).
inline constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

// Shows the save dialog and returns the path chosen. Empty when the user cancels, when the path
// leads to one of the program's own files (a warning names it) and when the file exists and the
// user does not want it replaced. `data_path` is the draw data file the windows work on.
QString choose_save_path(QWidget* parent, const QString& data_path, const QString& title, const QString& default_name,
                         const QString& filter);

// Writes `bytes` to `path` (write_chosen_file); a warning names the file when nothing could be
// written. True when written.
bool save_chosen_file(QWidget* parent, const QString& data_path, const QString& path, const QByteArray& bytes);

} // namespace nemu
