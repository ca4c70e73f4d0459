// The account (収支) against sums worked out by hand: draws not drawn yet, won tiers whose amount is
// unknown, draws with only some amounts typed, and nothing drawn at all. Every total line adds up
// its draws and closes (prize - cost = balance), and the CSV and the JSON carry the same counts.

#include <QJsonArray>
#include <QtTest>

#include "record/account.h"

using namespace nemu;

namespace {

// A ticket of `units` for `draw`; tier 0..5 once checked, -1 before the draw.
TicketEntry ticket(int draw, int units, int tier)
{
    TicketEntry t;
    t.draw = draw;
    t.units = units;
    if (tier >= 0)
        t.tier = tier;
    return t;
}

// Amounts of tiers 1..4 of a draw, 0 for an amount not known.
DrawPrizes amounts(int draw, std::array<qint64, 4> yen)
{
    DrawPrizes p;
    p.draw = draw;
    for (size_t k = 0; k < 4; ++k)
        if (yen[k] > 0)
            p.yen[k + 1] = yen[k];
    return p;
}

QStringList csv_lines(const Account& a)
{
    QString text = QString::fromUtf8(account_csv(a));
    if (text.endsWith(QStringLiteral("\r\n")))
        text.chop(2);
    return text.split(QStringLiteral("\r\n"));
}

} // namespace

class AccountTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void totals_match_the_hand_sums_data()
    {
        QTest::addColumn<std::vector<TicketEntry>>("tickets");
        QTest::addColumn<std::vector<DrawPrizes>>("prizes");
        QTest::addColumn<QStringList>("expected"); // CSV lines that must be present

        const QString zero = QStringLiteral(",0,0,0,0,0,0,0,0,0,0,0,0,,");
        // A 1等 whose amount is unknown, and a ticket for a draw still to come: the 1等 is
        // neither lost money nor hidden, and the cost of draw 901 stays apart.
        QTest::newRow("unknown 1等 and an undrawn draw")
            << std::vector<TicketEntry>{ticket(2, 1, 1), ticket(901, 1, -1)} << std::vector<DrawPrizes>{}
            << QStringList{"2,1,1,200,1,0,0,0,0,未入力,未入力,1,1,,",
                           "901,1,1,200,,,,,,未抽選,未抽選,,,,",
                           "賞金確定の回" + zero,
                           "賞金未入力の回,1,1,200,1,0,0,0,0,未入力,未入力,1,1,,",
                           "抽選済みの計,1,1,200,1,0,0,0,0,未入力,未入力,1,1,,",
                           "未抽選の回,1,1,200,,,,,,未抽選,未抽選,,,,",
                           "合計,2,2,400,1,0,0,0,0,未入力,未入力,1,1,,",
                           "うち1〜4等の賞金確定" + zero};
        // Draw 10 won a 3等 whose amount is not typed; draw 11 won only 5等 (its 2等 and 3等
        // unknown do not matter to it, but keep it out of the comparison); draw 12 has every
        // amount. Random tickets at draw 12: 4 units x (1e8 + 6 x 1e7 + 216 x 3e5 + 9990 x 5000 +
        // 155400 x 1000) / 6096454 / 800 yen = 35.3 %.
        QTest::newRow("partial amounts")
            << std::vector<TicketEntry>{ticket(10, 1, 4), ticket(10, 1, 3), ticket(11, 2, 5), ticket(11, 1, 0),
                                        ticket(12, 4, 0)}
            << std::vector<DrawPrizes>{amounts(10, {200'000'000, 0, 0, 9'800}), amounts(11, {0, 0, 0, 7'000}),
                                       amounts(12, {100'000'000, 10'000'000, 300'000, 5'000})}
            << QStringList{"10,1,2,400,0,0,1,1,0,未入力,未入力,1,1,,",
                           "11,1,3,600,0,0,0,0,2,2000,1400,0,0,333.3,",
                           "12,1,4,800,0,0,0,0,0,0,-800,0,0,0.0,35.3",
                           "賞金確定の回,2,7,1400,0,0,0,0,2,2000,600,0,0,142.9,",
                           "賞金未入力の回,1,2,400,0,0,1,1,0,未入力,未入力,1,1,,",
                           "抽選済みの計,3,9,1800,0,0,1,1,2,未入力,未入力,1,1,,",
                           "未抽選の回" + zero,
                           "合計,3,9,1800,0,0,1,1,2,未入力,未入力,1,1,,",
                           "うち1〜4等の賞金確定,1,4,800,0,0,0,0,0,0,-800,0,0,0.0,35.3"};
        QTest::newRow("nothing drawn") << std::vector<TicketEntry>{ticket(50, 2, -1)} << std::vector<DrawPrizes>{}
                                       << QStringList{"賞金確定の回" + zero, "抽選済みの計" + zero,
                                                      "未抽選の回,1,2,400,,,,,,未抽選,未抽選,,,,",
                                                      "合計,1,2,400,,,,,,未抽選,未抽選,,,,",
                                                      "うち1〜4等の賞金確定" + zero};
        // 3 x 9,800 + 2 x 1,000 = 31,400 yen for 1,200: 2616.7 %; the undrawn 800 yen stay apart.
        QTest::newRow("known amounts and an undrawn draw")
            << std::vector<TicketEntry>{ticket(100, 3, 4), ticket(100, 2, 5), ticket(100, 1, 0), ticket(102, 4, -1)}
            << std::vector<DrawPrizes>{amounts(100, {0, 0, 0, 9'800})}
            << QStringList{"賞金確定の回,1,6,1200,0,0,0,3,2,31400,30200,0,0,2616.7,",
                           "抽選済みの計,1,6,1200,0,0,0,3,2,31400,30200,0,0,2616.7,",
                           "未抽選の回,1,4,800,,,,,,未抽選,未抽選,,,,", "合計,2,10,2000,0,0,0,3,2,未抽選,未抽選,0,0,,",
                           "うち1〜4等の賞金確定" + zero};
        QTest::newRow("no tickets") << std::vector<TicketEntry>{} << std::vector<DrawPrizes>{}
                                    << QStringList{"合計" + zero};
    }

    void totals_match_the_hand_sums()
    {
        QFETCH(std::vector<TicketEntry>, tickets);
        QFETCH(std::vector<DrawPrizes>, prizes);
        QFETCH(QStringList, expected);
        const Account a = make_account(tickets, prizes);
        const QStringList lines = csv_lines(a);
        QCOMPARE(lines.first(), QStringLiteral("抽選回,回数,口数,購入額,1等口数,2等口数,3等口数,4等口数,5等口数,当選金,"
                                               "収支,賞金未入力の回数,賞金未入力の当選口数,還元率(%),"
                                               "ランダムな購入の還元率(%)"));
        for (const QString& line : expected)
            QVERIFY2(lines.contains(line), qPrintable(line + QStringLiteral("\n\n") + lines.join(QLatin1Char('\n'))));

        // Each line is the sum of its parts, and all of them of the draws' rows.
        AccountSum rows;
        for (const AccountDraw& d : a.draws)
            rows.add(d);
        const auto same = [](const AccountSum& x, const AccountSum& y) {
            return x.draws == y.draws && x.undrawn_draws == y.undrawn_draws && x.unknown_draws == y.unknown_draws &&
                   x.units == y.units && x.cost == y.cost && x.tier_units == y.tier_units &&
                   x.unknown_units == y.unknown_units && x.known_prize == y.known_prize;
        };
        AccountSum drawn = a.known;
        drawn.add(a.unknown);
        AccountSum all = a.drawn;
        all.add(a.undrawn);
        QVERIFY(same(drawn, a.drawn));
        QVERIFY(same(all, a.all));
        QVERIFY(same(rows, a.all));
        for (const AccountLine& line : account_lines(a))
            if (const std::optional<qint64> prize = line.sum->prize())
                QCOMPARE(*line.sum->balance(), *prize - line.sum->cost);

        // The JSON gives every total line the CSV's counts and amounts.
        const QJsonObject totals = account_json(a).value(QStringLiteral("totals")).toObject();
        for (const AccountLine& line : account_lines(a)) {
            const QJsonObject o = totals.value(QLatin1String(line.key)).toObject();
            const QString csv = *std::find_if(lines.begin(), lines.end(), [&](const QString& l) {
                return l.startsWith(line.label + QLatin1Char(','));
            });
            const QStringList f = csv.split(QLatin1Char(','));
            QCOMPARE(QString::number(o.value(QStringLiteral("draws")).toInt()), f[1]);
            QCOMPARE(QString::number(o.value(QStringLiteral("units")).toInt()), f[2]);
            QCOMPARE(QString::number(o.value(QStringLiteral("cost")).toInteger()), f[3]);
            const QJsonValue prize = o.value(QStringLiteral("prize"));
            QCOMPARE(prize.isNull() ? QString() : QString::number(prize.toInteger()),
                     f[9].toLongLong() || f[9] == QLatin1String("0") ? f[9] : QString());
            if (!o.value(QStringLiteral("tier_units")).isNull()) {
                QCOMPARE(QString::number(o.value(QStringLiteral("unknown_prize_draws")).toInt()), f[11]);
                QCOMPARE(QString::number(o.value(QStringLiteral("unknown_prize_units")).toInt()), f[12]);
            }
            // Not drawn yet: the CSV's empty counts are the JSON's nulls.
            QCOMPARE(o.value(QStringLiteral("unknown_prize_draws")).isNull(), f[11].isEmpty());
            QCOMPARE(o.value(QStringLiteral("unknown_prize_units")).isNull(), f[12].isEmpty());
            QCOMPARE(o.value(QStringLiteral("return_share")).isNull(), f[13].isEmpty());
            QCOMPARE(o.value(QStringLiteral("random_return_share")).isNull(), f[14].isEmpty());
        }
    }

    // Sums that no 32-bit count holds stay exact; one that no 64-bit amount holds is flagged, not wrapped.
    void sums_past_32_bits_stay_exact()
    {
        std::vector<TicketEntry> tickets{ticket(1, 2'000'000'000, 5), ticket(2, 2'000'000'000, 5),
                                         ticket(3, 2'000'000'000, 5)};
        Account a = make_account(tickets, {});
        QCOMPARE(a.all.units, 6'000'000'000LL);
        QCOMPARE(a.all.cost, 1'200'000'000'000LL);
        QCOMPARE(a.all.tier_units[5], 6'000'000'000LL);
        QCOMPARE(a.all.prize(), std::optional<qint64>(6'000'000'000'000LL));
        QVERIFY(!a.all.too_large);
        QCOMPARE(account_json(a)[QStringLiteral("totals")][QStringLiteral("all")][QStringLiteral("units")].toInteger(),
                 6'000'000'000LL);

        tickets.push_back(ticket(4, 2'000'000'000, 1));
        a = make_account(tickets, {amounts(4, {10'000'000'000'000, 0, 0, 0})});
        QVERIFY(a.draws.back().too_large);
        QVERIFY(a.all.too_large);
        QVERIFY(!a.draws.front().too_large);
    }
};

QTEST_GUILESS_MAIN(AccountTest)
#include "test_account.moc"
