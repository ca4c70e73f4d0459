// nemuralto-cli predict: the prediction run of the settings window, without windows, as JSON.

#include <cmath>
#include <cstdio>
#include <optional>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include "base/format.h"
#include "base/messages.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/player_model.h"
#include "cli/settings_file.h"
#include "engine/engine.h"
#include "history/draw_file.h"
#include "history/own_files.h"
#include "predict/prediction_run.h"
#include "predict/report.h"
#include "record/account.h"
#include "record/record_db.h"

namespace nemu::cli {

namespace {

// Help for the command; kDetails holds the settings keys, the output keys and the exit statuses.
const char* const kAbout =
    "Runs one prediction as the settings window's Start button does, on a fresh engine (the first\n"
    "generation after a start), and prints the result as one JSON object (UTF-8) on stdout.\n";

// Each settings key's range and default is given here. Settings that cannot be applied end the
// command with exit status 2.
const char* const kDetails =
    "settings keys (all optional; lists take the index of the selected item, from 0):\n"
    "  com_yosou              target draw = last entered draw + index (0 .. 999 - last entered draw)    default 0\n"
    "  com_ken1               two-dimensional search level I..V (0..4)                                  default 2\n"
    "  com_ken2               two-dimensional W search level I..III (0..2)                              default 1\n"
    "  com_nami               cycle wave: basic, corrected, basic+corrected (0..2)                      default 2\n"
    "  com_up1 .. com_up4     upper group of analysis 1 2D, 2 2D W, 3 cycle, 4 branch: 5 + 2*index (0..4)  default 2\n"
    "  com_down1 .. com_down4 lower group of the same analyses: 39 - 2*index (0..4)                      default 2\n"
    "  com_up                 combination pool of first numbers: ranks 1 .. 7 + 2*index (0..4)         default 2\n"
    "  com_down               combination bound of the other numbers: 37 - 2*index (0..4)               default 2\n"
    "  com_kumi               combination mode: 0 normal, 1 affinity                                   default 0\n"
    "  chk_sw                 4 booleans: AG1 2D, AG2 cycle, AG3 2D W, AG4 branch       default all true\n"
    "  rows                   5 lists of 7 strings: the number boxes of the draws before the target,\n"
    "                         nearest first, six numbers then the bonus, as typed (each 1..43);\n"
    "                         default: the draws of the history, as the window fills them\n"
    "\n"
    "output keys: draw_count, target_draw, recent_draws, group_bounds [U1,L1,U2,L2,U3,L3,U4,L4],\n"
    "combo_bounds [A,B], mode, scores {2d, 2dw, cycle, branch} (43 each, null when switched off;\n"
    "cycle without its ranking offset), rank_table (rows 1..5, 43 [score, number] pairs each),\n"
    "total_points (numbers 1..43, four decimals), combinations (120 in generation order),\n"
    "main_window {lab_yosoukai, lab_sw, lab_kumiawase}; with --tables also\n"
    "tables {transition_permille [lag 0..4][from 1..43][to 1..43], affinity [1..43][1..43]}.\n"
    "\n"
    "draw numbers: draw_count and target_draw are records 1..999 of the data file (com_yosou counts\n"
    "from the last entered record). When the history starts at a later real draw (record 1 holds\n"
    "draw first_draw), the output also has first_draw and target_draw_number, the real draw\n"
    "predicted (first_draw + target_draw - 1); without these keys the history starts at draw 1 and\n"
    "every record number is the real draw number. main_window.lab_yosoukai always names the real\n"
    "draw, as the window does (\"第2100回\").\n"
    "\n"
    "--record keeps the prediction in the record (nemuralto.db beside the data file) as the settings\n"
    "window's run does: its time, the real target draw, the settings, the total ranking and the 120\n"
    "combinations as its first generation ('nemuralto-cli record predictions list' shows it). The\n"
    "output is the same with and without it, also when the record cannot be written: then standard\n"
    "error says why and the exit status is 3.\n"
    "\n"
    "--value adds combination_values {basis, combinations, note}: for each of the 120 combinations,\n"
    "in their order, what 'nemuralto-cli value' prints for it (popularity, co-holders, prizes and\n"
    "return), from the published facts that value reads without --csv. Without --value the output\n"
    "has no such key.\n"
    "\n"
    "The report is never written over one of the program's own files (the data file, the record,\n"
    "the published facts, a lock file, the program; by any name or link): the command then writes\n"
    "nothing and ends with status 2. Any other file is replaced.\n"
    "\n"
    "exit status: 0 done; 1 damaged data file or report not written; 2 bad option or settings, a\n"
    "report file that is one of the program's own files, or a refused run (invalid number boxes, no analysis switched on, or with --value facts that cannot be\n"
    "read or fitted); 3 printed, but the record could not keep the prediction.\n";

// Writes one line of UTF-8 text straight to stderr, adding the line end.
void print_error(const QString& text)
{
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stderr);
}

// Turns a 44-slot array indexed by number into a JSON list of slots 1..kNumbers, leaving slot 0
// out. Each value goes through qint64, so any integer element type makes one JSON number.
template <class T>
QJsonArray numbers_1_43(const std::array<T, 44>& a)
{
    QJsonArray out;
    for (int n = 1; n <= kNumbers; ++n)
        out.append(static_cast<qint64>(a[n]));
    return out;
}

// --tables: the two-dimensional transition shares of each lag and the affinity matrix.
QJsonObject tables_json(const EngineTables& t)
{
    QJsonArray transition;
    for (int lag = 0; lag < 5; ++lag) {
        QJsonArray from;
        for (int f = 1; f <= kNumbers; ++f)
            from.append(numbers_1_43(t.transition_permille[lag][f]));
        transition.append(from);
    }
    QJsonArray affinity;
    for (int i = 1; i <= kNumbers; ++i)
        affinity.append(numbers_1_43(t.affinity[i]));
    return QJsonObject{{QStringLiteral("transition_permille"), transition}, {QStringLiteral("affinity"), affinity}};
}

// Builds the output object of kDetails from the engine's tables after a run; tables adds the
// --tables part. Switched-off analyses come out as null, so the scores object always has its four
// keys.
QJsonObject result_json(const EngineTables& t, const DrawHistory& h, const PredictionResult& r, bool tables)
{
    QJsonObject o;
    o[QStringLiteral("draw_count")] = h.draw_count;
    o[QStringLiteral("target_draw")] = t.target_draw;
    // Real numbers beside the records, for a history that does not start at draw 1; a history
    // that does prints what it always printed.
    const int target_draw_number = h.real_draw(t.target_draw);
    if (h.first_draw != 1) {
        o[QStringLiteral("first_draw")] = h.first_draw;
        o[QStringLiteral("target_draw_number")] = target_draw_number;
    }

    QJsonArray recent;
    for (const auto& row : t.recent_draws) {
        QJsonArray a;
        for (int16_t v : row)
            a.append(v);
        recent.append(a);
    }
    o[QStringLiteral("recent_draws")] = recent;

    QJsonArray bounds;
    for (uint8_t v : t.group_bounds)
        bounds.append(v);
    o[QStringLiteral("group_bounds")] = bounds;
    o[QStringLiteral("combo_bounds")] = QJsonArray{t.combo_bounds[0], t.combo_bounds[1]};
    o[QStringLiteral("mode")] = r.mode;

    // Panels AG1..AG4 are the 2D, cycle, 2D W and branch analyses.
    QJsonObject scores;
    scores[QStringLiteral("2d")] = r.switches[0] ? QJsonValue(numbers_1_43(t.score_2d)) : QJsonValue();
    scores[QStringLiteral("cycle")] = r.switches[1] ? QJsonValue(numbers_1_43(t.score_cycle)) : QJsonValue();
    scores[QStringLiteral("2dw")] = r.switches[2] ? QJsonValue(numbers_1_43(t.score_2dw)) : QJsonValue();
    scores[QStringLiteral("branch")] = r.switches[3] ? QJsonValue(numbers_1_43(t.score_branch)) : QJsonValue();
    o[QStringLiteral("scores")] = scores;

    QJsonArray ranks;
    for (int row = 1; row <= 5; ++row) {
        QJsonArray a;
        // Index 1 of a rank row holds the scores and index 2 the numbers, giving the [score,
        // number] pairs of kDetails for positions 1..kNumbers.
        for (int p = 1; p <= kNumbers; ++p)
            a.append(QJsonArray{t.rank_table[row][1][p], t.rank_table[row][2][p]});
        ranks.append(a);
    }
    o[QStringLiteral("rank_table")] = ranks;

    QJsonArray points;
    for (int n = 1; n <= kNumbers; ++n)
        points.append(QString::fromStdString(t.total_points[n].to_string()));
    o[QStringLiteral("total_points")] = points;

    QJsonArray combos;
    // Combinations 1..120 and slots 1..6 of the one-based table, in generation order.
    for (int c = 1; c <= 120; ++c) {
        QJsonArray a;
        for (int slot = 1; slot <= 6; ++slot)
            a.append(t.generated_combos[c][slot]);
        combos.append(a);
    }
    o[QStringLiteral("combinations")] = combos;

    QJsonArray sw;
    // The switch labels follow r.switches, in the order AG1..AG4.
    for (bool on : r.switches)
        sw.append(on ? QStringLiteral("ON") : QStringLiteral("OFF"));
    o[QStringLiteral("main_window")] = QJsonObject{
        {QStringLiteral("lab_yosoukai"), draw_caption(target_draw_number)},
        {QStringLiteral("lab_sw"), sw},
        {QStringLiteral("lab_kumiawase"), r.mode != 0 ? QStringLiteral("相性分析") : QStringLiteral("ノーマル")},
    };

    if (tables)
        o[QStringLiteral("tables")] = tables_json(t);
    return o;
}

// The command's five options, built once; add_to puts them on the CommandLine before parsing, and
// is_set and value look them up by these objects.
struct Options {
    QCommandLineOption settings{
        QStringLiteral("settings"),
        QStringLiteral("a JSON object with the settings window's choices (default: the window's defaults)"),
        QStringLiteral("FILE")};
    QCommandLineOption tables{
        QStringLiteral("tables"),
        QStringLiteral("also print the two-dimensional transition shares and the affinity matrix")};
    QCommandLineOption report{QStringLiteral("report"),
                              QStringLiteral("also write the prediction report (Shift-JIS text) to FILE"),
                              QStringLiteral("FILE")};
    QCommandLineOption record{
        QStringLiteral("record"),
        QStringLiteral("also keep the prediction in the record (nemuralto.db beside the data file)")};
    QCommandLineOption value{QStringLiteral("value"),
                             QStringLiteral("also give each combination's popularity and expected return")};

