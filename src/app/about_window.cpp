// The about window (version): the program's version, the range of draws in the history and
// the link to the maker's web site.

#include <QPainter>
#include <QPushButton>

#include "app/links.h"
#include "app/main_window.h"
#include "base/config.h"
#include "gui/object_names.h"
#include "gui/open_window.h"
#include "gui/painting.h"
#include "gui/session.h"
#include "gui/window_setup.h"

namespace nemu {

namespace {

constexpr int kWidth = 421;
constexpr int kHeight = 250;

const QRect kLogo(0, 0, kWidth, 92);
const QRect kInfoPanel(12, 102, kWidth - 24, 74);
const QRect kVersionCaption(kInfoPanel.left() + 24, kInfoPanel.top() + 24, 96, 20);
const QRect kDataCaption(kInfoPanel.left() + 24, kInfoPanel.top() + 48, 96, 20);
const QRect kVersionValue(kVersionCaption.right() + 6, kVersionCaption.top(), 200, 20);
const QRect kDataValue(kDataCaption.right() + 6, kDataCaption.top(), 200, 20);
const QRect kLink(0, 184, kWidth, 20);
const QRect kButton((kWidth - 96) / 2, 212, 96, 28);

// The draws the history holds, by their real numbers: 第1回-第900回, 第1200回-第2099回. An empty
// history that starts at draw 1 reads 第1回-第0回 as it always has; an empty one that starts later
// names the draw to be entered first, 第1200回から（未入力）, rather than a range that ends before
// it begins.
QString draw_range(const DrawHistory& h)
{
    const QString first = QStringLiteral("第%1回").arg(h.first_draw);
    if (h.draw_count == 0 && h.first_draw != 1)
        return first + QStringLiteral("から（未入力）");
    return first + QStringLiteral("-第%1回").arg(h.real_draw(h.draw_count));
}

class AboutWindow : public QWidget {
public:
    AboutWindow(const DrawHistory& history, QWidget* parent)
        : QWidget(parent, kFixedWindowFlags)
    {
        setup_fixed_window(this, object_name::kAboutWindow, QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"), QSize(kWidth, kHeight));

        const QFont value_font = pgothic_font(10, true);
        value_label(this, QStringLiteral("Label1"), kVersionValue, value_font, QString::fromLatin1(config::kVersion))
            ->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // The range is taken once, now; a draw entered later shows at the next opening.
        value_label(this, QStringLiteral("Label3"), kDataValue, value_font, draw_range(history))
            ->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

        auto* link = new ClickableLabel(this);
        link->setObjectName(QStringLiteral("Label4"));
        link->setGeometry(kLink);
        QFont link_font = pgothic_font(9, true);
        link_font.setUnderline(true);
        link->setFont(link_font);
        link->setAlignment(Qt::AlignCenter);
        link->setText(QStringLiteral("Velquor Web Site ") + maker_base_url().toString());
        link->setCursor(Qt::PointingHandCursor);
        QPalette pal = link->palette();
        pal.setColor(QPalette::WindowText, palette::kAccent);
        link->setPalette(pal);
        QObject::connect(link, &ClickableLabel::clicked, this, [this] { open_link(this, maker_base_url()); });

        auto* ok = new QPushButton(QStringLiteral("確認"), this);
        ok->setObjectName(QStringLiteral("com_kaku"));
        ok->setGeometry(kButton);
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, this, &QWidget::close);

        center_on_screen(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), palette::kBackground);
        paint_logo(p, kLogo, 24);
        paint_caption(p, kLogo.adjusted(12, 8, -14, -8), QStringLiteral("LOTO6 予想ソフト"), pgothic_font(11, true),
                      Qt::white, Qt::AlignRight | Qt::AlignBottom);
        paint_panel(p, kInfoPanel, QStringLiteral("SOFT INFO"));
        const QFont caption_font = pgothic_font(10, true);
        paint_caption(p, kVersionCaption, QStringLiteral("Version:"), caption_font, palette::kCaption,
                      Qt::AlignRight | Qt::AlignVCenter);
        paint_caption(p, kDataCaption, QStringLiteral("Data info:"), caption_font, palette::kCaption,
                      Qt::AlignRight | Qt::AlignVCenter);
    }
};

} // namespace

void open_about_window(Session& session, QWidget* parent)
{
    // Asked for again while it is open, the window comes to the front as it is.
    open_window(session, object_name::kAboutWindow, [&] { return new AboutWindow(session.history(), parent); });
}

} // namespace nemu
