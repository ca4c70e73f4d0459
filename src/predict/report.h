#pragma once
// The prediction report: the 120 combinations of the last prediction as a text file laid out
// like the main window's pages. Shared by the main window's save command and the command-line tool.

#include <QByteArray>
#include <QString>

#include "engine/engine.h"

namespace nemu {

// The report's bytes: 64 lines in CP932 with CR LF line ends.
QByteArray prediction_report(const ComboTable& combo_table);

// The file name proposed for a report of the real draw `draw`: "LOTO6第250回予想結果.txt",
// "LOTO6第2100回予想結果.txt".
QString report_default_name(int draw);

} // namespace nemu
