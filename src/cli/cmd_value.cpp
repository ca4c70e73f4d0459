// nemuralto-cli value: what six numbers can expect in the next draw under the player model.

#include <algorithm>
#include <optional>

#include <QJsonArray>
#include <QJsonObject>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/player_model.h"
#include "record/typed_input.h"

namespace nemu::cli {

namespace {

// Help text for --help; its keys are the ones produced by value_json, basis_json and value_note.
const char* const kAbout =
    "Prints, as one JSON object (UTF-8), what six numbers can expect in the next draw under the\n"
    "model of how players choose (see 'nemuralto-cli popularity'):\n"
    "  tier_chance               the chance of 1等..5等, exact and the same for every six numbers\n"
    "  co_holders                expected other winning units of each tier when these numbers win it\n"
    "  co_holders_random_ticket  the same for a uniformly random ticket; co_holders_ratio: the ratio\n"
    "  prize_yen                 expected yen per unit when these numbers win the tier\n"
    "  expected_return_yen, return_rate (期待還元率: return per 200 yen), return_rate_error\n"
    "  popularity                人気度: expected 1等 co-holders relative to a uniformly random ticket\n"
    "  basis                     the next draw: tickets (mean of the last 10 draws), carry-over (null\n"
    "                            when not announced), first prize cap, pools of 1等..4等, and the\n"
    "                            return rates of the average ticket and of a uniformly random one\n"
    "  note                      what the figures mean\n"
    "\n"
    "Exact: the tier chances, the co-holders and the prizes of 1等, 2等 and 5等. The prizes of 3等 and\n"
    "4等 are averaged over draws chosen at random (the same for the same numbers); return_rate_error\n"
    "and the error of the two comparison rates are standard errors of that simulation.\n";

// Appended after the option list in the help.
const char* const kDetails =
    "facts: as 'nemuralto-cli popularity' (--csv FILE, else loto6-prizes.csv beside the data file,\n"
    "in the shipped files' folder or beside the program).\n"
    "\n"
    "exit status: 0 done; 2 bad option or numbers, a file that cannot be read, too few draws with\n"
    "winner counts, or a fit that does not converge (nothing is printed on stdout).\n";

// Unlike the update command, these options are added one by one in run_value.
struct Options {
    QCommandLineOption numbers{QStringLiteral("numbers"),
                               QStringLiteral("six different numbers 1..43, e.g. 1,2,3,4,5,6"), QStringLiteral("LIST")};
    QCommandLineOption csv{QStringLiteral("csv"), QStringLiteral("read the published facts from FILE"),
                           QStringLiteral("FILE")};
};

// Six different numbers 1..43 as typed (the record's reading: commas, spaces or full-width
// separators and digits), ascending; nothing otherwise.
std::optional<Numbers> six_numbers(const QString& text)
{
    const std::optional<std::vector<int>> typed = parse_numbers(text);
    if (!typed)
        return std::nullopt;
    Numbers s{};
    // Each of the first kPick typed numbers is range-checked against 1..kPoolSize before it is
    // stored.
    for (int i = 0; i < kPick; ++i) {
        const int n = (*typed)[size_t(i)];
        if (n < 1 || n > kPoolSize)
            return std::nullopt;
        s[size_t(i)] = n;
    }
    std::sort(s.begin(), s.end());
    // Once sorted, equal numbers sit next to each other. Example: 5,3,5,1,2,4 sorts to
    // 1,2,3,4,5,5, which adjacent_find flags, so the input is refused.
    if (std::adjacent_find(s.begin(), s.end()) != s.end())
        return std::nullopt;
    return s;
}

// The value as typed, or its start and its length when it is too long to quote whole.
QString quoted_start(const QString& text)
{
    constexpr qsizetype kQuoted = 40;
    if (text.size() <= kQuoted)
        return text;
    // Example: a 100-character value is quoted as its first 40 characters, then an ellipsis and
    // the total of 100 characters.
    return QStringLiteral("%1…（全%2文字）").arg(text.left(kQuoted)).arg(text.size());
}

} // namespace

// Reads the six numbers, fits the player model from the facts file, builds the next-draw basis,
// and prints one JSON object. Every failure returns before anything reaches stdout.
ExitStatus run_value(const QStringList& args)
{
    CommandLine cl(QStringLiteral("value"), QString::fromUtf8(kAbout), QString::fromUtf8(kDetails));
    const Options options;
    cl.add(options.numbers);
    cl.add(options.csv);
    if (const std::optional<ExitStatus> done = cl.parse(args))
        return *done;
    // --numbers has no default, so a missing one is a usage error.
    if (!cl.is_set(options.numbers))
        return cl.usage_error(QStringLiteral("--numbers を指定してください。"));
    const std::optional<Numbers> numbers = six_numbers(cl.value(options.numbers));
    if (!numbers)
        return cl.usage_error(QStringLiteral("「%1」: 1から43までの異なる数字を6個、コンマで区切って指定してください。")
                                  .arg(quoted_start(cl.value(options.numbers))));
    // Without --csv the facts path is derived from the data path, which may print a note about the
    // data location on stderr.
    const QString csv = cl.is_set(options.csv) ? cl.value(options.csv) : default_facts_path(cl.data_path());
    const std::optional<FittedModel> m = fit_from_file(QStringLiteral("value"), csv);
    // A failed fit returns Refused with nothing further printed here.
    if (!m)
        return ExitStatus::Refused;
    const ValueBasis basis = value_basis(*m);
    // A basis whose next-draw figures are unusable prints its error under the command's prefix.
    if (!basis.context.next.ok()) {
        write_line(stderr, QStringLiteral("nemuralto-cli value: ") + QString::fromStdString(basis.context.next.error));
        return ExitStatus::Refused;
    }
    // The per-combination figures come first; basis and note are added to the same object before
    // it is printed.
    QJsonObject out = value_json(combination_value(basis.context, *numbers));
    out[QStringLiteral("basis")] = basis_json(basis);
    out[QStringLiteral("note")] = value_note();
    print_json(out);
    return ExitStatus::Done;
}

} // namespace nemu::cli
