// Checking a prediction when its draw comes in: the marks of the drawn numbers on the combination
// pages and the 当選確認 command.

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "app/prize_check.h"
#include "base/format.h"
#include "engine/draw_history.h"
#include "gui/object_names.h"
#include "gui/record/record_store.h"
#include "history/draw_csv.h"
#include "record/record_db.h"
#include "support/fake_dialogs.h"
#include "support/fixtures.h"
#include "support/program.h"

using namespace nemu;
using namespace nemu::testing;

namespace {

constexpr int kLast = 200; // draws 1..200 entered; the next draw is 201

struct Program : RealDrawsProgram {
    Program()
        : RealDrawsProgram(kLast)
    {}

    QString last_message()
    {
        if (dialogs.messages.empty())
            return {};
        const ShownMessage m = dialogs.messages.back();
        dialogs.messages.clear();
        if (m.icon != MessageIcon::Information || m.title != QStringLiteral("情報"))
            return QStringLiteral("not an information box");
        return m.text;
    }

    // Every number label of the shown page against the marks `draw` calls for ("" when none).
    void verify_marks(const std::optional<DrawOutcome>& draw, int* marked = nullptr) const
    {
        const int page = main->selected_page();
        int count = 0;
        for (int c = 1; c <= 30; ++c)
            for (int s = 1; s <= 6; ++s) {
                const int v = session.engine().combo_table[page][c][s];
                QString want;
                if (draw && std::ranges::find(draw->main, v) != draw->main.end())
                    want = QStringLiteral("main");
                else if (draw && v == draw->bonus)
                    want = QStringLiteral("bonus");
                QLabel* l = main->lab_kumi(s, c - 1);
                QCOMPARE(l->text(), format_00(v)); // the text stays the number
                QCOMPARE(l->property("drawn").toString(), want);
                const char* colour = want.isEmpty() ? "#404040" : want == QLatin1String("main") ? "#d82a10" : "#165cd8";
                QCOMPARE(l->palette().color(QPalette::WindowText).name(), QString::fromLatin1(colour));
                count += !want.isEmpty();
            }
        if (marked)
            *marked = count;
    }
};

} // namespace

class PrizeCheckTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void message_text()
    {
        ComboTable t{};
        for (auto& page : t)
            for (auto& combo : page)
                combo.fill(-1);
        const DrawOutcome d{{1, 2, 3, 4, 5, 6}, 7};
        const auto put = [&t](int page, int pos, std::array<int16_t, 6> nums) {
            for (int s = 1; s <= 6; ++s)
                t[page][pos][s] = nums[s - 1];
        };
        put(1, 1, {10, 11, 12, 13, 14, 15}); // nothing
        put(1, 2, {1, 2, 3, 4, 5, 7}); // 2nd: five and the bonus
        put(2, 14, {1, 2, 3, 4, 20, 21}); // 4th
        put(4, 30, {1, 2, 3, 7, 20, 21}); // 5th: the bonus does not count
        const QString text = prize_check_text(t, d, 1234, false);
        QCOMPARE(text, QStringLiteral("第1234回の抽選結果: 01 02 03 04 05 06 ボーナス 07\n\n"
                                      "当選した組み合せ: 1等 0通り・2等 1通り・3等 0通り・4等 1通り・5等 1通り\n\n"
                                      "組み合せ1 の 2番目: 2等\n組み合せ2 の 14番目: 4等\n組み合せ4 の 30番目: 5等"));
        put(1, 2, {30, 31, 32, 33, 34, 35});
        put(2, 14, {30, 31, 32, 33, 34, 36});
        put(4, 30, {30, 31, 32, 33, 34, 37});
        QVERIFY(prize_check_text(t, d, 45, true)
                    .startsWith(QStringLiteral("第045回の抽選結果: 01 02 03 04 05 06 ボーナス 07\n"
                                               "（この予想は第045回の抽選データを含めて作られています。）\n")));
        QVERIFY(prize_check_text(t, d, 45, true).endsWith(QStringLiteral("\n当選した組み合せはありません。")));
    }

    // A prediction for the next draw: nothing marked until the draw comes in, then its numbers
    // on every page and after a re-combination; the check lists what score_combinations finds.
    void draw_comes_in()
    {
        Program p;
        p.menu("yosou_kakunin");
        QCOMPARE(p.last_message(), QStringLiteral("予想されていません。"));

        p.predict(1);
        QCOMPARE(p.session.prediction().target_draw_number(), kLast + 1);
        QVERIFY(!p.session.prediction().target_seen);
        p.verify_marks(std::nullopt);
        p.menu("yosou_kakunin");
        QCOMPARE(p.last_message(), QStringLiteral("第201回の抽選データがまだ入力されていません。"));

        // Old draws are dropped first: the predicted draw comes in at another record.
        QVERIFY(drop_oldest_draws(p.session.history(), 10));
        p.session.announce_history_changed(1, kMaxDraws);
        p.verify_marks(std::nullopt);
        p.enter(kLast + 1);
        QCOMPARE(p.session.history().record_of(kLast + 1), kLast + 1 - 10);

        const std::optional<DrawOutcome> drawn = draw_outcome(p.all, kLast + 1);
        QVERIFY(drawn);
        int marked = 0;
        p.verify_marks(drawn, &marked);
        QVERIFY(marked > 0);
        p.main->select_combo_page(3);
        p.verify_marks(drawn);

        p.menu("yosou_kakunin");
        const QString text = p.last_message();
        const ComboScore score = score_combinations(p.session.engine().combo_table, *drawn);
        QCOMPARE(score.tickets, kCombosPerTarget);
        int winners = 0;
        QStringList tiers;
        for (int t = 1; t <= kPrizeTiers; ++t) {
            tiers << QStringLiteral("%1等 %2通り").arg(t).arg(score.tier_counts[t]);
            winners += score.tier_counts[t];
        }
        QVERIFY2(text.contains(QStringLiteral("\n当選した組み合せ: %1\n").arg(tiers.join(u'・'))), qPrintable(text));
        for (const ComboTier& c : score.combos)
            if (c.tier != PrizeTier::None)
                QVERIFY(text.contains(
                    QStringLiteral("組み合せ%1 の %2番目: %3等").arg(c.page).arg(c.position).arg(int(c.tier))));
        QCOMPARE(int(text.count(QStringLiteral("番目: "))), winners);
        QVERIFY(!text.contains(QStringLiteral("含めて")));

        p.menu("yosou_kumi");
        QCOMPARE(p.main->selected_page(), 1);
        p.verify_marks(drawn);
    }

    // An import that moves the history past the predicted draw leaves its result in the record:
    // the check and the marks use it.
    void draw_kept_only_by_the_record()
    {
        Program p;
        p.predict(1);
        QVERIFY(p.session.prediction_state() == Session::PredictionState::Made);
        std::vector<RealDraw> later = draws_from_history(real_history(kLast + 60), 1);
        later.erase(later.begin(), later.begin() + kLast + 1); // only draws from 202 on
        fill_history(p.session.history(), later);
        rebuild_draw_numbers(p.session.history());
        const std::optional<DrawOutcome> drawn = draw_outcome(p.all, kLast + 1);
        QVERIFY(drawn);
        QVERIFY(p.main->record_store().db().keep_results({DrawResult{kLast + 1, drawn->main, drawn->bonus}}).ok());
        p.session.announce_history_replaced();
        QCOMPARE(p.session.history().first_draw, kLast + 2);
        p.menu("yosou_kakunin");
        QVERIFY2(p.last_message().startsWith(QStringLiteral("第201回の抽選結果: ")), qPrintable(p.last_message()));
        p.verify_marks(drawn);
    }

    // A prediction of the last entered draw has seen it: the pages stay as after any prediction,
    // when later draws come in too, and the check says it was made with that draw.
    void target_already_entered()
    {
        Program p;
        p.predict(0);
        QCOMPARE(p.session.prediction().target_draw_number(), kLast);
        QVERIFY(p.session.prediction().target_seen);
        p.verify_marks(std::nullopt);
        p.menu("yosou_kakunin");
        const QString text = p.last_message();
        QVERIFY(text.startsWith(QStringLiteral("第200回の抽選結果: ")));
        QVERIFY(text.contains(QStringLiteral("\n（この予想は第200回の抽選データを含めて作られています。）\n")));
        p.menu("yosou_kumi"); // a re-combination keeps the flag
        QVERIFY(p.session.prediction().target_seen);
        p.verify_marks(std::nullopt);
        p.enter(kLast + 1);
        p.verify_marks(std::nullopt);

        p.predict(1);
        QCOMPARE(p.session.prediction().target_draw_number(), kLast + 2);
        QVERIFY(!p.session.prediction().target_seen);
        p.verify_marks(std::nullopt);
    }
};

QTEST_MAIN(PrizeCheckTest)
#include "test_prize_check.moc"
