#pragma once
// The online update window (online_update): one button that starts an update, a bar for the
// monthly pages and a status line.

#include <QWidget>

#include "update/update_session.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace nemu {

class Session;

class UpdateWindow : public QWidget {
    Q_OBJECT
public:
    // `shared`: the program's session, whose history the update rewrites.
    UpdateWindow(Session& shared, QWidget* parent);
    ~UpdateWindow() override;

    QProgressBar* pbar() const { return pbar_; }
    QPushButton* cmd_send() const { return cmd_send_; }
    QLabel* label1() const { return label1_; }
    UpdateSession* session() const { return session_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void build_controls(); // the status line, the progress bar and the button
    // The update session that does the work, and what the window does on each of its reports.
    void build_session();
    // Shows how an update ended.
    void show_outcome(UpdateSession::Outcome outcome);
    void start_update();

    Session& shared_;
    UpdateSession* session_ = nullptr;
    QProgressBar* pbar_ = nullptr;
    QPushButton* cmd_send_ = nullptr;
    QLabel* label1_ = nullptr;
};

// Shows the online update window (online_update), built when it is not open.
void open_online_update_window(Session& session, QWidget* parent);

} // namespace nemu
