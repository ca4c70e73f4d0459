#pragma once
// The online update window (online_update): one button that starts an update, a bar for the
// monthly pages and a status line.

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace nemu {

struct AppContext;
class UpdateSession;

class UpdateWindow : public QWidget {
    Q_OBJECT
public:
    UpdateWindow(AppContext& ctx, QWidget* parent);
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

    AppContext& ctx_;
    UpdateSession* session_ = nullptr;
    QProgressBar* pbar_ = nullptr;
    QPushButton* cmd_send_ = nullptr;
    QLabel* label1_ = nullptr;
};

} // namespace nemu
