// nemuralto-cli record: the record (記録) of kept predictions, bought tickets, prize amounts and the
// account, in nemuralto.db beside the draw data file, as the window 予想と購入の記録 keeps it.

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdio>
#include <memory>
#include <optional>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "history/data_location.h"
#include "history/draw_file.h"
#include "record/account.h"
#include "record/record_db.h"
#include "record/typed_input.h"

namespace nemu::cli {

namespace {

const char* const kAbout =
    "The record (記録) that the window 予想 → 予想と購入の記録 shows: every prediction kept (the window's\n"
    "runs and 'predict --record'), the tickets bought, the prize amounts per draw and the account.\n"
    "It lives in nemuralto.db beside the draw data file. Before anything is printed, every ticket\n"
    "whose draw the history holds is checked against it; when the record cannot be changed (a folder\n"
    "that cannot be written, another program writing past the wait), the check is made in memory and\n"
    "standard error says that the record was not updated.\n";

const char* const kDetails =
    "exit status: 0 done; 1 the record could not be read or written (damaged, unreadable, or busy\n"
    "             past the wait for another program); 2 wrong usage or refused input (nothing stored)\n";

const char* const kTicketFields =
    "ticket fields: id, draw, numbers (ascending), units, cost (yen), source (\"prediction\" or \"hand\"),\n"
    "generation_id and combination (1..120 in the generation) for a ticket ticked in a prediction\n"
    "(null otherwise), tier (0 no prize, 1..5; null until the draw is in the history), target_seen\n"
    "(for a ticket ticked in a prediction: true when that prediction was made with its draw already\n"
    "in the history, so that its win is no forecast; null for a ticket by hand or when not known).\n";

// Writes the compact JSON as raw bytes to stdout, so the UTF-8 from toJson goes out unchanged, and
// ends it with one newline. The flush makes sure the line is out before the function returns.
void print_json(const QJsonDocument& doc)
{
    const QByteArray json = doc.toJson(QJsonDocument::Compact);
    std::fwrite(json.constData(), 1, static_cast<size_t>(json.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Keeps the order the Numbers6 holds. Ticket numbers are described as ascending in kTicketFields.
QJsonArray numbers_json(const Numbers6& n)
{
    QJsonArray a;
    for (int v : n)
        a.append(v);
    return a;
}

// A ticket counts as from a prediction only when generation_id is above zero; otherwise its source
// is "hand" and generation_id and combination are null. The combination is the stored position
// plus one, so position 0 prints as 1. The cost is multiplied in qint64 before the conversion to
// double, so 3 units at the help's 200 yen give 600. Ids and cost go in as double because
// QJsonValue keeps numbers as doubles. An empty tier or target_seen becomes JSON null.
QJsonObject ticket_json(const TicketEntry& t)
{
    const bool from_prediction = t.generation_id > 0;
    return QJsonObject{
        {QStringLiteral("id"), double(t.id)},
        {QStringLiteral("draw"), t.draw},
        {QStringLiteral("numbers"), numbers_json(t.numbers)},
        {QStringLiteral("units"), t.units},
        {QStringLiteral("cost"), double(qint64(t.units) * kUnitPriceYen)},
        {QStringLiteral("source"), from_prediction ? QStringLiteral("prediction") : QStringLiteral("hand")},
        {QStringLiteral("generation_id"), from_prediction ? QJsonValue(double(t.generation_id)) : QJsonValue()},
        {QStringLiteral("combination"), from_prediction ? QJsonValue(t.position + 1) : QJsonValue()},
        {QStringLiteral("tier"), t.tier ? QJsonValue(*t.tier) : QJsonValue()},
        {QStringLiteral("target_seen"), t.target_seen ? QJsonValue(*t.target_seen) : QJsonValue()},
    };
}

// The record of the draw data file, opened and given the history's results (its tickets are
// checked against them). Reports a failure on standard error and returns nothing. `history`, when
// given, receives the history (empty when it does not read).
std::unique_ptr<RecordDb> open_record(const QString& command, const QString& data_path, DrawHistory* history = nullptr)
{
    // The notes that open() gathered are printed before its result is tested. That way they reach
    // standard error even when the open fails and nullptr is returned.
    auto db = std::make_unique<RecordDb>(record_file_path(data_path));
    const RecordDone opened = db->open();
    for (const QString& note : db->take_notes())
        write_line(stderr, QStringLiteral("nemuralto-cli %1: %2").arg(command, note));
    if (!opened) {
        write_line(stderr, QStringLiteral("nemuralto-cli %1: %2").arg(command, opened.error()));
        return nullptr;
    }
    DrawHistory loaded;
    // The record does not need the history; only the checking waits for it.
    if (load_draw_file(loaded, data_path) != LoadResult::Loaded) {
        // The data file did not load, so the record is handed back without the check. `*history`
        // is left as the caller passed it.
        write_line(stderr, QStringLiteral("nemuralto-cli %1: %2").arg(command, data_file_error(data_path)));
        return db;
    }
    // A record that cannot be changed now (its folder, or another program's long write) keeps what
    // it has; the tickets are checked in memory all the same, and a note says so.
    const RecordResult<QString> checked = db->check_results(history_results(loaded));
    // A failed check makes the whole open fail, and each caller then stops. A non-empty value is
    // only a note, for example that the check was made in memory. It is printed, and the record is
    // still returned.
    if (!checked) {
        write_line(stderr, QStringLiteral("nemuralto-cli %1: %2").arg(command, checked.error()));
        return nullptr;
    }
    if (!checked.value.isEmpty())
        write_line(stderr, QStringLiteral("nemuralto-cli %1: %2").arg(command, checked.value));
    // The history is moved out only after a successful check. A caller that receives it therefore
    // knows the stored tickets were checked against it.
    if (history)
        *history = std::move(loaded);
    return db;
}

// Reports a read or write that the opened record refused. kDetails describes exit status 1 for
// this case.
ExitStatus record_failed(const QString& command, const Refusal& done)
{
    write_line(stderr, QStringLiteral("nemuralto-cli %1: %2").arg(command, done.error()));
    return ExitStatus::NotWritten;
}

// Used for input refused before the record is opened, so nothing is stored.
ExitStatus refuse(const QString& command, const QString& message)
{
    write_line(stderr, QStringLiteral("nemuralto-cli %1: %2").arg(command, message));
    return ExitStatus::Refused;
}

// A usage error for an option that must be given.
ExitStatus required(const CommandLine& cl, const QCommandLineOption& o)
{
    // Builds the message from the option's first name. For example, draw_option gives "--draw
    // を指定してください。".
    return cl.usage_error(QStringLiteral("--%1 を指定してください。").arg(o.names().constFirst()));
}

// Shared by tickets add, tickets list and prizes set, each with its own help text. The value is
// named N.
QCommandLineOption draw_option(const QString& about)
{
    return QCommandLineOption(QStringLiteral("draw"), about, QStringLiteral("N"));
}

// The order is: parse the options, require --draw and --numbers, read the typed ticket, open the
// record (which checks the stored tickets against the history), add the ticket, and look it up
// again to print it. Bad input is refused before the record is opened, so a refused ticket never
// touches nemuralto.db.
ExitStatus tickets_add(const QStringList& args)
{
    const QString command = QStringLiteral("record tickets add");
    CommandLine cl(
        command,
        QStringLiteral("Adds a ticket bought for a draw (a quick pick or a ticket typed in), as the window's\n"
                       "手入力の購入 does, and prints it as a JSON object. It is checked at once when the\n"
                       "history holds its draw.\n\n") +
            QString::fromUtf8(kTicketFields),
        QString::fromUtf8(kDetails));
    const QCommandLineOption draw =
        draw_option(QStringLiteral("the real draw number, 1..%1 (required)").arg(kMaxTicketDraw));
    const QCommandLineOption numbers(QStringLiteral("numbers"),
                                     QStringLiteral("six different numbers 1..43, separated by commas (required)"),
                                     QStringLiteral("LIST"));
    const QCommandLineOption units(
        QStringLiteral("units"),
        QStringLiteral("units bought (口数), 1..%1, 200 yen each (default 1)").arg(kMaxTicketUnits),
        QStringLiteral("K"));
    cl.add(draw);
    cl.add(numbers);
    cl.add(units);
    cl.values_once(); // a value typed twice is a mistake to name, not one to choose from
    if (const std::optional<ExitStatus> done = cl.parse(args))
        return *done;
    // The required options are tested before read_ticket so that a missing one gives a usage error
    // rather than a refusal. --units is passed as an empty string when absent, and read_ticket
    // applies the default the help names.
    for (const QCommandLineOption* o : {&draw, &numbers})
        if (!cl.is_set(*o))
            return required(cl, *o);
    const TypedTicket typed =
        read_ticket(cl.value(draw), cl.value(numbers), cl.is_set(units) ? cl.value(units) : QString());
    if (!typed.ok())
        return refuse(command, typed.error());

    // open_record fills this only when the data file loads and the check succeeds.
    DrawHistory history;
    const std::unique_ptr<RecordDb> db = open_record(command, cl.data_path(), &history);
    if (!db)
        return ExitStatus::DamagedData;
    const TicketEntry& t = typed.ticket;
    // add_ticket returns the new id, not the stored entry.
    const RecordResult<qint64> id = db->add_ticket(t);
    if (!id)
        return record_failed(command, id);
    // The draw's tickets are read back and the new one is found by its id. The printed object then
    // shows what the record holds, including any tier it has already been given.
    const RecordResult<std::vector<TicketEntry>> stored = db->tickets(t.draw);
    for (const TicketEntry& s : stored.value)
        if (s.id == id.value) {
            // A draw older than the history whose result the record has never seen stays unchecked.
            if (!s.tier && history.draw_count > 0 && s.draw < history.first_draw)
                write_line(stderr, QStringLiteral("nemuralto-cli %1: 第%2回の結果は記録にも抽選データにもありません。"
                                                  "その回を含むCSVファイルを取り込むと、当選を確認します。")
                                       .arg(command)
                                       .arg(s.draw));
            print_json(QJsonDocument(ticket_json(s)));
        }
    return ExitStatus::Done;
}

// Prints the tickets as one JSON array. Without --draw, 0 is passed to tickets(), which the help
// presents as every ticket.
ExitStatus tickets_list(const QStringList& args)
{
    const QString command = QStringLiteral("record tickets list");
    CommandLine cl(command,
                   QStringLiteral("Prints the bought tickets as a JSON list, by draw.\n\n") +
                       QString::fromUtf8(kTicketFields),
                   QString::fromUtf8(kDetails));
    const QCommandLineOption draw = draw_option(QStringLiteral("only the tickets of this draw"));
    cl.add(draw);
    cl.values_once(); // a value typed twice is a mistake to name, not one to choose from
    if (const std::optional<ExitStatus> done = cl.parse(args))
        return *done;
    QString error;
    // The draw text is read before the record is opened, so a bad --draw is refused without
    // opening nemuralto.db.
    const std::optional<int> d = cl.is_set(draw) ? read_draw(cl.value(draw), &error) : 0;
    if (!d)
        return refuse(command, error);
    const std::unique_ptr<RecordDb> db = open_record(command, cl.data_path());
    if (!db)
        return ExitStatus::DamagedData;
    const RecordResult<std::vector<TicketEntry>> tickets = db->tickets(*d);
    if (!tickets)
        return record_failed(command, tickets);
    QJsonArray out;
    for (const TicketEntry& t : tickets.value)
        out.append(ticket_json(t));
    print_json(QJsonDocument(out));
    return ExitStatus::Done;
}

// The predictions come from load_record_view, and each prediction's generations are read
// separately. A failed read of either stops the command before anything is printed, because the
// array is written only at the end.
ExitStatus predictions_list(const QStringList& args)
{
    const QString command = QStringLiteral("record predictions list");
    CommandLine cl(
        command,
        QStringLiteral("Prints the kept predictions as a JSON list, newest first.\n\n"
                       "prediction fields: id, created (UTC), target_draw (the real draw predicted), first_draw\n"
                       "(the history's first draw at the run), settings (the settings file's keys), ranking (the\n"
                       "total ranking, 43 [number, points] pairs, best first), generations (number, mode, created\n"
                       "and the 120 combinations of each: 1 the run, 2.. each re-combination), result (null until\n"
                       "the draw is in the history; then numbers, bonus, tier_counts [no prize, 1等..5等] of the\n"
                       "newest generation's combinations and top_hits of the ranking's top 6, 10 and 15) and\n"
                       "target_seen: true when the predicted draw was already in the history the prediction was\n"
                       "made from (the first target, the last entered draw), so that its result shows what the run\n"
                       "had seen and is no forecast; false for a draw still to come; null when not known.\n"),
        QString::fromUtf8(kDetails));
    cl.values_once(); // a value typed twice is a mistake to name, not one to choose from
    if (const std::optional<ExitStatus> done = cl.parse(args))
        return *done;
    const std::unique_ptr<RecordDb> db = open_record(command, cl.data_path());
    if (!db)
        return ExitStatus::DamagedData;
    const RecordResult<RecordView> view = load_record_view(*db);
    if (!view)
        return record_failed(command, view);
    QJsonArray out;
    for (const PredictionRow& row : view.value.predictions) {
        const PredictionEntry& p = row.prediction;
        QJsonArray ranking;
        // Each ranking entry becomes a two-element array [number, points].
        for (const RankedNumber& r : p.ranking)
            ranking.append(QJsonArray{r.number, r.score});
        QJsonArray generations;
        // A failure here returns at once, and nothing is printed for any prediction.
        const RecordResult<std::vector<GenerationEntry>> gens = db->generations(p.id);
        if (!gens)
            return record_failed(command, gens);
        for (const GenerationEntry& g : gens.value) {
            QJsonArray combos;
            for (const Numbers6& c : g.combinations)
                combos.append(numbers_json(c));
            generations.append(QJsonObject{{QStringLiteral("number"), g.number},
                                           {QStringLiteral("mode"), g.mode},
                                           {QStringLiteral("created"), g.created.toString(Qt::ISODate)},
                                           {QStringLiteral("combinations"), combos}});
        }
        QJsonValue result;
        // The result is filled only when both the draw result and the outcome are present.
        // Otherwise it stays a null QJsonValue.
        if (row.result && row.outcome) {
            const DrawResult& r = *row.result;
            const PredictionOutcome& o = *row.outcome;
            QJsonArray tiers;
            for (int c : o.tier_counts)
                tiers.append(c);
            // top_hits holds three counts, which the help describes as the hits among the
            // ranking's top 6, 10 and 15.
            result = QJsonObject{{QStringLiteral("numbers"), numbers_json(r.main)},
                                 {QStringLiteral("bonus"), r.bonus},
                                 {QStringLiteral("tier_counts"), tiers},
                                 {QStringLiteral("top_hits"), QJsonArray{o.top_hits[0], o.top_hits[1], o.top_hits[2]}}};
        }
        // The id goes in as double for the same reason as the ticket ids.
        out.append(
            QJsonObject{{QStringLiteral("id"), double(p.id)},
                        {QStringLiteral("created"), p.created.toString(Qt::ISODate)},
                        {QStringLiteral("target_draw"), p.target_draw},
                        {QStringLiteral("first_draw"), p.first_draw},
                        {QStringLiteral("settings"), p.settings},
                        {QStringLiteral("ranking"), ranking},
                        {QStringLiteral("generations"), generations},
                        {QStringLiteral("result"), result},
                        {QStringLiteral("target_seen"), p.target_seen ? QJsonValue(*p.target_seen) : QJsonValue()}});
    }
    print_json(QJsonDocument(out));
    return ExitStatus::Done;
}

// --format is checked before the record is opened, so a bad format leaves nemuralto.db unopened.
ExitStatus account(const QStringList& args)
{
    const QString command = QStringLiteral("record account");
    CommandLine cl(
        command,
        QStringLiteral("Prints the account (収支) of the bought tickets: per draw the units, the cost (200 yen a\n"
                       "unit), the units won per tier, the prize and the balance, then the totals. A prize of a\n"
                       "tier whose amount is not known (see 'record prizes set') is not guessed: the draw's\n"
                       "prize and balance are null (未入力 in CSV) and its won units are counted apart.\n"
                       "\n"
                       "Total lines, each the sum of its draws, with prize - cost = balance where the prize is known:\n"
                       "known (drawn, every won amount known), unknown (drawn, a won amount not known), drawn (the\n"
                       "two), undrawn (not drawn yet: cost only), all (drawn and undrawn), and compared (the known\n"
                       "draws whose 1等..4等 amounts are all known). return_share is prize / cost, null unless every\n"
                       "draw of the line is drawn with its amounts known; random_return_share is what random tickets\n"
                       "of the same units return on average / cost, given only where every 1等..4等 amount is known.\n"
                       "\n"
                       "JSON: draws [draw, drawn, units, cost, tier_units [1等..5等], prize, balance,\n"
                       "unknown_prize_draws, unknown_prize_units, return_share, random_return_share] and totals\n"
                       "{known, unknown, drawn, undrawn, all, compared, seen_predictions}, each [draws,\n"
                       "undrawn_draws, units, cost, tier_units, prize, balance, unknown_prize_draws,\n"
                       "unknown_prize_units, return_share, random_return_share]; null where a figure cannot be\n"
                       "given (the won units of unknown amount before the draw, too). seen_predictions sums apart\n"
                       "the tickets ticked in predictions that had already seen their draw (they are in the other\n"
                       "lines too; their wins are no forecast).\n"
                       "CSV: 抽選回,回数,口数,購入額,1等口数..5等口数,当選金,収支,賞金未入力の回数,\n"
                       "賞金未入力の当選口数,還元率(%),ランダムな購入の還元率(%): a row per draw, then the total\n"
                       "lines (賞金確定の回, 賞金未入力の回, 抽選済みの計, 未抽選の回, 合計, うち1〜4等の賞金確定,\n"
                       "and うち予想時に抽選済みの予想から when there are such tickets), as the window saves it;\n"
                       "a figure that cannot be given is empty (or 未入力, 未抽選).\n"),
        QString::fromUtf8(kDetails));
    const QCommandLineOption format(QStringLiteral("format"), QStringLiteral("json (default) or csv"),
                                    QStringLiteral("FORMAT"));
    cl.add(format);
    cl.values_once(); // a value typed twice is a mistake to name, not one to choose from
    if (const std::optional<ExitStatus> done = cl.parse(args))
        return *done;
    // Without --format the output is JSON.
    const QString f = cl.is_set(format) ? cl.value(format) : QStringLiteral("json");
    if (f != QLatin1String("json") && f != QLatin1String("csv"))
        return cl.bad_value(format, QStringLiteral("json か csv を指定してください。"));
    const std::unique_ptr<RecordDb> db = open_record(command, cl.data_path());
    if (!db)
        return ExitStatus::DamagedData;
    const RecordResult<RecordView> view = load_record_view(*db);
    if (!view)
        return record_failed(command, view);
    const Account& a = view.value.account;
    // The CSV bytes from account_csv are written as they are, with no newline added. JSON goes
    // through print_json, which adds one.
    if (f == QLatin1String("csv")) {
        const QByteArray csv = account_csv(a);
        std::fwrite(csv.constData(), 1, static_cast<size_t>(csv.size()), stdout);
        std::fflush(stdout);
    } else {
        print_json(QJsonDocument(account_json(a)));
    }
    return ExitStatus::Done;
}

// What `record prizes set` says when it replaces an amount the record held, and how to go back.
QString replaced_prize_note(const TypedPrize& typed, qint64 old, PrizeSource source)
{
    // Chains the placeholders: %1 is replaced_prize_text's sentence, and the rest fill the undo
    // command. For example, draw 1000, tier 2 and an old amount of 5000 give "... --draw 1000
    // --tier 2 --yen 5000".
    return QStringLiteral("nemuralto-cli record prizes set: %1元に戻すには: nemuralto-cli record prizes set"
                          " --draw %2 --tier %3 --yen %4")
        .arg(replaced_prize_text(typed.draw, typed.tier, old, source, typed.yen))
        .arg(typed.draw)
        .arg(typed.tier)
        .arg(old);
}

// The prizes are read before set_prize runs. Reading them afterwards would show the new amount
// instead of the one it replaced.
ExitStatus prizes_set(const QStringList& args)
{
    const QString command = QStringLiteral("record prizes set");
    CommandLine cl(
        command,
        QStringLiteral("Sets the prize per unit of tier 1..4 of a draw, in yen, as announced (5等 is always\n"
                       "1,000 yen). The CSV import also stores the amounts of Japanese result files that\n"
                       "carry them (1等賞金 .. 4等賞金). Prints the draw, tier and yen as a JSON object, with\n"
                       "replaced: the amount the record held before (yen, and source \"published\", \"typed\"\n"
                       "or \"unknown\"), null when it had none. Standard error names a replaced amount and the\n"
                       "command that sets it again.\n"),
        QString::fromUtf8(kDetails));
    const QCommandLineOption draw =
        draw_option(QStringLiteral("the real draw number, 1..%1 (required)").arg(kMaxTicketDraw));
    const QCommandLineOption tier(QStringLiteral("tier"), QStringLiteral("the prize tier, 1..4 (required)"),
                                  QStringLiteral("K"));
    const QCommandLineOption yen(QStringLiteral("yen"),
                                 QStringLiteral("the prize of one unit in yen, 0 or more (required)"),
                                 QStringLiteral("Y"));
    cl.add(draw);
    cl.add(tier);
    cl.add(yen);
    cl.values_once(); // a value typed twice is a mistake to name, not one to choose from
    if (const std::optional<ExitStatus> done = cl.parse(args))
        return *done;
    for (const QCommandLineOption* o : {&draw, &tier, &yen})
        if (!cl.is_set(*o))
            return required(cl, *o);
    const TypedPrize typed = read_prize(cl.value(draw), cl.value(tier), cl.value(yen));
    if (!typed.ok())
        return refuse(command, typed.error());
    const std::unique_ptr<RecordDb> db = open_record(command, cl.data_path());
    if (!db)
        return ExitStatus::DamagedData;
    // If this read fails, the command stops before set_prize, so nothing is changed.
    const RecordResult<std::vector<DrawPrizes>> before = db->prizes();
    if (!before)
        return record_failed(command, before);
    if (const RecordDone done = db->set_prize(typed.draw, typed.tier, typed.yen); !done)
        return record_failed(command, done);
    QJsonValue replaced;
    for (const DrawPrizes& p : before.value)
        if (const std::optional<qint64> old = p.yen[size_t(typed.tier)]; p.draw == typed.draw && old) {
            // Imported maps to "published" and Typed to "typed". Any other source prints as
            // "unknown".
            const PrizeSource source = p.source[size_t(typed.tier)];
            replaced =
                QJsonObject{{QStringLiteral("yen"), double(*old)},
                            {QStringLiteral("source"), source == PrizeSource::Imported ? QStringLiteral("published")
                                                       : source == PrizeSource::Typed  ? QStringLiteral("typed")
                                                                                       : QStringLiteral("unknown")}};
            // Setting the same amount again still reports it under replaced, but writes no note to
            // standard error.
            if (*old != typed.yen)
                write_line(stderr, replaced_prize_note(typed, *old, source));
        }
    print_json(QJsonDocument(QJsonObject{{QStringLiteral("draw"), typed.draw},
                                         {QStringLiteral("tier"), typed.tier},
                                         {QStringLiteral("yen"), double(typed.yen)},
                                         {QStringLiteral("replaced"), replaced}}));
    return ExitStatus::Done;
}

// One row of the subcommand table. The name is one or two words and is read as Latin-1.
struct Subcommand {
    const char* name;
    const char* synopsis; // the options the overview's usage shows
    const char* summary; // one line in the overview
    // Receives the arguments that follow the name's words.
    ExitStatus (*run)(const QStringList& args);
};

// The table's order is the order of the usage lines, the subcommand list and the matching in
// run_record. No name is a leading part of another, so the matching order does not change which
// entry is chosen.
constexpr std::array kSubcommands{
    Subcommand{"tickets add", "--draw N --numbers N1,N2,N3,N4,N5,N6 [--units K]",
               "add a ticket: a draw, six different numbers 1..43, units (口数, 200 yen each)", tickets_add},
    Subcommand{"tickets list", "[--draw N]", "the tickets as JSON, of one draw with --draw", tickets_list},
    Subcommand{"predictions list", "", "the kept predictions as JSON, newest first", predictions_list},
    Subcommand{"account", "[--format json|csv]", "the account (収支) per draw and in total, as JSON or CSV", account},
    Subcommand{"prizes set", "--draw N --tier K --yen Y",
               "the prize per unit of tier 1..4 of a draw, in yen (5等 is 1,000 yen)", prizes_set},
};

// The overview: every subcommand's usage and summary from the table, the line that every
// command's help has (where the data file is looked for) and the exit statuses.
QString overview()
{
    // The first loop builds the usage lines and finds the longest name. The second loop pads every
    // name to that width plus 3, so with "predictions list" (16 characters) each summary starts 19
    // columns after the two-space indent.
    QString text;
    qsizetype width = 0;
    for (const Subcommand& c : kSubcommands) {
        const QString synopsis = QString::fromUtf8(c.synopsis);
        // Only the first line begins with "usage:". The rest begin with six spaces, the same
        // length, so the commands line up.
        text += QStringLiteral("%1 nemuralto-cli record %2%3 [--data FILE]\n")
                    .arg(text.isEmpty() ? QStringLiteral("usage:") : QStringLiteral("      "),
                         QString::fromLatin1(c.name), synopsis.isEmpty() ? QString() : QLatin1Char(' ') + synopsis);
        width = std::max(width, qsizetype(std::strlen(c.name)));
    }
    text += QLatin1Char('\n') + QString::fromUtf8(kAbout) + QStringLiteral("\nsubcommands:\n");
    for (const Subcommand& c : kSubcommands)
        text += QStringLiteral("  ") + QString::fromLatin1(c.name).leftJustified(width + 3) +
                QString::fromUtf8(c.summary) + QLatin1Char('\n');
    text += QStringLiteral("\n'nemuralto-cli record SUBCOMMAND --help' describes the options and the output of a "
                           "subcommand.\n\n");
    // MakeUserFile::No is passed because the overview only names where the data file is looked
    // for.
    const DataLocation where =
        locate_draw_data(QCoreApplication::applicationDirPath(), user_data_folder(), MakeUserFile::No);
    text += where.in_user_folder
                ? QStringLiteral("without --data: %1 (your data folder; made from %2 the first time)\n")
                      .arg(where.data_path, where.shipped_path)
                : QStringLiteral("without --data: %1 (beside the program)\n").arg(where.data_path);
    return text + QLatin1Char('\n') + QString::fromUtf8(kDetails);
}

// What is wrong with a command line that names no subcommand of the table.
QString unknown_subcommand(const QStringList& args)
{
    // Options are words that start with '-'. run_record calls this only with at least one
    // argument, so args.first() exists.
    const auto is_option = [](const QString& a) { return a.startsWith(QLatin1Char('-')); };
    QStringList all, completing;
    for (const Subcommand& c : kSubcommands) {
        const QString name = QString::fromLatin1(c.name);
        all << name;
        // Collects the two-word names whose first word is the word typed. For example, "tickets"
        // gives "tickets add" and "tickets list".
        if (!is_option(args.first()) && name.section(QLatin1Char(' '), 0, 0) == args.first())
            completing << name;
    }
    const QString sub = args.size() > 1 ? args[1] : QString();
    // Options before any subcommand ("record --data FILE"), or the first word of two alone.
    if (is_option(args.first()))
        return QStringLiteral("サブコマンドを指定してください（%1）。").arg(all.join(QStringLiteral("、")));
    // Covers a first word given alone or followed by an option. For example, "record tickets
    // --draw 5" lists tickets add and tickets list.
    if (!completing.isEmpty() && (sub.isEmpty() || is_option(sub)))
        return QStringLiteral("サブコマンドが足りません（%1）。%2 のどれかを指定してください。")
            .arg(args.first(), completing.join(QStringLiteral("、")));
    // Names the one or two words typed. For example, "record tickets remove" gives "tickets
    // remove", and "record foo" gives "foo".
    const QString named = sub.isEmpty() || is_option(sub) ? args.first() : args.first() + QLatin1Char(' ') + sub;
    return QStringLiteral("そのようなサブコマンドはありません（%1）。").arg(named);
}

} // namespace

// With no arguments the overview goes to standard error with a usage status. With --help or -h as
// the first word it goes to standard output as done. chopped(1) drops the overview's final
// newline.
ExitStatus run_record(const QStringList& args)
{
    const auto is_help = [](const QString& a) { return a == QLatin1String("--help") || a == QLatin1String("-h"); };
    if (args.isEmpty() || is_help(args.first())) {
        write_line(args.isEmpty() ? stderr : stdout, overview().chopped(1));
        return args.isEmpty() ? ExitStatus::Usage : ExitStatus::Done;
    }
    // --version is recognized only as the first argument. Later it reaches the subcommand's own
    // parser.
    if (args.first() == QLatin1String("--version")) {
        write_line(stdout, version_line());
        return ExitStatus::Done;
    }
    // A subcommand is one word or two ("tickets add").
    for (const Subcommand& c : kSubcommands) {
        const QStringList words = QString::fromLatin1(c.name).split(QLatin1Char(' '));
        // args.mid takes at most as many arguments as the name has words, so a shorter command
        // line cannot match. For example, ["tickets","add","--draw","5"] matches "tickets add",
        // and tickets_add receives ["--draw","5"].
        if (args.mid(0, words.size()) == words)
            return c.run(args.mid(words.size()));
    }
    // The error and the full overview go to standard error together, and the status is the usage
    // status.
    write_line(stderr,
               QStringLiteral("nemuralto-cli record: %1\n\n%2").arg(unknown_subcommand(args), overview().chopped(1)));
    return ExitStatus::Usage;
}

} // namespace nemu::cli