    void add_to(CommandLine& cl) const
    {
        cl.add(settings);
        cl.add(tables);
        cl.add(report);
        cl.add(record);
        cl.add(value);
    }
};

// Keeps the prediction in the record beside the data file; says why on standard error when it
// cannot.
bool keep_in_record(const QString& data_path, const DrawHistory& history, const EngineTables& engine,
                    const PredictionSettings& settings, const PredictionResult& r)
{
    RecordDb db(record_file_path(data_path));
    // The history's results come in with the prediction: one for a draw already entered is
    // checked at once.
    RecordDone done(db.keep_results(history_results(history)));
    // The prediction is added only when the results were kept, so the error printed is that of the
    // first step that failed.
    if (done)
        done = RecordDone(db.add_prediction(stored_prediction(engine.target_draw, history.first_draw, settings, engine),
                                            r.mode, table_combinations(engine.combo_table)));
    if (!done) {
        print_error(QStringLiteral("nemuralto-cli predict: %1").arg(done.error()));
        return false;
    }
    return true;
}

} // namespace

// Checks the options and files first, then loads the history, applies the settings, runs once on a
// fresh engine, and writes the report, the record and the JSON in that order. stdout gets the JSON
// only when every earlier step succeeded, except a record that could not keep the prediction.
ExitStatus run_predict(const QStringList& args)
{
    CommandLine cl(QStringLiteral("predict"), QString::fromUtf8(kAbout), QString::fromUtf8(kDetails));
    const Options options;
    options.add_to(cl);
    if (const std::optional<ExitStatus> done = cl.parse(args))
        return *done;
    const QString data_path = cl.data_path();
    const QString settings_path = cl.value(options.settings);
    // An empty optional refuses a report path that is one of the program's own files; an empty
    // path means no report is written. This runs before any work, so a refused path leaves
    // everything untouched.
    const std::optional<QString> report_path = cl.file_to_write(options.report, data_path);
    if (!report_path)
        return ExitStatus::Refused;
    const bool tables = cl.is_set(options.tables);

    std::optional<QJsonObject> settings_json;
    // Without --settings, the defaults of PredictionSettings stay in place.
    if (!settings_path.isEmpty()) {
        settings_json = read_settings_file(QStringLiteral("predict"), settings_path);
        if (!settings_json)
            return ExitStatus::Refused;
    }

    DrawHistory history;
    // Anything but Loaded counts as a damaged or missing data file, with exit status 1.
    if (load_draw_file(history, data_path) != LoadResult::Loaded) {
        print_error(data_file_error(data_path));
        return ExitStatus::DamagedData;
    }
    rebuild_draw_numbers(history);

    PredictionSettings settings;
    bool rows_given = false;
    // The history's target_item_count is passed so the chosen target can be checked against it;
    // settings that cannot be applied end the command with Refused.
    if (settings_json &&
        !apply_settings(QStringLiteral("predict"), *settings_json, target_item_count(history), settings, rows_given))
        return ExitStatus::Refused;
    // Without rows in the settings, the number boxes are filled from the history for the chosen
    // target, as the window fills them.
    if (!rows_given)
        settings.rows = recent_rows(history, settings.com_yosou).boxes;

    // A new engine for every run, so the output is that of the first generation after a start.
    auto engine = make_engine_tables();
    SilentProgress progress;
    const PredictionResult r = run_prediction(*engine, history, settings, progress);
    // A refused run, such as invalid number boxes or no analysis switched on, prints its error and
    // ends with Refused before anything is written.
    if (!r.ok()) {
        print_error(r.error());
        return ExitStatus::Refused;
    }

    // The report is written before the record and stdout, so a failed write ends with NotWritten,
    // with nothing recorded or printed.
    if (!report_path->isEmpty()) {
        if (const Refusal written = write_chosen_file(*report_path, prediction_report(engine->combo_table), data_path);
            !written.ok()) {
            print_error(QStringLiteral("nemuralto-cli predict: %1 (%2)").arg(written.error(), *report_path));
            return ExitStatus::NotWritten;
        }
    }

    // The prediction is printed whether or not the record keeps it; a record that cannot be
    // written has its own status.
    const bool recorded = !cl.is_set(options.record) || keep_in_record(data_path, history, *engine, settings, r);
    QJsonObject out = result_json(*engine, history, r, tables);
    if (cl.is_set(options.value)) {
        // Copies the one-based generated combinations into 120 zero-based Numbers of kPick slots
        // each, the form combination_values_json takes.
        std::vector<Numbers> combos(120);
        for (size_t c = 0; c < combos.size(); ++c)
            for (size_t slot = 0; slot < kPick; ++slot)
                combos[c][slot] = engine->generated_combos[c + 1][slot + 1];
        // Facts are read from the default facts path, as value reads them without --csv; a failure
        // ends with Refused before the JSON is printed.
        const auto values = combination_values_json(QStringLiteral("predict"), default_facts_path(data_path), combos);
        if (!values)
            return ExitStatus::Refused;
        out[QStringLiteral("combination_values")] = *values;
    }
    // One compact line of JSON, followed by a line end.
    const QByteArray json = QJsonDocument(out).toJson(QJsonDocument::Compact);
    std::fwrite(json.constData(), 1, static_cast<size_t>(json.size()), stdout);
    std::fputc('\n', stdout);
    // A failed flush means the JSON may not have reached stdout, so the status is NotWritten.
    if (std::fflush(stdout) != 0)
        return ExitStatus::NotWritten;
    return recorded ? ExitStatus::Done : ExitStatus::NotRecorded;
}

} // namespace nemu::cli
