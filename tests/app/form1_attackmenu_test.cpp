// The attack list's context menu and shortcuts on the real window: rename, details, find and
// copy, each greyed or inert while it cannot act, and the ROM compared whole after every write.
#include "formfixture.h"

#include "attackdetails.h"
#include "cli.h"
#include "tableline.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <sstream>

using testsupport::MakeRom;
using testsupport::NameEntryAt;
using testsupport::Put;
using testsupport::RecordAt;

namespace {

// The command-line tool, in this process, on the fixture's program folder.
struct CliRun {
    int status = 0;
    std::string out, err;
};

CliRun Cli(const testsupport::ProgramFolder& folder, const std::vector<std::string>& args,
           const std::string& input = {})
{
    std::istringstream in(input);
    std::ostringstream out, err;
    CliRun run;
    run.status = orvandel::cli::RunCli(args, in, out, err, folder.path());
    run.out = out.str();
    run.err = err.str();
    return run;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// One attack's row of an exported CSV table with its line end: from the line that starts with
// its index to the next attack's (a description's line breaks lie inside its quotes).
std::string ExportedRow(const std::string& table, int index)
{
    const std::size_t start = table.find("\n" + std::to_string(index) + ",");
    if (start == std::string::npos) return "(no row " + std::to_string(index) + ")";
    const std::size_t end = table.find("\n" + std::to_string(index + 1) + ",", start + 1);
    return table.substr(start + 1, end == std::string::npos ? std::string::npos : end - start);
}

std::vector<QString> Texts(const QMenu* menu)
{
    std::vector<QString> texts;
    for (const QAction* a : menu->actions())
        texts.push_back(a->isSeparator() ? QStringLiteral("--") : a->text());
    return texts;
}

} // namespace

class AttackMenu : public FormTest {
protected:
    std::string image;

    void SetUp() override
    {
        image = MakeRom(romLayout);
        WriteGame(image);
        ASSERT_TRUE(Start());
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        Load();
        ASSERT_TRUE(form->romOpen());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        form->List1->setFocus();
    }

    // A key as the user presses it, through the window, where shortcuts are looked up.
    void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(form->windowHandle(), static_cast<Qt::Key>(key), modifiers);
    }

    // A right-click on a row, as the window system hands it over.
    void RightClick(int row)
    {
        QListWidgetItem* item = form->List1->item(row);
        form->List1->scrollToItem(item);
        const QPoint at = form->List1->visualItemRect(item).center();
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, form->List1->viewport()->mapToGlobal(at));
        QApplication::sendEvent(form->List1->viewport(), &click);
    }

    void Choose(const QString& text)
    {
        QMenu* menu = form->attackMenu();
        ASSERT_TRUE(menu->isVisible());
        for (QAction* a : menu->actions())
            if (a->text() == text) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                return;
            }
        ADD_FAILURE() << "no menu item " << text.toStdString();
    }
};

