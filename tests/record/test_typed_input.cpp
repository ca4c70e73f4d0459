// Tickets and prize amounts as a player types them: what is read, and the refusals, which quote
// the value as typed.

#include <QtTest>

#include "record/typed_input.h"

using namespace nemu;

// Each data function feeds its slot one row at a time: a row with an empty refusal must be read,
// and any other row must be refused with a message that contains that part.
class TypedInputTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tickets_data()
    {
        QTest::addColumn<QString>("draw");
        QTest::addColumn<QString>("numbers");
        QTest::addColumn<QString>("units");
        QTest::addColumn<QString>("refusal"); // a part of the message; empty when read

        // Full-width digits, a full-width comma, an ideographic comma and spaces are all taken as
        // separators, and the numbers come back sorted, so 6,2,3,4,5,1 reads as 1 to 6.
        QTest::newRow("full-width") << "１２"
                                    << "６，２、3 4,5,1"
                                    << "２"
                                    << "";
        // An empty units field reads as 1 unit. Every accepted row must use draw 12 and the
        // numbers 1 to 6, because tickets() compares accepted rows against those fixed values.
        QTest::newRow("units left empty") << "12"
                                          << "1 2 3 4 5 6"
                                          << ""
                                          << "";
        // A refusal quotes the value exactly as typed in full-width parentheses, so the range
        // message for draw 0 ends with （0）.
        QTest::newRow("draw 0") << "0"
                                << "1,2,3,4,5,6"
                                << "1"
                                << "抽選回は1から9999までの数字で入力してください（0）";
        // A draw beyond the int range is refused, and its digits are quoted unchanged.
        QTest::newRow("draw past int") << "99999999999"
                                       << "1,2,3,4,5,6"
                                       << "1"
                                       << "（99999999999）";
        QTest::newRow("draw no number") << "abc"
                                        << "1,2,3,4,5,6"
                                        << "1"
                                        << "抽選回";
        // A leading plus sign is not accepted as part of a number.
        QTest::newRow("draw with a plus") << "+5"
                                          << "1,2,3,4,5,6"
                                          << "1"
                                          << "（+5）";
        // For a repeated number, only the repeated value is quoted, not the whole list.
        QTest::newRow("repeated") << "5"
                                  << "1,2,3,4,5,5"
                                  << "1"
                                  << "同じ数字が2つあります（5）";
        QTest::newRow("44") << "5"
                            << "1,2,3,4,5,44"
                            << "1"
                            << "数字は1から43までで入力してください（44）";
        // Too few numbers is matched only by the required count in its message.
        QTest::newRow("five numbers") << "5"
                                      << "1,2,3,4,5"
                                      << "1"
                                      << "6つ";
        // When one entry is not a number, the whole numbers field is quoted.
        QTest::newRow("a word") << "5"
                                << "1,2,3,4,5,x"
                                << "1"
                                << "（1,2,3,4,5,x）";
        QTest::newRow("units 0") << "5"
                                 << "1,2,3,4,5,6"
                                 << "0"
                                 << "口数は1から1000までの数字で入力してください（0）";
        QTest::newRow("units past int") << "5"
                                        << "1,2,3,4,5,6"
                                        << "99999999999"
                                        << "（99999999999）";
        // Digit grouping is refused for units, although prize amounts accept it.
        QTest::newRow("units with a comma") << "5"
                                            << "1,2,3,4,5,6"
                                            << "1,000"
                                            << "口数";
    }

    void tickets()
    {
        QFETCH(QString, draw);
        QFETCH(QString, numbers);
        QFETCH(QString, units);
        QFETCH(QString, refusal);
        const TypedTicket t = read_ticket(draw, numbers, units);
        // A refused row stops here. The produced error is printed on failure, so a wrong message
        // shows what was actually returned.
        if (!refusal.isEmpty()) {
            QVERIFY(!t.ok());
            QVERIFY2(t.error().contains(refusal), qPrintable(t.error()));
            return;
        }
        QVERIFY2(t.ok(), qPrintable(t.error()));
        QCOMPARE(t.ticket.draw, 12);
        QCOMPARE(t.ticket.numbers, (Numbers6{1, 2, 3, 4, 5, 6}));
        // Units of an accepted row is checked as 1 for an empty field and 2 otherwise, which
        // matches the two accepted rows.
        QCOMPARE(t.ticket.units, units.isEmpty() ? 1 : 2);
    }

    void prizes_data()
    {
        QTest::addColumn<QString>("tier");
        QTest::addColumn<QString>("yen");
        // The amount expected when read; refused rows carry 0, which is never compared.
        QTest::addColumn<qint64>("read");
        QTest::addColumn<QString>("refusal");

        QTest::newRow("plain") << "1"
                               << "1234500" << qint64(1'234'500) << "";
        // Commas must form groups of three and a trailing 円 is dropped, so 1,234,500円 reads as
        // 1234500.
        QTest::newRow("groups and 円") << "2"
                                       << "1,234,500円" << qint64(1'234'500) << "";
        QTest::newRow("full-width") << "４"
                                    << "９，８００円" << qint64(9'800) << "";
        // Zero is accepted, so the lower end of the range is inclusive.
        QTest::newRow("zero") << "3"
                              << "0" << qint64(0) << "";
        // Groups that are not three digits long get the general format message, which quotes the
        // whole amount.
        QTest::newRow("commas not in threes")
            << "1"
            << "1,2,3円" << qint64(0) << "賞金は円単位の数字で入力してください（1,2,3円）";
        QTest::newRow("a short group") << "1"
                                       << "1234,50" << qint64(0) << "円単位";
        // A minus sign gets the range message, while a plus sign below gets the format message.
        QTest::newRow("negative") << "1"
                                  << "-1" << qint64(0) << "賞金は0円から100,000,000,000円までで入力してください（-1）";
        // 999,999,999,999 is above the upper limit of 100,000,000,000 yen.
        QTest::newRow("too much") << "1"
                                  << "999,999,999,999" << qint64(0) << "（999,999,999,999）";
        QTest::newRow("plus") << "1"
                              << "+5" << qint64(0) << "円単位";
        QTest::newRow("exponent") << "1"
                                  << "1e9" << qint64(0) << "円単位";
        // An empty amount is refused rather than read as 0.
        QTest::newRow("empty") << "1"
                               << "" << qint64(0) << "円単位";
        // Tier 5 has its own fixed-amount message, separate from the 1 to 4 range message used for
        // other tiers.
        QTest::newRow("tier 5") << "5"
                                << "1000" << qint64(0) << "5等の賞金は1,000円で決まっています";
        QTest::newRow("tier 99") << "99"
                                 << "1000" << qint64(0) << "等級は1から4までで入力してください（99）";
        QTest::newRow("tier 0") << "0"
                                << "1000" << qint64(0) << "（0）";
        QTest::newRow("tier word") << "x"
                                   << "1000" << qint64(0) << "等級";
    }

    void prizes()
    {
        QFETCH(QString, tier);
        QFETCH(QString, yen);
        QFETCH(qint64, read);
        QFETCH(QString, refusal);
        // Every row passes the draw as a full-width ７, so each accepted row also checks that this
        // draw reads as 7.
        const TypedPrize p = read_prize(QStringLiteral("７"), tier, yen);
        if (!refusal.isEmpty()) {
            QVERIFY(!p.ok());
            QVERIFY2(p.error().contains(refusal), qPrintable(p.error()));
            return;
        }
        QVERIFY2(p.ok(), qPrintable(p.error()));
        QCOMPARE(p.draw, 7);
        QCOMPARE(p.yen, read);
    }
};

QTEST_GUILESS_MAIN(TypedInputTest)
#include "test_typed_input.moc"
