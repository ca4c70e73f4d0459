#pragma once
// The splash window (start) and the start-up sequence that its first timer tick runs.

#include <functional>

#include <QTimer>
#include <QWidget>

namespace nemu {

class Session;
class MainWindow;

class StartWindow : public QWidget {
    Q_OBJECT
public:
    // `finished` receives the main window, or nullptr when the draw file was damaged and the
    // program must end.
    StartWindow(Session& session, std::function<void(MainWindow*)> finished);
    QTimer* timer1() { return &timer1_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void run_startup();

    Session& session_;
    std::function<void(MainWindow*)> finished_;
    QTimer timer1_;
    bool started_ = false;
};

} // namespace nemu
