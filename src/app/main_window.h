#pragma once
// The main window (main): the last prediction, its four pages of 30 combinations and every menu.

#include <array>
#include <cstdint>
#include <optional>

#include <QLabel>
#include <QMainWindow>

namespace nemu {

class Session;
class RecordStore;
struct DrawOutcome;

// A picture that reports clicks.
class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* e) override;
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(Session& session);

    // Puts page 1..4 of combo_table on the 180 number labels. Once the draw that the last
    // prediction was made for comes in (see marked_draw()), each number label that holds one of
    // its numbers is marked: its dynamic property "drawn" reads "main" or "bonus" and its number
    // shows in red (main) or blue (bonus); every other label has "drawn" empty and its plain
    // look. The texts stay as they are.
    void show_combo_page(int page);
    // The draw of the last prediction as the history now holds it; nothing before a prediction
    // or while that draw is not entered.
    std::optional<DrawOutcome> predicted_draw() const;
    // The draw whose numbers the pages mark: the predicted draw once it has been entered after
    // the prediction was made. A prediction of a draw already entered (the settings window's
    // first target) marks nothing: the pages look as after any prediction.
    std::optional<DrawOutcome> marked_draw() const;
    // 当選確認: the prize tiers of the 120 combinations against the predicted draw.
    void check_prizes();
    // Shows tab k selected and the others plain, and shows page k.
    void select_combo_page(int k);
    int selected_page() const { return selected_page_; }

    // What follows every generation of combinations: page 1, the draw label and the mode label
    // of the session's last prediction.
    void show_generation();
    // lab_sw(0..3): "ON" or "OFF" for the analyses AG1..AG4 of the last prediction.
    void set_switch_labels(const std::array<bool, 4>& on);

    // Re-combination (再組み合せ(&K)).
    void recombine();

    QLabel* lab_yosoukai() const { return lab_yosoukai_; }
    QLabel* lab_kumiawase() const { return lab_kumiawase_; }
    QLabel* lab_sw(int i) const { return lab_sw_[i]; }
    // lab_kumi1..lab_kumi6: slot 1..6, element 0..29.
    QLabel* lab_kumi(int slot, int element) const { return lab_kumi_[slot - 1][element]; }
    ClickableLabel* tab_picture(int tab, int picture) const { return tabs_[tab - 1][picture]; }
    // The record (予想と購入の記録) beside the session's data file.
    RecordStore& record_store() const { return *record_; }

protected:
    void closeEvent(QCloseEvent* e) override;
    // Activated again: a data file that another program has changed meanwhile is read again.
    bool event(QEvent* e) override;

private:
    // True once a prediction has been made; otherwise says so ("予想されていません。").
    bool prediction_made();
    void build_menus();
    void build_labels(QWidget* canvas);
    void build_tabs(QWidget* canvas);

    Session& session_;
    QLabel* lab_yosoukai_ = nullptr;
    QLabel* lab_kumiawase_ = nullptr;
    std::array<QLabel*, 4> lab_sw_{};
    std::array<std::array<QLabel*, 30>, 6> lab_kumi_{};
    std::array<std::array<ClickableLabel*, 2>, 4> tabs_{};
    int selected_page_ = 1;
    RecordStore* record_ = nullptr;
};

} // namespace nemu
