/*
 * Lays out the combination table as 64 text lines and encodes them in windows-31j with CR LF line
 * ends. The layout is a title, then four pages of 30 combinations each, shown as two block rows of
 * three blocks with five combinations per block. report_lines builds the lines from top to bottom.
 * data_line and combination_text read entries by page and by index 1..30. prediction_report joins
 * the lines and encodes them, and gives an empty array when the encoder is unavailable or a
 * character cannot be encoded.
 */
#include "predict/report.h"

#include <QStringEncoder>
#include <QStringList>

#include "base/format.h"

namespace nemu {

namespace {

// One combination as the main window shows it: six numbers "00" each after a space; an empty
// entry shows "--" as its cell does.
QString combination_text(const ComboTable& t, int page, int c)
{
    QString s;
    for (int slot = 1; slot <= 6; ++slot) {
        const int v = t[page][c][slot];
        s += QLatin1Char(' ');
        s += v == -1 ? QStringLiteral("--") : format_00(v);
    }
    return s;
}

// Row r (1..5) of a block row: the combinations of blocks first_block .. first_block + 2.
QString data_line(const ComboTable& t, int page, int first_block, int r)
{
    QString line;
    for (int b = first_block; b < first_block + 3; ++b) {
        if (b != first_block)
            line += QLatin1Char(' ');
        // Blocks hold five consecutive combinations. For example, block 4 row 2 reads combination
        // (4 - 1) * 5 + 2 = 17.
        line += combination_text(t, page, (b - 1) * 5 + r);
    }
    return line;
}

// Entry 0 is never read: block numbers run 1..6 and pages run 1..4.
const char16_t* const kFullWidthDigits[] = {u"", u"１", u"２", u"３", u"４", u"５", u"６"};

QString block_captions(int first_block)
{
    auto caption = [](int b) {
        return QStringLiteral("－") + QString::fromUtf16(kFullWidthDigits[b]) + QStringLiteral("－");
    };
    return QStringLiteral("      ") + caption(first_block) + QStringLiteral("             ") +
           caption(first_block + 1) + QStringLiteral("             ") + caption(first_block + 2);
}

QStringList report_lines(const ComboTable& t)
{
    const QString pairs = QStringLiteral("_/").repeated(11);
    QStringList lines;
    lines << pairs + QStringLiteral("LOTO6予想結果") + pairs << QString() << QString();
    for (int page = 1; page <= 4; ++page) {
        lines << QStringLiteral("-").repeated(23) + QStringLiteral("組み合せ") +
                     QString::fromUtf16(kFullWidthDigits[page]) + QStringLiteral("-").repeated(24);
        for (int first_block : {1, 4}) {
            lines << block_captions(first_block);
            for (int r = 1; r <= 5; ++r)
                lines << data_line(t, page, first_block, r);
            lines << QString();
        }
    }
    lines << QStringLiteral("-").repeated(57);
    return lines;
}

} // namespace

QByteArray prediction_report(const ComboTable& combo_table)
{
    QString text;
    for (const QString& line : report_lines(combo_table))
        text += line + QStringLiteral("\r\n");
    QStringEncoder encoder("windows-31j");
    QByteArray bytes = encoder.encode(text);
    // A failed encoding gives an empty array rather than a partial text.
    if (!encoder.isValid() || encoder.hasError())
        return {};
    return bytes;
}

QString report_default_name(int draw)
{
    return QStringLiteral("LOTO6第%1回予想結果.txt").arg(draw);
}

} // namespace nemu
