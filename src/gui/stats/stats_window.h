#pragma once
// The number statistics window (suzi_data): one number at a time, its cycle figures, its wave
// over the next 60 draws and its best and worst companions.

#include <array>
#include <vector>

#include <QColor>
#include <QLine>
#include <QList>
#include <QWidget>

#include "stats/number_stats.h"

class QLabel;
class QPushButton;
class QRadioButton;

namespace nemu {

class Session;

class StatsWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 374;
    static constexpr int kClientHeight = 479;

    StatsWindow(Session& session, QWidget* parent);

    // The load handler: reruns the analyses (with their waits) and shows number 1 with the
    // basic wave. Returns false when the window was destroyed during the waits.
    bool load();

    // The history has changed (a draw entered or corrected, an import, an update): once no
    // prediction runs and no analysis of the window is under way, the analyses run again and the
    // window shows the new figures of the number and wave it shows.
    void follow_history();

    int shown_number() const { return shown_number_; }
    int shown_wave_kind() const { return shown_wave_kind_; }

    // The graph's segments as drawn (Line1), in order, and their colour.
    QList<QLine> graph_lines() const;
    QColor graph_colour() const;

    // The handlers of the arrow and option buttons.
    void step_up();
    void step_down();
    void choose_wave(int kind);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // Reruns the analyses and counts the bonuses, again while the history changes meanwhile.
    // False when the window was destroyed during the waits.
    bool analyse();
    void refresh_if_stale();
    // Up and Down step the number as ▲ and ▼ do; false for any other key (Escape closes the
    // window, see open_window).
    bool handle_key(const QKeyEvent* e);
    void draw_graph(); // the wave of the shown number
    void show_axis(); // draw numbers under the long ticks
    void show_figures(bool with_bonus); // number, mean period, interval count [, bonus count]
    void show_interval_and_bonus(); // interval count and bonus count only
    void show_rankings(); // affinity and next-draw rows

    Session& session_;
    bool analysing_ = false;
    bool stale_ = false; // the history changed since the analyses last ran
    int shown_number_ = 1;
    int shown_wave_kind_ = stats::kBasicWave;
    stats::BonusCounts bonus_count_{};
    stats::Ranking affinity_ranking_{};
    stats::Ranking next_draw_ranking_{};
    std::vector<stats::Segment> segments_;
    stats::SegmentColour colour_ = stats::SegmentColour::Red;

    QWidget* canvas_ = nullptr;
    QPushButton* bot_up_ = nullptr;
    QPushButton* bot_down_ = nullptr;
    QLabel* lab_number_ = nullptr;
    QLabel* lab_hz_ = nullptr;
    QLabel* lab_gen_ = nullptr;
    QLabel* lab_bgen_ = nullptr;
    std::array<QLabel*, stats::kAxisLabels> lab_gura_{};
    std::array<QRadioButton*, 3> options_{};
    std::array<QLabel*, 16> lab_ai_{};
    std::array<QLabel*, 16> lab_aif_{};

    friend class StatsCanvas;
};

// Shows the number statistics window (suzi_data), loaded afresh when it is not open.
void open_number_stats_window(Session& session, QWidget* parent);

} // namespace nemu
