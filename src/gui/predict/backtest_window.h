#pragma once
// The backtest window (kensho): how the last prediction's settings would have done on the draws
// of the history, against chance (each draw uniformly random, the tickets as they were made). The run works on a thread of its own; the
// window stays responsive, and cancelling or closing it stops the run before anything is shown.

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <QWidget>

#include "history/draw_csv.h"
#include "predict/backtest.h"

class QCheckBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTabWidget;
class QChartView;

namespace nemu {

class Session;

class BacktestWindow final : public QWidget {
    Q_OBJECT
public:
    BacktestWindow(Session& session, QWidget* parent);
    ~BacktestWindow() override;

    // A run is between Start and its end (or Cancel).
    bool running() const { return worker_.joinable(); }
    // The last finished run's result; empty before one.
    const std::vector<BacktestTarget>& targets() const { return result_.targets; }
    const BacktestSummary& summary() const { return result_.summary; }

protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void build();
    QGroupBox* build_conditions();
    QHBoxLayout* build_actions();
    void build_tabs();
    QWidget* build_summary_page();
    void build_targets_table();
    QWidget* build_chart_page();
    void set_defaults();
    void refresh_settings();
    void start();
    void cancel();
    void stop_worker();
    void finished(quint64 run, BacktestResult result);
    void show_result();
    void fill_summary();
    void fill_targets();
    void fill_charts();
    void clear_result();
    void save_csv();
    void set_running(bool running);

    Session& session_;
    PredictionSettings settings_;

    QSpinBox* from_ = nullptr;
    QSpinBox* to_ = nullptr;
    QSpinBox* window_ = nullptr;
    QCheckBox* baseline_ = nullptr;
    QLabel* settings_text_ = nullptr;
    QPushButton* open_settings_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* cancel_button_ = nullptr;
    QPushButton* save_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* totals_ = nullptr;
    QLabel* verdict_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QTableWidget* tiers_ = nullptr;
    QTableWidget* hits_ = nullptr;
    QTableWidget* per_target_ = nullptr;
    QChartView* tickets_chart_ = nullptr;
    QChartView* hits_chart_ = nullptr;

    std::thread worker_;
    std::atomic<bool> cancel_{false};
    quint64 run_ = 0; // the current run; results of an earlier one are dropped
    BacktestResult result_;
};

} // namespace nemu
