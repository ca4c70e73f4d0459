/*
 * Sends every message box, file dialog and URL opening through a DialogService reached by
 * dialogs(), so a service installed with set_dialogs sees all of them, including the program's
 * fixed-title helpers show_warning, show_info and ask_confirm. The built-in service builds modal
 * Qt boxes, and its open and save dialogs share one helper that sets the file mode and a name-only
 * icon provider. install_qt_translations keeps the loaded translator alive in a static, so that
 * installing again swaps translations instead of stacking them.
 */
#include "gui/dialogs.h"

#include <memory>

#include <QDesktopServices>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QMimeDatabase>
#include <QMessageBox>
#include <QTranslator>

namespace nemu {

namespace {
DialogService real_service;
// Starts on the built-in service and can never become null, because set_dialogs maps nullptr back
// to real_service.
DialogService* current = &real_service;

QString run_file_dialog(QWidget* parent, const QString& title, const QString& name, const QString& filter,
                        QFileDialog::AcceptMode mode)
{
    // The dialog's model uses the icons until the dialog has gone.
    NameOnlyIconProvider icons;
    QFileDialog dialog(parent, title, name, filter);
    dialog.setAcceptMode(mode);
    // Saving needs AnyFile so that a new name can be typed; opening accepts only a file that
    // already exists.
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setIconProvider(&icons);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // When the list is empty, value(0) gives an empty QString, which callers treat like a cancel.
    return dialog.selectedFiles().value(0);
}
} // namespace

void DialogService::message(QWidget* parent, MessageIcon icon, const QString& title, const QString& text,
                            const QString& informative)
{
    // MessageIcon::Question, and any value other than Error and Information, gets the question
    // icon.
    QMessageBox box(icon == MessageIcon::Error         ? QMessageBox::Critical
                    : icon == MessageIcon::Information ? QMessageBox::Information
                                                       : QMessageBox::Question,
                    title, text, QMessageBox::Ok, parent);
    box.setInformativeText(informative);
    box.exec();
}

bool DialogService::question(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    return box.exec() == QMessageBox::Yes;
}

QIcon NameOnlyIconProvider::icon(const QFileInfo& info) const
{
    // Only the generic folder and file icons are used, so no per-file icon lookup takes place.
    return QFileIconProvider::icon(info.isDir() ? Folder : File);
}

QString NameOnlyIconProvider::type(const QFileInfo& info) const
{
    if (info.isDir())
        return QStringLiteral("フォルダー");
    // MatchExtension decides the type from the name alone; a default (unknown) type falls back to
    // the plain word for a file.
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    return mime.isDefault() ? QStringLiteral("ファイル") : mime.comment();
}

QString DialogService::save_file_name(QWidget* parent, const QString& title, const QString& default_name,
                                      const QString& filter)
{
    // The overwrite question is the program's own, so the dialog does not ask.
    return run_file_dialog(parent, title, default_name, filter, QFileDialog::AcceptSave);
}

QString DialogService::open_file_name(QWidget* parent, const QString& title, const QString& filter)
{
    return run_file_dialog(parent, title, QString(), filter, QFileDialog::AcceptOpen);
}

bool DialogService::open_url(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

DialogService& dialogs()
{
    return *current;
}

void set_dialogs(DialogService* service)
{
    // Passing nullptr undoes a test's replacement.
    current = service ? service : &real_service;
}

void show_warning(QWidget* parent, const QString& text, const QString& informative)
{
    dialogs().message(parent, MessageIcon::Error, QStringLiteral("警告"), text, informative);
}

void show_info(QWidget* parent, const QString& text)
{
    dialogs().message(parent, MessageIcon::Information, QStringLiteral("情報"), text);
}

bool ask_confirm(QWidget* parent, const QString& text)
{
    return dialogs().question(parent, QStringLiteral("確認"), text);
}

bool install_qt_translations(const QString& directory)
{
    auto translator = std::make_unique<QTranslator>();
    // On a failed load the function returns before touching `installed`, so the earlier
    // translation stays in force.
    if (!translator->load(QStringLiteral("qtbase_ja"), directory))
        return false;
    // Only one Japanese translation is in force: a new one takes the place of the old.
    static std::unique_ptr<QTranslator> installed;
    if (installed)
        QCoreApplication::removeTranslator(installed.get());
    QCoreApplication::installTranslator(translator.get());
    // The static takes ownership, keeping the translator alive for as long as it is installed.
    installed = std::move(translator);
    return true;
}

QString qt_translations_directory()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

} // namespace nemu
