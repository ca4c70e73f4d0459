#include "history/draw_file.h"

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

} // namespace

int load_draw_file(DrawHistory& h, const QString& path, const std::function<void(int)>& wait)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return kDamaged;
    const QByteArray data = file.read(qint64(kRecordSize) * kMaxDraws);
    const bool read_ok = file.error() == QFileDevice::NoError;
    file.close();

    for (int r = 1; r <= kMaxDraws; ++r) {
        const qsizetype at = qsizetype(kRecordSize) * (r - 1);
        if (!read_ok || data.size() < at + kRecordSize - 2)
            return kDamaged; // short file or read error
        if (!load_record(h, r, data.constData() + at))
            return kDamaged;
    }
    // A file whose last record lacks its line end is still one record short.
    if (data.size() < qsizetype(kRecordSize) * kMaxDraws)
        return kDamaged;

    h.draw_count = find_draw_count(h);
    if (wait)
        wait(1500);
    return kLoaded;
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
    return out;
}

bool save_draw_file(const DrawHistory& h, const QString& path)
{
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
