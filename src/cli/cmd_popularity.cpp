// nemuralto-cli popularity: the model of how players choose, fitted to the published winner counts.

#include <optional>

#include <QJsonArray>
#include <QJsonObject>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/player_model.h"

namespace nemu::cli {

namespace {

// Help text for the command; kDetails below says where the facts come from, what --validate adds
// and the exit statuses.
const char* const kAbout =
    "Fits the model of how players choose their numbers to the published winner counts of 3等, 4等\n"
    "and 5等 and prints it as one JSON object (UTF-8): a weight per number (mean 1), the share of\n"
    "uniformly random tickets, the pattern effects tried and whether each was kept, the draws used,\n"
    "and how the tickets sold were estimated where the sales are not published, with the error of\n"
    "that estimate on draws whose sales are known.\n"
    "\n"
    "The model changes nothing about the chance of winning, which is the same for every six numbers.\n";

const char* const kDetails =
    "facts: the results CSV given by --csv (this program's layout or the Japanese one, with the\n"
    "columns of winners and prizes), else loto6-prizes.csv beside the data file, in the shipped\n"
    "files' folder or beside the program.\n"
    "\n"
    "--validate adds validation: for the last 300 draws with published sales and for the latest 300\n"
    "draws, the model fitted on the draws before them and the share of the variance of\n"
    "log(published units / uniform expectation) it explains for 3等, 4等 and 5等.\n"
    "\n"
    "exit status: 0 done; 2 bad option, a file that cannot be read, too few draws with winner\n"
    "counts, or a fit that does not converge (nothing is printed on stdout).\n";

// The two options of this command, made once and added to the CommandLine before parsing; is_set
// and value look them up by these same objects.
struct Options {
    QCommandLineOption csv{QStringLiteral("csv"), QStringLiteral("read the published facts from FILE"),
                           QStringLiteral("FILE")};
    QCommandLineOption validate{QStringLiteral("validate"),
                                QStringLiteral("also fit on earlier draws and measure the fit on the later ones")};
};

// The draws up to the last one whose sales are published.
std::vector<ModelDraw> draws_with_known_sales(const FittedModel& m)
{
    int last_known = 0;
    for (size_t i = 0; i < m.facts.size(); ++i)
        if (m.tickets.tickets[i] && !m.tickets.estimated[i])
            last_known = m.facts[i].draw;
    std::vector<ModelDraw> out;
    for (const ModelDraw& d : m.draws)
        if (d.draw <= last_known)
            out.push_back(d);
    return out;
}

} // namespace

ExitStatus run_popularity(const QStringList& args)
{
    CommandLine cl(QStringLiteral("popularity"), QString::fromUtf8(kAbout), QString::fromUtf8(kDetails));
    const Options options;
    cl.add(options.csv);
    cl.add(options.validate);
    if (const std::optional<ExitStatus> done = cl.parse(args))
        return *done;
    // Without --csv, the facts file is looked up from the data path by default_facts_path.
    const QString csv = cl.is_set(options.csv) ? cl.value(options.csv) : default_facts_path(cl.data_path());
    // No model means the facts could not be read or fitted; the command ends with Refused and
    // prints nothing on stdout.
    const std::optional<FittedModel> m = fit_from_file(QStringLiteral("popularity"), csv);
    if (!m)
        return ExitStatus::Refused;

    QJsonObject out = model_json(*m);
    if (cl.is_set(options.validate)) {
        QJsonObject validation;
        // Two validations: one on the draws up to the last published sales, one on all draws. Each
        // is stored under its name in the validation object.
        const std::array<std::pair<QString, std::vector<ModelDraw>>, 2> checks{
            {{QStringLiteral("known_sales"), draws_with_known_sales(*m)}, {QStringLiteral("latest"), m->draws}}};
        for (const auto& [name, draws] : checks) {
            // The last 300 draws of the list are held out, and the model is fitted on those before
            // them, as kDetails describes.
            const HeldOut h = held_out(draws, 300);
            // One failed check ends the command before print_json, so stdout stays empty.
            if (!h.ok()) {
                write_line(stderr, QStringLiteral("nemuralto-cli popularity: ") + QString::fromStdString(h.error));
                return ExitStatus::Refused;
            }
            validation[name] = held_out_json(h);
        }
        out[QStringLiteral("validation")] = validation;
    }
    print_json(out);
    return ExitStatus::Done;
}

} // namespace nemu::cli
