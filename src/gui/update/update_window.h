#pragma once
// The online update window (online_update): one button that starts an update, a bar for the
// monthly pages and a status line.

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace nemu {

class Session;
class UpdateSession;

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
