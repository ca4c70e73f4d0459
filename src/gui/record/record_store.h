#pragma once
// The record as the program's windows share it: the database beside the draw data file. A
// prediction run, a re-combination, a changed history and an imported results file go into it in
// the background; the record window reads it and makes its changes through it. Every change made
// here is announced (changed()), and so is a change by another program once it is noticed. The
// program never needs the record: when it cannot be used, the first failure of the background
// work is shown once (naming the file) and everything else goes on.

#include <vector>

#include <QObject>
#include <QString>
#include <QWidget>

#include "record/record_db.h"

namespace nemu {

class Session;

class RecordStore : public QObject {
    Q_OBJECT
public:
    // `path`: the database file; empty keeps no record. Failures of the background work are shown
    // over `parent`.
    RecordStore(Session& session, QString path, QWidget* parent);
    ~RecordStore() override;

    const QString& path() const { return path_; }
    // For reading. The first use in a run keeps the history's results in the record (draws that
    // came in while the program was not running).
    RecordDb& db();

    // ---- Changes from the windows, each announced when it is made ----
    RecordResult<qint64> add_ticket(const TicketEntry& t);
    RecordDone set_generation_ticket(qint64 generation_id, int position, int draw, const Numbers6& numbers, int units);
    RecordDone remove_ticket(qint64 id);
    RecordDone set_prize(int draw, int tier, qint64 yen);

    // ---- Background work ----
    void keep_prediction(const PredictionEntry& p, int mode, const std::vector<Numbers6>& combos);
    void keep_generation(int mode, const std::vector<Numbers6>& combos);
    // The prediction that re-combinations are added to; 0 before a run was kept.
    qint64 last_prediction() const { return last_prediction_; }

    // The record file as it stands (its size and time, and its WAL's): compared with the one taken
    // when it was last read, it tells whether another program has written it since.
    QString file_stamp() const;

Q_SIGNALS:
    void changed();

private:
    // Results have come in: the history's, or a results file's (also draws the history leaves out).
    void keep_results(const std::vector<DrawResult>& results);
    // A results file's facts; typed amounts that differ are replaced only when the user says so.
    void keep_facts(const std::vector<PublishedFacts>& facts);
    template <typename T>
    T announced(T done);
    void background(const Refusal& done);

    Session& session_;
    QString path_;
    RecordDb db_;
    QWidget* parent_ = nullptr;
    bool synced_ = false; // the history's results are kept in the record in this run
    qint64 last_prediction_ = 0;
    bool reported_ = false;
    bool noted_ = false; // the results were checked in memory only, and the user was told
};

} // namespace nemu
