// Undo and redo in the main window, through its real shortcuts and the attack list's context
// menu: whatever program wrote the ROM, the window takes back its newest write, shows the ROM
// as it now is, and refuses in a message box when another program changed a byte since.
#include "formfixture.h"

#include "cli.h"
#include "history.h"
#include "romfile.h"
#include "scopedenv.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <sstream>

using testsupport::MakeRom;
using testsupport::NameEntryAt;
using testsupport::Put;
using testsupport::ReadFile;
using testsupport::RecordAt;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

const char* const kArrow = " \xE2\x86\x92 ";

class History : public FormTest {
protected:
    void SetUp() override
    {
        image = MakeRom(romLayout);
        WriteGame(image);
    }
    void Open()
    {
        ASSERT_TRUE(Start());
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        Load();
        ASSERT_TRUE(form->romOpen());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        dialogs.Clear();
    }
    // Another program: the command-line tool, in this process, on the same ROM. Gives its output.
    std::string Cli(const std::vector<std::string>& args)
    {
        std::istringstream in;
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(orvandel::cli::RunCli(args, in, out, err, folder.path()), 0) << err.str();
        return out.str();
    }
    // Every row of the list against the names the tool reads from the disk.
    void ExpectListShowsTheRom()
    {
        std::istringstream listed(Cli({"list", romPath}));
        int rows = 0;
        for (std::string line; std::getline(listed, line); ++rows) {
            const auto tab = line.find('\t');
            const int index = std::stoi(line.substr(0, tab));
            ASSERT_LT(index, form->List1->count());
            EXPECT_EQ(form->List1->item(index)->text().toStdString(), line.substr(tab + 1))
                << "row " << index;
        }
        EXPECT_EQ(rows, form->List1->count());
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        QTest::keyClick(form->List1, static_cast<Qt::Key>(key), modifiers);
    }
    // The list's context menu as a right click on a row opens it.
    QMenu* ContextMenu(int row)
    {
        QListWidgetItem* item = form->List1->item(row);
        const QPoint at = form->List1->visualItemRect(item).center();
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, form->List1->viewport()->mapToGlobal(at));
        QApplication::sendEvent(form->List1->viewport(), &click);
        QMenu* menu = form->attackMenu();
        EXPECT_TRUE(menu->isVisible());
        return menu;
    }
    // The menu's first two items, undo and redo, with whether they can be chosen.
    static std::vector<std::pair<QString, bool>> Items(const QMenu* menu)
    {
        std::vector<std::pair<QString, bool>> items;
        for (const QAction* a : menu->actions().mid(0, 2))
            items.emplace_back(a->text(), a->isEnabled());
        return items;
    }
    void EditPowerAndSave(int row, const QString& power)
    {
        ClickRow(row);
        Type(form->txtPower, power);
        Save();
    }

    std::string image;
    TempDir state;
    TempDir config; // for a settings file; the window has none unless given one
    testsupport::ScopedEnv stateHome{"XDG_STATE_HOME", state.path().string()};
};

