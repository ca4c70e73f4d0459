#include "history/draw_history.h"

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

int16_t find_draw_count(const DrawHistory& h)
{
    for (int d = 1; d <= kMaxDraws; ++d)
        if (h.draw_flags[d][kBonusColumn] == 0)
            return static_cast<int16_t>(d - 1);
    return kMaxDraws;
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

void rebuild_draw_numbers_of(DrawHistory& h, int d)
{
    auto& row = h.draw_numbers[d];
    int slot = 1;
    for (int n = 1; n <= kNumbers && slot <= 6; ++n)
        if (h.draw_flags[d][n] == 1)
            row[slot++] = static_cast<int16_t>(n);
    // A damaged record with fewer than six flags shows its missing numbers as not entered;
    // one with more than six keeps its six lowest numbers.
    for (; slot <= 6; ++slot)
        row[slot] = -1;
    row[7] = h.draw_flags[d][kBonusColumn];
}

void rebuild_draw_numbers(DrawHistory& h)
{
    for (int d = 1; d <= kMaxDraws; ++d) {
        if (d <= h.draw_count)
            rebuild_draw_numbers_of(h, d);
        else
            h.draw_numbers[d].fill(-1);
    }
}

void set_draw(DrawHistory& h, int d, const std::array<int, 6>& main_numbers, int bonus)
{
    for (int n = 1; n <= kNumbers; ++n)
        h.draw_flags[d][n] = 0;
    for (int v : main_numbers)
        h.draw_flags[d][v] = 1;
    h.draw_flags[d][kBonusColumn] = static_cast<uint8_t>(bonus);
}

QString draw_file_path(const QString& program_dir)
{
    return program_dir + QStringLiteral("/loto6.dat");
}

} // namespace nemu
