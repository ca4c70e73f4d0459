// libFuzzer target for the results page readers: any response a server can send must leave the
// readers inside their tables, keep only complete draws, and keep the update's state sane.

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
        // Block pages from the first up to beyond the last one the history can hold.
        pages.block_first_draw = 1 + 50 * ((mode >> 1) % 24);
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

    // Only complete draws of 1..999 are kept.
    check(!downloaded.read.test(0));
    for (int d = 1; d <= nemu::kMaxDraws; ++d)
        check(downloaded.read.test(d) == nemu::is_complete_draw(downloaded.numbers[d]));

    nemu::DrawHistory history;
    const int merged = nemu::merge_downloaded_draws(downloaded, history);
    check(merged == static_cast<int>(downloaded.read.count()));
    for (int d = 1; d <= nemu::kMaxDraws; ++d) {
        int flags = 0;
        for (int n = 1; n <= nemu::kNumbers; ++n)
            flags += history.draw_flags[d][n];
        const int bonus = history.draw_flags[d][nemu::kBonusColumn];
        check(downloaded.read.test(d) ? flags == 6 && bonus >= 1 && bonus <= 43 && !history.draw_flags[d][bonus]
                                      : flags == 0 && bonus == 0);
    }
    return 0;
}
