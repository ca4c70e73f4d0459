/*
 * Builds the shared fonts and paints the framed panels, cells, captions and logo band that the
 * windows draw under their labels. Both font functions go through make_font and differ only in
 * their family list and fixed pitch. Each paint function saves the painter first and restores it
 * last, so the caller's pen, brush and font are the same after the call. value_label makes the
 * labels that sit over these painted areas.
 */
#include "gui/painting.h"

#include <QFontDatabase>
#include <QLinearGradient>
#include <QPainter>

namespace nemu {

namespace {
// Families are tried in list order and the first installed one is used; the style hint picks a
// generic fixed or sans face when none of them is installed.
QFont make_font(const QStringList& families, double point_size, bool bold, bool fixed)
{
    QFont f;
    f.setFamilies(families);
    f.setPointSizeF(point_size);
    f.setBold(bold);
    f.setFixedPitch(fixed);
    f.setStyleHint(fixed ? QFont::TypeWriter : QFont::SansSerif);
    return f;
}
} // namespace

QFont gothic_font(double point_size, bool bold)
{
    return make_font({QStringLiteral("IPAGothic"), QStringLiteral("IPAexGothic"),
                      QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("monospace")},
                     point_size, bold, true);
}

QFont pgothic_font(double point_size, bool bold)
{
    return make_font({QStringLiteral("IPAPGothic"), QStringLiteral("IPAexGothic"), QStringLiteral("Noto Sans CJK JP"),
                      QStringLiteral("sans-serif")},
                     point_size, bold, false);
}

void paint_panel(QPainter& p, const QRect& r, const QString& caption)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(palette::kPanel);
    p.drawRect(r);
    p.setBrush(Qt::NoBrush);
    p.setPen(palette::kFrameDark);
    // Dark top and left edges with light bottom and right edges make the panel look sunken.
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(palette::kFrameLight);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    if (!caption.isEmpty()) {
        const QFont f = pgothic_font(9, true);
        // The heading strip is as wide as the caption text plus 6 pixels on each side, and 16
        // pixels high.
        const int w = QFontMetrics(f).horizontalAdvance(caption) + 12;
        const QRect band(r.left() + 1, r.top() + 1, w, 16);
        p.setPen(Qt::NoPen);
        p.setBrush(palette::kAccent);
        p.drawRect(band);
        p.setPen(Qt::white);
        p.setFont(f);
        p.drawText(band, Qt::AlignCenter, caption);
    }
    p.restore();
}

void paint_cell(QPainter& p, const QRect& r)
{
    p.save();
    p.setPen(palette::kFrameDark);
    p.setBrush(palette::kCell);
    // Shrinking by one pixel on the right and bottom keeps the one-pixel outline inside r instead
    // of one pixel past it.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.restore();
}

void paint_caption(QPainter& p, const QRect& r, const QString& text, const QFont& font, const QColor& color, int flags)
{
    p.save();
    p.setFont(font);
    p.setPen(color);
    p.drawText(r, flags, text);
    p.restore();
}

void paint_logo(QPainter& p, const QRect& r, double point_size)
{
    p.save();
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, QColor(0x12, 0x2B, 0x55));
    g.setColorAt(1, QColor(0x3D, 0x7A, 0xC6));
    p.fillRect(r, g);
    // Six balls, the numbers of one draw.
    const int d = r.height() / 6;
    for (int i = 0; i < 6; ++i) {
        // Ball i starts 10 + i*(d+4) pixels from the left and ends 8 above the bottom; a band 120
        // high gives d = 20 and balls at 10, 34, 58 and so on.
        const QRect ball(r.left() + 10 + i * (d + 4), r.bottom() - d - 8, d, d);
        p.setPen(Qt::NoPen);
        p.setBrush(i == 5 ? QColor(0xF2, 0xB1, 0x34) : QColor(0xFF, 0xFF, 0xFF, 200));
        p.drawEllipse(ball);
    }
    QFont f = pgothic_font(point_size, true);
    f.setItalic(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(r.adjusted(12, 4, -12, -d - 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Nemuralto"));
    p.restore();
}

QLabel* value_label(QWidget* parent, const QString& object_name, const QRect& geometry, const QFont& font,
                    const QString& text, const QColor& color)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(object_name);
    l->setGeometry(geometry);
    l->setFont(font);
    l->setAlignment(Qt::AlignCenter);
    // The label paints no background, so the parent's panels and cells show through; only the text
    // colour is changed.
    l->setAttribute(Qt::WA_TranslucentBackground);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

} // namespace nemu
