#pragma once
// A local stand-in for the draw results web site: the monthly and fifty-draw results pages built
// from data/loto6-results.csv, served over HTTP on 127.0.0.1, with switches for the faults that a
// real server can show (redirects, empty or cut responses, small packets, broken pages).

#include <array>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTcpServer>

namespace nemu::results {

struct ResultRow {
    int draw = 0;
    QDate date;
    std::array<int, 6> main{};
    int bonus = 0;
};

// How one page is spoilt.
enum class Fault {
    None,
    NotFound, // 404 although the page exists
    Redirect, // 302 Found, with "200" only further on in the response
    Empty, // the request is read and the connection closed without a byte
    Reset, // the request is read and the connection reset without a byte
    ResetInBody, // the headers and half the body, then the connection reset
    Truncate, // the page ends in the middle of a draw's cells (sent whole, with its length)
    NonNumeric, // a monthly page's draw number is no number; a block page's number cell holds "--"
    Oversized, // the page followed by megabytes of filler cells
};

// "404", "302", "empty", "reset", "reset-in-body", "truncate", "non-numeric", "oversized";
// nullopt for others.
std::optional<Fault> fault_from_name(const QString& name);

struct SiteOptions {
    int newest = 0; // draws 1..newest are published; 0 publishes every draw of the file
    QDate today; // the site's today; invalid: the date of the newest draw
    int months = 12; // monthly pages kept: today's month and the months before it
    bool mixed_case = false; // bold tags alternate between <b> and <B>
};

class ResultsSite {
public:
    // Reads draw,date,n1..n6,bonus lines. False with a message when the file cannot be read.
    bool load_csv(const QString& path, QString* error = nullptr);
    void set_options(const SiteOptions& options) { options_ = options; }
    const SiteOptions& options() const { return options_; }

    int newest() const; // the newest published draw
    QDate today() const; // the site's today
    const std::vector<ResultRow>& rows() const { return rows_; }
    // The published draw d, or nullptr.
    const ResultRow* draw(int d) const;

    // The body of the page at `path` (no leading "/") encoded in code page 932, or nullopt when
    // the site has no such page.
    std::optional<QByteArray> page(const QString& path, Fault fault = Fault::None) const;
    // The monthly pages the site holds, newest month first.
    QStringList month_paths() const;

private:
    QString month_page(int year, int month, Fault fault) const;
    QString block_page(int first, Fault fault) const;
    QString bold(const QString& text, int& counter) const;

    std::vector<ResultRow> rows_; // in draw order
    SiteOptions options_;
};

// "miniloto/lt6-h" + (last two digits of the year + 12) + month + ".html"
QString month_path(int year, int month);
QString block_path(int first_draw);

class ResultsServer : public QTcpServer {
    Q_OBJECT
public:
    explicit ResultsServer(ResultsSite site, QObject* parent = nullptr);

    // Listens on 127.0.0.1; port 0 picks a free port (serverPort() tells which).
    bool listen_local(quint16 port = 0);

    ResultsSite& site() { return site_; }
    // Spoils the next `times` requests of `path` (every request when times < 0).
    void set_fault(const QString& path, Fault fault, int times = -1);
    // Sends every response in packets of `bytes` bytes, `delay_ms` apart (0: all at once).
    void set_packets(int bytes, int delay_ms = 1);
    // Closes every connection as soon as it is accepted, before reading anything.
    void set_close_at_once(bool on) { close_at_once_ = on; }
    // Whether responses carry a Content-Length header (they do unless switched off).
    void set_content_length(bool on) { content_length_ = on; }

    // Every byte received on each connection, in the order of the connections.
    const QList<QByteArray>& requests() const { return requests_; }
    // The path of each request, in order.
    const QStringList& paths() const { return paths_; }

Q_SIGNALS:
    // status: the HTTP status sent, or 0 when the connection was closed without a response.
    void request_handled(const QString& path, int status);

private:
    void on_new_connection();
    void respond(class QTcpSocket* socket, const QString& path);
    // Sends `response` and closes the connection, or resets it once the bytes have gone.
    void send(QTcpSocket* socket, const QByteArray& response, bool reset_at_end = false);
    QByteArray http_response(const QByteArray& status_line, const QByteArray& extra_headers,
                             const QByteArray& body) const;

    struct FaultRule {
        Fault fault = Fault::None;
        int times = -1;
    };
    ResultsSite site_;
    QHash<QString, FaultRule> faults_;
    int packet_bytes_ = 0;
    int packet_delay_ms_ = 1;
    bool close_at_once_ = false;
    bool content_length_ = true;
    QList<QByteArray> requests_;
    QStringList paths_;
};

} // namespace nemu::results