TEST_F(AttackMenu, ARightClickSelectsTheAttackAndOffersTheMenu)
{
    RightClick(7);
    EXPECT_EQ(form->List1->currentRow(), 7);
    EXPECT_EQ(form->txtPower->text(), "7"); // the record shown, as after a click
    QMenu* menu = form->attackMenu();
    ASSERT_TRUE(menu->isVisible());
    // Undo and redo come first; with nothing in the ROM's history they are greyed.
    EXPECT_EQ(Texts(menu), (std::vector<QString>{"&Undo", "R&edo", "--", QString::fromUtf8("&Rename…"),
                                                 QString::fromUtf8("&Details…"), "--",
                                                 QString::fromUtf8("&Find…"), "&Copy"}));
    for (const QAction* a : menu->actions().mid(2))
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    const std::pair<QString, QKeySequence> keys[] = {
        {QString::fromUtf8("&Rename…"), QKeySequence(Qt::Key_F2)},
        {QString::fromUtf8("&Details…"), QKeySequence(Qt::CTRL | Qt::Key_D)},
        {QString::fromUtf8("&Find…"), QKeySequence(Qt::CTRL | Qt::Key_F)},
        {"&Copy", QKeySequence(Qt::CTRL | Qt::Key_C)},
    };
    for (const auto& [text, key] : keys)
        for (const QAction* a : menu->actions())
            if (a->text() == text) {
                EXPECT_EQ(a->shortcut(), key) << text.toStdString();
            }
    menu->close();
    const QList<QAction*> items = menu->actions();
    const QList<QAction*> windowActions = form->actions();

    // The keyboard's ways to it: the Menu key and Shift+F10, at the selected attack.
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_Menu, Qt::NoModifier}, std::pair{Qt::Key_F10, Qt::ShiftModifier}}) {
        Press(key, modifiers);
        EXPECT_TRUE(menu->isVisible()) << key;
        EXPECT_EQ(form->List1->currentRow(), 7);
        menu->close();
    }
    // The list scrolled away from the selection: the keyboard's menu opens at it, in view again.
    form->List1->scrollToItem(form->List1->item(354));
    Press(Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(menu->isVisible());
    const QRect row = form->List1->visualItemRect(form->List1->item(7));
    EXPECT_TRUE(form->List1->viewport()->rect().contains(row)) << row.y();
    menu->close();
    // Each showing is of the one menu built with the window: no item or shortcut is added again.
    RightClick(9);
    EXPECT_EQ(form->attackMenu(), menu);
    EXPECT_EQ(menu->actions(), items);
    EXPECT_EQ(form->actions(), windowActions);
    menu->close();
    EXPECT_EQ(Rom(), image);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(AttackMenu, WithoutAROMNothingActs)
{
    // A fresh window: no ROM, so no menu and no shortcut does anything (the script fails on any
    // dialog it is not ready for).
    form = std::make_unique<Form1>(QString::fromStdString(folder.path()), dialogs);
    ASSERT_TRUE(form->Form_Load());
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    for (const QAction* a : form->actions())
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    const std::pair<int, Qt::KeyboardModifiers> keys[] = {{Qt::Key_F2, Qt::NoModifier},
                                                          {Qt::Key_D, Qt::ControlModifier},
                                                          {Qt::Key_F, Qt::ControlModifier},
                                                          {Qt::Key_F3, Qt::NoModifier},
                                                          {Qt::Key_C, Qt::ControlModifier}};
    QGuiApplication::clipboard()->setText("before");
    for (const auto& [key, modifiers] : keys)
        Press(key, modifiers);
    EXPECT_FALSE(form->attackMenu()->isVisible());
    EXPECT_TRUE(dialogs.inputs.empty());
    EXPECT_TRUE(dialogs.shownDetails.empty());
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    EXPECT_EQ(Rom(), image);
}

TEST_F(AttackMenu, RenameByF2OrTheMenuIsTheDoubleClick)
{
    ClickRow(1);
    dialogs.inputAnswers.push_back("POUND");
    Press(Qt::Key_F2);
    ASSERT_EQ(dialogs.inputs.size(), 1u);
    EXPECT_EQ(dialogs.inputs[0].prompt, "Enter a new attack name\r\nIt can only be 11 characters long.");
    EXPECT_EQ(dialogs.inputs[0].defaultText, "Move 1");
    EXPECT_EQ(dialogs.texts(), std::vector<QString>{"Name was saved."});
    Put(image, NameEntryAt(romLayout, 1), std::string("\xCA\xC9\xCF\xC8\xBE\xFF\0\0\0\0\0\0\0", 13));
    EXPECT_EQ(Rom(), image);
    EXPECT_EQ(form->List1->item(1)->text(), "POUND");

    // From the menu on attack 0: the double-click's refusal, and no input box.
    dialogs.Clear();
    RightClick(0);
    Choose(QString::fromUtf8("&Rename…"));
    EXPECT_EQ(dialogs.texts(), std::vector<QString>{"n00b..."});
    EXPECT_TRUE(dialogs.inputs.empty());
    EXPECT_EQ(Rom(), image);
}

TEST_F(AttackMenu, DetailsFindAndCopyActWhenChosenFromTheMenu)
{
    // Each choice on the attack right-clicked, as a click would have selected it.
    RightClick(11);
    dialogs.detailsAnswers.push_back(std::nullopt);
    Choose(QString::fromUtf8("&Details…"));
    ASSERT_EQ(dialogs.shownDetails.size(), 1u);
    EXPECT_EQ(dialogs.shownDetails[0].title, QString::fromUtf8("Attack 11 — Move 11"));

    QGuiApplication::clipboard()->clear();
    RightClick(12);
    Choose("&Copy");
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains("\n12,Move 12,"))
        << QGuiApplication::clipboard()->text().toStdString();

    RightClick(13);
    dialogs.inputAnswers.push_back("move 2");
    Choose(QString::fromUtf8("&Find…"));
    ASSERT_EQ(dialogs.inputs.size(), 1u);
    EXPECT_EQ(form->List1->currentRow(), 20); // the next after 13 whose name holds it
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(Rom(), image);
}

