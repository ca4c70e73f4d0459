#pragma once
// The record window (予想と購入の記録, kiroku): the kept predictions newest first with their results,
// one prediction's 120 combinations on four pages where the bought ones are ticked with their
// units (口数), the tickets entered by hand, and the account (収支) with its chart and CSV export.

#include <map>
#include <utility>
#include <vector>

#include <QFileSystemWatcher>
#include <QTimer>
#include <QWidget>

#include "record/account.h"

class QChartView;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;
class QTabWidget;
class QTableView;
class QTableWidget;
class QTableWidgetItem;

namespace nemu {

class Session;
class RecordStore;

class RecordWindow : public QWidget {
    Q_OBJECT
public:
    RecordWindow(Session& session, RecordStore& store, QWidget* parent);

    // Reads the record again and shows it; false (with the reason shown) when it cannot be read.
    bool refresh();

    // Shows kept prediction `row` (0 newest) with its newest generation, page 1.
    void select_prediction(int row);
    void select_generation(int index);
    void select_page(int page);
    // Ticks or unticks combination `position` (1..30) of the shown page, with the units in its box.
    void set_bought(int position, bool bought);
    // Shows the shown generation of the selected prediction in the main window, as the last
    // prediction (当選確認 checks it). False when there is none or a run is in progress.
    bool show_in_main_window();
    // Adds the ticket typed in the hand-entry boxes; a bad one is refused with a message.
    bool add_hand_ticket();
    // Sets the prize typed in the prize boxes.
    bool set_prize();
    void export_account();

    QTabWidget* tabs() const { return tabs_; }
    QTableWidget* predictions_table() const { return predictions_; }
    QTableWidget* combos_table() const { return combos_; }
    QTableView* tickets_table() const { return tickets_; }
    QTableWidget* account_table() const { return account_; }
    QTableWidget* prizes_table() const { return prizes_; }
    QLabel* totals_label() const { return totals_; }
    QLineEdit* hand_draw() const { return hand_draw_; }
    QLineEdit* hand_numbers() const { return hand_numbers_; }
    QLineEdit* hand_units() const { return hand_units_; }
    QLineEdit* prize_draw() const { return prize_draw_; }
    QComboBox* prize_tier() const { return prize_tier_; }
    QLineEdit* prize_yen() const { return prize_yen_; }
    QChartView* chart() const { return chart_; }
    const RecordView& view() const { return view_; }

private:
    QWidget* build_predictions_page();
    // The table of one page of combinations (kiroku_kumi), with its check boxes and unit boxes.
    void build_combos_table(QWidget* page);
    QWidget* build_tickets_page();
    QWidget* build_account_page();
    void fill_predictions();
    void fill_combos();
    void fill_tickets();
    void fill_account();
    // The prize amounts the record holds per draw and tier, and where each came from.
    QTableWidget* build_prizes_table(QWidget* page);
    void fill_prizes();
    void fill_chart();
    void combo_item_changed(QTableWidgetItem* item);
    void units_changed(int position);
    // Asks, then removes the ticket selected on the 購入 page.
    void remove_selected_ticket();
    bool write_failed(const Refusal& done);
    void refresh_if_changed();
    void changeEvent(QEvent* event) override;

    Session& session_;
    RecordStore& store_;
    RecordView view_;
    int selected_ = -1; // row of predictions_
    std::vector<GenerationEntry> generations_;
    int generation_ = -1;
    int page_ = 1;
    bool filling_ = false;
    // The units of tickets of a combination removed on the 購入 page, by generation and position:
    // ticked again, the combination comes back with them.
    std::map<std::pair<qint64, int>, int> removed_units_;
    QString seen_stamp_; // the record file when it was last read
    QFileSystemWatcher watcher_;
    QTimer look_again_;

    QTabWidget* tabs_ = nullptr;
    QTableWidget* predictions_ = nullptr;
    QComboBox* generation_box_ = nullptr;
    QTabBar* pages_ = nullptr;
    QLabel* drawn_ = nullptr;
    QTableWidget* combos_ = nullptr;
    QTableView* tickets_ = nullptr;
    QLineEdit* hand_draw_ = nullptr;
    QLineEdit* hand_numbers_ = nullptr;
    QLineEdit* hand_units_ = nullptr;
    QTableWidget* account_ = nullptr;
    QTableWidget* prizes_ = nullptr;
    QLabel* totals_ = nullptr;
    QChartView* chart_ = nullptr;
    QLineEdit* prize_draw_ = nullptr;
    QComboBox* prize_tier_ = nullptr;
    QLineEdit* prize_yen_ = nullptr;
};

// Opens the record window, or brings it to the front; when the record cannot be opened, says so
// naming the file and opens nothing.
void open_record_window(Session& session, RecordStore& store, QWidget* parent);

// What 再組み合せ and the report say while the main window shows a prediction from the record.
QString kept_prediction_message();

} // namespace nemu
