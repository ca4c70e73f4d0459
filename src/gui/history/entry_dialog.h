#pragma once
// The draw entry dialog (nyu_data): the six main numbers and the bonus of one draw, typed in or
// corrected, and saved at once to the tables and to loto6.dat.

#include <array>
#include <optional>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QWidget>

namespace nemu {

class Session;

// The number in a box: decimal digits (half- or full-width) with optional spaces around them.
// Anything else, including a sign, a decimal point or an exponent, is no number.
std::optional<int> read_box_number(const QString& text);

class EntryDialog : public QWidget {
    Q_OBJECT
public:
    // A dialog for draw `draw` (1..999), which it keeps whatever the browser shows later.
    EntryDialog(Session& session, int draw, QWidget* parent);
    ~EntryDialog() override;

    int draw() const { return draw_; }
    // True when a box no longer holds what the dialog showed when it opened.
    bool has_changes() const;

    void clear(); // ｸﾘｱ
    void save(); // ｾｰﾌﾞ

    QLineEdit* box(int k) const { return nyu_[k]; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    // Shows why a save is refused; then box k, which caused it, takes the focus with its text
    // selected.
    void refuse(int k, const QString& message);
    // The default mark follows the focus: on a button while it has the focus, else on ｾｰﾌﾞ.
    void mark_default(QWidget* focus);

    Session& session_;
    const int draw_;
    QLabel* lab_kai_ = nullptr;
    std::array<QLineEdit*, 7> nyu_{};
    std::array<QPushButton*, 3> buttons_{}; // bot1 ｷｬﾝｾﾙ, bot2 ｸﾘｱ, bot3 ｾｰﾌﾞ
    std::array<QString, 7> shown_; // the boxes as opened
};

// Opens the entry dialog for `draw`. When a dialog is already open it comes to the front
// instead if it edits the same draw or holds typed changes; an untouched dialog for another draw
// gives way to the new one.
void open_entry_dialog(Session& session, int draw, QWidget* parent);

} // namespace nemu
