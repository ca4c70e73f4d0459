// libFuzzer target for the results page readers: any response a server can send must leave the
// readers inside their tables, keep only complete draws, keep the update's state sane, and merge
// each draw into its record whatever the history's first draw.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include "update/page_readers.h"

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // First byte: which reader, and where in the walk the update stands.
    const uint8_t mode = data[0];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    static QStringDecoder decoder("windows-31j");
    decoder.resetState();
    const QString text = decoder.isValid() ? decoder.decode(bytes) : QString::fromLatin1(bytes);

    nemu::DownloadedDraws downloaded;
    nemu::UpdatePages pages = nemu::first_pages(2000 + (mode >> 4), 1 + (mode >> 2) % 12);
    if (mode & 1) {
        pages.failed_pages = 2;
        // Block pages from the first to past draw 6000, and the last one that can be named.
        pages.block_first_draw = (mode >> 1) == 127 ? 9951 : 1 + 50 * (mode >> 1);
        pages.page_path = nemu::block_page_path(pages.block_first_draw);
        const int before = pages.block_first_draw;
        nemu::read_block_page(pages, text, downloaded);
        check(pages.failed_pages == 2 || pages.failed_pages == 3);
        if (pages.failed_pages == 2)
            check(pages.block_first_draw == before + 50);
    } else {
        pages.failed_pages = (mode >> 1) & 1;
        pages.read_attempts = (mode >> 2) % nemu::kMonthReadAttempts;
        const int failed = pages.failed_pages;
        nemu::read_month_page(pages, text, downloaded);
        check(pages.failed_pages == failed || pages.failed_pages == failed + 1 || pages.failed_pages == 2);
        check(pages.month_progress == 1);
        check(pages.read_attempts >= 0 && pages.read_attempts < nemu::kMonthReadAttempts);
    }
    check(!pages.page_path.isEmpty());

    // Only complete draws are kept, under their real numbers.
    check(!downloaded.read.test(0));
    for (int d = 1; d <= nemu::kMaxDownloadedDraw; ++d)
        check(downloaded.read.test(d) == nemu::is_complete_draw(downloaded.numbers[d]));

    // The merge into a history that starts at some draw: each draw in its record, nothing else.
    nemu::DrawHistory history;
    history.first_draw = 1 + 100 * ((mode >> 3) % 16);
    const int merged = nemu::merge_downloaded_draws(downloaded, history);
    int expected = 0;
    for (int r = 1; r <= nemu::kMaxDraws; ++r) {
        const int d = history.real_draw(r);
        const bool read = d <= nemu::kMaxDownloadedDraw && downloaded.read.test(d);
        expected += read ? 1 : 0;
        int flags = 0;
        for (int n = 1; n <= nemu::kNumbers; ++n)
            flags += history.draw_flags[r][n];
        const int bonus = history.draw_flags[r][nemu::kBonusColumn];
        check(read ? flags == 6 && bonus >= 1 && bonus <= 43 && !history.draw_flags[r][bonus]
                   : flags == 0 && bonus == 0);
    }
    check(merged == expected);

    // Room made for the draws past record 999 takes every one of them.
    const nemu::RoomNeeded room = nemu::room_needed(downloaded, history);
    if (room.count > 0) {
        check(room.drop > 0 && room.drop % nemu::kRoomStep == 0);
        check(nemu::make_room(history, room.drop));
        nemu::merge_downloaded_draws(downloaded, history);
        check(nemu::room_needed(downloaded, history).count == 0);
        check(history.record_of(room.last) >= nemu::kMaxDraws - nemu::kRoomStep + 1);
    }
    return 0;
}
