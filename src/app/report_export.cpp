/*
 * Exports the current prediction's combinations as a text report. It warns and stops when no
 * prediction is made, or when the prediction came from the record. Otherwise it asks for a path
 * named after the real draw number, writes the report and confirms.
 */
#include "app/report_export.h"

#include <QFileInfo>

#include "base/messages.h"
#include "gui/record/record_window.h"
#include "gui/dialogs.h"
#include "gui/save_file.h"
#include "gui/session.h"
#include "predict/report.h"

namespace nemu {

void save_prediction_report(Session& session, QWidget* parent)
{
    if (session.prediction_state() != Session::PredictionState::Made) {
        show_warning(parent, QStringLiteral("予想されてません。"));
        return;
    }
    if (session.prediction().from_record) {
        show_warning(parent, kept_prediction_message());
        return;
    }
    // The engine's combinations are those of its target draw, named as the main window names it.
    const int draw = session.prediction().real_draw(session.engine().target_draw);
    const QString path = choose_save_path(parent, session.data_path(), QStringLiteral("予想結果を保存"),
                                          report_default_name(draw), QStringLiteral("テキストファイル (*.txt)"));
    // An empty path means the dialog was cancelled; a false return from save_chosen_file also
    // skips the completion message.
    if (path.isEmpty() ||
        !save_chosen_file(parent, session.data_path(), path, prediction_report(session.engine().combo_table)))
        return;
    show_info(parent, QStringLiteral("ﾌｧｲﾙへの書き出しが終了しました。"));
}

} // namespace nemu
