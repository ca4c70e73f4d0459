// libFuzzer target for the settings file of nemuralto-cli: any file must be read as a JSON
// object or refused with one line that names the command and quotes the file's path; any object
// read must be applied with every list index inside its list and the keys it leaves out at their
// defaults, or refused with one line that quotes a key of the object. Settings applied come back
// the same through the object of all their keys.
//
// The input is the whole file, written under a name with a space, a percent sign and Japanese.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>

#include "cli/settings_file.h"

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// What `run` prints on standard error (the reader's messages), caught in memory.
template <typename Run>
QByteArray printed(Run run)
{
    char* text = nullptr;
    size_t size = 0;
    FILE* caught = open_memstream(&text, &size);
    check(caught != nullptr);
    FILE* const saved = stderr;
    stderr = caught;
    run();
    stderr = saved;
    std::fclose(caught);
    const QByteArray out(text, static_cast<qsizetype>(size));
    std::free(text);
    return out;
}

// One message: a line that starts with the command's name and quotes `quoted` (a key may hold
// line ends of its own).
void check_message(const QByteArray& message, const QString& quoted)
{
    const QString text = QString::fromUtf8(message);
    check(text.startsWith(QStringLiteral("nemuralto-cli predict: ")) && text.endsWith(QLatin1Char('\n')));
    check(text.contains(quoted) && text.count(QLatin1Char('\n')) == quoted.count(QLatin1Char('\n')) + 1);
}

struct ListField {
    const char* key;
    int nemu::PredictionSettings::*field;
    int items; // 0: the target list's items
};
const ListField kLists[] = {
    {"com_yosou", &nemu::PredictionSettings::com_yosou, 0},
    {"com_ken1", &nemu::PredictionSettings::com_ken1, nemu::kLevelItems1},
    {"com_ken2", &nemu::PredictionSettings::com_ken2, nemu::kLevelItems2},
    {"com_nami", &nemu::PredictionSettings::com_nami, nemu::kWaveItems},
    {"com_up1", &nemu::PredictionSettings::com_up1, nemu::kPatternItems},
    {"com_up2", &nemu::PredictionSettings::com_up2, nemu::kPatternItems},
    {"com_up3", &nemu::PredictionSettings::com_up3, nemu::kPatternItems},
    {"com_up4", &nemu::PredictionSettings::com_up4, nemu::kPatternItems},
    {"com_down1", &nemu::PredictionSettings::com_down1, nemu::kPatternItems},
    {"com_down2", &nemu::PredictionSettings::com_down2, nemu::kPatternItems},
    {"com_down3", &nemu::PredictionSettings::com_down3, nemu::kPatternItems},
    {"com_down4", &nemu::PredictionSettings::com_down4, nemu::kPatternItems},
    {"com_up", &nemu::PredictionSettings::com_up, nemu::kPatternItems},
    {"com_down", &nemu::PredictionSettings::com_down, nemu::kPatternItems},
    {"com_kumi", &nemu::PredictionSettings::com_kumi, nemu::kModeItems},
};

bool same(const nemu::PredictionSettings& a, const nemu::PredictionSettings& b)
{
    for (const ListField& l : kLists)
        if (a.*l.field != b.*l.field)
            return false;
    return a.chk_sw == b.chk_sw && a.rows == b.rows;
}

// Every key of the settings, as a file would give them.
QJsonObject object_of(const nemu::PredictionSettings& s)
{
    QJsonObject o;
    for (const ListField& l : kLists)
        o[QLatin1String(l.key)] = s.*l.field;
    QJsonArray sw;
    for (bool b : s.chk_sw)
        sw.append(b);
    o[QStringLiteral("chk_sw")] = sw;
    QJsonArray rows;
    for (const auto& row : s.rows) {
        QJsonArray boxes;
        for (const QString& box : row)
            boxes.append(box);
        rows.append(boxes);
    }
    o[QStringLiteral("rows")] = rows;
    return o;
}

// Applies the object for a history whose target list has `target_items` items.
void check_applied(const QJsonObject& o, int target_items)
{
    nemu::PredictionSettings s;
    bool rows_given = false;
    bool applied = false;
    const QByteArray message = printed(
        [&] { applied = nemu::cli::apply_settings(QStringLiteral("predict"), o, target_items, s, rows_given); });
    if (!applied) {
        // The key refused, quoted.
        QString refused;
        for (const QString& key : o.keys())
            if (message.contains((QLatin1Char('"') + key + QLatin1Char('"')).toUtf8()) && key.size() >= refused.size())
                refused = key;
        check_message(message, QStringLiteral("設定ファイルの\"%1\"").arg(refused));
        return;
    }
    check(message.isEmpty());
    const nemu::PredictionSettings defaults;
    for (const ListField& l : kLists) {
        const int items = l.items > 0 ? l.items : target_items;
        check(s.*l.field >= 0 && s.*l.field < items);
        if (!o.contains(QLatin1String(l.key)))
            check(s.*l.field == defaults.*l.field);
        else
            check(s.*l.field == o[QLatin1String(l.key)].toInt());
    }
    check(rows_given == o.contains(QStringLiteral("rows")));
    if (!rows_given)
        check(s.rows == defaults.rows);
    if (!o.contains(QStringLiteral("chk_sw")))
        check(s.chk_sw == defaults.chk_sw);

    // The object of every key gives the same settings again.
    nemu::PredictionSettings again;
    bool rows_again = false;
    check(printed([&] {
              applied =
                  nemu::cli::apply_settings(QStringLiteral("predict"), object_of(s), target_items, again, rows_again);
          }).isEmpty());
    check(applied && rows_again && same(again, s));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // In memory where the system has a folder for it.
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/nemu-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/nemu-fuzz-XXXXXX"));
    static const QString path = dir.filePath(QStringLiteral("設定 %1 100%.json"));
    // A new file each time: a file cut short and written again is flushed to the disk on close.
    QFile::remove(path);
    QFile file(path);
    check(file.open(QIODevice::WriteOnly));
    check(file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) == qint64(size));
    file.close();

    std::optional<QJsonObject> o;
    const QByteArray message = printed([&] { o = nemu::cli::read_settings_file(QStringLiteral("predict"), path); });
    if (!o) {
        check_message(message, path);
        return 0;
    }
    check(message.isEmpty());
    // The target list of a history of 900 draws, and of a full one.
    check_applied(*o, 100);
    check_applied(*o, 1);
    return 0;
}
