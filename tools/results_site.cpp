/*
 * Builds the pages of a draw results site from CSV rows and serves them over HTTP on the loopback
 * address. ResultsSite holds the rows sorted by draw number and renders either a monthly page or a
 * fifty-draw block page as HTML. page() maps a request path to one of the two, encodes it to code
 * page 932, and returns nullopt for anything else. ResultsServer owns a copy of the site and reads
 * each accepted socket until its request headers end. respond() then picks the fault rule for the
 * path and asks the site for the body, and send() writes it at once or in timed packets before
 * closing or resetting the connection.
 */
#include "results_site.h"

#include <algorithm>
#include <memory>

#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTcpSocket>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

namespace nemu::results {

namespace {

// Zero-pads to two digits: 3 gives "03", while values of 100 or more keep all their digits.
QString two(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

// Draw numbers as the pages print them: three digits, more when needed ("第045回", "第1000回").
QString draw_text(int d)
{
    return QStringLiteral("%1").arg(d, 3, 10, QLatin1Char('0'));
}

// The era year of the pages: the year's last two digits + 12.
int era_year(int year)
{
    // 2019 gives 19 + 12 = 31. page() reverses this by adding 1988, so the round trip holds for
    // the years 2000 to 2099.
    return year % 100 + 12;
}

QByteArray encode(const QString& html)
{
    // Encodes as windows-31j, matching the Shift_JIS charset declared in kHead and in the
    // Content-Type header; every page body and error body goes through here.
    QStringEncoder encoder("windows-31j");
    return encoder.encode(html);
}

// The shared opening of every page; its lines end in CRLF like the rest of the generated HTML.
const QString kHead = QStringLiteral(
    "<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">\r\n");

// Drops the connection with a reset (RST) instead of an orderly close: the unsent bytes are
// discarded and the client's next read fails with "connection reset".
void reset_connection(QTcpSocket* s)
{
#ifdef Q_OS_UNIX
    // A linger of zero seconds turns the close that abort() performs into a reset; on other
    // systems only abort() runs.
    const linger hard{1, 0};
    ::setsockopt(int(s->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
#endif
    s->abort();
}

} // namespace

// The lookup is exact and case-sensitive. "none" is accepted as well and yields Fault::None, which
// leaves the page unspoilt.
std::optional<Fault> fault_from_name(const QString& name)
{
    static const QHash<QString, Fault> names{
        {QStringLiteral("none"), Fault::None},           {QStringLiteral("404"), Fault::NotFound},
        {QStringLiteral("302"), Fault::Redirect},        {QStringLiteral("empty"), Fault::Empty},
        {QStringLiteral("reset"), Fault::Reset},         {QStringLiteral("reset-in-body"), Fault::ResetInBody},
        {QStringLiteral("truncate"), Fault::Truncate},   {QStringLiteral("non-numeric"), Fault::NonNumeric},
        {QStringLiteral("oversized"), Fault::Oversized},
    };
    const auto it = names.find(name);
    if (it == names.end())
        return std::nullopt;
    return *it;
}

QString month_path(int year, int month)
{
    // month_path(2024, 3) gives "miniloto/lt6-h3603.html".
    return QStringLiteral("miniloto/lt6-h") + two(era_year(year)) + two(month) + QStringLiteral(".html");
}

QString block_path(int first_draw)
{
    // The first draw is zero-padded to four digits: block_path(51) gives
    // "miniloto/loto60051.html".
    return QStringLiteral("miniloto/loto6%1.html").arg(first_draw, 4, 10, QLatin1Char('0'));
}

bool ResultsSite::load_csv(const QString& path, QString* error)
{
    QFile f(path);
    // On a failed open the earlier rows are kept, since rows_ is cleared only after this.
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    rows_.clear();
    while (!f.atEnd()) {
        // Each line is read as Latin-1 and split on commas with no quoting; lines with fewer than
        // nine fields are skipped.
        const QStringList c = QString::fromLatin1(f.readLine()).trimmed().split(QLatin1Char(','));
        if (c.size() < 9)
            continue;
        ResultRow r;
        bool ok = false;
        r.draw = c[0].toInt(&ok);
        if (!ok || r.draw < 1)
            continue; // the header
        // A date that is not YYYY-MM-DD leaves an invalid QDate, and unparsable numbers become 0;
        // such rows are still kept.
        r.date = QDate::fromString(c[1], Qt::ISODate);
        for (int i = 0; i < 6; ++i)
            r.main[i] = c[2 + i].toInt();
        r.bonus = c[8].toInt();
        rows_.push_back(r);
    }
    // draw() binary-searches rows_ and month_page() walks it backwards to get newest first, so
    // both rely on this order.
    std::sort(rows_.begin(), rows_.end(), [](const ResultRow& a, const ResultRow& b) { return a.draw < b.draw; });
    // A file that opens but holds no usable draw line fails as well.
    if (rows_.empty()) {
        if (error)
            *error = QStringLiteral("no draws in %1").arg(path);
        return false;
    }
    return true;
}

int ResultsSite::newest() const
{
    const int last = rows_.empty() ? 0 : rows_.back().draw;
    // A newest of 2000 on a file ending at draw 1900 gives 1900. A newest of 0 gives the file's
    // last draw, and an empty file gives 0.
    return options_.newest > 0 ? std::min(options_.newest, last) : last;
}

QDate ResultsSite::today() const
{
    if (options_.today.isValid())
        return options_.today;
    const ResultRow* r = draw(newest());
    // Falls back to the system date when no row carries the newest published draw number, as with
    // no rows loaded.
    return r ? r->date : QDate::currentDate();
}

const ResultRow* ResultsSite::draw(int d) const
{
    // Draws above newest() count as unpublished even when their row exists.
    if (d < 1 || d > newest())
        return nullptr;
    const auto it =
        std::lower_bound(rows_.begin(), rows_.end(), d, [](const ResultRow& r, int v) { return r.draw < v; });
    return it != rows_.end() && it->draw == d ? &*it : nullptr;
}

QString ResultsSite::bold(const QString& text, int& counter) const
{
    // The counter advances only when mixed_case is on. Then calls 0, 2 and 4 write <b>, and calls
    // 1, 3 and 5 write <B>.
    const bool upper = options_.mixed_case && (counter++ % 2 == 1);
    return upper ? QStringLiteral("<B>") + text + QStringLiteral("</B>")
                 : QStringLiteral("<b>") + text + QStringLiteral("</b>");
}

QString ResultsSite::month_page(int year, int month, Fault fault) const
{
    const QDate now = today();
    // Months are compared as year*12+month so the window crosses year ends. With today in March
    // 2024 and months 12, March 2024 back to April 2023 are served; months 0 serves none.
    const int index = year * 12 + month;
    const int today_index = now.year() * 12 + now.month();
    if (index > today_index || index <= today_index - options_.months)
        return {};
    std::vector<const ResultRow*> draws; // newest first
    // Walking rows_ backwards gives newest first, so draws.back() is the month's first draw and
    // draws.front() its last, as the caption line uses.
    for (auto it = rows_.rbegin(); it != rows_.rend(); ++it)
        if (it->draw <= newest() && it->date.year() == year && it->date.month() == month)
            draws.push_back(&*it);
    if (draws.empty())
        return {};

    const QString caption = QStringLiteral("%1年%2月").arg(year).arg(month);
    QString h = kHead;
    h += QStringLiteral("<title>ロト６ 抽せん結果 ") + caption + QStringLiteral("</title>\r\n</head>\r\n<body>\r\n");
    h += QStringLiteral("<h1>ロト６ 抽せん結果（") + caption + QStringLiteral("）</h1>\r\n");
    h += QStringLiteral("<p>この月の抽せん回：第") + QString::number(draws.back()->draw) + QStringLiteral("回～第") +
         QString::number(draws.front()->draw) + QStringLiteral("回</p>\r\n");
    int counter = 0;
    for (std::size_t i = 0; i < draws.size(); ++i) {
        const ResultRow& r = *draws[i];
        // The second draw of the page (the first on a page of one) is the one that is spoilt.
        const bool spoilt = i == std::min<std::size_t>(1, draws.size() - 1);
        const QString number = spoilt && fault == Fault::NonNumeric ? QStringLiteral("？？？") : draw_text(r.draw);
        QStringList cells{QStringLiteral("%1年%2月%3日").arg(r.date.year()).arg(r.date.month()).arg(r.date.day()),
                          two(r.main[0]),
                          two(r.main[1]),
                          two(r.main[2]),
                          two(r.bonus),
                          QStringLiteral("1等"),
                          QStringLiteral("2等"),
                          QStringLiteral("3等"),
                          QStringLiteral("4等"),
                          QStringLiteral("5等"),
                          two(r.main[3]),
                          two(r.main[4]),
                          two(r.main[5]),
                          QStringLiteral("0円")};
        // Fourteen bold calls per draw keep the counter even, so with mixed_case every draw table
        // starts with <b>. The draw number itself is never bolded.
        QStringList b;
        for (const QString& c : cells)
            b << bold(c, counter);
        QString t = QStringLiteral("<table class=\"kekka\">\r\n");
        t += QStringLiteral("<tr><th>回別</th><td colspan=\"5\">第") + number + QStringLiteral("回</td></tr>\r\n");
        t += QStringLiteral("<tr><th>抽せん日</th><td colspan=\"5\">") + b[0] + QStringLiteral("</td></tr>\r\n");
        t += QStringLiteral("<tr><th>本数字</th><td>") + b[1] + QStringLiteral("</td><td>") + b[2] +
             QStringLiteral("</td><td>") + b[3] + QStringLiteral("</td><th>ボーナス数字</th><td>") + b[4] +
             QStringLiteral("</td></tr>\r\n");
        // The cut page stops inside an open cell and table with no closing tags, and page() still
        // builds a complete response around it.
        const QString cut_here =
            t + QStringLiteral("<tr><th>等級</th><td>") + b[5] + QStringLiteral("</td><td>") + b[6];
        if (spoilt && fault == Fault::Truncate)
            return h + cut_here; // seven of the fourteen cells
        t += QStringLiteral("<tr><th>等級</th><td>") + b[5] + QStringLiteral("</td><td>") + b[6] +
             QStringLiteral("</td><td>") + b[7] + QStringLiteral("</td><td>") + b[8] + QStringLiteral("</td><td>") +
             b[9] + QStringLiteral("</td></tr>\r\n");
        t += QStringLiteral("<tr><th>本数字</th><td>") + b[10] + QStringLiteral("</td><td>") + b[11] +
             QStringLiteral("</td><td>") + b[12] + QStringLiteral("</td></tr>\r\n");
        t += QStringLiteral("<tr><th>キャリーオーバー</th><td colspan=\"5\">") + b[13] +
             QStringLiteral("</td></tr>\r\n");
        t += QStringLiteral("</table>\r\n");
        h += t;
    }
    h += QStringLiteral(
        "<p>※当せん番号等は必ずお手元の券と照らし合わせてご確認ください。</p>\r\n</body>\r\n</html>\r\n");
    return h;
}

QString ResultsSite::block_page(int first, Fault fault) const
{
    // Only pages starting at 1, 51, 101 and so on exist, and only when their first draw is
    // published. loto60052.html gives an empty string and so a 404.
    if (first < 1 || (first - 1) % 50 != 0 || first > newest())
        return {};
    // The newest block ends at newest(): with newest 1234, the block from 1201 ends at 1234.
    const int last = std::min(first + 49, newest());
    QString h = kHead;
    h += QStringLiteral("<title>ロト６ 過去の当せん番号 第%1回～第%2回</title>\r\n</head>\r\n<body>\r\n")
             .arg(first)
             .arg(last);
    h += QStringLiteral("<h1>ロト６ 過去の当せん番号（第%1回～第%2回）</h1>\r\n").arg(first).arg(last);
    h += QStringLiteral("<table class=\"kako\">\r\n<tr><th>回別</th><th>抽せん日</th><th colspan=\"6\">本数字</th>"
                        "<th>ボーナス数字</th></tr>\r\n");
    int counter = 0;
    const int spoilt = std::min(first + 2, last); // the third draw of the page, or its last
    for (int d = first; d <= last; ++d) {
        const ResultRow* r = draw(d);
        // Draw numbers missing from the file are skipped without leaving a row.
        if (!r)
            continue;
        h += QStringLiteral("<tr><td>第") + draw_text(d) + QStringLiteral("回</td><td>");
        h += bold(
            QStringLiteral("H%1.%2.%3").arg(two(era_year(r->date.year())), two(r->date.month()), two(r->date.day())),
            counter);
        for (int i = 0; i < 7; ++i) {
            if (d == spoilt && fault == Fault::Truncate && i == 3)
                return h; // the page ends after three of the draw's seven cells
            // Cells 0 to 5 are the main numbers and cell 6 is the bonus.
            QString v = two(i < 6 ? r->main[i] : r->bonus);
            if (d == spoilt && fault == Fault::NonNumeric && i == 2)
                v = QStringLiteral("--");
            h += QStringLiteral("</td><td>") + bold(v, counter);
        }
        h += QStringLiteral("</td></tr>\r\n");
        // Each row makes eight bold calls. With this increment, row one's date is call 0 (<b>) and
        // row two's is call 9 (<B>).
        ++counter; // so that the draw markers alternate too
    }
    h += QStringLiteral("</table>\r\n<p>※抽せん日は平成の年で表示しています。</p>\r\n</body>\r\n</html>\r\n");
    return h;
}

std::optional<QByteArray> ResultsSite::page(const QString& path, Fault fault) const
{
    // Static, so each regular expression is compiled once and shared by every call.
    static const QRegularExpression month_re(QStringLiteral("^miniloto/lt6-h(\\d{2,3})(\\d{2})\\.html$"));
    static const QRegularExpression block_re(QStringLiteral("^miniloto/loto6(\\d{4,5})\\.html$"));
    QString html;
    // Greedy digits with backtracking split "lt6-h3603" into era 36 and month 03, and "lt6-h11203"
    // into era 112 and month 03.
    if (const auto m = month_re.match(path); m.hasMatch()) {
        const int month = m.captured(2).toInt();
        // Months outside 1 to 12 leave html empty, which becomes nullopt below.
        if (month >= 1 && month <= 12)
            html = month_page(1988 + m.captured(1).toInt(), month, fault);
    } else if (const auto b = block_re.match(path); b.hasMatch()) {
        html = block_page(b.captured(1).toInt(), fault);
    }
    // Every existing page is non-empty, so the empty string doubles as "no such page".
    if (html.isEmpty())
        return std::nullopt;
    QByteArray body = encode(html);
    // Filler is appended to the encoded bytes until the body reaches at least 6,291,456 bytes. The
    // page's closing tags therefore come before the filler.
    if (fault == Fault::Oversized) {
        // Filler cells beyond the size of any real page.
        const QByteArray filler("<B>00</B><b>--</b>\r\n");
        body.reserve(body.size() + 6 * 1024 * 1024);
        while (body.size() < 6 * 1024 * 1024)
            body += filler;
    }
    return body;
}

QStringList ResultsSite::month_paths() const
{
    QStringList out;
    // Starts at the first day of today's month and steps back one month per pass, so months 12
    // gives twelve candidate paths, newest first.
    QDate m(today().year(), today().month(), 1);
    for (int i = 0; i < options_.months; ++i, m = m.addMonths(-1)) {
        const QString p = month_path(m.year(), m.month());
        // Each candidate is fully rendered to test it; months without any published draw are left
        // out.
        if (page(p))
            out << p;
    }
    return out;
}

ResultsServer::ResultsServer(ResultsSite site, QObject* parent)
    : QTcpServer(parent),
      site_(std::move(site))
{
    // The signal is connected to this server's own slot, so every accepted connection goes through
    // on_new_connection().
    connect(this, &QTcpServer::newConnection, this, &ResultsServer::on_new_connection);
}

bool ResultsServer::listen_local(quint16 port)
{
    return listen(QHostAddress::LocalHost, port);
}

void ResultsServer::set_fault(const QString& path, Fault fault, int times)
{
    // A later rule for the same path replaces the earlier one, including its remaining count.
    faults_[path] = {fault, times};
}

void ResultsServer::set_packets(int bytes, int delay_ms)
{
    packet_bytes_ = bytes;
    packet_delay_ms_ = delay_ms;
}

QByteArray ResultsServer::http_response(const QByteArray& status_line, const QByteArray& extra_headers,
                                        const QByteArray& body) const
{
    // Headers are joined with CRLF and closed by an empty line. Connection: close tells the client
    // the body ends when the socket does, which is how it finds the end when Content-Length is
    // off.
    QByteArray r = status_line + "\r\n";
    r += "Server: nemu-results\r\n";
    r += extra_headers;
    r += "Content-Type: text/html; charset=Shift_JIS\r\n";
    if (content_length_)
        r += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    r += "Connection: close\r\n\r\n";
    r += body;
    return r;
}

void ResultsServer::on_new_connection()
{
    while (QTcpSocket* s = nextPendingConnection()) {
        // deleteLater on disconnect frees the socket; the timers created in send() are its
        // children and go with it.
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        // requests_ gets one entry per accepted connection, even one closed at once, so the
        // indices of requests() follow the accept order.
        const qsizetype index = requests_.size();
        requests_.append(QByteArray());
        if (close_at_once_) {
            s->disconnectFromHost();
            Q_EMIT request_handled(QString(), 0);
            continue;
        }
        // Shared so that the flag persists across readyRead calls, since the lambda holds copies.
        auto answered = std::make_shared<bool>(false);
        connect(s, &QTcpSocket::readyRead, this, [this, s, index, answered] {
            // Bytes arriving after the response are still recorded but never answered a second
            // time.
            requests_[index] += s->readAll();
            const QByteArray& got = requests_[index];
            // The request is answered once the blank line ending its headers has arrived; any body
            // is ignored.
            if (*answered || !got.contains("\r\n\r\n"))
                return;
            *answered = true;
            // "GET /path HTTP/1.0"
            const QList<QByteArray> words = got.left(got.indexOf("\r\n")).split(' ');
            // A request line with fewer than two words gives an empty path, which matches no page.
            // Any query string stays part of the path.
            QString path = words.size() >= 2 ? QString::fromLatin1(words[1]) : QString();
            if (path.startsWith(QLatin1Char('/')))
                path.remove(0, 1);
            paths_ << path;
            respond(s, path);
        });
    }
}

void ResultsServer::respond(QTcpSocket* s, const QString& path)
{
    Fault fault = Fault::None;
    // A times of 0 marks a spent rule, a positive count is used up one request at a time, and -1
    // never runs out. With truncate:2, the first two requests are spoilt and the third is served
    // whole.
    if (auto it = faults_.find(path); it != faults_.end() && it->times != 0) {
        fault = it->fault;
        if (it->times > 0)
            --it->times;
    }
    // These three faults never build a page, so they apply even to paths the site does not have.
    switch (fault) {
    case Fault::Empty:
        s->disconnectFromHost();
        Q_EMIT request_handled(path, 0);
        return;
    case Fault::Reset:
        reset_connection(s);
        Q_EMIT request_handled(path, 0);
        return;
    case Fault::Redirect:
        send(s,
             http_response("HTTP/1.1 302 Found", "Location: http://127.0.0.1/miniloto/200/index.html\r\n",
                           encode(QStringLiteral("<html><body>移転しました：/miniloto/200/index.html</body></html>"))));
        Q_EMIT request_handled(path, 302);
        return;
    default:
        break;
    }
    // NotFound skips rendering; a path the site lacks gives the same 404 without any fault.
    const std::optional<QByteArray> body = fault == Fault::NotFound ? std::nullopt : site_.page(path, fault);
    if (!body) {
        send(s, http_response("HTTP/1.1 404 Not Found", {},
                              encode(QStringLiteral("<html><body><h1>ページが見つかりません</h1></body></html>"))));
        Q_EMIT request_handled(path, 404);
        return;
    }
    const QByteArray response = http_response("HTTP/1.1 200 OK", {}, *body);
    if (fault == Fault::ResetInBody) {
        // The headers announce the whole body; half of it goes out before the reset.
        send(s, response.left(response.size() - body->size() / 2), true);
        Q_EMIT request_handled(path, 0);
        return;
    }
    send(s, response);
    Q_EMIT request_handled(path, 200);
}

void ResultsServer::send(QTcpSocket* s, const QByteArray& response, bool reset_at_end)
{
    // The reset waits until every byte has been handed to the system, so that the client
    // receives them before it learns of the reset.
    auto end = [s, reset_at_end] {
        if (!reset_at_end) {
            s->disconnectFromHost(); // after the bytes have gone
        } else if (s->bytesToWrite() == 0) {
            reset_connection(s);
        } else {
            connect(s, &QTcpSocket::bytesWritten, s, [s] {
                if (s->bytesToWrite() == 0)
                    reset_connection(s);
            });
        }
    };
    // A packet size of 0 or less writes everything in one call and leaves the splitting to the
    // system.
    if (packet_bytes_ <= 0) {
        s->write(response);
        end();
        return;
    }
    // LowDelayOption turns off Nagle's algorithm, so each small write leaves as its own segment
    // instead of being merged.
    s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Parented to the socket so it is deleted with it; it keeps firing after every delay until the
    // last slice.
    auto* timer = new QTimer(s);
    auto offset = std::make_shared<qsizetype>(0);
    const int size = packet_bytes_;
    // offset is shared between timeouts. A 1,000-byte response in 300-byte packets goes out as
    // slices at 0, 300, 600 and 900; the fourth pass reaches 1,200 and ends.
    connect(timer, &QTimer::timeout, s, [s, timer, response, offset, size, end] {
        s->write(response.mid(*offset, size));
        s->flush();
        *offset += size;
        if (*offset >= response.size()) {
            timer->stop();
            end();
        }
    });
    // The first slice goes out only after one delay, not at once.
    timer->start(packet_delay_ms_);
}

} // namespace nemu::results
