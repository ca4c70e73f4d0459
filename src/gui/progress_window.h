#pragma once
// The engine progress window (paba) and the Progress that the analyses report to.

#include <QPointer>
#include <QWidget>

#include "engine/progress.h"

class QLabel;
class QProgressBar;

namespace nemu {

class ProgressWindow : public QWidget {
    Q_OBJECT
public:
    ProgressWindow();
    QLabel* label1() const { return label1_; }
    QLabel* lab_main() const { return lab_main_; }
    QProgressBar* proba() const { return proba_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QLabel* label1_;
    QLabel* lab_main_;
    QProgressBar* proba_;
};

// Creates the window, hidden, on the first update; show() and close() are the prediction run's.
class GuiProgress final : public Progress {
public:
    void set_status(const std::string& text_utf8) override;
    void set_bar(int value) override;
    void wait(int milliseconds) override;

    void show();
    void close();
    ProgressWindow* window() const { return window_; }

private:
    ProgressWindow* ensure();
    QPointer<ProgressWindow> window_;
};

} // namespace nemu
