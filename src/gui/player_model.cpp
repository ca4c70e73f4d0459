/*
 * Reads the published facts file that belongs to a data file, fits the player model to it and
 * keeps that one result for later calls. load_player_model reuses the kept result while both the
 * path and the file's size-and-time stamp are unchanged. forget_player_model drops the result, so
 * the next load fits again.
 */
#include "gui/player_model.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include "history/data_location.h"
#include "history/draw_csv.h"

namespace nemu {

namespace {

std::shared_ptr<LoadedModel> read_and_fit(const QString& path)
{
    auto loaded = std::make_shared<LoadedModel>();
    loaded->path = path;
    const CsvReadResult read = read_draw_csv_file(path);
    // Each step stops at its first failure with error set; a read error gets the path appended, a
    // fit or context error is the model's own text.
    if (!read.ok()) {
        loaded->error = read.error() + QStringLiteral("（%1）").arg(QDir::toNativeSeparators(path));
        return loaded;
    }
    loaded->model = fit_model(facts_of(read.draws));
    if (!loaded->model.ok()) {
        loaded->error = QString::fromStdString(loaded->model.error);
        return loaded;
    }
    loaded->context = value_context(loaded->model);
    if (!loaded->context.next.ok())
        loaded->error = QString::fromStdString(loaded->context.next.error);
    return loaded;
}

// What tells a changed file from the one already fitted.
QString file_stamp(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    return QStringLiteral("%1 %2").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
}

} // namespace

QString player_facts_path(const QString& data_path)
{
    return published_facts_path(data_path, QCoreApplication::applicationDirPath());
}

namespace {

// One file at a time: the windows of a program use the facts of one data file.
std::shared_ptr<LoadedModel> kept;
QString kept_stamp;

} // namespace

std::shared_ptr<const LoadedModel> load_player_model(const QString& data_path)
{
    const QString path = player_facts_path(data_path);
    const QString stamp = file_stamp(path);
    // A missing file has an empty stamp, which forces a fresh read on every call, so the error
    // keeps being rebuilt until the file appears.
    if (!kept || kept->path != path || kept_stamp != stamp || stamp.isEmpty()) {
        kept = read_and_fit(path);
        kept_stamp = stamp;
    }
    return kept;
}

void forget_player_model()
{
    kept.reset();
}

} // namespace nemu
