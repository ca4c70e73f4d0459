// nemuralto-cli backtest: the settings window's prediction made for past draws from the draws
// before them, scored against what was drawn and against chance.

#include <algorithm>
#include <cstdio>
#include <optional>
#include <thread>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/settings_file.h"
#include "history/draw_csv.h"
#include "history/draw_file.h"
#include "predict/backtest.h"

namespace nemu::cli {

namespace {

// The command's summary, given to CommandLine as UTF-8 text for its help.
const char* const kAbout =
    "For every target draw T from --from to --to, makes the prediction that the settings window makes\n"
    "for the draw after its history, from the W draws just before T only (fewer when fewer exist),\n"
    "with the first generation after a start, and scores its 120 combinations and its rankings\n"
    "against the numbers of T. Prints the settings, one record per target and a summary against\n"
    "chance (each target draw uniformly random, the combinations and rankings as they were made),\n"
    "as one JSON object (UTF-8) on stdout.\n"
    "The draws come from the draw data file (--data, under their real draw numbers) or from every\n"
    "draw of a results CSV (--csv, the import's formats), which leaves loto6.dat untouched.\n";

// The long help shown after the options. The output keys, figures and exit statuses it lists are
// plain text, so they must be kept in step with the encoders and ExitStatus returns below by hand.
const char* const kDetails =
    "settings file: the same JSON object as for 'predict --settings' (see 'nemuralto-cli predict\n"
    "--help'). \"com_yosou\" and \"rows\" are ignored, with a note on stderr: each target's prediction\n"
    "is for the draw after its history, with the rows filled from that history as the window fills\n"
    "them; with W below 5, the rows of draws before the history take those draws, as a user types them.\n"
    "\n"
    "rankings: \"total\" (the synthesis, rank_table row 5), \"2d\", \"2dw\", \"cycle\", \"branch\" (the\n"
    "analyses' rankings); an analysis switched off has null in place of its figures.\n"
    "\n"
    "JSON output keys:\n"
    "  settings   draws [first, last] given, from, to, window, and the prediction settings used\n"
    "             (com_ken1 .. com_kumi, chk_sw) with their meanings as in the settings file\n"
    "  targets    one record per target, ascending:\n"
    "             draw, numbers (six main numbers), bonus;\n"
    "             history   the draws the prediction saw: draw - history .. draw - 1;\n"
    "             tickets   combinations scored (120);\n"
    "             tiers     [1st, 2nd, 3rd, 4th, 5th]: combinations reaching each prize tier (1st all six\n"
    "                       main numbers, 2nd five and the bonus, 3rd five, 4th four, 5th three);\n"
    "             hits      per ranking [k6, k10, k15]: how many of the six main numbers are among\n"
    "                       the ranking's top 6, 10 and 15 numbers\n"
    "  summary    targets, tickets (120 per target), simulations (simulated draws per target), and\n"
    "             tiers     per figure: tier (1..5, or \"3+\" for the 3rd tier or better), observed\n"
    "                       (combinations reaching it), probability (of one uniformly random ticket:\n"
    "                       1, 6, 216, 9990, 155400 out of C(43,6) = 6096454), expected (tickets x\n"
    "                       probability), sd_total (the standard deviation of the total by chance,\n"
    "                       exact), ratio (observed / expected; null when nothing is expected or\n"
    "                       observed), simulated_at_least (simulated runs with a total at least the\n"
    "                       observed one), p_value ((1 + simulated_at_least) / (simulations + 1)),\n"
    "                       p_adjusted;\n"
    "             hits      per ranking, for k = 6, 10, 15: targets, total (hits summed), mean (total /\n"
    "                       targets), expected (6k/43: the mean when the six numbers are a random\n"
    "                       draw), sd_mean (the standard deviation of the mean by chance), ratio (mean /\n"
    "                       expected; null when no hits), p_value (P(S >= total), S the sum of\n"
    "                       independent Hypergeometric(43, 6, k) hits, exact), p_adjusted;\n"
    "             verdict   in Japanese: what was tested (one-sided, more than chance; Holm-adjusted)\n"
    "                       and whether any adjusted p-value is below 0.05;\n"
    "             baseline  with --baseline random: tiers and verdict of the random tickets, else null\n"
    "  Chance: each target draw is uniformly random (six main numbers, the bonus from the rest) and\n"
    "  independent of the combinations, which stay as they were made. The 120 combinations of a\n"
    "  target share numbers, so their tier counts are not binomial: p_value of a tier is a Monte\n"
    "  Carlo test, (1 + c) / (N + 1) for c of N simulated runs (one simulated draw per target, the\n"
    "  real combinations) reaching at least the observed total; sd_total is exact, from the numbers\n"
    "  that each pair of a target's combinations shares. Every test is one-sided: it asks whether\n"
    "  there are more prize combinations or hits than chance gives, never fewer. p_adjusted is\n"
    "  Holm's adjustment over every tier and top-k figure of the summary (the baseline's tiers among\n"
    "  themselves); with N below 20 times the number of figures (420 for 21) no tier figure can reach\n"
    "  an adjusted 0.05, and a note on stderr says so. Nothing is claimed beyond these figures.\n"
    "\n"
    "--format csv prints the per-target table instead: first the summary as lines starting with\n"
    "\"# \" (figure, observed, expected, sd_total, ratio, p_value, p_adjusted, simulated_at_least, every\n"
    "figure a total over the targets, and the verdict), then a header\n"
    "row and one row per target with draw, n1..n6, bonus, history, tickets, tier1..tier5 and\n"
    "<ranking>_top<k> for the rankings total, 2d, 2dw, cycle, branch and k 6, 10, 15 (empty for an\n"
    "analysis switched off), and random_tier1..5 with --baseline random; CR LF line ends.\n"
    "\n"
    "--baseline random also scores, for every target, 120 uniformly random tickets (a fixed seed per\n"
    "target) against the same draw, beside the prediction's.\n"
    "\n"
    "The output is the same for any --jobs.\n"
    "\n"
    "exit status: 0 done; 1 damaged or missing draw data file; 2 bad option (a number outside its\n"
    "range, an unknown --baseline or --format), settings file or CSV,\n"
    "or refused input (targets outside the draws, a target with fewer than 100 draws before it, draws\n"
    "that are not consecutive, no analysis switched on).\n";

// Upper bound for --jobs; the default processor count is clamped to it as well.
constexpr int kMaxJobs = 256;
// Upper bound that --from and --to accept while parsing: the largest first draw plus the largest
// draw count. The exact target range is checked later by check_backtest_input.
constexpr int kLargestDraw = kMaxFirstDraw + kMaxDraws;

// Prefixes the tool's name, adds a newline and writes the text as UTF-8 to stderr. It is used for
// errors and for notes alike.
void print_error(const QString& text)
{
    std::fputs((QStringLiteral("nemuralto-cli backtest: ") + text + QLatin1Char('\n')).toUtf8().constData(), stderr);
}

// Why check_backtest_input refused, in this tool's words.
QString input_error(const BacktestInputCheck& c, const BacktestRequest& r, std::span<const RealDraw> draws)
{
    // Renders a span without zero padding, unlike draw_caption: first 101 and last 150 give
    // 第101回〜第150回.
    const auto span_text = [](int first, int last) { return QStringLiteral("第%1回〜第%2回").arg(first).arg(last); };
    // One message per BacktestInputError. run_backtest calls this only when check.ok() is false.
    switch (c.error) {
    case BacktestInputError::NoDraws:
        return QStringLiteral("検証する抽選データがありません。");
    case BacktestInputError::NotConsecutive:
        return QStringLiteral("抽選データが連続していません（第%1回がありません）。").arg(c.draw);
    case BacktestInputError::IncompleteDraw:
        return QStringLiteral("第%1回の数字が正しくありません。1から43までの異なる本数字6つとボーナス数字が必要です。")
            .arg(c.draw);
    case BacktestInputError::TooFewDraws:
        // Quotes how many draws were given, their span, and the minimum number of draws a target
        // needs before it.
        return QStringLiteral("抽選データが足りません。%1回分（%2）では、前に%3回分以上ある回がなく検証できません。")
            .arg(draws.size())
            .arg(span_text(draws.front().draw, draws.back().draw))
            .arg(kMinDrawsBeforeTarget);
    case BacktestInputError::TargetsOutside:
        // TargetsOutside has two cases. A --from later than --to gets its own message; otherwise
        // the requested span is set against c.allowed.
        if (r.targets.first > r.targets.last)
            return QStringLiteral("--from（%1）が --to（%2）より後です。").arg(r.targets.first).arg(r.targets.last);
        // %1 is the requested span, %2 the allowed span, %3 the span of the draws given, and %4
        // the minimum number of draws needed before a target.
        return QStringLiteral("検証する回（%1）が検証できる範囲（%2）を外れています。抽選データは%3で、検証する回の"
                              "前には%4回分以上が必要です。")
            .arg(span_text(r.targets.first, r.targets.last), span_text(c.allowed.first, c.allowed.last),
                 span_text(draws.front().draw, draws.back().draw))
            .arg(kMinDrawsBeforeTarget);
    case BacktestInputError::WindowOutside:
        return QStringLiteral("--window は1から%1までで指定してください。").arg(kMaxBacktestWindow);
    case BacktestInputError::InvalidSettings:
        return QStringLiteral("設定に選択肢の範囲外の番号があります。");
    case BacktestInputError::NoAlgorithm:
        return run_error_message(RunError::NoAlgorithm);
    case BacktestInputError::SimulationsOutside:
        return QStringLiteral("--simulations は%1から%2までで指定してください。")
            .arg(kMinSimulations)
            .arg(kMaxSimulations);
    case BacktestInputError::None:
        break;
    }
    // Reached for None, and for any value that no case names.
    return {};
}

// Copies any range of ints into a JSON array; it is used for the six main numbers and for each
// ranking's [k6, k10, k15] hits.
QJsonArray int_array(const auto& values)
{
    QJsonArray a;
    for (const int v : values)
        a.append(v);
    return a;
}

// Echoes the first and last draw numbers, the target span, the window and every prediction
// setting, so the output records what produced it. It is called only after check_backtest_input
// accepted the draws, which front() and back() rely on.
QJsonObject settings_json(const BacktestRequest& r, std::span<const RealDraw> draws)
{
    const PredictionSettings& s = r.settings;
    QJsonArray sw;
    for (bool on : s.chk_sw)
        sw.append(on);
    return QJsonObject{
        {QStringLiteral("draws"), QJsonArray{draws.front().draw, draws.back().draw}},
        {QStringLiteral("from"), r.targets.first},
        {QStringLiteral("to"), r.targets.last},
        {QStringLiteral("window"), r.window},
        {QStringLiteral("com_ken1"), s.com_ken1},
        {QStringLiteral("com_ken2"), s.com_ken2},
        {QStringLiteral("com_nami"), s.com_nami},
        {QStringLiteral("com_up1"), s.com_up1},
        {QStringLiteral("com_up2"), s.com_up2},
        {QStringLiteral("com_up3"), s.com_up3},
        {QStringLiteral("com_up4"), s.com_up4},
        {QStringLiteral("com_down1"), s.com_down1},
        {QStringLiteral("com_down2"), s.com_down2},
        {QStringLiteral("com_down3"), s.com_down3},
        {QStringLiteral("com_down4"), s.com_down4},
        {QStringLiteral("com_up"), s.com_up},
        {QStringLiteral("com_down"), s.com_down},
        {QStringLiteral("com_kumi"), s.com_kumi},
        {QStringLiteral("chk_sw"), sw},
    };
}

// Builds one target's record: its draw, the numbers drawn, the number of history draws it was
// predicted from, the tier counts 1..5 and the hits per ranking.
QJsonObject target_json(const BacktestTarget& t)
{
    QJsonArray tiers;
    // tier_counts is indexed by tier number, so slot 0 is skipped.
    for (int tier = 1; tier <= kPrizeTiers; ++tier)
        tiers.append(t.score.combos.tier_counts[tier]);
    QJsonObject hits;
    // Rankings are rows 1..kRankRows, keyed by kRankingNames. A row whose ranked flag is false
    // gets JSON null instead of its hits.
    for (int row = 1; row <= kRankRows; ++row)
        hits[QLatin1String(kRankingNames[row])] =
            t.score.rankings.ranked[row] ? QJsonValue(int_array(t.score.rankings.hits[row])) : QJsonValue();
    QJsonObject o{
        {QStringLiteral("draw"), t.draw},
        {QStringLiteral("numbers"), int_array(t.main)},
        {QStringLiteral("bonus"), t.bonus},
        {QStringLiteral("history"), t.history_draws},
        {QStringLiteral("tickets"), t.score.combos.tickets},
        {QStringLiteral("tiers"), tiers},
        {QStringLiteral("hits"), hits},
    };
    // Only a target whose baseline scored tickets gets baseline_tiers; otherwise the key is left
    // out rather than set to null.
    if (t.score.baseline.tickets > 0) {
        QJsonArray random;
        for (int tier = 1; tier <= kPrizeTiers; ++tier)
            random.append(t.score.baseline.tier_counts[size_t(tier)]);
        o[QStringLiteral("baseline_tiers")] = random;
    }
    return o;
}

// Maps an empty optional to JSON null, as for a ratio when nothing is expected or observed.
QJsonValue optional_json(std::optional<double> v)
{
    return v ? QJsonValue(*v) : QJsonValue();
}

// Builds the tier figures' array. It serves both the prediction's summary and the random
// baseline's.
QJsonArray tiers_json(const std::array<TierSummary, 7>& figures)
{
    QJsonArray tiers;
    // Skips index 0 and stops before kTicketFigures. The figure at kThirdOrBetter is labelled
    // "3+"; every other figure is labelled by its tier number.
    for (int f = 1; f < kTicketFigures; ++f) {
        const TierSummary& t = figures[size_t(f)];
        // Counts are cast to qint64 so that QJsonValue's 64-bit integer constructor is chosen.
        tiers.append(QJsonObject{
            {QStringLiteral("tier"), f == kThirdOrBetter ? QJsonValue(QStringLiteral("3+")) : QJsonValue(f)},
            {QStringLiteral("observed"), static_cast<qint64>(t.observed)},
            {QStringLiteral("probability"), t.probability},
            {QStringLiteral("expected"), t.expected},
            {QStringLiteral("sd_total"), t.sd_total},
            {QStringLiteral("ratio"), optional_json(t.ratio)},
            {QStringLiteral("simulated_at_least"), static_cast<qint64>(t.simulated_at_least)},
            {QStringLiteral("p_value"), t.p_value},
            {QStringLiteral("p_adjusted"), t.p_adjusted},
        });
    }
    return tiers;
}

// Builds the summary object: the targets, ticket and simulation counts, the tier figures, the
// per-ranking hit figures for k = 6, 10 and 15, the verdict, and the baseline or null.
QJsonObject summary_json(const BacktestSummary& s)
{
    QJsonObject hits;
    for (int row = 1; row <= kRankRows; ++row) {
        QJsonArray per_k;
        for (const HitSummary& h : s.hits[row])
            per_k.append(QJsonObject{
                {QStringLiteral("k"), h.k},
                {QStringLiteral("targets"), h.targets},
                {QStringLiteral("total"), static_cast<qint64>(h.total_hits)},
                {QStringLiteral("mean"), h.mean},
                {QStringLiteral("expected"), h.expected_mean},
                {QStringLiteral("sd_mean"), h.sd_mean},
                {QStringLiteral("ratio"), optional_json(h.ratio)},
                {QStringLiteral("p_value"), h.p_value},
                {QStringLiteral("p_adjusted"), h.p_adjusted},
            });
        // A ranking whose first figure counted no targets becomes null, matching the per-target
        // null for an analysis that is switched off.
        hits[QLatin1String(kRankingNames[row])] = s.hits[row][0].targets > 0 ? QJsonValue(per_k) : QJsonValue();
    }
    QJsonValue baseline;
    // Without the baseline, this stays a default QJsonValue, which serialises as JSON null.
    if (s.has_baseline)
        baseline = QJsonObject{
            {QStringLiteral("tiers"), tiers_json(s.baseline)},
            {QStringLiteral("verdict"), backtest_verdict(s.baseline_verdict)},
        };
    return QJsonObject{
        {QStringLiteral("targets"), s.targets},
        {QStringLiteral("tickets"), static_cast<qint64>(s.tickets)},
        {QStringLiteral("simulations"), s.simulations},
        {QStringLiteral("tiers"), tiers_json(s.tiers)},
        {QStringLiteral("hits"), hits},
        {QStringLiteral("verdict"), backtest_verdict(s.verdict)},
        {QStringLiteral("baseline"), baseline},
    };
}

// The command's options, in the order the help lists them.
struct Options {
    // Every option takes a value; the third argument is the value name that the help shows.
    QCommandLineOption csv{QStringLiteral("csv"),
                           QStringLiteral("take every draw of this results CSV instead of the draw data file"),
                           QStringLiteral("FILE")};
    QCommandLineOption settings{
        QStringLiteral("settings"),
        QStringLiteral("a JSON object with the settings window's choices (default: the window's defaults)"),
        QStringLiteral("FILE")};
    // The default described here is not given to int_value; an absent --from reads as 0 and is
    // replaced in run_backtest.
    QCommandLineOption from{
        QStringLiteral("from"),
        QStringLiteral("the first target draw (default: the first with at least %1 draws before it)")
            .arg(kMinDrawsBeforeTarget),
        QStringLiteral("N")};
    QCommandLineOption to{QStringLiteral("to"), QStringLiteral("the last target draw (default: the last draw)"),
                          QStringLiteral("N")};
    QCommandLineOption window{
        QStringLiteral("window"),
        QStringLiteral("W: each prediction sees the W draws just before its target, 1..%1 (default %2)")
            .arg(kMaxBacktestWindow)
            .arg(kDefaultBacktestWindow),
        QStringLiteral("W")};
    QCommandLineOption jobs{QStringLiteral("jobs"),
                            QStringLiteral("worker threads, 1..%1 (default: the number of processors)").arg(kMaxJobs),
                            QStringLiteral("N")};
    QCommandLineOption simulations{
        QStringLiteral("simulations"),
        QStringLiteral("simulated draws per target for the tiers' p-values, %1..%2 (default %3)")
            .arg(kMinSimulations)
            .arg(kMaxSimulations)
            .arg(kDefaultSimulations),
        QStringLiteral("N")};
    QCommandLineOption baseline{
        QStringLiteral("baseline"),
        QStringLiteral("random: also score 120 uniformly random tickets per target, beside the prediction's"),
        QStringLiteral("random")};
    QCommandLineOption format{QStringLiteral("format"), QStringLiteral("json (default) or csv: the per-target table"),
                              QStringLiteral("json|csv")};

