#include "app/links.h"

#include <QDir>

#include "app/app_context.h"
#include "app/dialogs.h"

namespace nemu {

QUrl maker_base_url()
{
    return QUrl(QStringLiteral(NEMU_MAKER_URL));
}

QUrl maker_page_url(MakerPage page)
{
    const QString base = QStringLiteral(NEMU_MAKER_URL);
    switch (page) {
    case MakerPage::SoftwareInfo:
        return QUrl(base + QStringLiteral("soft/"));
    case MakerPage::Support:
        return QUrl(base + QStringLiteral("support/"));
    case MakerPage::Home:
        break;
    }
    return QUrl(base);
}

QUrl help_document_url()
{
    // The help file is named without a directory, so it is looked for where the program was started.
    return QUrl::fromLocalFile(QDir::current().absoluteFilePath(QStringLiteral("help.htm")));
}

// Whatever the desktop does with a missing file or an unreachable site is all the user sees.
void open_help_document(AppContext&)
{
    dialogs().open_url(help_document_url());
}

void open_maker_page(AppContext&, MakerPage page)
{
    dialogs().open_url(maker_page_url(page));
}

} // namespace nemu
