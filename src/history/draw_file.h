#pragma once
// The data file loto6.dat: 999 fixed records of the draw history tables.

#include <functional>

#include <QByteArray>
#include <QString>

#include "engine/draw_history.h"
#include "history/file_guard.h"

namespace nemu {

constexpr int kRecordSize = 48;

enum class LoadResult { Loaded, Damaged };

// Reads the 999 records of the file at `path` into draw_flags, the first draw's number from the
// line after them (1 without it) and finds draw_count.
// Returns Damaged at the first damaged record, leaving the records before it loaded and
// draw_count unchanged. On success calls `wait`(1500) before returning Loaded.
// When `read` is given, it receives the stamp of the bytes read (whatever the result).
LoadResult load_draw_file(DrawHistory& history, const QString& path, const std::function<void(int)>& wait = {},
                          DataFileStamp* read = nullptr);

// The same for the bytes of a data file, without the wait.
LoadResult load_draw_bytes(DrawHistory& history, const QByteArray& bytes);

// The 999 records of draw_flags in the file format (999 x 48 bytes), followed by the line
// "FIRST_DRAW n" + CR LF when the history does not start at draw 1.
QByteArray encode_draw_file(const DrawHistory& history);

// Writes all 999 records to `path` through a new file that replaces the old one only when complete.
// Returns false when anything failed; the previous file then stays as it was.
bool save_draw_file(const DrawHistory& history, const QString& path);

// Path of loto6.dat in the given program directory.
QString draw_file_path(const QString& program_dir);

} // namespace nemu
