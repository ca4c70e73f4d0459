/*
 * Builds the plain text of the prize check: the drawn numbers in ascending order, an optional note
 * that the draw was part of the prediction's history, the per-tier counts from score_combinations,
 * and each winning combination by page and position. A second function gives the text shown before
 * the draw is entered.
 */
#include "app/prize_check.h"

#include <algorithm>

#include <QStringList>

#include "base/format.h"

namespace nemu {

QString prize_check_text(const ComboTable& table, const DrawOutcome& draw, int draw_number, bool target_seen)
{
    const ComboScore score = score_combinations(table, draw);
    // Sorts a copy, so draw keeps its own order; a draw of 12 5 40 31 2 9 reads 02 05 09 12 31 40.
    std::array<int, 6> main = draw.main;
    std::sort(main.begin(), main.end());
    QStringList numbers;
    for (int n : main)
        numbers << format_00(n);

    QStringList lines;
    lines << QStringLiteral("%1の抽選結果: %2 ボーナス %3")
                 .arg(draw_caption(draw_number), numbers.join(QLatin1Char(' ')), format_00(draw.bonus));
    if (target_seen)
        lines << QStringLiteral("（この予想は%1の抽選データを含めて作られています。）").arg(draw_caption(draw_number));
    lines << QString();
    QStringList tiers;
    // Starts at 1, so index 0 of tier_counts is never printed.
    for (int t = 1; t <= kPrizeTiers; ++t)
        tiers << QStringLiteral("%1等 %2通り").arg(t).arg(score.tier_counts[t]);
    lines << QStringLiteral("当選した組み合せ: ") + tiers.join(u'・');
    lines << QString();
    QStringList winners;
    for (const ComboTier& c : score.combos)
        if (c.tier != PrizeTier::None)
            winners << QStringLiteral("組み合せ%1 の %2番目: %3等").arg(c.page).arg(c.position).arg(int(c.tier));
    if (winners.isEmpty())
        lines << QStringLiteral("当選した組み合せはありません。");
    else
        lines << winners;
    return lines.join(QLatin1Char('\n'));
}

QString prize_check_not_entered(int draw_number)
{
    return QStringLiteral("%1の抽選データがまだ入力されていません。").arg(draw_caption(draw_number));
}

} // namespace nemu
