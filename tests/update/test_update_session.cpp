// The online update against the local results site on 127.0.0.1: requests, page order, faults of
// the server, and what reaches loto6.dat.

#include <memory>

#include <QtTest>

#include "update/update_session.h"
#include "update/update_support.h"

using namespace nemu;
using namespace nemu::testing;
using results::Fault;

namespace {

// The shipped history (draws 1..900), an update session on it and the site to update from.
struct Run {
    ProgramDir program;
    DrawHistory history;
    DownloadedDraws downloaded;
    std::unique_ptr<results::ResultsServer> site;
    std::unique_ptr<UpdateSession> session;
    QStringList requested;
    QList<int> bars;
    QStringList statuses;

    Run(std::unique_ptr<results::ResultsServer> server, const QDate& today)
        : site(std::move(server))
    {
        load_draw_file(history, program.data_path());
        session = std::make_unique<UpdateSession>(history, downloaded);
        session->set_host(QStringLiteral("127.0.0.1"));
        session->set_port(site ? site->serverPort() : closed_port());
        session->set_today(today);
        session->set_pause_ms(2);
        session->set_data_path(program.data_path());
        QObject::connect(session.get(), &UpdateSession::page_requested, [this](const QString& p) { requested << p; });
        QObject::connect(session.get(), &UpdateSession::progress_changed, [this](int v) { bars << v; });
        QObject::connect(session.get(), &UpdateSession::status_changed, [this](const QString& t) { statuses << t; });
    }

    // Runs the update to its end and gives the outcome.
    UpdateSession::Outcome run()
    {
        QSignalSpy finished(session.get(), &UpdateSession::finished);
        session->start();
        if (!finished.wait(60000))
            return UpdateSession::Outcome(-1);
        return finished.first().first().value<UpdateSession::Outcome>();
    }

    // Starts from `h` instead of the shipped history.
    void use(const DrawHistory& h)
    {
        program.use(h);
        history = DrawHistory{};
        load_draw_file(history, program.data_path());
    }

    QByteArray file() const { return file_bytes(program.data_path()); }
    int times_requested(const QString& path) const { return int(requested.count(path)); }
};

QStringList month_paths(int era_year, int month, int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i) {
        out << month_page_path(era_year, month);
        if (--month == 0) {
            month = 12;
            --era_year;
        }
    }
    return out;
}

QStringList block_paths(int first, int last)
{
    QStringList out;
    for (int d = first; d <= last; d += 50)
        out << block_page_path(d);
    return out;
}

} // namespace

class UpdateSessionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The current month has no draws yet, the eleven months before it have, the twelfth earlier
    // month has none: eleven monthly pages are read, then every block page from draw 1 on.
    void update_from_the_shipped_history()
    {
        Run r(start_site(999, QDate(2015, 9, 5), 11), QDate(2015, 10, 3));
        QCOMPARE(r.run(), UpdateSession::Outcome::Completed);

        // The first request, byte for byte: the host as set, no port, nothing after the empty line.
        QCOMPARE(r.site->requests().first(), QByteArray("GET /miniloto/lt6-h2710.html HTTP/1.0\r\n"
                                                        "User-Agent: TORVANEX/1.00\r\n"
                                                        "Host: 127.0.0.1\r\n"
                                                        "\r\n"));
        QStringList expected = month_paths(27, 10, 13) + block_paths(1, 1001);
        QCOMPARE(r.requested, expected);
        QCOMPARE(r.site->paths(), expected);
        for (const QByteArray& request : r.site->requests())
            QVERIFY(request.startsWith("GET /miniloto/") &&
                    request.endsWith(" HTTP/1.0\r\nUser-Agent: TORVANEX/1.00\r\n"
                                     "Host: 127.0.0.1\r\n\r\n"));
        QCOMPARE(r.bars, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 12}));
        QCOMPARE(r.statuses.mid(0, 13), QStringList(13, update_text::kDownloading));
        QCOMPARE(r.statuses.mid(13), QStringList(21, update_text::kPleaseWait));

        QCOMPARE(r.session->merged_draws(), 999);
        QCOMPARE(different_draw(r.file(), expected_draw_file(999)), 0);
        QCOMPARE(r.history.draw_count, 999);
        QCOMPARE(encode_draw_file(r.history), expected_draw_file(999));
    }

    // The walk goes from January to December of the year before, for as many months as the site
    // has pages; the bar stays at 12.
    void january_follows_december()
    {
        // Draw 430 is the last of January 2009; the site keeps fourteen monthly pages.
        Run r(start_site(430, QDate(2009, 1, 31), 14), QDate(2009, 1, 31));
        QCOMPARE(r.run(), UpdateSession::Outcome::Completed);
        const QStringList months = month_paths(21, 1, 16);
        QCOMPARE(months.mid(0, 2),
                 (QStringList{QStringLiteral("miniloto/lt6-h2101.html"), QStringLiteral("miniloto/lt6-h2012.html")}));
        QCOMPARE(months.mid(12, 2),
                 (QStringList{QStringLiteral("miniloto/lt6-h2001.html"), QStringLiteral("miniloto/lt6-h1912.html")}));
        QCOMPARE(r.requested, months + block_paths(1, 451));
        QCOMPARE(r.bars, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 12, 12, 12, 12}));
        QCOMPARE(r.session->merged_draws(), 430);
        QCOMPARE(different_draw(r.file(), shipped_draw_file()), 0);
        QCOMPARE(r.history.draw_count, 900);
    }

    // Every page fault of a server: the update completes and loto6.dat holds every draw right.
    // Site: draws 1..999 on 2015-09-05 with thirteen monthly pages (back to September 2014, so
    // that the monthly pages alone hold draws 901..999); the update starts in September 2015.
    void bad_pages_lose_nothing_data()
    {
        QTest::addColumn<QStringList>("faults"); // path=kind[:times]
        QTest::addColumn<QString>("options"); // packets, mixed-case, close-at-once, beyond-999, no-length
        QTest::addColumn<int>("last_draw"); // the file ends up with the real draws 1..last_draw
        QTest::addColumn<QString>("path"); // a page whose number of requests is checked
        QTest::addColumn<int>("times");
        const QString m2709 = QStringLiteral("miniloto/lt6-h2709.html");
        const QString m2708 = QStringLiteral("miniloto/lt6-h2708.html");
        const QString m2607 = QStringLiteral("miniloto/lt6-h2607.html");
        const QString no901 = QStringLiteral("miniloto/loto60901.html=404"); // 901..999 from the monthly pages
        QTest::newRow("302 on a monthly page")
            << QStringList{m2708 + QStringLiteral("=302")} << QString() << 999 << m2607 << 0;
        QTest::newRow("connection reset")
            << QStringList{m2709 + QStringLiteral("=reset")} << QString() << 999 << m2607 << 0;
        QTest::newRow("empty response") << QStringList{m2709 + QStringLiteral("=empty")} << QString() << 999 << m2607
                                        << 0;
        QTest::newRow("connections closed at once")
            << QStringList{} << QStringLiteral("close-at-once") << 900 << block_page_path(51) << 0;
        QTest::newRow("packets of 7 bytes") << QStringList{no901} << QStringLiteral("packets") << 999 << m2709 << 1;
        QTest::newRow("tags in mixed case") << QStringList{no901} << QStringLiteral("mixed-case") << 999 << m2709 << 1;
        QTest::newRow("monthly page cut once")
            << QStringList{m2709 + QStringLiteral("=truncate:1"), no901} << QString() << 999 << m2709 << 2;
        QTest::newRow("monthly page always cut")
            << QStringList{m2709 + QStringLiteral("=truncate")} << QString() << 999 << m2709 << kMonthReadAttempts;
        QTest::newRow("draw number not a number")
            << QStringList{m2708 + QStringLiteral("=non-numeric")} << QString() << 999 << m2708 << kMonthReadAttempts;
        QTest::newRow("block page cut") << QStringList{QStringLiteral("miniloto/loto60051.html=truncate")} << QString()
                                        << 999 << block_page_path(101) << 1;
        QTest::newRow("number cell not a number") << QStringList{QStringLiteral("miniloto/loto60051.html=non-numeric")}
                                                  << QString() << 999 << block_page_path(101) << 1;
        QTest::newRow("oversized block page") << QStringList{QStringLiteral("miniloto/loto60101.html=oversized")}
                                              << QString() << 999 << block_page_path(151) << 1;
        // A connection reset in the middle of a response that announces no length: the part
        // received is read as the page.
        QTest::newRow("reset in a page without its length")
            << QStringList{QStringLiteral("miniloto/loto60051.html=reset-in-body")} << QStringLiteral("no-length")
            << 999 << block_page_path(101) << 1;
        QTest::newRow("302 on a block page") << QStringList{QStringLiteral("miniloto/loto60451.html=302")} << QString()
                                             << 999 << block_page_path(501) << 0;
        // Draws 1000..1010 on the monthly page and the block pages must not land on draws 100..101.
        QTest::newRow("draws beyond 999") << QStringList{QStringLiteral("miniloto/loto60051.html=404")}
                                          << QStringLiteral("beyond-999") << 999 << block_page_path(101) << 0;
    }
    void bad_pages_lose_nothing()
    {
        QFETCH(QStringList, faults);
        QFETCH(QString, options);
        QFETCH(int, last_draw);
        QFETCH(QString, path);
        QFETCH(int, times);
        const bool beyond = options == QLatin1String("beyond-999");
        const QDate today = beyond ? QDate(2015, 9, 30) : QDate(2015, 9, 5);
        Run r(start_site(beyond ? 1010 : 999, today, 13, options == QLatin1String("mixed-case")), today);
        if (options == QLatin1String("packets"))
            r.site->set_packets(7, 0);
        r.site->set_close_at_once(options == QLatin1String("close-at-once"));
        r.site->set_content_length(options != QLatin1String("no-length"));
        for (const QString& rule : faults) {
            const QStringList parts = rule.split(QLatin1Char('='));
            const QStringList kind = parts[1].split(QLatin1Char(':'));
            r.site->set_fault(parts[0], *results::fault_from_name(kind[0]), kind.size() > 1 ? kind[1].toInt() : -1);
        }

        QCOMPARE(r.run(), UpdateSession::Outcome::Completed);
        QCOMPARE(r.times_requested(path), times);
        QCOMPARE(different_draw(r.file(), expected_draw_file(last_draw)), 0);
        QCOMPARE(r.history.draw_count, last_draw);
    }

    // Draws that the download does not deliver keep what the history holds, whatever it is.
    void draws_not_delivered_keep_the_history()
    {
        Run r(start_site(999, QDate(2015, 9, 5), 13), QDate(2015, 9, 5));
        r.site->set_fault(block_page_path(451), Fault::NotFound);
        set_draw(r.history, 20, {1, 2, 3, 4, 5, 6}, 7); // delivered by block 1: corrected
        set_draw(r.history, 600, {10, 20, 30, 40, 41, 42}, 43); // not delivered: kept
        QCOMPARE(r.run(), UpdateSession::Outcome::Completed);

        DrawHistory expected = real_history(999);
        set_draw(expected, 600, {10, 20, 30, 40, 41, 42}, 43);
        QCOMPARE(different_draw(r.file(), encode_draw_file(expected)), 0);
        QCOMPARE(r.history.draw_count, 999);
        QVERIFY(!r.downloaded.read.test(600));
    }

    // A history of draws 1200..2000 brought up to the newest draw 2099: the walk goes through the
    // block pages past draw 999 to the first that is missing, and each draw lands in its record.
    void update_of_a_history_starting_at_1200()
    {
        Run r(start_site(2099, last_real_date()), last_real_date());
        r.use(history_of_draws(1200, 2000));
        QCOMPARE(r.history.first_draw, 1200);
        QCOMPARE(r.history.draw_count, 801);
        QCOMPARE(r.run(), UpdateSession::Outcome::Completed);

        // Twelve monthly pages (June 2025 to May 2026), two missing ones, then every block page.
        QCOMPARE(r.requested, month_paths(38, 5, 14) + block_paths(1, 2101));
        QVERIFY(r.requested.contains(QStringLiteral("miniloto/loto61001.html")));
        QCOMPARE(r.requested.last(), QStringLiteral("miniloto/loto62101.html"));
        QCOMPARE(r.session->merged_draws(), 900);
        QCOMPARE(r.session->room().count, 0);
        QCOMPARE(r.session->dropped_draws(), 0);
        QCOMPARE(different_draw(r.file(), encode_draw_file(history_of_draws(1200, 2099))), 0);
        QCOMPARE(r.history.first_draw, 1200);
        QCOMPARE(r.history.draw_count, 900);
        QVERIFY(r.downloaded.read.test(2099));
        QVERIFY(r.downloaded.read.test(1)); // read, but before the history's start
    }

    // A full history (draws 1101..2099) and six new draws 2100..2105 that do not fit: the offer to
    // make room is made once; Yes drops the oldest 100 draws and merges, No writes what fits.
    void full_history_offers_room_data()
    {
        QTest::addColumn<QString>("answer"); // "yes", "no", "none" (nobody asked), "stop" (stopped while asked)
        QTest::newRow("yes") << QStringLiteral("yes");
        QTest::newRow("no") << QStringLiteral("no");
        QTest::newRow("nobody asked") << QStringLiteral("none");
        QTest::newRow("stopped while asked") << QStringLiteral("stop");
    }
    void full_history_offers_room()
    {
        QFETCH(QString, answer);
        const QTemporaryDir dir;
        const QString csv = results_csv_with_new_draws(dir, 6);
        const QDate today = last_real_date().addDays(18);
        Run r(start_site(2105, today, 12, false, csv), today);
        const DrawHistory full = history_of_draws(1101, 2099);
        r.use(full);
        QCOMPARE(r.history.draw_count, 999);
        QList<RoomNeeded> asked;
        if (answer != QLatin1String("none")) {
            r.session->set_make_room([&](const RoomNeeded& room) {
                asked << room;
                if (answer == QLatin1String("stop"))
                    r.session->stop();
                return answer != QLatin1String("no");
            });
        }

        if (answer == QLatin1String("stop")) {
            QSignalSpy finished(r.session.get(), &UpdateSession::finished);
            r.session->start();
            // The question is asked inside the session's last step, which has returned when the
            // wait sees it; a stopped session sends nothing after that.
            QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 1, 60000);
            QCOMPARE(finished.size(), 0);
            QVERIFY(!r.session->running());
            QCOMPARE(r.file(), encode_draw_file(full));
            QCOMPARE(encode_draw_file(r.history), encode_draw_file(full));
            return;
        }
        QCOMPARE(r.run(), UpdateSession::Outcome::Completed);
        QCOMPARE(r.requested.last(), block_page_path(2151));
        const RoomNeeded& room = r.session->room();
        QCOMPARE((QList<int>{room.count, room.first, room.last, room.drop, room.first_draw}),
                 (QList<int>{6, 2100, 2105, 100, 1101}));
        if (answer != QLatin1String("none")) {
            QCOMPARE(asked.size(), 1);
            QCOMPARE(asked[0].drop, 100);
        }
        if (answer == QLatin1String("yes")) {
            QCOMPARE(r.session->dropped_draws(), 100);
            QCOMPARE(r.file(), encode_draw_file(history_of_draws(1201, 2105, csv)));
            QCOMPARE(r.history.first_draw, 1201);
            QCOMPARE(r.history.draw_count, 905);
            QCOMPARE(r.session->merged_draws(), 905);
        } else {
            QCOMPARE(r.session->dropped_draws(), 0);
            QCOMPARE(r.file(), encode_draw_file(full));
            QCOMPARE(r.history.first_draw, 1101);
            QCOMPARE(r.history.draw_count, 999);
        }
    }

    void network_error_writes_nothing_data()
    {
        QTest::addColumn<QString>("site"); // "down", "gone" (at the first block page) or "broken"
        QTest::addColumn<QString>("broken_page"); // reset half-way through its body, after its length
        QTest::addColumn<bool>("packets");
        QTest::addColumn<bool>("read_999"); // the draws read before the error are kept
        QTest::newRow("connection refused") << QStringLiteral("down") << QString() << false << false;
        QTest::newRow("site gone in the middle") << QStringLiteral("gone") << QString() << false << true;
        QTest::newRow("connection broken in the first page")
            << QStringLiteral("broken") << QStringLiteral("miniloto/lt6-h2709.html") << false << false;
        QTest::newRow("connection broken in a block page")
            << QStringLiteral("broken") << block_page_path(51) << false << true;
        QTest::newRow("connection broken after small packets")
            << QStringLiteral("broken") << block_page_path(901) << true << true;
    }
    void network_error_writes_nothing()
    {
        QFETCH(QString, site);
        QFETCH(QString, broken_page);
        QFETCH(bool, packets);
        QFETCH(bool, read_999);
        Run r(site != QLatin1String("down") ? start_site(999, QDate(2015, 9, 5), 13) : nullptr, QDate(2015, 9, 5));
        if (site == QLatin1String("gone"))
            QObject::connect(r.session.get(), &UpdateSession::page_requested, [&r](const QString& p) {
                if (p == block_page_path(1))
                    r.site->close(); // the next connection is refused
            });
        if (!broken_page.isEmpty())
            r.site->set_fault(broken_page, Fault::ResetInBody);
        if (packets)
            r.site->set_packets(512, 0);
        const DrawHistory before = r.history;
        QCOMPARE(r.run(), UpdateSession::Outcome::NetworkError);
        QVERIFY(!r.session->running());
        if (!broken_page.isEmpty())
            QCOMPARE(r.requested.last(), broken_page);
        QCOMPARE(different_draw(r.file(), shipped_draw_file()), 0);
        QCOMPARE(encode_draw_file(r.history), encode_draw_file(before));
        QCOMPARE(r.history.draw_count, before.draw_count);
        QCOMPARE(r.downloaded.read.test(999), read_999);
        // Nothing of the broken page reaches the draws read.
        if (broken_page == block_page_path(51))
            QVERIFY(!r.downloaded.read.test(51));
    }

    void failed_write_keeps_file_and_tables()
    {
        Run r(start_site(999, QDate(2015, 9, 5), 2), QDate(2015, 9, 5));
        const DrawHistory before = r.history;
        UpdateSession::Outcome outcome;
        {
            const FileSizeLimit limit(20000);
            outcome = r.run();
        }
        QCOMPARE(outcome, UpdateSession::Outcome::WriteFailed);
        QCOMPARE(different_draw(r.file(), shipped_draw_file()), 0);
        QCOMPARE(QDir(r.program.path()).entryList(QDir::Files), QStringList{QStringLiteral("loto6.dat")});
        QCOMPARE(encode_draw_file(r.history), encode_draw_file(before));
        QCOMPARE(r.history.draw_count, 900);
        QVERIFY(!r.session->running());

        // The next update writes the file.
        QCOMPARE(r.run(), UpdateSession::Outcome::Completed);
        QCOMPARE(different_draw(r.file(), expected_draw_file(999)), 0);
    }
};

QTEST_GUILESS_MAIN(UpdateSessionTest)
#include "test_update_session.moc"