    // Registers every option with cl; run_backtest calls this before cl.parse.
    void add_to(CommandLine& cl) const
    {
        for (const QCommandLineOption* o :
             {&csv, &settings, &from, &to, &window, &jobs, &simulations, &baseline, &format})
            cl.add(*o);
    }
};

// The options' values once checked; 0 for --from and --to means "not given".
struct Choices {
    // int_value's default for both from and to is 0, while the accepted range starts at 1, so 0
    // can only mean absent.
    int from = 0;
    int to = 0;
    int window = 0;
    int jobs = 0;
    int simulations = 0;
    bool baseline = false;
    QString format;
};

// Reads and checks the option values; returns the exit status after a usage error.
std::optional<ExitStatus> read_choices(const CommandLine& cl, const Options& o, const QStringList& args, Choices& c)
{
    // Scans the raw arguments for --data in both the "--data FILE" and "--data=FILE" forms, so
    // that it can be refused together with --csv.
    const bool data_given = std::any_of(args.begin(), args.end(), [](const QString& a) {
        return a == QLatin1String("--data") || a.startsWith(QLatin1String("--data="));
    });
    if (cl.is_set(o.csv) && data_given)
        return cl.usage_error(QStringLiteral("--data と --csv は同時に指定できません。"));
    // The arguments after the option read as default, minimum and maximum: 0 when the option is
    // absent, otherwise 1..kLargestDraw.
    const std::optional<int> from = cl.int_value(o.from, 0, 1, kLargestDraw);
    const std::optional<int> to = cl.int_value(o.to, 0, 1, kLargestDraw);
    // An empty optional means int_value rejected the value; this function then returns Usage
    // without a message of its own.
    if (!from || !to)
        return ExitStatus::Usage;
    const std::optional<int> window = cl.int_value(o.window, kDefaultBacktestWindow, 1, kMaxBacktestWindow);
    if (!window)
        return ExitStatus::Usage;
    // hardware_concurrency may return 0 when the count is unknown, and max with 1u keeps at least
    // one job. For example, 8 processors give 8 jobs and 512 give 256.
    const int processors = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const std::optional<int> jobs = cl.int_value(o.jobs, std::min(processors, kMaxJobs), 1, kMaxJobs);
    if (!jobs)
        return ExitStatus::Usage;
    const std::optional<int> simulations =
        cl.int_value(o.simulations, kDefaultSimulations, kMinSimulations, kMaxSimulations);
    if (!simulations)
        return ExitStatus::Usage;
    // random is the only accepted value; without the option there is no baseline.
    if (cl.is_set(o.baseline) && cl.value(o.baseline) != QLatin1String("random"))
        return cl.bad_value(o.baseline, QStringLiteral("指定できるのは random だけです。"));
    // A missing --format means json; anything other than json or csv is refused through bad_value.
    const QString format = cl.is_set(o.format) ? cl.value(o.format) : QStringLiteral("json");
    if (format != QLatin1String("json") && format != QLatin1String("csv"))
        return cl.bad_value(o.format, QStringLiteral("json か csv を指定してください。"));
    // c is assigned only after every value has passed, so a refusal leaves it untouched.
    c = Choices{*from, *to, *window, *jobs, *simulations, cl.is_set(o.baseline), format};
    return std::nullopt;
}

// The settings file's choices, without the target item and the rows (each target has its own);
// false after reporting a bad file.
bool read_settings(const QString& path, PredictionSettings& settings)
{
    std::optional<QJsonObject> o = read_settings_file(QStringLiteral("backtest"), path);
    if (!o)
        return false;
    QStringList ignored;
    // Both keys are removed before apply_settings, so it never sees a target or rows; the note
    // names whichever keys were present, e.g. "com_yosou" and "rows".
    for (const char* key : {"com_yosou", "rows"})
        if (o->contains(QLatin1String(key))) {
            ignored << QStringLiteral("\"%1\"").arg(QLatin1String(key));
            o->remove(QLatin1String(key));
        }
    if (!ignored.isEmpty())
        print_error(QStringLiteral("note: settings %1 ignored: every target's prediction is for the draw after "
                                   "its history, with the rows filled from it")
                        .arg(ignored.join(QStringLiteral(" and "))));
    bool rows_given = false;
    // The result is apply_settings' verdict on the keys that remain.
    return apply_settings(QStringLiteral("backtest"), *o, 1, settings, rows_given);
}

// The draws of the results CSV when given, else of the draw data file; returns the exit status
// after reporting a file that cannot be read.
std::optional<ExitStatus> read_draws(const CommandLine& cl, const Options& o, std::vector<RealDraw>& draws)
{
    // With --csv, an unreadable or malformed file is a usage error (status 2), not damaged data.
    if (cl.is_set(o.csv)) {
        const CsvReadResult csv = read_draw_csv_file(cl.value(o.csv));
        if (!csv.ok()) {
            print_error(QStringLiteral("%1: %2").arg(cl.value(o.csv), csv.error()));
            return ExitStatus::Usage;
        }
        draws = csv.draws;
    } else {
        DrawHistory history;
        // A draw data file that fails to load gives the DamagedData status, which the help lists
        // as 1.
        if (!load_history(history, cl.data_path()))
            return ExitStatus::DamagedData;
        // Taking the draws from the history's first draw on keeps their real draw numbers.
        draws = draws_from_history(history, history.first_draw);
    }
    return std::nullopt;
}

// With too few simulated draws no ticket figure can reach an adjusted p-value below 0.05.
void warn_of_few_simulations(const BacktestSummary& s)
{
    // needed follows from the number of figures in Holm's adjustment. With the help's 21 figures,
    // the smallest p-value 1/(N+1) times 21 falls below 0.05 only from N = 420, since 21/421 is
    // about 0.0499.
    const int needed = simulations_for_unusual(s.verdict.figures);
    if (s.simulations >= needed)
        return;
    // Only a note on stderr; the output and the exit status are unaffected.
    print_error(QStringLiteral("注意: 模擬抽選が各回%1回では当選した組み合せの数のp値は1/%2以上で、"
                               "%3個の数値でHolm法の補正をすると0.05未満になりません"
                               "（--simulations %4以上で届きます）。")
                    .arg(s.simulations)
                    .arg(s.simulations + 1)
                    .arg(s.verdict.figures)
                    .arg(needed));
}

// Builds one compact JSON object holding settings, targets and summary; Compact keeps it on one
// line, and the appended '\n' ends that line.
QByteArray encode_json(const BacktestRequest& request, std::span<const RealDraw> draws, const BacktestResult& result)
{
    QJsonArray targets;
    for (const BacktestTarget& t : result.targets)
        targets.append(target_json(t));
    const QJsonObject o{
        {QStringLiteral("settings"), settings_json(request, draws)},
        {QStringLiteral("targets"), targets},
        {QStringLiteral("summary"), summary_json(result.summary)},
    };
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace

// The order is fixed: parse, check the options, read the settings, read the draws, fill and check
// the request, run, then print. Every refusal returns before the result is written to stdout.
ExitStatus run_backtest(const QStringList& args)
{
    CommandLine cl(QStringLiteral("backtest"), QString::fromUtf8(kAbout), QString::fromUtf8(kDetails));
    const Options options;
    options.add_to(cl);
    // A status from parse ends the command at once; nullopt lets it go on.
    if (const std::optional<ExitStatus> done = cl.parse(args))
        return *done;
    Choices choices;
    if (const std::optional<ExitStatus> refused = read_choices(cl, options, args, choices))
        return *refused;

    BacktestRequest request;
    // Without --settings, the request keeps its default settings.
    if (cl.is_set(options.settings) && !read_settings(cl.value(options.settings), request.settings))
        return ExitStatus::Usage;
    std::vector<RealDraw> draws;
    if (const std::optional<ExitStatus> unread = read_draws(cl, options, draws))
        return *unread;

    // backtest_targets supplies the default target span; it is empty when the draws allow no
    // target.
    const std::optional<TargetSpan> allowed = backtest_targets(draws);
    // An absent --from or --to takes the allowed span's end, or 0 when there is no allowed span,
    // and check_backtest_input then judges it. For example, draws 1..300 with 100 draws needed
    // before a target default to 101..300.
    request.targets.first = choices.from != 0 ? choices.from : (allowed ? allowed->first : 0);
    request.targets.last = choices.to != 0 ? choices.to : (allowed ? allowed->last : 0);
    request.window = choices.window;
    request.simulations = choices.simulations;
    request.baseline = choices.baseline;
    // All range and consistency checks on the targets, window, settings and simulations happen
    // here rather than during parsing; a refusal gives the Refused status.
    const BacktestInputCheck check = check_backtest_input(draws, request);
    if (!check.ok()) {
        print_error(input_error(check, request, draws));
        return ExitStatus::Refused;
    }

    // Only the worker count goes into control; the help states that the output is the same for any
    // --jobs.
    BacktestControl control;
    control.jobs = choices.jobs;
    const BacktestResult result = run_backtest(draws, request, control);
    // Called after the run, since the figure count comes from the summary's verdict.
    warn_of_few_simulations(result.summary);
    const QByteArray out = choices.format == QLatin1String("csv") ? encode_backtest_csv(result.targets, result.summary)
                                                                  : encode_json(request, draws, result);
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
    // A failing fflush of stdout gives NotWritten rather than Done.
    return std::fflush(stdout) == 0 ? ExitStatus::Done : ExitStatus::NotWritten;
}

} // namespace nemu::cli