TEST_F(AttackMenu, FindSelectsTheNextMatchAndF3GoesOnRoundTheList)
{
    ClickRow(3);
    dialogs.inputAnswers.push_back("move 3"); // another case
    Press(Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(dialogs.inputs.size(), 1u);
    EXPECT_EQ(dialogs.inputs[0].title, "Find an attack");
    EXPECT_EQ(dialogs.inputs[0].prompt, "Find the next attack whose name contains:");
    EXPECT_EQ(form->List1->currentRow(), 30); // after the selection
    EXPECT_EQ(form->txtPower->text(), "30");  // as a click would show it
    const int next[] = {31, 32, 33, 34, 35, 36, 37, 38, 39, 300};
    for (int row : next) {
        Press(Qt::Key_F3);
        EXPECT_EQ(form->List1->currentRow(), row);
    }
    ClickRow(354);
    Press(Qt::Key_F3);
    EXPECT_EQ(form->List1->currentRow(), 3); // round past the end
    EXPECT_EQ(form->List1->item(form->List1->currentRow())->isSelected(), true);

    // The box offers the last text; Cancel finds nothing and moves nothing.
    dialogs.inputAnswers.push_back("");
    Press(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(dialogs.inputs.back().defaultText, "move 3");
    EXPECT_EQ(form->List1->currentRow(), 3);

    dialogs.inputAnswers.push_back(QString::fromUtf8("Tackle"));
    Press(Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "No attack's name contains \"Tackle\".");
    EXPECT_EQ(dialogs.messages[0].icon, Dialogs::Icon::Information);
    EXPECT_EQ(form->List1->currentRow(), 3);
    // A character no name can hold is found nowhere either.
    dialogs.inputAnswers.push_back(QString::fromUtf8("Move 3 ★"));
    Press(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(dialogs.messages.back().text, QString::fromUtf8("No attack's name contains \"Move 3 ★\"."));
    EXPECT_EQ(Rom(), image);
}

TEST_F(AttackMenu, TypingLettersInTheListStillSelectsByName)
{
    ClickRow(0);
    QTest::keyClicks(form->List1, "Move 12");
    EXPECT_EQ(form->List1->currentRow(), 12);
    EXPECT_EQ(form->txtPower->text(), "12");
    EXPECT_TRUE(dialogs.inputs.empty());
}

TEST_F(AttackMenu, CopyPutsTheAttackAsTheExportsCsvOnTheClipboard)
{
    ClickRow(5);
    // What the fields show does not matter: the copy is of the record on disk.
    Type(form->txtPower, "99");
    QGuiApplication::clipboard()->clear();
    Press(Qt::Key_C, Qt::ControlModifier);
    const std::string record = testsupport::RecordOf(romLayout, 5);
    orvandel::SettingsLists lists;
    for (int i = 0; i < form->cmbEffect->count(); ++i)
        lists.effects.push_back(form->cmbEffect->itemText(i).toStdString());
    for (int i = 0; i < form->cmbTarget->count(); ++i)
        lists.targets.push_back(form->cmbTarget->itemText(i).toStdString());
    const orvandel::TableRow row{5, "Move 5", orvandel::ParseFullRecord(record)};
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              orvandel::CsvHeaderLine() + "\n" + orvandel::CsvLine(row, lists) + "\n");
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("index,name,effect,effect_name,power,"));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains("\n5,Move 5,5,Effect 5,5,5,Rock,"));
    EXPECT_EQ(Rom(), image);

    // In a field, Ctrl+C copies the field's text as it always does.
    form->txtPower->setFocus();
    form->txtPower->selectAll();
    Press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "99");
}

