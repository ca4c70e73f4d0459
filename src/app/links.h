#pragma once
// The addresses that the help menu and the about window hand to the desktop.

#include <QUrl>

class QWidget;

namespace nemu {

class Session;

enum class MakerPage { Home, SoftwareInfo, Support };

// The maker's base address (configured at build time, ends with "/").
QUrl maker_base_url();
// The home page is the base address, the other two pages lie under it.
QUrl maker_page_url(MakerPage page);
// help.htm in the current working directory, or the file given to set_help_document.
QUrl help_document_url();
// Where the help document is: a file name is looked for in the working directory (the program
// run from its own folder), a full path is used as it is (an installed program's shared folder).
void set_help_document(const QString& path);

// Hands a document or web address to the desktop; when nothing can open it, a warning names the
// file or address so that the user can open it by hand.
void open_link(QWidget* parent, const QUrl& url);

// ﾍﾙﾌﾟ(&C): help.htm. When nothing opens it, the warning says that no browser was found (the
// file is there) or names the file that could not be opened (it is not).
void open_help_document(QWidget* parent);
// The online pages submenu.
void open_maker_page(QWidget* parent, MakerPage page);
// ﾊﾞｰｼﾞｮﾝ情報(&A): the about window (version).
void open_about_window(Session& session, QWidget* parent);

} // namespace nemu
