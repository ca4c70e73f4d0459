#pragma once
// Shared drawing for the windows' painted backgrounds and their fonts.

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QRect>
#include <QString>

class QPainter;

namespace nemu {

// Fixed-pitch and proportional Japanese Gothic faces.
QFont gothic_font(double point_size, bool bold = false);
QFont pgothic_font(double point_size, bool bold = false);

namespace palette {
inline const QColor kBackground{0xEC, 0xE9, 0xD8}; // window background
inline const QColor kPanel{0xF7, 0xF5, 0xEA}; // inside of a framed panel
inline const QColor kFrameDark{0x6B, 0x68, 0x5A};
inline const QColor kFrameLight{0xFF, 0xFF, 0xFF};
inline const QColor kCaption{0x1F, 0x3A, 0x66}; // captions of panels
inline const QColor kAccent{0x2F, 0x5F, 0xA8}; // headings, title bars
inline const QColor kCell{0xFF, 0xFF, 0xFF}; // number cells
inline const QColor kText{0x40, 0x40, 0x40}; // dark grey values
} // namespace palette

// A sunken panel with its caption on a small heading strip at the top-left.
void paint_panel(QPainter& p, const QRect& r, const QString& caption = {});
// A sunken white cell for one value.
void paint_cell(QPainter& p, const QRect& r);
// Text centred in a rectangle.
void paint_caption(QPainter& p, const QRect& r, const QString& text, const QFont& font,
                   const QColor& color = palette::kCaption, int flags = 0x0084 /* Qt::AlignCenter */);
// A gradient title band with the product's name, as on the splash and about pictures.
void paint_logo(QPainter& p, const QRect& r, double point_size);

// A label that shows a value over a painted background.
QLabel* value_label(QWidget* parent, const QString& object_name, const QRect& geometry, const QFont& font,
                    const QString& text = {}, const QColor& color = palette::kText);

} // namespace nemu
