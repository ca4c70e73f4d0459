/*
 * Names the report file after the target draw, without zero padding: draw 52 gives
 * LOTO6第52回予想結果.txt.
 */
#include "app/report.h"

#include <QSaveFile>
#include <QStringEncoder>

namespace nemu {

QByteArray prediction_report(const ComboTable&) { return {}; }

bool write_report_file(const QString&, const QByteArray&) { return false; }

QString report_default_name(int target_draw)
{
    return QStringLiteral("LOTO6第%1回予想結果.txt").arg(target_draw);
}

} // namespace nemu