TEST_F(AttackMenu, ACopyIsTheExportsHeaderAndLineAndPastesIntoTheToolsImport)
{
    const CliRun exported = Cli(folder, {"export", romPath, "--format", "csv"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    const std::vector<std::string> table = Lines(exported.out);
    ASSERT_EQ(table.size(), 356u);
    for (int row : {0, 5, 354}) {
        SCOPED_TRACE(row);
        ClickRow(row);
        QGuiApplication::clipboard()->clear();
        Press(Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
                  table[0] + "\n" + table[static_cast<std::size_t>(row) + 1] + "\n");
    }

    // Attack 5 pasted into another copy of the game, whose attack 5 has another name and other
    // bytes in all twelve places: its name entry and record become this one's, nothing else.
    ClickRow(5);
    Press(Qt::Key_C, Qt::ControlModifier);
    std::string other = image;
    Put(other, NameEntryAt(romLayout, 5), image.substr(NameEntryAt(romLayout, 6), 13));
    std::string record = image.substr(RecordAt(romLayout, 5), 12);
    for (char& b : record)
        b = static_cast<char>(b ^ 0x5A);
    Put(other, RecordAt(romLayout, 5), record);
    const std::string otherPath = folder.WriteRom("other.gba", other);
    const CliRun imported =
        Cli(folder, {"import", otherPath, "-"}, QGuiApplication::clipboard()->text().toStdString());
    ASSERT_EQ(imported.status, 0) << imported.err;
    std::string expected = other;
    Put(expected, NameEntryAt(romLayout, 5), image.substr(NameEntryAt(romLayout, 5), 13));
    Put(expected, RecordAt(romLayout, 5), image.substr(RecordAt(romLayout, 5), 12));
    EXPECT_EQ(testsupport::ReadFile(otherPath), expected);
    EXPECT_EQ(Rom(), image);

    // Another program renames attack 9 and changes its record: a copy is of the file, as the
    // export is, whatever the list still shows.
    Put(image, NameEntryAt(romLayout, 9), image.substr(NameEntryAt(romLayout, 6), 13));
    Put(image, RecordAt(romLayout, 9) + 1, "\x77");
    testsupport::WriteFile(romPath, image);
    const CliRun again = Cli(folder, {"export", romPath, "--format", "csv"});
    ASSERT_EQ(again.status, 0) << again.err;
    ClickRow(9);
    Press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              table[0] + "\n" + Lines(again.out)[10] + "\n");
    EXPECT_NE(Lines(again.out)[10], table[10]);
}

// A game with a description table: the copy carries the export's description column too, so
// that a paste of it back is no change at all.
TEST(AttackMenuDescriptions, ACopyCarriesTheDescriptionColumnAsTheExportDoes)
{
    testsupport::FormDriver d;
    d.romLayout.size = 0x10000;
    std::string image = MakeRom(d.romLayout);
    testsupport::PutDescriptions(image, 0x6000, 0x7000, 0x5800);
    d.folder.WriteProfile(d.romLayout.gameCode,
                          testsupport::ProfileText(d.romLayout) + "[Descriptionoffset]\r\noffset=&H6000\r\n");
    d.romPath = d.folder.WriteRom("game.gba", image);
    ASSERT_TRUE(d.Start());
    d.form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.form.get()));
    d.Load();
    ASSERT_TRUE(d.form->romOpen());
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.form.get()));
    const CliRun exported = Cli(d.folder, {"export", d.romPath, "--format", "csv"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    const std::string header = Lines(exported.out).front();
    ASSERT_NE(header.find(",description"), std::string::npos) << header;
    for (int row : {0, 7, 354}) {
        SCOPED_TRACE(row);
        d.ClickRow(row);
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(d.form->windowHandle(), Qt::Key_C, Qt::ControlModifier);
        const std::string copied = QGuiApplication::clipboard()->text().toStdString();
        EXPECT_EQ(copied, header + "\n" + ExportedRow(exported.out, row));
        if (row == 7) {
            // Its description's two lines are in the copy, quoted with their CR LF.
            EXPECT_NE(copied.find(",\"Text 7\r\nLine two\""), std::string::npos) << copied;
        }
        const CliRun pasted = Cli(d.folder, {"import", d.romPath, "-"}, copied);
        EXPECT_EQ(pasted.status, 0) << pasted.err;
    }
    EXPECT_EQ(d.Rom(), image);
}
