#include "app/links.h"

#include <QDir>
#include <QFileInfo>

#include "app/main_window.h"
#include "base/config.h"
#include "gui/dialogs.h"

namespace nemu {

namespace {
QString& help_document()
{
    static QString path = QStringLiteral("help.htm");
    return path;
}

// The warning when nothing takes `url`: the file or address, for the user to open by hand.
QString not_opened(const QUrl& url)
{
    if (url.isLocalFile())
        return QStringLiteral("次のファイルを開けませんでした。\n") + QDir::toNativeSeparators(url.toLocalFile());
    return QStringLiteral("次のアドレスを開けませんでした。\n") + url.toString();
}
} // namespace

QUrl maker_base_url()
{
    return QUrl(QString::fromLatin1(config::kMakerUrl));
}

QUrl maker_page_url(MakerPage page)
{
    const QString base = QString::fromLatin1(config::kMakerUrl);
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
    // A help file named without a directory is looked for where the program was started.
    return QUrl::fromLocalFile(QDir::current().absoluteFilePath(help_document()));
}

void set_help_document(const QString& path)
{
    help_document() = path;
}

void open_link(QWidget* parent, const QUrl& url)
{
    // A missing file or an unreachable site is the desktop's to report once it has taken the
    // address; only an address that nothing takes is reported here.
    if (!dialogs().open_url(url))
        show_warning(parent, not_opened(url));
}

void open_help_document(QWidget* parent)
{
    const QUrl url = help_document_url();
    if (dialogs().open_url(url))
        return;
    // The file is there and nothing takes it: there is no browser to show it in.
    if (QFileInfo::exists(url.toLocalFile()))
        show_warning(parent, QStringLiteral("ヘルプを表示するブラウザが見つかりませんでした。\n"
                                            "次のファイルをブラウザで開いてください。\n") +
                                 QDir::toNativeSeparators(url.toLocalFile()));
    else
        show_warning(parent, not_opened(url));
}

void open_maker_page(QWidget* parent, MakerPage page)
{
    open_link(parent, maker_page_url(page));
}

} // namespace nemu
