// nemuralto-cli stats: what the number statistics window shows for each number, as JSON.

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "engine/engine.h"
#include "history/draw_file.h"
#include "stats/number_stats.h"

namespace nemu::cli {

namespace {

// Help text for --help. Its field names match the keys that number_object inserts.
const char* const kAbout =
    "Runs the analyses that the number data window (数字ﾃﾞｰﾀ) runs when it opens and prints,\n"
    "as a UTF-8 JSON list, what that window shows for each of the numbers 1 to 43:\n"
    "  number, lab_number, lab_hz, lab_gen, lab_bgen   the figures as shown (\"01\", \"07.50\", \"2回\", \"0回\")\n"
    "  mean_interval                                   the mean period with four decimals\n"
    "  interval_count, bonus_count                     the counts as numbers\n"
    "  affinity_best, affinity_worst                   the best and worst eight companions\n"
    "  next_best, next_worst                           the eight most and least frequent numbers\n"
    "                                                  in the draw after the number\n"
    "  waves      {\"1\",\"2\",\"3\"}: basic, corrected and composite wave values of the records\n"
    "             draw_count .. draw_count + 60 of the data file (none past record 999)\n"
    "  graph_y    {\"1\",\"2\",\"3\"}: the [y1, y2] ends of the graph's segments in the window\n"
    "  lab_gura   the graph's axis as shown, the real draw numbers under its seven long ticks\n"
    "             (the last entered draw, then every tenth draw); printed only when the history\n"
    "             starts at a later real draw than 1 (record 1 holds draw first_draw), where\n"
    "             real draw = first_draw + record - 1; otherwise records are real draws and the\n"
    "             axis reads draw_count, draw_count + 10, ..., draw_count + 60\n";

// Appended after the option list and the default data line in the help.
const char* const kDetails = "exit status: 0 success, 1 damaged or missing data file, 2 wrong usage\n";

// A single-precision value as the shortest decimal that reads back as the same float.
double json_float(float f)
{
    // std::to_chars on a float writes the shortest text that reads back as the same float. The end
    // pointer leaves one byte free for the terminator written next.
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf - 1, f);
    *res.ptr = '\0';
    const double d = std::strtod(buf, nullptr);
    // Example: 0.1f widened directly becomes 0.10000000149011612 in the JSON, whereas "0.1" parsed
    // as a double casts back to 0.1f, so 0.1 is printed. If the parsed double does not round-trip,
    // the plain widened value is used instead.
    return static_cast<float>(d) == f ? d : static_cast<double>(f);
}

// Works for any range whose elements convert to int, such as the best and worst rows of a
// NumberView.
QJsonArray int_array(const auto& values)
{
    QJsonArray a;
    for (int v : values)
        a.append(v);
    return a;
}

// Builds the JSON object for number n. The lab_* entries are the window's display strings, and
// mean_interval, interval_count and bonus_count are the underlying values.
QJsonObject number_object(const EngineTables& t, const DrawHistory& h, const stats::BonusCounts& bonus, int n)
{
    const stats::NumberView v = stats::number_view(t, h, bonus, n, stats::kBasicWave);
    QJsonObject o;
    o.insert(QStringLiteral("number"), n);
    o.insert(QStringLiteral("lab_number"), v.figures.number);
    o.insert(QStringLiteral("lab_hz"), v.figures.mean_interval);
    o.insert(QStringLiteral("lab_gen"), v.figures.interval_count);
    o.insert(QStringLiteral("lab_bgen"), v.figures.bonus_count);
    o.insert(QStringLiteral("mean_interval"), QString::fromStdString(v.mean_interval.to_string()));
    o.insert(QStringLiteral("interval_count"), v.interval_count);
    o.insert(QStringLiteral("bonus_count"), v.bonus_count);
    o.insert(QStringLiteral("affinity_best"), int_array(v.rows.affinity_best));
    o.insert(QStringLiteral("affinity_worst"), int_array(v.rows.affinity_worst));
    o.insert(QStringLiteral("next_best"), int_array(v.rows.next_best));
    o.insert(QStringLiteral("next_worst"), int_array(v.rows.next_worst));

    QJsonObject waves;
    QJsonObject graph;
    // Each wave kind from kBasicWave to kCompositeWave yields one values array and one segment
    // array, stored under the kind's number as text.
    for (int kind = stats::kBasicWave; kind <= stats::kCompositeWave; ++kind) {
        QJsonArray w;
        for (float value : stats::graph_waves(t, h.draw_count, kind, n))
            w.append(json_float(value));
        QJsonArray g;
        for (const stats::Segment& s : stats::wave_segments(t, h.draw_count, kind, n))
            g.append(QJsonArray{s.y1, s.y2});
        waves.insert(QString::number(kind), w);
        graph.insert(QString::number(kind), g);
    }
    o.insert(QStringLiteral("waves"), waves);
    o.insert(QStringLiteral("graph_y"), graph);
    // The axis names real draws; a history that starts at draw 1 prints what it always printed.
    if (h.first_draw != 1) {
        QJsonArray axis;
        // axis_labels receives the real number of the last entered record, so the labels name real
        // draws rather than record indexes.
        for (int draw : stats::axis_labels(h.real_draw(h.draw_count)))
            axis.append(QString::number(draw));
        o.insert(QStringLiteral("lab_gura"), axis);
    }
    return o;
}

} // namespace

// Only reads the data file, so no lock is taken. It loads the history, runs the window's opening
// analyses once, counts bonuses, then writes a single JSON line.
ExitStatus run_stats(const QStringList& args)
{
    CommandLine cl(QStringLiteral("stats"), QString::fromUtf8(kAbout), QString::fromUtf8(kDetails));
    if (const std::optional<ExitStatus> done = cl.parse(args))
        return *done;
    const QString data_path = cl.data_path();

    DrawHistory history;
    // Reads the file directly instead of through load_history, but prints the same error text on
    // any result other than Loaded.
    if (load_draw_file(history, data_path) != LoadResult::Loaded) {
        write_line(stderr, data_file_error(data_path));
        return ExitStatus::DamagedData;
    }

    const std::unique_ptr<EngineTables> tables = make_engine_tables();
    SilentProgress silent;
    // Runs once, before the per-number loop, with its progress reports sent to a SilentProgress
    // object.
    stats::run_opening_analyses(*tables, history, silent);
    const stats::BonusCounts bonus = stats::count_bonuses(history);

    QJsonArray list;
    // One object per number, in ascending order from 1 to kNumbers.
    for (int n = 1; n <= kNumbers; ++n)
        list.append(number_object(*tables, history, bonus, n));
    // Compact output keeps the whole list on one line; toJson yields UTF-8 bytes, which are
    // written unchanged and followed by a newline.
    const QByteArray json = QJsonDocument(list).toJson(QJsonDocument::Compact);
    std::fwrite(json.constData(), 1, static_cast<size_t>(json.size()), stdout);
    std::fputc('\n', stdout);
    return ExitStatus::Done;
}

} // namespace nemu::cli
