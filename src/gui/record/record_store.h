#pragma once
// The record as the program's windows share it: the database beside the draw data file, opened
// on first use. A prediction run, a re-combination and a changed history go into it in the
// background; the record window reads it. The program never needs it: when it cannot be opened,
// the first failure is shown once (naming the file) and everything else goes on.

#include <memory>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "record/record_db.h"

namespace nemu {

class RecordStore : public QObject {
    Q_OBJECT
public:
    // `path`: the database file; empty keeps no record.
    explicit RecordStore(QString path, QObject* parent = nullptr);
    ~RecordStore() override;

    const QString& path() const { return path_; }
    // The open database; nullptr when there is no path or it cannot be opened (error() says why).
    RecordDb* db();
    QString error() const;

    // Background work. A failure is shown once per run of the program, on `parent`.
    void keep_prediction(const PredictionEntry& p, int mode, const std::vector<Numbers6>& combos, QWidget* parent);
    void keep_generation(int mode, const std::vector<Numbers6>& combos, QWidget* parent);
    void check_tickets(const std::vector<DrawResult>& results, QWidget* parent);
    void keep_prizes(const std::vector<DrawPrizes>& prizes, QWidget* parent);
    // The prediction that re-combinations are added to; 0 before a run was kept.
    qint64 last_prediction() const { return last_prediction_; }

    // Something changed the record (the window reads it again).
    void announce_changed() { Q_EMIT changed(); }

Q_SIGNALS:
    void changed();

private:
    void background_failed(QWidget* parent);

    QString path_;
    std::unique_ptr<RecordDb> db_;
    qint64 last_prediction_ = 0;
    bool reported_ = false;
};

} // namespace nemu
