#pragma once
// The face that every result which may be refused shows its caller: ok(), and otherwise why not,
// as a Japanese message ready to show.

#include <utility>

#include <QString>

namespace nemu {

class Refusal {
public:
    bool ok() const { return ok_; }
    // Japanese, ready to show; empty when ok().
    const QString& error() const { return error_; }

    void set_ok()
    {
        ok_ = true;
        error_.clear();
    }
    void set_error(QString message)
    {
        ok_ = false;
        error_ = std::move(message);
    }

private:
    bool ok_ = false;
    QString error_;
};

} // namespace nemu
