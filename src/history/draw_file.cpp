#include "history/draw_file.h"

#include <optional>

#include <QFile>
#include <QSaveFile>

namespace nemu {

namespace {

// Reads the record of draw r into the tables; false when it is damaged.
bool load_record(DrawHistory& h, int r, const char* rec)
{
    std::array<uint8_t, 44> flags{};
    for (int n = 1; n <= kNumbers; ++n) {
        const int c = static_cast<unsigned char>(rec[n - 1]);
        if (c < 0x30 || c - 0x30 > 1)
            return false;
        flags[n] = static_cast<uint8_t>(c - 0x30);
    }
    for (int n = 1; n <= kNumbers; ++n)
        h.draw_flags[r][n] = flags[n];

    const int b1 = static_cast<unsigned char>(rec[44]);
    const int b2 = static_cast<unsigned char>(rec[45]);
    if (b1 < 0x30 || b1 > 0x5B || b2 < 0x30 || b2 > 0x5B)
        return false;
    const int bonus = 10 * (b1 - 0x30) + (b2 - 0x30);
    // The byte test lets "4:" through up to "[[" (0..307); anything above 43 is no number and
    // would index tables out of range, so such a record is damaged.
    if (bonus > kNumbers)
        return false;
    h.draw_flags[r][kBonusColumn] = static_cast<uint8_t>(bonus);
    return true;
}

constexpr qsizetype kTrailerLimit = 64;
const QByteArray kFirstDrawTag = QByteArrayLiteral("FIRST_DRAW");

// What follows record 999: nothing (or bytes of another kind, ignored as they always were) for a
// history that starts at draw 1, or the line "FIRST_DRAW n" + CR LF. A line that starts with the
// tag but does not read as one is damage.
std::optional<int> read_first_draw(const QByteArray& rest)
{
    if (!rest.startsWith(kFirstDrawTag))
        return 1;
    const qsizetype end = rest.indexOf("\r\n");
    if (end < 0 || rest.size() != end + 2)
        return std::nullopt;
    const QByteArray value = rest.mid(kFirstDrawTag.size(), end - kFirstDrawTag.size());
    if (value.size() < 2 || value[0] != ' ' || value.size() > 8)
        return std::nullopt;
    int n = 0;
    for (qsizetype i = 1; i < value.size(); ++i) {
        if (value[i] < '0' || value[i] > '9')
            return std::nullopt;
        n = n * 10 + (value[i] - '0');
    }
    if (n < 1 || n > kMaxFirstDraw || (value.size() > 2 && value[1] == '0'))
        return std::nullopt;
    return n;
}

} // namespace

LoadResult load_draw_file(DrawHistory& h, const QString& path, const std::function<void(int)>& wait,
                          DataFileStamp* read)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (read)
            *read = stamp_of_file(path);
        return LoadResult::Damaged;
    }
    // As much as the stamp covers; only the start is read as records.
    const QByteArray data = file.read(kStampedBytes);
    const bool read_ok = file.error() == QFileDevice::NoError;
    const qint64 size = file.size();
    file.close();
    if (read)
        *read = read_ok ? stamp_of_bytes(data, size) : stamp_of_file(path);
    if (!read_ok)
        return LoadResult::Damaged;
    const LoadResult result = load_draw_bytes(h, data);
    if (result == LoadResult::Loaded && wait)
        wait(1500);
    return result;
}

LoadResult load_draw_bytes(DrawHistory& h, const QByteArray& bytes)
{
    // The records and, after them, at most a short line that names the first draw.
    const QByteArray data = bytes.left(qsizetype(kRecordSize) * kMaxDraws + kTrailerLimit);
    for (int r = 1; r <= kMaxDraws; ++r) {
        const qsizetype at = qsizetype(kRecordSize) * (r - 1);
        if (data.size() < at + kRecordSize - 2)
            return LoadResult::Damaged; // short file
        if (!load_record(h, r, data.constData() + at))
            return LoadResult::Damaged;
    }
    // A file whose last record lacks its line end is still one record short.
    if (data.size() < qsizetype(kRecordSize) * kMaxDraws)
        return LoadResult::Damaged;
    const std::optional<int> first = read_first_draw(data.mid(qsizetype(kRecordSize) * kMaxDraws));
    if (!first)
        return LoadResult::Damaged;

    h.first_draw = *first;
    h.draw_count = find_draw_count(h);
    return LoadResult::Loaded;
}

QByteArray encode_draw_file(const DrawHistory& h)
{
    QByteArray out;
    out.reserve(kRecordSize * kMaxDraws);
    for (int r = 1; r <= kMaxDraws; ++r) {
        for (int n = 1; n <= kNumbers; ++n)
            out.append(h.draw_flags[r][n] == 1 ? '1' : '0');
        out.append(' ');
        const int bonus = h.draw_flags[r][kBonusColumn];
        if (bonus < 10)
            out.append('0');
        out.append(QByteArray::number(bonus));
        out.append("\r\n");
    }
    // A history that starts at draw 1 ends here, as every file always did.
    if (h.first_draw != 1)
        out.append(kFirstDrawTag + ' ' + QByteArray::number(h.first_draw) + "\r\n");
    return out;
}

bool save_draw_file(const DrawHistory& h, const QString& path)
{
    // Noted while it lasts: a writer killed inside commit() leaves the new file under its
    // temporary name, which the next writer removes (file_guard.h).
    const DataFileWriteNote note(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray data = encode_draw_file(h);
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString draw_file_path(const QString& program_dir)
{
    return program_dir + QStringLiteral("/loto6.dat");
}

} // namespace nemu