TEST_F(History, CtrlZUndoesTheNewestWriteOfAnyProgramAndCtrlYRedoesIt)
{
    Open();
    std::vector<std::string> states{Rom()};
    EditPowerAndSave(3, "90");
    states.push_back(Rom());
    Rename(5, "Zap");
    states.push_back(Rom());
    Cli({"set", romPath, "7", "--pp", "1"});
    states.push_back(Rom());
    WriteFile(folder.file("moves.csv"), "index,name,power\n8,Imp,1\n9,,2\n");
    Cli({"import", romPath, folder.file("moves.csv")});
    states.push_back(Rom());
    EditPowerAndSave(4, "7");
    states.push_back(Rom());
    ASSERT_EQ(dialogs.texts(), (std::vector<QString>{"Saved!", "Name was saved.", "Saved!"}));
    dialogs.Clear();

    const int undoneRows[] = {4, 8, 7, 5, 3};
    for (std::size_t k = 0; k < 5; ++k) {
        Key(Qt::Key_Z);
        EXPECT_EQ(Rom(), states[states.size() - 2 - k]) << "undo " << k + 1;
        // The undone attack is selected, and the list and fields show the ROM as it now is.
        EXPECT_EQ(form->List1->currentRow(), undoneRows[k]);
    }
    EXPECT_EQ(form->List1->item(5)->text(), QString::fromStdString(testsupport::FixtureName(5)));
    EXPECT_EQ(form->List1->item(8)->text(), QString::fromStdString(testsupport::FixtureName(8)));
    EXPECT_EQ(form->txtPower->text(), QString::number(3)); // attack 3's power as the fixture has it
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.texts()[0].toStdString();
    EXPECT_EQ(Rom(), image);

    // Both redo keys; the list follows the names put back.
    for (std::size_t k = 1; k < states.size(); ++k) {
        Key(k % 2 == 1 ? Qt::Key_Y : Qt::Key_Z,
            k % 2 == 1 ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(Rom(), states[k]) << "redo " << k;
    }
    EXPECT_EQ(form->List1->item(5)->text(), "Zap");
    EXPECT_EQ(form->List1->item(8)->text(), "Imp");
    EXPECT_EQ(form->txtPower->text(), "7");
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(History, RandomWritesOfBothProgramsUndoToTheOriginalAndRedoToTheLastByteForByte)
{
    Open();
    std::mt19937 random(2326);
    // Each step on attacks of its own: the window writes what it last read, and a record the
    // tool changed under a selection it did not leave would be refused, rightly.
    std::vector<int> pool(354);
    std::iota(pool.begin(), pool.end(), 1);
    std::shuffle(pool.begin(), pool.end(), random);
    auto next = pool.begin();
    std::vector<std::string> states{Rom()};
    std::vector<std::string> done;
    for (int step = 0; step < 14; ++step) {
        const int attack = *next++;
        const std::string n = std::to_string(step);
        switch (random() % 5) {
        case 0:
            EditPowerAndSave(attack, QString::number(1 + random() % 250));
            done.push_back("window save " + std::to_string(attack));
            break;
        case 1:
            Rename(attack, QString::fromStdString("Win" + n));
            done.push_back("window rename " + std::to_string(attack));
            break;
        case 2:
            Cli({"set", romPath, std::to_string(attack), "--pp", std::to_string(1 + random() % 60), "--power",
                 std::to_string(random() % 256)});
            done.push_back("cli set " + std::to_string(attack));
            break;
        case 3:
            Cli({"rename", romPath, std::to_string(attack), "Cli" + n});
            done.push_back("cli rename " + std::to_string(attack));
            break;
        default: {
            std::string csv = "index,name,power,accuracy\n" + std::to_string(attack) + ",Imp" + n + "," +
                              std::to_string(random() % 256) + "," + std::to_string(random() % 101) + "\n";
            for (int k = 0; k < 2; ++k)
                csv += std::to_string(*next++) + ",," + std::to_string(random() % 256) + ",\n";
            WriteFile(folder.file("moves.csv"), csv);
            Cli({"import", romPath, folder.file("moves.csv")});
            done.push_back("cli import " + std::to_string(attack));
        }
        }
        // A value that happened to be the one there already wrote nothing, and is no entry.
        if (Rom() != states.back()) states.push_back(Rom());
    }
    for (const auto& m : dialogs.messages)
        EXPECT_TRUE(m.text == "Saved!" || m.text == "Name was saved.") << m.text.toStdString();
    dialogs.Clear();
    ASSERT_GT(states.size(), 10u);

    // Undone in turns by the window's Ctrl+Z and the tool's undo, whichever program wrote.
    for (std::size_t k = states.size() - 1; k-- > 0;) {
        const bool window = random() % 2 == 0;
        if (window)
            Key(Qt::Key_Z);
        else
            Cli({"undo", romPath});
        ASSERT_EQ(Rom() == states[k], true) << (window ? "window" : "cli") << " undo back to state " << k;
    }
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.texts()[0].toStdString();
    Key(Qt::Key_Z);
    ASSERT_EQ(dialogs.texts(), std::vector<QString>{"There is nothing to undo in the history of this ROM."});
    EXPECT_EQ(Rom(), image);
    dialogs.Clear();

    // Redone by Ctrl+Y, Ctrl+Shift+Z and the tool in turns, the last by the window.
    for (std::size_t k = 1; k < states.size(); ++k) {
        const unsigned way = k + 1 == states.size() ? 0 : random() % 3;
        if (way == 0)
            Key(Qt::Key_Y);
        else if (way == 1)
            Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        else
            Cli({"redo", romPath});
        ASSERT_EQ(Rom() == states[k], true) << "redo " << k << " by " << way;
    }
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.texts()[0].toStdString();
    EXPECT_EQ(Rom(), states.back());
    // The tool's renames and redos included, the list shows every name as the disk holds it.
    ExpectListShowsTheRom();
}

TEST_F(History, AfterAnUndoTheListShowsNamesAnotherProgramWroteMeanwhile)
{
    Open();
    // The tool renames attacks the window is not showing; the window does not know.
    Cli({"rename", romPath, "8", "Other"});
    EditPowerAndSave(3, "90");
    Cli({"rename", romPath, "200", "Far"});
    Cli({"undo", romPath}); // 200 back to its old name, behind the window's back as well
    ASSERT_EQ(form->List1->item(8)->text(), QString::fromStdString(testsupport::FixtureName(8)));
    dialogs.Clear();
    // Ctrl+Z takes back the window's save, and the list shows the tool's name of 8 with it.
    Key(Qt::Key_Z);
    EXPECT_EQ(form->List1->currentRow(), 3);
    EXPECT_EQ(form->txtPower->text(), "3");
    EXPECT_EQ(form->List1->item(8)->text(), "Other");
    ExpectListShowsTheRom();
    // Then the tool's rename of 8.
    Key(Qt::Key_Z);
    EXPECT_EQ(form->List1->currentRow(), 8);
    EXPECT_EQ(Rom(), image);
    ExpectListShowsTheRom();
    // The tool puts its rename back; the window's redo of its save shows that name too.
    Cli({"redo", romPath});
    Key(Qt::Key_Y);
    EXPECT_EQ(form->List1->currentRow(), 3);
    EXPECT_EQ(form->txtPower->text(), "90");
    EXPECT_EQ(form->List1->item(8)->text(), "Other");
    ExpectListShowsTheRom();
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.texts()[0].toStdString();
    // And the window's own rename of 8 now goes over the name on disk, not the one it first read.
    Rename(8, "Mine");
    EXPECT_EQ(dialogs.texts(), std::vector<QString>{"Name was saved."});
    EXPECT_EQ(form->List1->item(8)->text(), "Mine");
    ExpectListShowsTheRom();
}

TEST_F(History, TheContextMenuNamesWhatItWouldDoAndGreysWhatItCannot)
{
    Open();
    QMenu* menu = ContextMenu(3);
    EXPECT_EQ(Items(menu), (std::vector<std::pair<QString, bool>>{{"&Undo", false}, {"R&edo", false}}));
    menu->hide();

    EditPowerAndSave(3, "90");
    dialogs.Clear();
    const QString what =
        "save 3 " + QString::fromStdString(testsupport::FixtureName(3)) + ": power 3" + kArrow + "90";
    menu = ContextMenu(3);
    EXPECT_EQ(Items(menu), (std::vector<std::pair<QString, bool>>{{"&Undo " + what, true}, {"R&edo", false}}));
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_EQ(Rom(), image);
    EXPECT_EQ(form->txtPower->text(), "3");

    menu = ContextMenu(3);
    EXPECT_EQ(Items(menu), (std::vector<std::pair<QString, bool>>{{"&Undo", false}, {"R&edo " + what, true}}));
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    std::string saved = image;
    Put(saved, RecordAt(romLayout, 3) + 1, "\x5A");
    EXPECT_EQ(Rom(), saved);
    EXPECT_EQ(form->txtPower->text(), "90");
    EXPECT_TRUE(dialogs.messages.empty());
    // The shortcuts are shown beside the items.
    EXPECT_EQ(form->undoAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(form->redoAction()->shortcuts(),
              (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
                                   QKeySequence(Qt::CTRL | Qt::Key_Y)}));
}

// A name holding '&' is shown in the menu as it is, not taken for the item's access key.
TEST_F(History, AnAmpersandInANameIsShownInTheMenuAsItIs)
{
    Open();
    Cli({"rename", romPath, "5", "R&B"});
    QMenu* menu = ContextMenu(5);
    const QString what = "rename 5 " + QString::fromStdString(testsupport::FixtureName(5)) + kArrow + "R&&B";
    EXPECT_EQ(Items(menu), (std::vector<std::pair<QString, bool>>{{"&Undo " + what, true}, {"R&edo", false}}));
    menu->hide();
}

TEST_F(History, AnUndoAfterAnotherProgramChangedAByteIsRefusedInAMessageBox)
{
    Open();
    EditPowerAndSave(3, "90");
    dialogs.Clear();
    std::string changed = Rom();
    Put(changed, RecordAt(romLayout, 3) + 1, "\x50");
    {
        std::fstream f(romPath, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(RecordAt(romLayout, 3) + 1);
        f.write("\x50", 1);
    }
    Key(Qt::Key_Z);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text,
              "attack 3's power is 80 on disk, not the 90 this change wrote; nothing was undone.");
    EXPECT_EQ(dialogs.messages[0].icon, Dialogs::Icon::Error);
    EXPECT_EQ(dialogs.messages[0].title, "Orvandel");
    EXPECT_EQ(Rom(), changed);
    // Nothing at all to undo says so too.
    WriteFile(orvandel::HistoryPath(state.path().string() + "/orvandel",
                                    orvandel::RomFile::OpenForRead(romPath).Identity()),
              "");
    dialogs.Clear();
    Key(Qt::Key_Y);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "There is nothing to redo in the history of this ROM.");
    EXPECT_EQ(Rom(), changed);
}

TEST_F(History, AHistoryThatCannotBeWrittenLeavesTheSaveAndSaysSo)
{
    // The state folder's place is a file: the history cannot be made there.
    WriteFile(state.file("blocked"), "");
    const testsupport::ScopedEnv blocked("XDG_STATE_HOME", state.file("blocked"));
    Open();
    EditPowerAndSave(3, "90");
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[0].text, "Saved!");
    EXPECT_TRUE(dialogs.messages[1].text.startsWith(
        "The change (save 3 " + QString::fromStdString(testsupport::FixtureName(3)) + ": power 3" + kArrow +
        "90) was written; it could not be added to the history: The folder '" +
        QString::fromStdString(state.file("blocked")) + "/orvandel' could not be made"))
        << dialogs.messages[1].text.toStdString();
    EXPECT_EQ(dialogs.messages[1].icon, Dialogs::Icon::Information);
    std::string saved = image;
    Put(saved, RecordAt(romLayout, 3) + 1, "\x5A");
    EXPECT_EQ(Rom(), saved);
}

TEST_F(History, TheSettingsFileTurnsTheWindowsHistoryOff)
{
    WriteFile(config.file("orvandel.conf"), "[History]\nEnabled=false\n");
    form = std::make_unique<Form1>(QString::fromStdString(folder.path()), dialogs);
    form->SetSettingsFile(QString::fromStdString(config.file("orvandel.conf")));
    ASSERT_TRUE(form->Form_Load());
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    Load();
    ASSERT_TRUE(form->romOpen());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    EditPowerAndSave(3, "90");
    Rename(5, "Zap");
    EXPECT_FALSE(std::filesystem::exists(state.path() / "orvandel" / "history"));
    dialogs.Clear();
    const std::string written = Rom();
    Key(Qt::Key_Z);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "There is nothing to undo in the history of this ROM.");
    EXPECT_EQ(Rom(), written);
    // Without the setting, or with it on, the window's writes go into the history.
    WriteFile(config.file("orvandel.conf"), "[History]\nEnabled=true\n");
    form->SetSettingsFile(QString::fromStdString(config.file("orvandel.conf")));
    Load();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    EditPowerAndSave(4, "91");
    dialogs.Clear();
    Key(Qt::Key_Z);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(Rom(), written);
}

} // namespace
