// The details dialog: the whole 12-byte record of one attack, every field with its chooser or
// its limits, the six named flags, and the bytes as hex.
#pragma once

#include "dialogs.h"

#include <QDialog>
#include <array>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QSpinBox;

class AttackDetailsDialog : public QDialog {
    Q_OBJECT
public:
    explicit AttackDetailsDialog(const AttackDetails& details, QWidget* parent = nullptr);

    // What differs from the record shown: a field whose control now shows another value than it
    // was given. Untouched fields, and every byte without a control, stay out of it.
    [[nodiscard]] orvandel::DetailsEdit edit() const;

private:
    void ShowGuidance();

    orvandel::Record record_;
    std::optional<QString> description_;
    orvandel::LineGuidance guidance_;
    QPlainTextEdit* descriptionEdit_ = nullptr;
    QLabel* guidanceLabel_ = nullptr;
    std::array<QWidget*, 9> controls_{}; // by Field; the flags have check boxes instead
    std::array<QCheckBox*, 8> flags_{};  // by bit
};
