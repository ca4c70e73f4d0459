#pragma once
// Reading the results pages: the status test, the bold-cell search, the monthly and block pages,
// the choice of the next page, and the merge of the draws read into the draw history.

#include <optional>

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include "engine/draw_history.h"
#include "update/downloaded_draws.h"

namespace nemu {

// Where an update stands: the page to request next and what has been handled so far.
struct UpdatePages {
    QString page_path; // without the leading "/"
    int page_year = 0; // era year of the monthly page: the year's last two digits + 12
    int page_month = 0; // 1..12
    int block_first_draw = 1; // real number of the block page's first draw: 1, 51, 101, ..., 1001, ...
    int failed_pages = 0; // 0, 1: monthly phase; 2: block phase; 3: finished
    int month_progress = 0; // monthly pages handled, at most 12
    int read_attempts = 0; // unreadable readings of the current monthly page so far
};

// A monthly page that cannot be read is requested this many times before it counts as failed.
constexpr int kMonthReadAttempts = 3;
// A response is kept up to this size; anything beyond is dropped.
constexpr qsizetype kMaxResponseBytes = 4 * 1024 * 1024;

// "miniloto/lt6-hYYMM.html" and "miniloto/loto6NNNN.html".
QString month_page_path(int page_year, int page_month);
QString block_page_path(int block_first_draw);

// The state at the start of an update on the given date: the current month's page first.
UpdatePages first_pages(int year, int month);

// 1 when the first "200" in the response starts within its first 30 characters, else 0.
int check_http_status(QStringView response);

// The body that a response's headers announce with Content-Length.
struct AnnouncedBody {
    qsizetype starts_at = 0; // bytes of the status line and the header block with its empty line
    qint64 length = 0; // the announced body length
};
// Reads the Content-Length header of a response's header block (the lines after the status line
// up to the first empty line; lines end in LF or CR LF). The name is matched without regard to
// case, and the value must be a plain decimal number. Anything odd (no status line, a header block
// that does not end, a value that is no number, two different values, a line that is no header)
// gives nullopt, as does a response without the header.
std::optional<AnnouncedBody> announced_body(QByteArrayView response);

// The next bold cell ("<b>" or "<B>") at or after `from`; -1 when there is none.
qsizetype find_bold_cell(QStringView text, qsizetype from);
// The next draw marker of a block page ("<b>H" or "<B>H") at or after `from`; -1 when none.
qsizetype find_draw_marker(QStringView text, qsizetype from);
// The value of the two characters at `at`: leading spaces skipped, then the decimal digits up to
// the first other character; 0 when there are none.
int cell_value(QStringView text, qsizetype at);

enum class PageReading {
    Read, // every draw marker of the page was read
    Unreadable, // a draw number that is not a number: the page must be fetched again
    Cut, // the text ended before all cells of a draw were found
};

// The draws of a monthly page into `downloaded`: after the first two "第", each "第" with a
// draw number of three or more digits ("第452回", "第2099回") opens fourteen bold cells (main
// numbers in cells 2..4 and 11..13, the bonus in cell 5). Reading stops at the first draw that
// cannot be read; the draws before it stay. Draws are kept under their real numbers, up to
// kMaxDownloadedDraw.
PageReading read_month_draws(QStringView text, DownloadedDraws& downloaded);
// The draws of a block page into `downloaded`: each draw marker opens seven bold cells (six main
// numbers, then the bonus). The first draw is `first_draw`, the next ones follow it; at most
// fifty draws are taken from one page.
PageReading read_block_draws(QStringView text, int first_draw, DownloadedDraws& downloaded);

// One handled monthly page: counts the page, reads it when it passed the status test, and
// chooses the next page (the previous month, or the first block page once two pages failed).
// An unreadable page is requested again up to kMonthReadAttempts times, then counts as failed.
void read_month_page(UpdatePages& pages, QStringView response, DownloadedDraws& downloaded);
// One handled block page: reads it when it passed the status test and moves to the next block;
// a failed block page ends the download (failed_pages 3).
void read_block_page(UpdatePages& pages, QStringView response, DownloadedDraws& downloaded);

// True when the row holds six different main numbers 1..43 and a bonus 1..43 that is none of them.
bool is_complete_draw(const std::array<int16_t, 8>& row);
// Stores every draw read in full and complete into draw_flags, real draw d into record
// d - first_draw + 1 when that lies in 1..999; draws before the history's start and past record
// 999 are left out (see room_needed). Every other record keeps what the history holds. Returns
// the number of draws stored. draw_count is left to the reload.
int merge_downloaded_draws(const DownloadedDraws& downloaded, DrawHistory& history);

// Room is made in steps of this many draws.
constexpr int kRoomStep = 100;

// The draws read in full and complete that lie past record 999 of the history, and the room
// that would take them.
struct RoomNeeded {
    int count = 0; // draws past record 999
    int first = 0; // real numbers of the oldest and the newest of them; 0 when none
    int last = 0;
    int drop = 0; // oldest draws to drop so that all fit: the records needed past 999,
        // rounded up to a multiple of kRoomStep; 0 when none
    int first_draw = 0; // the history's first draw: the oldest draw that would be dropped
};
RoomNeeded room_needed(const DownloadedDraws& downloaded, const DrawHistory& history);

// Drops the `count` oldest records of the history (drop_oldest_draws); a count above 999 empties
// it and moves its start on by the rest. False, with nothing changed, for a count below 1 or a
// first_draw that would pass kMaxFirstDraw.
bool make_room(DrawHistory& history, int count);

} // namespace nemu
