// Timings of the record: reading everything the record window shows from a record of 1,000
// predictions and 10,000 tickets, checking every ticket after an import of 900 draws, and a new
// record filling in the shipped facts. All are meant to stay well under 100 ms.

#include <benchmark/benchmark.h>

#include <random>

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#ifdef NEMU_RECORD_WINDOW_BENCH
#include <QApplication>

#include "gui/record/record_store.h"
#include "gui/record/record_window.h"
#include "gui/session.h"
#endif
#include "record/account.h"
#include "record/record_db.h"
#include "support/fixtures.h"

namespace {

using namespace nemu;

constexpr int kPredictions = 1000;
constexpr int kTickets = 10000;
constexpr int kDraws = 900;

// Runs statements on the record through a connection of its own, in one transaction.
void run_sql(const QString& path, const std::function<void(QSqlQuery&)>& work)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        db.setDatabaseName(path);
        db.open();
        db.transaction();
        QSqlQuery q(db);
        work(q);
        db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
}

// A record of 1,000 predictions for draws 1..1000 and 10,000 tickets for draws 1..900 (the
// history's 900 draws), made once.
struct Fixture {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("nemuralto.db"));
    DrawHistory history = nemu::testing::real_history(kDraws);
    std::vector<DrawResult> results;

    Fixture()
    {
        std::mt19937 random(7);
        std::uniform_int_distribution<int> number(1, 43);
        const auto six = [&] {
            Numbers6 n{};
            for (size_t i = 0; i < 6;) {
                const int v = number(random);
                if (std::find(n.begin(), n.begin() + long(i), v) == n.begin() + long(i))
                    n[i++] = v;
            }
            std::sort(n.begin(), n.end());
            return n;
        };
        RecordDb db(path);
        db.open();
        std::vector<RankedNumber> ranking;
        for (int n = 1; n <= 43; ++n)
            ranking.push_back({n, 100 - n});
        for (int p = 0; p < kPredictions; ++p) {
            PredictionEntry e;
            e.target_draw = p + 1;
            e.ranking = ranking;
            std::vector<Numbers6> combos;
            for (int c = 0; c < kCombosPerTarget; ++c)
                combos.push_back(six());
            db.add_prediction(e, 0, combos);
        }
        run_sql(path, [&](QSqlQuery& q) {
            q.prepare(QStringLiteral("INSERT INTO tickets (draw, n1, n2, n3, n4, n5, n6, units, created)"
                                     " VALUES (?, ?, ?, ?, ?, ?, ?, ?, '2026-01-01T00:00:00.000Z')"));
            for (int t = 0; t < kTickets; ++t) {
                q.addBindValue(1 + t % kDraws);
                for (int n : six())
                    q.addBindValue(n);
                q.addBindValue(1 + t % 3);
                q.exec();
            }
        });
        results = history_results(history);
        db.keep_results(results);
        db.set_prize(100, 4, 9800);
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_RecordWindowData(benchmark::State& state)
{
    Fixture& f = fixture();
    RecordDb db(f.path);
    db.open();
    for (auto _ : state) {
        RecordResult<RecordView> v = load_record_view(db, PredictionDetail::Brief);
        benchmark::DoNotOptimize(v);
        if (!v || v.value.predictions.size() != size_t(kPredictions) || v.value.tickets.size() != size_t(kTickets))
            state.SkipWithError("the record is not what was made");
    }
}
BENCHMARK(BM_RecordWindowData)->Unit(benchmark::kMillisecond);

// An import of 900 draws: every ticket is checked again from unchecked.
void BM_CheckAfterImport(benchmark::State& state)
{
    Fixture& f = fixture();
    RecordDb db(f.path);
    db.open();
    for (auto _ : state) {
        state.PauseTiming();
        run_sql(f.path, [](QSqlQuery& q) {
            q.exec(QStringLiteral("UPDATE tickets SET tier = NULL"));
            q.exec(QStringLiteral("DELETE FROM results"));
        });
        state.ResumeTiming();
        const RecordResult<int> changed = db.keep_results(history_results(f.history));
        if (!changed || changed.value != kTickets)
            state.SkipWithError("not every ticket was checked");
    }
}
BENCHMARK(BM_CheckAfterImport)->Unit(benchmark::kMillisecond);

// A new record's first use: it reads the shipped winners and prizes of 2,152 draws.
void BM_NewRecordFillsShippedFacts(benchmark::State& state)
{
    RecordDb::set_shipped_facts(QStringLiteral(NEMU_SOURCE_DIR "/data/loto6-prizes.csv"));
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        state.ResumeTiming();
        RecordDb db(dir.filePath(QLatin1String(kRecordFileName)));
        if (!db.open())
            state.SkipWithError("the record could not be made");
    }
    RecordDb::set_shipped_facts({});
}
BENCHMARK(BM_NewRecordFillsShippedFacts)->Unit(benchmark::kMillisecond);

#ifdef NEMU_RECORD_WINDOW_BENCH
// The record window opened on that record: reading it and filling its pages and chart.
void BM_RecordWindowOpen(benchmark::State& state)
{
    Fixture& f = fixture();
    Session session(f.dir.filePath(QStringLiteral("loto6.dat")));
    session.history() = f.history;
    RecordStore store(session, f.path, nullptr);
    for (auto _ : state) {
        RecordWindow w(session, store, nullptr);
        if (!w.refresh())
            state.SkipWithError("the record could not be read");
    }
}
BENCHMARK(BM_RecordWindowOpen)->Unit(benchmark::kMillisecond);
#endif

} // namespace

int main(int argc, char** argv)
{
#ifdef NEMU_RECORD_WINDOW_BENCH
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
