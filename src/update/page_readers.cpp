#include "update/page_readers.h"

#include <algorithm>
#include <array>

#include <QByteArray>

namespace nemu {

namespace {

constexpr int kMonthCells = 14;
constexpr int kBlockCells = 7;
constexpr int kBlockDraws = 50;
// The last block page whose number still fits the page name's four digits; its draws end at
// kMaxDownloadedDraw.
constexpr int kLastBlockPage = kMaxDownloadedDraw - kBlockDraws + 1;
static_assert(kLastBlockPage == 9951);

bool is_digit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

QString two_digits(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

// The values of `count` bold cells one after another, the first found at or after `from`.
// False when the text ends first. `end` receives where the last cell's text starts.
template <std::size_t N>
bool read_cells(QStringView text, qsizetype from, std::array<int, N>& cells, qsizetype& end)
{
    qsizetype pos = from;
    for (std::size_t c = 1; c < N; ++c) {
        const qsizetype q = find_bold_cell(text, pos);
        if (q < 0)
            return false;
        pos = q + 3;
        cells[c] = cell_value(text, pos);
    }
    end = pos;
    return true;
}

// The number of a draw after "第": three characters at `at`, spaces around the digits allowed
// ("452", " 45"). Digits that run on past the three characters belong to the number too, so that
// draws numbered 1000 and on read in full ("2099"). -1 when the characters do not form a number.
// Numbers are capped far above any draw the update keeps, so that no digit string overflows.
int draw_number(QStringView text, qsizetype at)
{
    constexpr int kCap = 10 * kMaxDownloadedDraw;
    const qsizetype window_end = std::min(at + 3, text.size());
    qsizetype i = at;
    while (i < window_end && text[i] == u' ')
        ++i;
    const qsizetype digits = i;
    int value = 0;
    while (i < window_end && is_digit(text[i])) {
        value = value * 10 + (text[i].unicode() - u'0');
        ++i;
    }
    if (i == digits)
        return -1;
    if (i == window_end) {
        // The digits may go on beyond the window.
        while (i < text.size() && is_digit(text[i])) {
            value = std::min(value * 10 + (text[i].unicode() - u'0'), kCap);
            ++i;
        }
    } else {
        while (i < window_end && text[i] == u' ')
            ++i;
        if (i != window_end)
            return -1; // a digit followed by something else inside the three characters
    }
    return value;
}

void store_draw(DownloadedDraws& downloaded, int draw, const std::array<int16_t, 8>& row)
{
    // Only complete draws are kept, under their real numbers; an incomplete reading does not
    // replace an earlier complete one. Where a draw lands in the history is the merge's affair.
    if (draw < 1 || draw > kMaxDownloadedDraw || !is_complete_draw(row))
        return;
    downloaded.numbers[draw] = row;
    downloaded.read.set(draw);
}

int16_t slot_value(int v)
{
    return static_cast<int16_t>(v); // cell values are 0..99
}

// After a monthly page: the previous month's page, or the first block page once two pages failed.
void choose_next_page(UpdatePages& pages)
{
    pages.read_attempts = 0;
    if (pages.failed_pages < 2) {
        if (pages.page_month > 1) {
            --pages.page_month;
        } else if (pages.page_year > 0) {
            --pages.page_year;
            pages.page_month = 12;
        } else {
            pages.failed_pages = 2; // no earlier month can be named: the monthly phase is over
        }
    }
    pages.page_path = pages.failed_pages >= 2 ? block_page_path(pages.block_first_draw)
                                              : month_page_path(pages.page_year, pages.page_month);
}

} // namespace

QString month_page_path(int page_year, int page_month)
{
    return QStringLiteral("miniloto/lt6-h") + two_digits(page_year) + two_digits(page_month) + QStringLiteral(".html");
}

QString block_page_path(int block_first_draw)
{
    return QStringLiteral("miniloto/loto6%1.html").arg(block_first_draw, 4, 10, QLatin1Char('0'));
}

UpdatePages first_pages(int year, int month)
{
    UpdatePages pages;
    pages.page_year = year % 100 + 12;
    pages.page_month = month;
    pages.page_path = month_page_path(pages.page_year, pages.page_month);
    return pages;
}

int check_http_status(QStringView response)
{
    const qsizetype at = response.indexOf(u"200");
    return at >= 0 && at < 30 ? 1 : 0;
}

std::optional<AnnouncedBody> announced_body(QByteArrayView response)
{
    static constexpr QByteArrayView kName("content-length");
    constexpr qsizetype kMaxDigits = 15; // far beyond any page, and no overflow
    if (!response.startsWith("HTTP/"))
        return std::nullopt;
    std::optional<qint64> length;
    qsizetype at = response.indexOf('\n');
    if (at < 0)
        return std::nullopt;
    ++at; // past the status line
    for (;;) {
        const qsizetype end = response.indexOf('\n', at);
        if (end < 0)
            return std::nullopt; // the header block does not end
        QByteArrayView line = response.sliced(at, end - at);
        at = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            break;
        if (line.front() == ' ' || line.front() == '\t')
            return std::nullopt; // a header folded onto several lines
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return std::nullopt;
        const QByteArrayView name = line.first(colon);
        if (name.trimmed().size() == kName.size() &&
            qstrnicmp(name.trimmed().data(), kName.data(), kName.size()) == 0) {
            if (name.size() != kName.size())
                return std::nullopt; // spaces around the name
            const QByteArrayView value = line.sliced(colon + 1).trimmed();
            if (value.isEmpty() || value.size() > kMaxDigits ||
                !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return std::nullopt;
            const qint64 v = value.toLongLong();
            if (length && *length != v)
                return std::nullopt;
            length = v;
        }
    }
    if (!length)
        return std::nullopt;
    return AnnouncedBody{at, *length};
}

qsizetype find_bold_cell(QStringView text, qsizetype from)
{
    for (qsizetype i = std::max<qsizetype>(from, 0); i + 2 < text.size(); ++i)
        if (text[i] == u'<' && (text[i + 1] == u'b' || text[i + 1] == u'B') && text[i + 2] == u'>')
            return i;
    return -1;
}

qsizetype find_draw_marker(QStringView text, qsizetype from)
{
    for (qsizetype i = std::max<qsizetype>(from, 0); i + 3 < text.size(); ++i)
        if (text[i] == u'<' && (text[i + 1] == u'b' || text[i + 1] == u'B') && text[i + 2] == u'>' &&
            text[i + 3] == u'H')
            return i;
    return -1;
}

int cell_value(QStringView text, qsizetype at)
{
    const qsizetype end = std::min(at + 2, text.size());
    qsizetype i = std::max<qsizetype>(at, 0);
    while (i < end && text[i] == u' ')
        ++i;
    int value = 0;
    for (; i < end && is_digit(text[i]); ++i)
        value = value * 10 + (text[i].unicode() - u'0');
    return value;
}

PageReading read_month_draws(QStringView text, DownloadedDraws& downloaded)
{
    // The first two "第" belong to the page's heading.
    qsizetype p = text.indexOf(u'第');
    if (p >= 0)
        p = text.indexOf(u'第', p + 1);
    if (p >= 0)
        p = text.indexOf(u'第', p + 1);
    while (p >= 0) {
        const int draw = draw_number(text, p + 1);
        if (draw < 0)
            return PageReading::Unreadable;
        std::array<int, kMonthCells + 1> cells{};
        qsizetype end = 0;
        if (!read_cells(text, p + 1, cells, end))
            return PageReading::Cut;
        store_draw(downloaded, draw,
                   {0, slot_value(cells[2]), slot_value(cells[3]), slot_value(cells[4]), slot_value(cells[11]),
                    slot_value(cells[12]), slot_value(cells[13]), slot_value(cells[5])});
        p = text.indexOf(u'第', end);
    }
    return PageReading::Read;
}

PageReading read_block_draws(QStringView text, int first_draw, DownloadedDraws& downloaded)
{
    int draw = first_draw - 1;
    int taken = 0;
    for (qsizetype p = find_draw_marker(text, 0); p >= 0 && taken < kBlockDraws; ++taken) {
        ++draw;
        std::array<int, kBlockCells + 1> cells{};
        qsizetype end = 0;
        if (!read_cells(text, p + 1, cells, end))
            return PageReading::Cut;
        std::array<int16_t, 8> row{};
        for (int s = 1; s <= 7; ++s)
            row[s] = slot_value(cells[s]);
        store_draw(downloaded, draw, row);
        p = find_draw_marker(text, end);
    }
    return PageReading::Read;
}

void read_month_page(UpdatePages& pages, QStringView response, DownloadedDraws& downloaded)
{
    pages.month_progress = std::min(pages.month_progress + 1, 12);
    if (check_http_status(response) == 0) {
        ++pages.failed_pages;
    } else if (read_month_draws(response, downloaded) != PageReading::Read) {
        // The same page again, unless it has failed to read too often.
        if (++pages.read_attempts < kMonthReadAttempts)
            return;
        ++pages.failed_pages;
    }
    choose_next_page(pages);
}

void read_block_page(UpdatePages& pages, QStringView response, DownloadedDraws& downloaded)
{
    if (check_http_status(response) == 0) {
        ++pages.failed_pages;
        return;
    }
    // A page cut short keeps the draws read before the cut; the next block follows all the same.
    read_block_draws(response, pages.block_first_draw, downloaded);
    if (pages.failed_pages != 2)
        return;
    if (pages.block_first_draw + kBlockDraws > kLastBlockPage) {
        pages.failed_pages = 3; // no further page can be named
        return;
    }
    pages.block_first_draw += kBlockDraws;
    pages.page_path = block_page_path(pages.block_first_draw);
}

bool is_complete_draw(const std::array<int16_t, 8>& row)
{
    std::array<bool, kNumbers + 1> seen{};
    for (int s = 1; s <= 7; ++s) {
        const int v = row[s];
        if (v < 1 || v > kNumbers || seen[v])
            return false;
        seen[v] = true;
    }
    return true;
}

int merge_downloaded_draws(const DownloadedDraws& downloaded, DrawHistory& history)
{
    int merged = 0;
    for (int r = 1; r <= kMaxDraws; ++r) {
        const int d = history.real_draw(r);
        if (d < 1 || d > kMaxDownloadedDraw)
            continue;
        const auto& row = downloaded.numbers[d];
        if (!downloaded.read.test(d) || !is_complete_draw(row))
            continue;
        auto& flags = history.draw_flags[r];
        for (int n = 1; n <= kNumbers; ++n)
            flags[n] = 0;
        for (int s = 1; s <= 6; ++s)
            flags[row[s]] = 1;
        flags[kBonusColumn] = static_cast<uint8_t>(row[7]);
        ++merged;
    }
    return merged;
}

RoomNeeded room_needed(const DownloadedDraws& downloaded, const DrawHistory& history)
{
    RoomNeeded room;
    room.first_draw = history.first_draw;
    for (int d = std::max(1, history.real_draw(kMaxDraws + 1)); d <= kMaxDownloadedDraw; ++d) {
        if (!downloaded.read.test(d) || !is_complete_draw(downloaded.numbers[d]))
            continue;
        if (room.count++ == 0)
            room.first = d;
        room.last = d;
    }
    if (room.count > 0) {
        const int beyond = history.record_of(room.last) - kMaxDraws;
        room.drop = (beyond + kRoomStep - 1) / kRoomStep * kRoomStep;
    }
    return room;
}

bool make_room(DrawHistory& history, int count)
{
    if (count < 1 || history.first_draw > kMaxFirstDraw - count)
        return false;
    // More than a whole history empties it and moves its start on by the rest.
    for (int left = count; left > 0;) {
        const int step = std::min(left, kMaxDraws);
        if (!drop_oldest_draws(history, step))
            return false;
        left -= step;
    }
    return true;
}

} // namespace nemu
