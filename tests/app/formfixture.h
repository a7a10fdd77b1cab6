// What the window tests share: dialogs answered from a script and recorded, and a program
// folder with a fixture ROM and a started main window.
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
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <vector>

// Readable QStrings in test failures.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

class ScriptedDialogs : public Dialogs {
public:
    struct Message {
        QString text;
        Icon icon;
        QString title;
    };
    struct Input {
        QString prompt, title, defaultText;
    };
    struct FileRequest {
        QString title;
        QList<FileFilter> filters;
        QString fileName;
    };

    void MsgBox(QWidget*, const QString& text, Icon icon, const QString& title) override
    {
        messages.push_back({text, icon, title});
    }
    bool AskYesNo(QWidget*, const QString& text, const QString& title) override
    {
        questions.push_back({text, Icon::None, title});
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
                                           const QString& fileName) override
    {
        fileRequests.push_back({title, filters, fileName});
        if (fileAnswers.empty()) {
            ADD_FAILURE() << "unexpected open-file dialog";
            return std::nullopt;
        }
        const auto answer = fileAnswers.front();
        fileAnswers.pop_front();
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

    std::vector<Message> messages;
    std::vector<Message> questions;
    std::deque<bool> yesNo;
    std::vector<Input> inputs;
    std::deque<QString> inputAnswers;
    std::vector<FileRequest> fileRequests;
    std::deque<std::optional<QString>> fileAnswers;
    std::vector<int> endedWith;
};

class FormTest : public testing::Test {
protected:
    testsupport::ProgramFolder folder;
    testsupport::RomLayout romLayout;
    ScriptedDialogs dialogs;
    std::unique_ptr<Form1> form;
    std::string romPath;

    // Writes the profile for romLayout and a ROM image made from it (after the caller's changes).
    void WriteGame(const std::string& image)
    {
        folder.WriteProfile(romLayout.gameCode, testsupport::ProfileText(romLayout));
        romPath = folder.WriteRom("game.gba", image);
    }
    void WriteGame() { WriteGame(testsupport::MakeRom(romLayout)); }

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

    [[nodiscard]] std::string Rom() const { return testsupport::ReadFile(romPath); }

    // Clicks list row; the row is scrolled into view first, as a user would.
    void ClickRow(int row)
    {
        QListWidgetItem* item = form->List1->item(row);
        form->List1->scrollToItem(item);
        QTest::mouseClick(form->List1->viewport(), Qt::LeftButton, {},
                          form->List1->visualItemRect(item).center());
    }
    void DoubleClickRow(int row)
    {
        QListWidgetItem* item = form->List1->item(row);
        form->List1->scrollToItem(item);
        // As the user makes it: a click, then the second press arrives as a double-click.
        const QPoint at = form->List1->visualItemRect(item).center();
        QTest::mouseClick(form->List1->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(form->List1->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(form->List1->viewport(), Qt::LeftButton, {}, at);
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
