// The dialogs as the user sees them: QMessageBox, QInputDialog and QFileDialog.
#pragma once

#include "dialogs.h"

class QtDialogs final : public Dialogs {
public:
    void MsgBox(QWidget* parent, const QString& text, Icon icon, const QString& title) override;
    bool AskYesNo(QWidget* parent, const QString& text, const QString& title,
                  Answer byDefault = Answer::No) override;
    QString InputBox(QWidget* parent, const QString& prompt, const QString& title,
                     const QString& defaultText) override;
    std::optional<QString> GetOpenFileName(QWidget* parent, const QString& title,
                                           const QList<FileFilter>& filters, const QString& fileName,
                                           const QString& startFolder) override;
    std::optional<orvandel::DetailsEdit> EditAttack(QWidget* parent, const AttackDetails& details) override;
    void EndProgram(int exitStatus) override;

    [[nodiscard]] bool ended() const noexcept { return ended_; }
    [[nodiscard]] int exitStatus() const noexcept { return exitStatus_; }

    // The name-filter strings handed to QFileDialog: the shown text, then the patterns in a last
    // pair of brackets that the dialog is told to hide. Qt takes only blanks between patterns,
    // so the shown text may keep its semicolons.
    [[nodiscard]] static QStringList QtNameFilters(const QList<FileFilter>& filters);

private:
    bool ended_ = false;
    int exitStatus_ = 0;
};
