// The settings file that the commands running predictions read.

#include "cli/settings_file.h"

#include <cmath>
#include <cstdio>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

namespace nemu::cli {

namespace {

void print_error(const QString& text)
{
    // Whole, with what the file quoted: a key may hold a NUL.
    const QByteArray line = (text + QLatin1Char('\n')).toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

} // namespace

// Refuses, each time naming the command and the path, a file that cannot be opened, text that is
// not JSON (the message gives err.offset as the byte position) and valid JSON whose top level is
// not an object, such as an array.
std::optional<QJsonObject> read_settings_file(const QString& command, const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        print_error(QStringLiteral("nemuralto-cli %1: 設定ファイルを読めません（%2）。").arg(command, path));
        return std::nullopt;
    }
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    if (err.error != QJsonParseError::NoError) {
        print_error(QStringLiteral("nemuralto-cli %1: 設定ファイルがJSONとして正しくありません（%2、%3バイト目）。")
                        .arg(command, path, QString::number(err.offset)));
        return std::nullopt;
    }
    if (!doc.isObject()) {
        print_error(QStringLiteral("nemuralto-cli %1: 設定ファイルにはJSONのオブジェクトを書いてください（%2）。")
                        .arg(command, path));
        return std::nullopt;
    }
    return doc.object();
}

// Keys are applied in the object's iteration order, and the first bad key returns false. Values
// applied before it stay in `s`, so `s` may end up partly changed. rows_given is only ever set to
// true here, so the caller must start it false.
bool apply_settings(const QString& command, const QJsonObject& o, int target_items, PredictionSettings& s,
                    bool& rows_given)
{
    struct ListKey {
        const char* name;
        int* field;
        int items;
    };
    // Each of these settings is an index into a list of `items` choices. The choice count for
    // com_yosou comes from the caller.
    const ListKey lists[] = {
        {"com_yosou", &s.com_yosou, target_items},  {"com_ken1", &s.com_ken1, kLevelItems1},
        {"com_ken2", &s.com_ken2, kLevelItems2},    {"com_nami", &s.com_nami, kWaveItems},
        {"com_up1", &s.com_up1, kPatternItems},     {"com_up2", &s.com_up2, kPatternItems},
        {"com_up3", &s.com_up3, kPatternItems},     {"com_up4", &s.com_up4, kPatternItems},
        {"com_down1", &s.com_down1, kPatternItems}, {"com_down2", &s.com_down2, kPatternItems},
        {"com_down3", &s.com_down3, kPatternItems}, {"com_down4", &s.com_down4, kPatternItems},
        {"com_up", &s.com_up, kPatternItems},       {"com_down", &s.com_down, kPatternItems},
        {"com_kumi", &s.com_kumi, kModeItems},
    };
    auto bad = [&command](const QString& key, const QString& what) {
        print_error(QStringLiteral("nemuralto-cli %1: 設定ファイルの\"%2\"%3").arg(command, key, what));
        return false;
    };

    for (auto it = o.begin(); it != o.end(); ++it) {
        const QString key = it.key();
        const QJsonValue v = it.value();
        bool known = false;
        for (const ListKey& l : lists) {
            if (key != QLatin1String(l.name))
                continue;
            known = true;
            const double d = v.toDouble(-1);
            const bool whole = v.isDouble() && d == std::floor(d) && d >= 0;
            // This case applies only when com_yosou has a single choice and the value is 1 or
            // more. It gives its own message pointing to shift; 0 is still accepted.
            if (whole && d >= l.items && l.field == &s.com_yosou && l.items == 1)
                return bad(
                    key, QStringLiteral("に1以上は指定できません。抽選データが999レコードまで埋まっているため、次の回は"
                                        "予想できません。nemuralto-cli shift（古い抽選データの削除）で空きを作って"
                                        "ください。"));
            if (!whole || d >= l.items)
                return bad(key, QStringLiteral("は0から%1までの整数で指定してください。").arg(l.items - 1));
            *l.field = static_cast<int>(d);
        }
        if (known)
            continue;
        if (key == QLatin1String("chk_sw")) {
            // Exactly four booleans are required. Elements are stored as they are checked, so
            // [true,false,1,true] is refused at the third element after the first two have already
            // been set.
            const QJsonArray a = v.toArray();
            bool ok = v.isArray() && a.size() == 4;
            for (int j = 0; ok && j < 4; ++j) {
                ok = a[j].isBool();
                if (ok)
                    s.chk_sw[j] = a[j].toBool();
            }
            if (!ok)
                return bad(key, QStringLiteral("は真偽値4つの配列で指定してください。"));
        } else if (key == QLatin1String("rows")) {
            // Exactly five arrays of seven strings each are required. Cells are stored while
            // checking, so a refused value can leave some rows changed. rows_given is set only
            // after all 35 cells pass.
            const QJsonArray a = v.toArray();
            bool ok = v.isArray() && a.size() == 5;
            for (int i = 0; ok && i < 5; ++i) {
                const QJsonArray row = a[i].toArray();
                ok = a[i].isArray() && row.size() == 7;
                for (int b = 0; ok && b < 7; ++b) {
                    ok = row[b].isString();
                    if (ok)
                        s.rows[i][b] = row[b].toString();
                }
            }
            if (!ok)
                return bad(key, QStringLiteral("は文字列7つの配列5つで指定してください。"));
            rows_given = true;
        } else {
            // Any key not handled above is refused at once.
            return bad(key, QStringLiteral("という設定はありません（--help を参照）。"));
        }
    }
    return true;
}

} // namespace nemu::cli
