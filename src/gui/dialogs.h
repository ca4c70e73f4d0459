#pragma once
// Message boxes, the open and save dialogs and opening documents go through one replaceable service,
// so that tests can answer them without blocking.

#include <QFileIconProvider>
#include <QString>
#include <QUrl>

class QWidget;

namespace nemu {

enum class MessageIcon { Error, Information, Question };

class DialogService {
public:
    virtual ~DialogService() = default;
    // A modal message with an OK button; `informative`, when given, is shown plainly below the text.
    virtual void message(QWidget* parent, MessageIcon icon, const QString& title, const QString& text,
                         const QString& informative = {});
    // A modal question with Yes and No; true for Yes.
    virtual bool question(QWidget* parent, const QString& title, const QString& text);
    // The save dialog; an empty string when the user cancels.
    virtual QString save_file_name(QWidget* parent, const QString& title, const QString& default_name,
                                   const QString& filter);
    // The open dialog for an existing file; an empty string when the user cancels.
    virtual QString open_file_name(QWidget* parent, const QString& title, const QString& filter);
    // Hands a document or web address to the desktop's default handler; false when nothing
    // could take it (no browser or viewer).
    virtual bool open_url(const QUrl& url);
};

// The file dialogs' icons and file types, told by a file's name alone: a file's contents are
// never read to guess its type, so that a folder such as /proc, whose files may never end when
// read, does not block the dialog.
class NameOnlyIconProvider : public QFileIconProvider {
public:
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;
    using QFileIconProvider::icon;
};

DialogService& dialogs();
// Replaces the service (tests); nullptr restores the real one.
void set_dialogs(DialogService* service);

// The program's three message styles. A warning may carry a second, informative text.
void show_warning(QWidget* parent, const QString& text, const QString& informative = {}); // error icon, title 警告
void show_info(QWidget* parent, const QString& text); // information icon, title 情報
bool ask_confirm(QWidget* parent, const QString& text); // question icon, title 確認, Yes/No

// Installs Qt's Japanese texts (qtbase_ja from `directory`) for the standard buttons and
// dialogs. Returns false, changing nothing, when the file cannot be loaded; installing again
// replaces the previous translation.
bool install_qt_translations(const QString& directory);
// Qt's own translations folder.
QString qt_translations_directory();

} // namespace nemu
