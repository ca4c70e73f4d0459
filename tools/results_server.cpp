// nemu-results-server: the local draw results site on 127.0.0.1, for trying the online update
// without the real site.

#include <cstdio>

#include <QCommandLineParser>
#include <QCoreApplication>

#include "results_site.h"

using nemu::results::Fault;

// Reads the options, loads the CSV, configures the site and the server, then runs the event loop
// until the process is stopped. Every rejected value prints a message on stderr and returns 2
// before anything listens.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("nemu-results-server"));

    QCommandLineParser p;
    p.setApplicationDescription(
        QStringLiteral("Serves the monthly pages (miniloto/lt6-hYYMM.html) and the fifty-draw pages\n"
                       "(miniloto/loto6NNNN.html) of the draw results on 127.0.0.1, built from a results CSV."));
    p.addHelpOption();
    // The defaults are strings that are checked like user input below. A newest of 0 means the
    // last draw of the file, and a packet-size of 0 sends each response whole. --today has no
    // default, so only isSet decides whether it applies.
    p.addOptions({
        {QStringLiteral("port"), QStringLiteral("TCP port to listen on (default 8080)."), QStringLiteral("port"),
         QStringLiteral("8080")},
        {QStringLiteral("csv"), QStringLiteral("Results file draw,date,n1..n6,bonus (default: the project's)."),
         QStringLiteral("file"), QStringLiteral(NEMU_RESULTS_CSV)},
        {QStringLiteral("newest"), QStringLiteral("Newest draw published (default: the last of the file)."),
         QStringLiteral("draw"), QStringLiteral("0")},
        {QStringLiteral("today"), QStringLiteral("The site's today, YYYY-MM-DD (default: the newest draw's date)."),
         QStringLiteral("date")},
        {QStringLiteral("months"), QStringLiteral("Monthly pages kept, today's month included (default 12)."),
         QStringLiteral("n"), QStringLiteral("12")},
        {QStringLiteral("mixed-case"), QStringLiteral("Write the bold tags alternately as <b> and <B>.")},
        {QStringLiteral("packet-size"), QStringLiteral("Send responses in packets of this many bytes."),
         QStringLiteral("bytes"), QStringLiteral("0")},
        {QStringLiteral("packet-delay-ms"), QStringLiteral("Pause between packets (default 2)."), QStringLiteral("ms"),
         QStringLiteral("2")},
        {QStringLiteral("close-at-once"), QStringLiteral("Close every connection as soon as it is accepted.")},
        {QStringLiteral("no-content-length"), QStringLiteral("Send responses without a Content-Length header.")},
        {QStringLiteral("fault"),
         QStringLiteral("Spoil a page: PATH=KIND[:TIMES], KIND one of 404, 302, empty, reset, "
                        "reset-in-body, truncate, non-numeric, oversized; TIMES requests (default every). Repeatable."),
         QStringLiteral("rule")},
    });
    p.process(app);

    auto fail = [](const QString& text) {
        std::fprintf(stderr, "nemu-results-server: %s\n", qPrintable(text));
        return 2;
    };

    nemu::results::ResultsSite site;
    QString error;
    if (!site.load_csv(p.value(QStringLiteral("csv")), &error))
        return fail(error);
    nemu::results::SiteOptions options;
    bool ok = true;
    options.newest = p.value(QStringLiteral("newest")).toInt(&ok);
    if (!ok || options.newest < 0)
        return fail(QStringLiteral("bad --newest"));
    // Left unset, options.today stays invalid and the site takes the newest published draw's date
    // instead.
    if (p.isSet(QStringLiteral("today"))) {
        options.today = QDate::fromString(p.value(QStringLiteral("today")), Qt::ISODate);
        if (!options.today.isValid())
            return fail(QStringLiteral("bad --today (YYYY-MM-DD)"));
    }
    options.months = p.value(QStringLiteral("months")).toInt(&ok);
    if (!ok || options.months < 0)
        return fail(QStringLiteral("bad --months"));
    options.mixed_case = p.isSet(QStringLiteral("mixed-case"));
    // The options go in before the server is built. ResultsServer takes the site by value, so the
    // server's copy carries these options, and later changes to site would not reach it.
    site.set_options(options);

    nemu::results::ResultsServer server(site);
    const int packet = p.value(QStringLiteral("packet-size")).toInt(&ok);
    if (!ok || packet < 0)
        return fail(QStringLiteral("bad --packet-size"));
    const int delay = p.value(QStringLiteral("packet-delay-ms")).toInt(&ok);
    if (!ok || delay < 0)
        return fail(QStringLiteral("bad --packet-delay-ms"));
    server.set_packets(packet, delay);
    server.set_close_at_once(p.isSet(QStringLiteral("close-at-once")));
    server.set_content_length(!p.isSet(QStringLiteral("no-content-length")));
    // Each rule reads PATH=KIND[:TIMES]. For example, "/miniloto/loto60001.html=truncate:2"
    // becomes path "miniloto/loto60001.html", kind truncate and times 2. Without ":" times stays
    // -1, meaning every request; times 0 is accepted but never fires.
    for (const QString& rule : p.values(QStringLiteral("fault"))) {
        const qsizetype eq = rule.indexOf(QLatin1Char('='));
        // Rejects a rule without "=" or with nothing before it.
        if (eq <= 0)
            return fail(QStringLiteral("bad --fault %1").arg(rule));
        QString kind = rule.mid(eq + 1);
        int times = -1;
        if (const qsizetype colon = kind.indexOf(QLatin1Char(':')); colon >= 0) {
            times = kind.mid(colon + 1).toInt(&ok);
            if (!ok || times < 0)
                return fail(QStringLiteral("bad --fault %1").arg(rule));
            kind.truncate(colon);
        }
        const auto fault = nemu::results::fault_from_name(kind);
        if (!fault)
            return fail(QStringLiteral("unknown fault kind %1").arg(kind));
        // The leading slash is dropped because respond() looks rules up by the request path after
        // removing its own leading slash.
        QString path = rule.left(eq);
        if (path.startsWith(QLatin1Char('/')))
            path.remove(0, 1);
        server.set_fault(path, *fault, times);
    }

    // Port 0 asks the system for a free port; the printed line reports the port actually bound,
    // through serverPort().
    const quint16 port = static_cast<quint16>(p.value(QStringLiteral("port")).toUInt(&ok));
    if (!ok)
        return fail(QStringLiteral("bad --port"));
    if (!server.listen_local(port))
        return fail(QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(port).arg(server.errorString()));

    std::printf("serving draws 1..%d, today %s, on http://127.0.0.1:%u/\n", site.newest(),
                qPrintable(site.today().toString(Qt::ISODate)), unsigned(server.serverPort()));
    std::printf("monthly pages: %s\n", qPrintable(site.month_paths().join(QLatin1Char(' '))));
    std::fflush(stdout);
    // Logs one line per handled request; a status of 0 means the connection ended without a
    // response and prints as "closed".
    QObject::connect(&server, &nemu::results::ResultsServer::request_handled, [](const QString& path, int status) {
        std::printf("%s %s\n", status ? qPrintable(QString::number(status)) : "closed", qPrintable(path));
        std::fflush(stdout);
    });
    return QCoreApplication::exec();
}
