#pragma once
// Where the program finds its draw history and its help document.
//
// A program whose folder can be written (the build folder, a portable copy) keeps loto6.dat beside
// itself and looks for help.htm where it was started. An installed program (in <prefix>/bin, with
// the shipped files in <prefix>/share/nemuralto) keeps the history in the user's data folder,
// made from the shipped history the first time, and reads help.htm from the shared folder. A file
// already in the user's folder is never replaced.
//
// An installed layout also wins when the program's folder can be written but holds no loto6.dat
// (root running /usr/bin/nemuralto), so that nothing is ever written beside an installed program.

#include <QString>

namespace nemu {

// The application name the user's data folder is named after.
inline constexpr char kApplicationName[] = "nemuralto";
// The record of predictions, tickets and published facts, beside the draw data file.
inline constexpr char kRecordFileName[] = "nemuralto.db";

struct DataLocation {
    QString data_path; // the draw data file to load and to save
    QString help_path; // "help.htm" (the working directory) or the shared folder's help.htm
    bool in_user_folder = false; // installed: the history lives in the user's data folder
    bool created = false; // this call made the user's file from the shipped history
    bool read_only = false; // the user's file could not be made: data_path is the shipped history
    QString shipped_path; // the shipped history, when installed
    QString error; // the write-error message when the user's file could not be made
    QString error_path; // the file that could not be written
};

enum class MakeUserFile { No, Yes };

// The rule above for the program in `program_dir`, with the user's data folder `user_folder`.
// With MakeUserFile::No nothing is created (to say where the history is looked for).
DataLocation locate_draw_data(const QString& program_dir, const QString& user_folder,
                              MakeUserFile make = MakeUserFile::Yes);

// The record file that belongs to the draw data file `data_path`: beside it. Empty for an empty path.
QString record_file_path(const QString& data_path);

// The shipped winners and prizes of past draws (loto6-prizes.csv) for the program in
// `program_dir`: beside it, otherwise in the shared folder; empty when neither holds it.
QString shipped_prizes_path(const QString& program_dir);
// The published facts that belong to the draw data file `data_path`: loto6-prizes.csv beside it,
// otherwise the shipped one (shipped_prizes_path); beside the data file when neither exists, so
// that a message can name where it was looked for.
QString published_facts_path(const QString& data_path, const QString& program_dir);

// The user's data folder: what QStandardPaths::AppDataLocation gives for the application name
// "nemuralto" (~/.local/share/nemuralto), whichever executable asks.
QString user_data_folder();

} // namespace nemu
