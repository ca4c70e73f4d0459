// libFuzzer target for the data file reader: any bytes must load as records that hold only
// what the tables can take, with a first draw the trailer may name, or be refused as damaged;
// a loaded history written out loads again as the same history.
//
// The first byte chooses how the rest is used: as the whole file, or written over a valid file
// (with its "FIRST_DRAW" line or without) at a place the next two bytes give, so that single
// records and the trailer are reached at once.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>

#include "history/draw_file.h"

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// A valid file of `count` draws starting at `first_draw`, each record's numbers from its index.
QByteArray valid_file(int count, int first_draw)
{
    nemu::DrawHistory h;
    for (int r = 1; r <= count; ++r) {
        const int base = (r * 7) % 37;
        nemu::set_draw(h, r, {base + 1, base + 2, base + 3, base + 4, base + 5, base + 6}, base + 7);
    }
    h.draw_count = nemu::find_draw_count(h);
    h.first_draw = first_draw;
    return nemu::encode_draw_file(h);
}

void check_history(const nemu::DrawHistory& h)
{
    check(h.first_draw >= 1 && h.first_draw <= nemu::kMaxFirstDraw);
    check(h.draw_count >= 0 && h.draw_count <= nemu::kMaxDraws);
    check(h.draw_count == nemu::find_draw_count(h));
    for (int r = 1; r <= nemu::kMaxDraws; ++r) {
        for (int n = 1; n <= nemu::kNumbers; ++n)
            check(h.draw_flags[r][n] <= 1);
        check(h.draw_flags[r][nemu::kBonusColumn] <= nemu::kNumbers);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const uint8_t mode = data[0];
    const QByteArray rest(reinterpret_cast<const char*>(data + 3), static_cast<qsizetype>(size - 3));
    QByteArray bytes;
    if ((mode & 3) == 0) {
        bytes = QByteArray(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    } else {
        bytes = valid_file(1 + (mode >> 2) * 4, (mode & 2) ? 1 + (mode >> 2) * 100 : 1);
        const qsizetype at = (qsizetype(data[1]) << 8 | data[2]) % (bytes.size() + 1);
        if (mode & 1)
            bytes = bytes.left(at) + rest + bytes.mid(at + rest.size());
        else
            bytes = bytes.left(at) + rest; // cut, then anything after
    }

    nemu::DrawHistory h;
    if (nemu::load_draw_bytes(h, bytes) != nemu::LoadResult::Loaded)
        return 0;
    check_history(h);

    // Written out, it loads again as the same history, and writing that gives the same bytes.
    const QByteArray written = nemu::encode_draw_file(h);
    nemu::DrawHistory again;
    check(nemu::load_draw_bytes(again, written) == nemu::LoadResult::Loaded);
    check(again.draw_flags == h.draw_flags && again.first_draw == h.first_draw && again.draw_count == h.draw_count);
    check(nemu::encode_draw_file(again) == written);
    return 0;
}
