// What every test of the real main window shares: dialogs answered from a script and recorded,
// and a program folder with a fixture game and a started Form1 driven through its widgets.
#pragma once

#include "dialogs.h"
#include "form1.h"
#include "romfixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Readable QStrings in test failures.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace testsupport {

class ScriptedDialogs : public Dialogs {
public:
    struct Message {
        QString text;
        Icon icon = Icon::None;
        QString title;
        Answer byDefault = Answer::No; // questions only
    };
    struct Input {
        QString prompt, title, defaultText;
    };
    struct FileRequest {
        QString title;
        QList<FileFilter> filters;
        QString fileName;
        QString startFolder;
    };

    void MsgBox(QWidget*, const QString& text, Icon icon, const QString& title) override
    {
        messages.push_back({text, icon, title});
    }
    bool AskYesNo(QWidget*, const QString& text, const QString& title, Answer byDefault) override
    {
        questions.push_back({text, Icon::None, title, byDefault});
        if (onQuestion) onQuestion();
        if (yesNo.empty()) {
            ADD_FAILURE() << "unexpected question: " << text.toStdString();
            return false;
        }
        const bool answer = yesNo.front();
        yesNo.pop_front();
        return answer;
    }
    QString InputBox(QWidget*, const QString& prompt, const QString& title,
                     const QString& defaultText) override
    {
        inputs.push_back({prompt, title, defaultText});
        if (inputAnswers.empty()) {
            ADD_FAILURE() << "unexpected input box";
            return {};
        }
        const QString answer = inputAnswers.front();
        inputAnswers.pop_front();
        return answer;
    }
    std::optional<QString> GetOpenFileName(QWidget*, const QString& title, const QList<FileFilter>& filters,
                                           const QString& fileName, const QString& startFolder) override
    {
        fileRequests.push_back({title, filters, fileName, startFolder});
        if (fileAnswers.empty()) {
            ADD_FAILURE() << "unexpected open-file dialog";
            return std::nullopt;
        }
        const auto answer = fileAnswers.front();
        fileAnswers.pop_front();
        return answer;
    }
    std::optional<orvandel::DetailsEdit> EditAttack(QWidget*, const AttackDetails& details) override
    {
        shownDetails.push_back(details);
        if (onDetails) onDetails();
        if (detailsAnswers.empty()) {
            ADD_FAILURE() << "unexpected details dialog";
            return std::nullopt;
        }
        const auto answer = detailsAnswers.front();
        detailsAnswers.pop_front();
        return answer;
    }
    void EndProgram(int exitStatus) override { endedWith.push_back(exitStatus); }

    [[nodiscard]] std::vector<QString> texts() const
    {
        std::vector<QString> t;
        for (const Message& m : messages)
            t.push_back(m.text);
        return t;
    }
    [[nodiscard]] std::vector<QString> inputDefaults() const
    {
        std::vector<QString> d;
        for (const Input& i : inputs)
            d.push_back(i.defaultText);
        return d;
    }
    // Forgets what was shown; the answers still queued stay.
    void Clear()
    {
        messages.clear();
        questions.clear();
        inputs.clear();
        fileRequests.clear();
        shownDetails.clear();
    }

    std::vector<Message> messages;
    std::vector<Message> questions;
    std::deque<bool> yesNo;
    std::function<void()> onQuestion; // runs while the question is open, before it is answered
    std::vector<Input> inputs;
    std::deque<QString> inputAnswers;
    std::vector<FileRequest> fileRequests;
    std::deque<std::optional<QString>> fileAnswers;
    std::vector<AttackDetails> shownDetails;
    std::deque<std::optional<orvandel::DetailsEdit>> detailsAnswers; // nothing: Cancel
    std::function<void()> onDetails;                                 // runs while the details dialog is open
    std::vector<int> endedWith;
};

// A program folder with the fixture game (profile and ROM) and the real main window.
class FormDriver {
public:
    ProgramFolder folder;
    RomLayout romLayout;
    ScriptedDialogs dialogs;
    std::unique_ptr<Form1> form;
    std::string romPath;

    // Writes the profile for romLayout and a ROM image (made from it after the caller's changes).
    void WriteGame(const std::string& image)
    {
        folder.WriteProfile(romLayout.gameCode, ProfileText(romLayout));
        romPath = folder.WriteRom("game.gba", image);
    }
    void WriteGame() { WriteGame(MakeRom(romLayout)); }

    // Creates the window, runs its start-up and shows it. False when start-up ended the program.
    bool Start()
    {
        form = std::make_unique<Form1>(QString::fromStdString(folder.path()), dialogs);
        if (!form->Form_Load()) return false;
        form->show();
        return true;
    }

    // Presses "&Load ROM" and answers the open-file dialog with path (nothing: Cancel).
    void Load(std::optional<std::string> path)
    {
        dialogs.fileAnswers.push_back(path ? std::optional<QString>(QString::fromStdString(*path))
                                           : std::nullopt);
        QTest::mouseClick(form->Command2, Qt::LeftButton);
    }
    void Load() { Load(romPath); }

    [[nodiscard]] std::string Rom() const { return ReadFile(romPath); }

    // Clicks list row; the row is scrolled into view first, as a user would.
    void ClickRow(int row)
    {
        QListWidgetItem* item = form->List1->item(row);
        form->List1->scrollToItem(item);
        QTest::mouseClick(form->List1->viewport(), Qt::LeftButton, {},
                          form->List1->visualItemRect(item).center());
    }
    // As the user makes it: a click that selects, then the second press arrives as a double-click.
    void DoubleClickRow(int row)
    {
        QListWidgetItem* item = form->List1->item(row);
        form->List1->scrollToItem(item);
        const QPoint at = form->List1->visualItemRect(item).center();
        QTest::mouseClick(form->List1->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(form->List1->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(form->List1->viewport(), Qt::LeftButton, {}, at);
    }
    void Rename(int row, const QString& answer)
    {
        dialogs.inputAnswers.push_back(answer);
        DoubleClickRow(row);
    }
    // Replaces a field's text by typing, one key at a time.
    static void Type(QWidget* field, const QString& text)
    {
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Delete);
        else
            QTest::keyClicks(field, text);
    }
    void Save() { QTest::mouseClick(form->Command1, Qt::LeftButton); }

    [[nodiscard]] bool EditControlsEnabled(bool enabled) const
    {
        for (QWidget* w :
             std::initializer_list<QWidget*>{form->List1, form->txtPower, form->cmbType, form->txtPP,
                                             form->txtAcc, form->cmbEffect, form->cmbTarget, form->Command1})
            if (w->isEnabled() != enabled) return false;
        return form->Command2->isEnabled();
    }
};

} // namespace testsupport
