/*
 * Takes a path from the save dialog, refusing it when it leads to one of the program's own files
 * or when the user will not have an existing file replaced, and then writes the chosen bytes,
 * warning with the file's full path when that fails.
 */
#include "gui/save_file.h"

#include <optional>

#include <QFileInfo>

#include "gui/dialogs.h"
#include "history/own_files.h"

namespace nemu {

QString choose_save_path(QWidget* parent, const QString& data_path, const QString& title, const QString& default_name,
                         const QString& filter)
{
    const QString path = dialogs().save_file_name(parent, title, default_name, filter);
    if (path.isEmpty())
        return {};
    if (const std::optional<OwnFile> own = own_file_at(path, data_path)) {
        show_warning(parent, own_file_refusal(*own), QFileInfo(path).absoluteFilePath());
        return {};
    }
    const QFileInfo info(path);
    // Only an existing file asks; a new path goes straight back to the caller.
    if (info.exists() && !ask_confirm(parent, info.fileName() + QStringLiteral("に上書きしてもよろしいですか？")))
        return {};
    return path;
}

bool save_chosen_file(QWidget* parent, const QString& data_path, const QString& path, const QByteArray& bytes)
{
    const Refusal written = write_chosen_file(path, bytes, data_path);
    if (!written.ok())
        show_warning(parent, written.error(), QFileInfo(path).absoluteFilePath());
    return written.ok();
}

} // namespace nemu
