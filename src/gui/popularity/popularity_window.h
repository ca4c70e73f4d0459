#pragma once
// The window 人気度と期待値 (ninki): how popular each number is with players, what the combinations
// of the current prediction and six numbers typed by hand can expect (人気度, 期待還元率), and how
// well the model predicts winner counts it has not seen. It reads the published facts from
// loto6-prizes.csv beside the draw data file, else in the shipped files' folder or beside the
// program.

#include <optional>

#include <QWidget>

#include "popularity/combination_value.h"
#include "popularity/model_fit.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace nemu {

class Session;

class PopularityWindow : public QWidget {
    Q_OBJECT
public:
    PopularityWindow(Session& session, QWidget* parent);

    // Reads the facts and fits the model; shows why instead of figures when it cannot.
    void load();

    // The figures of the six numbers in the input box.
    void show_typed();
    // Fits on earlier draws and shows the held-out figures.
    void validate();
    // Fills the list from the session's last prediction.
    void fill_combinations();
    // Lists the least popular of the combinations of the prediction's top-ranked numbers.
    void build_least_popular();
    // Orders the list: by 人気度, least popular first, or in the prediction's order.
    void sort_list(bool least_popular_first);

    const std::optional<ValueContext>& context() const { return context_; }

private:
    QWidget* build_inputs();

    Session& session_;
    std::vector<DrawFacts> facts_;
    std::vector<ModelDraw> draws_;
    int last_known_sales_ = 0; // the last draw whose sales are published
    std::optional<ValueContext> context_;
    QWidget* chart_ = nullptr;
    QLabel* lab_status_ = nullptr;
    QLabel* lab_basis_ = nullptr;
    QLineEdit* t_numbers_ = nullptr;
    QLabel* lab_value_ = nullptr;
    QTableWidget* list_ = nullptr;
    QCheckBox* chk_least_ = nullptr;
    QLabel* lab_built_ = nullptr;
    QPushButton* bot_validate_ = nullptr;
    QLabel* lab_validation_ = nullptr;

    friend class WeightChart;
};

// Shows the window, loaded afresh when it is not open.
void open_popularity_window(Session& session, QWidget* parent);

} // namespace nemu
