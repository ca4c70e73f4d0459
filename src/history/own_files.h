#pragma once
// The program's own files, and the one way to write a file at a path the user chose (a report, a
// CSV export): it never writes over the history, the record, the published facts, the lock files
// or the program itself, whatever the user types or answers. A file is told by what it is, not by
// its name: another path to it, a symbolic or hard link, or, for a file not there yet, the same
// place. Called by every save of the windows and of nemuralto-cli.

#include <optional>
#include <vector>

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include "base/refusal.h"

namespace nemu {

// One of the program's own files: where it is, and what it is as the user reads it ("抽選データ").
struct OwnFile {
    QString path;
    QString what;
};

// The program's own files for the draw data file `data_path` of the program in `program_dir`:
// the data file, its lock and write note, the record and SQLite's files beside it, the published
// facts beside the data file and the shipped ones, the shipped history, the help document and
// the program's executables.
std::vector<OwnFile> own_files(const QString& data_path, const QString& program_dir);

// True when `a` and `b` lead to the same file: the same file once links are followed, the same
// device and inode (a hard link), or, where `a` is not there yet, the same place.
bool same_file(const QString& a, const QString& b);

// The program's own file that `path` leads to, if any.
std::optional<OwnFile> own_file_at(const QString& path, const QString& data_path,
                                   const QString& program_dir = QCoreApplication::applicationDirPath());

// "抽選データのファイルには書き出せません。別のファイル名を指定してください。"
QString own_file_refusal(const OwnFile& file);

// Writes `bytes` to `path` through a new file that replaces the old one only when complete, so a
// failed write leaves what was there untouched. Refused, writing nothing, when `path` leads to one
// of the program's own files (own_file_refusal) or when `bytes` is empty; a failed write gives
// message::write_error().
Refusal write_chosen_file(const QString& path, const QByteArray& bytes, const QString& data_path,
                          const QString& program_dir = QCoreApplication::applicationDirPath());

} // namespace nemu
