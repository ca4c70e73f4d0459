#pragma once
// The draw history browser (old_data): ten draws at a time, a scroll bar over draws 1..999 and a
// button per row that opens the entry dialog for that draw.

#include <array>

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QWidget>

namespace nemu {

class Session;

class HistoryBrowser : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRows = 10;
    static constexpr int kLastTopDraw = 990; // the rows then show 990..999

    HistoryBrowser(Session& session, QWidget* parent);

    // The draw in the first row (1..990).
    int top_draw() const { return top_draw_; }
    // Shows draws top_draw .. top_draw + 9 from draw_numbers.
    void show_rows();
    // The button of row i (0..9): opens the entry dialog for that row's draw, or refuses it.
    void enter_row(int row);

    QScrollBar* scroll_bar() const { return scro1_; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void scroll_to(int top_draw);
    // The scrolling keys; false for any other key.
    bool scroll_by_key(const QKeyEvent* e);

    Session& session_;
    int top_draw_ = 1;
    std::array<QLabel*, kRows> lab_kai_{};
    std::array<std::array<QLabel*, 6>, kRows> lab_h_{};
    std::array<QLabel*, kRows> lab_b_{};
    std::array<QPushButton*, kRows> nyu_bot_{};
    QScrollBar* scro1_ = nullptr;
    int wheel_rest_ = 0; // wheel movement short of one notch
};

// Shows the draw history browser (old_data), built afresh at draw 1 when it is not open.
void open_history_browser(Session& session, QWidget* parent);

} // namespace nemu
