#include "gui/player_model.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include "history/draw_csv.h"

namespace nemu {

namespace {

std::vector<DrawFacts> to_facts(const std::vector<RealDraw>& draws)
{
    std::vector<DrawFacts> out;
    out.reserve(draws.size());
    for (const RealDraw& r : draws) {
        DrawFacts d{r.draw, r.main, r.bonus, {}, {}, r.carryover_yen, r.sales_yen};
        for (int t = 1; t <= kTiers; ++t) {
            d.units[t] = r.winners[t];
            d.prize_yen[t] = r.prize_yen[t];
        }
        out.push_back(d);
    }
    return out;
}

std::shared_ptr<LoadedModel> read_and_fit(const QString& path)
{
    auto loaded = std::make_shared<LoadedModel>();
    loaded->path = path;
    const CsvReadResult read = read_draw_csv_file(path);
    if (!read.ok()) {
        loaded->error = read.error() + QStringLiteral("（%1）").arg(QDir::toNativeSeparators(path));
        return loaded;
    }
    loaded->model = fit_model(to_facts(read.draws));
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
    const QString program = QCoreApplication::applicationDirPath();
    for (const QString& dir :
         {QFileInfo(data_path).absolutePath(), program + QStringLiteral("/../share/nemuralto"), program}) {
        const QString path = QDir::cleanPath(dir + QStringLiteral("/loto6-prizes.csv"));
        if (QFileInfo::exists(path))
            return path;
    }
    return QFileInfo(data_path).absolutePath() + QStringLiteral("/loto6-prizes.csv");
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
