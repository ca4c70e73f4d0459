#include <QFileInfo>

#include "app/app_context.h"
#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/report.h"
#include "app/window_openers.h"

namespace nemu {

void save_prediction_report(AppContext& ctx)
{
    QWidget* parent = ctx.main_window;
    if (ctx.prediction_state != 2) {
        show_warning(parent, QStringLiteral("予想されてません。"));
        return;
    }
    const QString path =
        dialogs().save_file_name(parent, QStringLiteral("予想結果を保存"), report_default_name(ctx.engine->target_draw),
                                 QStringLiteral("テキストファイル (*.txt)"));
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    if (info.exists() && !ask_confirm(parent, info.fileName() + QStringLiteral("に上書きしてもよろしいですか？")))
        return;
    if (!write_report_file(path, prediction_report(ctx.engine->combo_table))) {
        show_warning(parent, QStringLiteral("ﾌｧｲﾙへの書き出し中にエラーが発生しました。"));
        return;
    }
    show_info(parent, QStringLiteral("ﾌｧｲﾙへの書き出しが終了しました。"));
}

} // namespace nemu
