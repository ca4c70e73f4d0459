// The window 人気度と期待値 opened on the shipped facts of 2,152 draws (offscreen): reading them,
// the fit with the choice of effects, the next draw's figures and the returns to compare with
// (the 120 combinations of a prediction add the figures that nemu_popularity_bench times). Meant
// to stay under 300 ms.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include "gui/player_model.h"
#include "gui/popularity/popularity_window.h"
#include "gui/session.h"

namespace {

using namespace nemu;

void BM_PopularityWindowOpen(benchmark::State& state)
{
    QTemporaryDir dir;
    QFile::copy(QStringLiteral(NEMU_SOURCE_DIR "/data/loto6-prizes.csv"),
                dir.filePath(QStringLiteral("loto6-prizes.csv")));
    Session session(dir.filePath(QStringLiteral("loto6.dat")));
    for (auto _ : state) {
        forget_player_model(); // every open reads and fits, as the first one does
        PopularityWindow w(session, nullptr);
        w.load();
        if (!w.context())
            state.SkipWithError("the facts could not be read or fitted");
    }
}
BENCHMARK(BM_PopularityWindowOpen)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
