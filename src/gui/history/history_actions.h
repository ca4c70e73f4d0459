#pragma once
// The commands on the whole draw history as the windows run them: CSV import and export and
// making room at the end (the File menu), and the offer to make room when every record is used.
// They ask and report through the dialog seam; the work itself is history/history_commands.h.

class QWidget;

namespace nemu {

class Session;

// CSVファイルの読み込み: asks for a file, shows why a file is refused, lists the draws whose
// stored numbers the file would replace (in the history, or results the record keeps of draws
// the history does not hold) and asks before it replaces them, keeps every draw when
// they fit (otherwise the newest 900, after asking when stored draws would go: how many, which,
// and how many of them the file does not hold), writes the data file and shows what changed. The
// data file itself is refused, and so is any file while the record cannot be read. Nothing is
// written when the user says No.
void import_csv_file(Session& session, QWidget* parent);

// CSVファイルへの書き出し: asks for a file name (loto6.csv) and writes the entered draws; never
// over the data file.
void export_csv_file(Session& session, QWidget* parent);

// 古い抽選データの削除: after a confirmation that names them, drops the oldest 100 draws (all of
// them when fewer are entered).
void drop_oldest_draws_asking(Session& session, QWidget* parent);

// When every record up to 999 holds a draw: asks whether to drop the oldest 100 draws so that
// the next ones can be entered, and drops them on Yes. Asks nothing while records are free or a
// prediction runs.
void offer_room(Session& session, QWidget* parent);

} // namespace nemu
