/*
 * Lists the program's own files for a data path and program folder, decides whether a path the
 * user chose leads to one of them, and writes a chosen file only when it does not. same_file
 * compares where the two paths lead once links are followed and, on Unix, also their device and
 * inode. own_file_at tests a path against each entry of own_files in turn. write_chosen_file
 * checks that before it opens anything, then writes through QSaveFile so the old file stays unless
 * the commit succeeds.
 */
#include "history/own_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include "base/messages.h"
#include "history/data_location.h"
#include "history/draw_file.h"
#include "history/file_guard.h"

namespace nemu {

namespace {

// Where `path` leads: the file once every link is followed or, for a file not there yet (a
// dangling link too), the real path of its folder with its name.
QString destination(const QString& path)
{
    // When the file exists, canonicalFilePath follows every link, so two links to one file give
    // the same string.
    QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    // A dangling link leads where it points; a chain of them ends, at the latest, at a loop.
    for (int hops = 0; info.isSymLink() && hops < 40; ++hops)
        info = QFileInfo(info.symLinkTarget());
    // The folder's canonical path is empty when the folder is not there; the plain absolute path
    // is used then, so the result is never just the file name.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return QDir(folder.isEmpty() ? info.absolutePath() : folder).filePath(info.fileName());
}

// Both paths must stat successfully, so a path not there yet never matches here; off Unix this is
// always false and only destination() decides.
bool same_inode(const QString& a, const QString& b)
{
#ifdef Q_OS_UNIX
    struct stat sa {};
    struct stat sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
#else
    Q_UNUSED(a);
    Q_UNUSED(b);
    return false;
#endif
}

void add_beside(std::vector<OwnFile>& files, const QString& folder, const QStringList& names, const QString& what)
{
    for (const QString& name : names)
        files.push_back({QDir(folder).filePath(name), what});
}

} // namespace

// Entries may repeat, for example when the data file lies in program_dir; own_file_at stops at the
// first match, so earlier entries give the label.
std::vector<OwnFile> own_files(const QString& data_path, const QString& program_dir)
{
    const QString history = QStringLiteral("抽選データ");
    const QString record = record_file_path(data_path);
    const QString facts = QStringLiteral("当せん口数・賞金");
    // Made absolute but not canonical; same_file resolves the "..", so the string need not match
    // the user's path.
    const QString shared = QDir(program_dir).absoluteFilePath(QStringLiteral("../share/nemuralto"));
    std::vector<OwnFile> files{
        {data_path, history},
        {data_lock_path(data_path), QStringLiteral("抽選データのロック")},
        {data_write_note_path(data_path), QStringLiteral("抽選データのロック")},
        {record, QStringLiteral("予想と購入の記録")},
        {record + QStringLiteral("-wal"), QStringLiteral("予想と購入の記録")},
        {record + QStringLiteral("-shm"), QStringLiteral("予想と購入の記録")},
        {record + QStringLiteral("-journal"), QStringLiteral("予想と購入の記録")},
        {published_facts_path(data_path, program_dir), facts},
        {QDir(QFileInfo(data_path).absolutePath()).filePath(QStringLiteral("loto6-prizes.csv")), facts},
    };
    // Both the program folder and the shared folder are checked for the shipped draw file, the
    // prizes CSV and help.htm.
    for (const QString& folder : {program_dir, shared}) {
        files.push_back({draw_file_path(folder), history});
        add_beside(files, folder, {QStringLiteral("loto6-prizes.csv")}, facts);
        add_beside(files, folder, {QStringLiteral("help.htm")}, QStringLiteral("ヘルプ"));
    }
    add_beside(files, program_dir, {QStringLiteral("nemuralto"), QStringLiteral("nemuralto-cli")},
               QStringLiteral("このプログラム"));
    // applicationFilePath needs a QCoreApplication; without one only the two executable names in
    // program_dir are listed.
    if (QCoreApplication::instance())
        files.push_back({QCoreApplication::applicationFilePath(), QStringLiteral("このプログラム")});
    return files;
}

bool same_file(const QString& a, const QString& b)
{
    // An empty path matches nothing, so it is never reported as one of the own files.
    if (a.isEmpty() || b.isEmpty())
        return false;
    // Either test suffices: destination() covers symbolic links and files not there yet,
    // same_inode covers hard links whose paths differ.
    return destination(a) == destination(b) || same_inode(a, b);
}

std::optional<OwnFile> own_file_at(const QString& path, const QString& data_path, const QString& program_dir)
{
    // own_files is built afresh on each call, so a change of data_path is seen at once.
    for (const OwnFile& own : own_files(data_path, program_dir))
        if (same_file(path, own.path))
            return own;
    return std::nullopt;
}

QString own_file_refusal(const OwnFile& file)
{
    return QStringLiteral("%1のファイルには書き出せません。別のファイル名を指定してください。").arg(file.what);
}

Refusal write_chosen_file(const QString& path, const QByteArray& bytes, const QString& data_path,
                          const QString& program_dir)
{
    Refusal done;
    // The refusal comes before the QSaveFile exists, so nothing at `path` is touched.
    if (const std::optional<OwnFile> own = own_file_at(path, data_path, program_dir)) {
        done.set_error(own_file_refusal(*own));
        return done;
    }
    // An unfinished QSaveFile is discarded: what was at `path` stays.
    QSaveFile file(path);
    // Empty bytes stop the chain before open, so no file is created; a short write or failed
    // commit leaves the previous file.
    if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        done.set_error(message::write_error());
    else
        done.set_ok();
    return done;
}

} // namespace nemu
