#include "gui/record/record_store.h"

#include <QFileInfo>

#include "gui/dialogs.h"

namespace nemu {

RecordStore::RecordStore(QString path, QObject* parent)
    : QObject(parent),
      path_(std::move(path))
{}

RecordStore::~RecordStore() = default;

RecordDb* RecordStore::db()
{
    if (path_.isEmpty())
        return nullptr;
    if (!db_)
        db_ = std::make_unique<RecordDb>(path_);
    return db_->open() ? db_.get() : nullptr;
}

QString RecordStore::error() const
{
    return db_ ? db_->error() : QString();
}

void RecordStore::background_failed(QWidget* parent)
{
    if (reported_ || path_.isEmpty())
        return;
    reported_ = true;
    show_warning(parent, QStringLiteral("予想と購入の記録を保存できませんでした。"), error());
}

void RecordStore::keep_prediction(const PredictionEntry& p, int mode, const std::vector<Numbers6>& combos,
                                  QWidget* parent)
{
    last_prediction_ = 0;
    RecordDb* d = db();
    if (!d)
        return background_failed(parent);
    const std::optional<qint64> id = d->add_prediction(p, mode, combos);
    if (!id)
        return background_failed(parent);
    last_prediction_ = *id;
    Q_EMIT changed();
}

void RecordStore::keep_generation(int mode, const std::vector<Numbers6>& combos, QWidget* parent)
{
    if (last_prediction_ == 0)
        return;
    RecordDb* d = db();
    if (!d || !d->add_generation(last_prediction_, mode, combos))
        return background_failed(parent);
    Q_EMIT changed();
}

void RecordStore::check_tickets(const std::vector<DrawResult>& results, QWidget* parent)
{
    // Without a record there is nothing to check: a draw entered makes no record file.
    if (path_.isEmpty() || (!db_ && !QFileInfo::exists(path_)))
        return;
    RecordDb* d = db();
    if (!d || !d->check_tickets(results))
        return background_failed(parent);
    Q_EMIT changed();
}

void RecordStore::keep_prizes(const std::vector<DrawPrizes>& prizes, QWidget* parent)
{
    if (prizes.empty() || path_.isEmpty())
        return;
    RecordDb* d = db();
    if (!d || !d->set_prizes(prizes))
        return background_failed(parent);
    Q_EMIT changed();
}

} // namespace nemu
