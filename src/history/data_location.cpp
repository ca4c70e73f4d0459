#include "history/data_location.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "base/messages.h"
#include "history/draw_file.h"

namespace nemu {

namespace {

const QString kHelpFile = QStringLiteral("help.htm");

// Copies the shipped history to `target` through a new file that appears only when complete.
bool copy_shipped(const QString& shipped, const QString& target)
{
    QFile in(shipped);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return false;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

} // namespace

DataLocation locate_draw_data(const QString& program_dir, const QString& user_folder, MakeUserFile make)
{
    DataLocation where;
    const QDir program(program_dir);
    const QString beside = draw_file_path(program_dir);
    const QString shared = QDir::cleanPath(program.absoluteFilePath(QStringLiteral("../share/nemuralto")));
    const QString shipped = draw_file_path(shared);

    const bool installed_layout = !QFileInfo::exists(beside) && QFileInfo::exists(shipped);
    if (QFileInfo(program_dir).isWritable() && !installed_layout) {
        where.data_path = beside;
        where.help_path = kHelpFile;
        return where;
    }

    where.in_user_folder = true;
    where.shipped_path = shipped;
    where.help_path = QDir(shared).filePath(kHelpFile);
    where.data_path = draw_file_path(user_folder);
    // The user's own file, damaged or not, is what loads; it is never replaced.
    if (QFileInfo::exists(where.data_path) || make == MakeUserFile::No)
        return where;
    // Without a shipped history there is nothing to copy: the missing user file is reported
    // where it is expected.
    if (!QFileInfo::exists(shipped))
        return where;
    if (QDir().mkpath(user_folder) && copy_shipped(shipped, where.data_path)) {
        where.created = true;
        return where;
    }
    where.error = message::write_error();
    where.error_path = where.data_path;
    where.data_path = shipped;
    where.read_only = true;
    return where;
}

QString record_file_path(const QString& data_path)
{
    if (data_path.isEmpty())
        return {};
    return QFileInfo(data_path).absoluteDir().filePath(QLatin1String(kRecordFileName));
}

QString shipped_prizes_path(const QString& program_dir)
{
    const QDir program(program_dir);
    for (const QString& at :
         {QStringLiteral("loto6-prizes.csv"), QStringLiteral("../share/nemuralto/loto6-prizes.csv")})
        if (const QString path = QDir::cleanPath(program.absoluteFilePath(at)); QFileInfo::exists(path))
            return path;
    return {};
}

QString published_facts_path(const QString& data_path, const QString& program_dir)
{
    const QString beside = QDir(QFileInfo(data_path).absolutePath()).filePath(QStringLiteral("loto6-prizes.csv"));
    if (QFileInfo::exists(beside))
        return beside;
    const QString shipped = shipped_prizes_path(program_dir);
    return shipped.isEmpty() ? beside : shipped;
}

QString user_data_folder()
{
    // AppDataLocation is GenericDataLocation/<organisation>/<application>; the program sets no
    // organisation, and nemuralto-cli's own application name would name another folder.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/') +
           QLatin1String(kApplicationName);
}

} // namespace nemu
