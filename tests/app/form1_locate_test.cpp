// Opening a ROM whose tables were moved and repointed, or whose game has no profile, in the
// real main window: the two questions, both answers each, and every file compared whole after.
#include "formfixture.h"

#include "attackrecord.h"
#include "romopen.h"

#include <QListWidget>

using testsupport::MakeRom;
using testsupport::Put;

namespace {

constexpr std::int32_t kMovedName = 0x5000;
constexpr std::int32_t kMovedData = 0x6400;

const QString kOtherTables = "The attack tables at the offsets of this game's profile do not look like the "
                             "ones the game uses, but attack "
                             "tables were found at other offsets in this ROM (names at &H5000, records at "
                             "&H6400). Open the ROM with the "
                             "tables that were found?";
const QString kNoProfileTables =
    "No offsets for this game found. Attack tables were found in this ROM (names at "
    "&H1000, records at &H3000). Open the ROM with them?";

class LocateWindow : public FormTest {
protected:
    // The fixture game with game-like records, its tables moved and repointed when asked; the
    // moved copy names attack 5 "Moved", so that the list shows which copy was read.
    void MakeGame(bool moved, bool wipe = false)
    {
        romLayout.gameRecords = true;
        if (moved) {
            romLayout.movedNameOffset = kMovedName;
            romLayout.movedDataOffset = kMovedData;
            romLayout.wipeOldTables = wipe;
        }
        image = MakeRom(romLayout);
        if (moved) {
            std::string entry = testsupport::GameText("Moved") + '\xFF';
            entry.resize(13, '\0');
            Put(image, kMovedName + 13 * 4, entry);
        }
    }
    // Selects an attack, types a power and saves; the one byte it changes is put into expected.
    void SavePower(int row, const QString& power, std::int64_t dataOffset)
    {
        ClickRow(row);
        Type(form->txtPower, power);
        Save();
        expected[static_cast<std::size_t>(dataOffset + 12 * row + 1)] = static_cast<char>(power.toInt());
    }
    // Renames an attack; its whole entry is put into expected.
    void RenameTo(int row, const std::string& name, std::int64_t nameOffset)
    {
        Rename(row, QString::fromStdString(name));
        std::string entry = testsupport::GameText(name) + '\xFF';
        entry.resize(13, '\0');
        Put(expected, nameOffset + 13 * (row - 1), entry);
    }

    std::string image;
    std::string expected;
};

} // namespace

TEST_F(LocateWindow, YesOpensTheMovedTablesAndEveryWriteGoesThere)
{
    for (const bool wipe : {false, true}) {
        SCOPED_TRACE(wipe ? "old copies wiped" : "old copies kept");
        MakeGame(true, wipe);
        WriteGame(image);
        expected = image;
        ASSERT_TRUE(Start());
        dialogs.yesNo = {true};
        Load();
        ASSERT_EQ(dialogs.questions.size(), 1u);
        EXPECT_EQ(dialogs.questions[0].text, kOtherTables);
        EXPECT_EQ(dialogs.questions[0].title, "Orvandel");
        EXPECT_EQ(dialogs.questions[0].byDefault, Dialogs::Answer::Yes);
        EXPECT_TRUE(dialogs.messages.empty());
        ASSERT_TRUE(form->romOpen());
        EXPECT_TRUE(EditControlsEnabled(true));
        EXPECT_EQ(form->List1->item(5)->text(), "Moved");
        EXPECT_EQ(form->List1->item(6)->text(), "Move 6");
        EXPECT_EQ(form->dataOffsets()[0], kMovedData);
        EXPECT_EQ(form->nameOffsets()[1], kMovedName);

        SavePower(5, "90", kMovedData);
        RenameTo(6, "Zap", kMovedName);
        EXPECT_EQ(dialogs.texts(), (std::vector<QString>{"Saved!", "Name was saved."}));
        EXPECT_TRUE(Rom() == expected) << "only the moved tables change";
        dialogs.Clear();
        form.reset();
    }
}

TEST_F(LocateWindow, NoOpensTheProfilesTablesAsBefore)
{
    // Old copies kept: their names look right, so the ROM opens with the profile's offsets.
    MakeGame(true, false);
    WriteGame(image);
    expected = image;
    ASSERT_TRUE(Start());
    dialogs.yesNo = {false};
    Load();
    ASSERT_EQ(dialogs.questions.size(), 1u);
    ASSERT_TRUE(form->romOpen());
    EXPECT_EQ(form->List1->item(5)->text(), "Move 5");
    SavePower(5, "91", romLayout.dataOffset);
    EXPECT_TRUE(Rom() == expected) << "the profile's copy is written, as before";

    // Old copies wiped: No leads to the question about names that do not look right.
    form.reset();
    dialogs = {};
    MakeGame(true, true);
    WriteGame(image);
    ASSERT_TRUE(Start());
    dialogs.yesNo = {false, false};
    Load();
    ASSERT_EQ(dialogs.questions.size(), 2u);
    EXPECT_EQ(dialogs.questions[0].text, kOtherTables);
    EXPECT_EQ(dialogs.questions[1].text, QString::fromLatin1(orvandel::kNamesLookWrongQuestion));
    EXPECT_EQ(dialogs.questions[1].byDefault, Dialogs::Answer::No);
    EXPECT_FALSE(form->romOpen());
    EXPECT_TRUE(EditControlsEnabled(false));
    EXPECT_TRUE(Rom() == image);
}

TEST_F(LocateWindow, AGameWithoutAProfileOpensAfterOneQuestion)
{
    romLayout.gameCode = "ZORV";
    MakeGame(false);
    romPath = folder.WriteRom("game.gba", image);
    expected = image;
    ASSERT_TRUE(Start());
    dialogs.yesNo = {true};
    Load();
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0].text, kNoProfileTables);
    EXPECT_EQ(dialogs.questions[0].byDefault, Dialogs::Answer::Yes);
    EXPECT_TRUE(dialogs.messages.empty());
    ASSERT_TRUE(form->romOpen());
    EXPECT_EQ(form->gameCode(), "ZORV");
    EXPECT_EQ(form->List1->item(5)->text(), "Move 5");
    SavePower(7, "77", romLayout.dataOffset);
    RenameTo(8, "Bolt", romLayout.nameOffset);
    EXPECT_TRUE(Rom() == expected);

    // No ends the program, as the message did; nothing more is shown, nothing is written.
    form.reset();
    dialogs = {};
    ASSERT_TRUE(Start());
    dialogs.yesNo = {false};
    Load();
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(dialogs.endedWith, std::vector<int>{1});
    EXPECT_FALSE(form->romOpen());
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(Rom() == expected);
}

// Nothing points at the profile's tables and the locator finds no one pair: the window asks
// before it opens them; No leaves no ROM open. Without a profile there is nothing to open.
TEST_F(LocateWindow, NothingFoundOrSeveralFoundAsksBeforeTheProfilesTables)
{
    struct Case {
        const char* what;
        std::function<std::string()> make;
        bool profile;
    };
    const Case cases[] = {
        {"no pointer words",
         [this] {
             romLayout.pointerWords = false;
             MakeGame(false);
             return image;
         },
         true},
        {"the moved tables referenced twice",
         [this] {
             romLayout.size = 0x10000;
             MakeGame(true, false);
             Put(image, 0x9000 - 13, testsupport::NameTableBytes());
             Put(image, 0xB000, testsupport::DataTableBytes(romLayout));
             testsupport::PutPointerWords(image, 0xE000, 0x9000 - 13, 8);
             testsupport::PutPointerWords(image, 0xE004, 0xB000, 8);
             return image;
         },
         true},
        {"no profile, nothing to find",
         [this] {
             romLayout.gameCode = "ZORV";
             romLayout.pointerWords = false;
             MakeGame(false);
             return image;
         },
         false},
    };
    const QString question = "The game's code does not point at the attack tables that the profile names "
                             "(&H1000 and &H3000), and no other tables were found. Edits there may never "
                             "reach the game. Open it anyway?";
    for (const Case& c : cases)
        for (const bool yes : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (yes ? ", Yes" : ", No"));
            if (!c.profile && !yes) continue;
            romLayout = {};
            dialogs = {};
            const std::string made = c.make();
            if (c.profile)
                WriteGame(made);
            else
                romPath = folder.WriteRom("game.gba", made);
            ASSERT_TRUE(Start());
            if (c.profile) dialogs.yesNo.push_back(yes);
            Load();
            if (c.profile) {
                ASSERT_EQ(dialogs.questions.size(), 1u);
                EXPECT_EQ(dialogs.questions[0].text, question);
                EXPECT_EQ(dialogs.questions[0].title, "Orvandel");
                EXPECT_EQ(dialogs.questions[0].byDefault, ScriptedDialogs::Answer::No);
                EXPECT_TRUE(dialogs.messages.empty());
                EXPECT_TRUE(dialogs.endedWith.empty());
                ASSERT_EQ(form->romOpen(), yes);
                if (yes) {
                    EXPECT_EQ(form->List1->item(5)->text(), "Move 5");
                    EXPECT_EQ(form->dataOffsets()[0], romLayout.dataOffset);
                } else {
                    EXPECT_EQ(form->List1->count(), 0);
                    EXPECT_TRUE(EditControlsEnabled(false));
                }
            } else {
                EXPECT_TRUE(dialogs.questions.empty());
                ASSERT_EQ(dialogs.messages.size(), 1u);
                EXPECT_EQ(dialogs.messages[0].text, "No offsets for this game found.");
                EXPECT_EQ(dialogs.messages[0].title, "Offset error");
                EXPECT_EQ(dialogs.endedWith, std::vector<int>{1});
            }
            EXPECT_TRUE(Rom() == made);
            form.reset();
        }
}

TEST_F(LocateWindow, CancelReopensAndAnotherRomOpensWithItsOwnTables)
{
    MakeGame(true, false);
    WriteGame(image);
    expected = image;
    ASSERT_TRUE(Start());
    dialogs.yesNo = {true, true};
    Load();
    // Cancel in the open dialog reads the same ROM again, locating anew.
    Load(std::nullopt);
    ASSERT_EQ(dialogs.questions.size(), 2u);
    EXPECT_EQ(dialogs.questions[1].text, kOtherTables);
    ASSERT_TRUE(form->romOpen());
    EXPECT_EQ(form->List1->item(5)->text(), "Moved");
    SavePower(9, "9", kMovedData);
    EXPECT_TRUE(Rom() == expected);

    // Another ROM, opened through its profile: no question, and writes go to its own tables only.
    testsupport::RomLayout other;
    other.seed = 21;
    const std::string otherImage = MakeRom(other);
    const std::string otherPath = folder.WriteRom("other.gba", otherImage);
    Load(otherPath);
    EXPECT_EQ(dialogs.questions.size(), 2u);
    ASSERT_TRUE(form->romOpen());
    EXPECT_EQ(form->List1->item(5)->text(), "Move 5");
    ClickRow(9);
    Type(form->txtPower, "19");
    Save();
    std::string otherExpected = otherImage;
    otherExpected[static_cast<std::size_t>(other.dataOffset + 12 * 9 + 1)] = 19;
    EXPECT_TRUE(testsupport::ReadFile(otherPath) == otherExpected);
    EXPECT_TRUE(Rom() == expected) << "the ROM opened before is not written again";
}

TEST_F(LocateWindow, TheCheckedWriteGuardsTheMovedRecordAndNotTheOldCopy)
{
    MakeGame(true, false);
    WriteGame(image);
    ASSERT_TRUE(Start());
    dialogs.yesNo = {true};
    Load();
    ASSERT_TRUE(form->romOpen());
    ClickRow(5);
    // Another program changes the old copy's record: nothing the game reads, nothing the save checks.
    expected = Rom();
    expected[static_cast<std::size_t>(romLayout.dataOffset + 12 * 5 + 3)] = 0x33;
    testsupport::WriteFile(romPath, expected);
    Type(form->txtPower, "88");
    Save();
    expected[static_cast<std::size_t>(kMovedData + 12 * 5 + 1)] = 88;
    EXPECT_EQ(dialogs.texts(), std::vector<QString>{"Saved!"});
    EXPECT_TRUE(Rom() == expected);

    // It changes the moved record itself: the save is refused and the file keeps its change.
    dialogs.Clear();
    ClickRow(6);
    expected[static_cast<std::size_t>(kMovedData + 12 * 6 + 3)] = 0x44;
    testsupport::WriteFile(romPath, expected);
    Type(form->txtPower, "66");
    Save();
    EXPECT_EQ(dialogs.texts(),
              std::vector<QString>{QString::fromStdString(orvandel::RecordChangedMessage(6))});
    EXPECT_TRUE(Rom() == expected);
}

// A hack copied over the open ROM in place (the same file, size and game code; its tables moved,
// the old copies kept): Save and rename are refused, and nothing is written into the old copy.
TEST_F(LocateWindow, AHackCopiedOverTheOpenRomIsNotWrittenIntoTheOldCopy)
{
    MakeGame(false);
    WriteGame(image);
    ASSERT_TRUE(Start());
    Load();
    ASSERT_TRUE(form->romOpen());
    ClickRow(2);
    MakeGame(true);
    testsupport::WriteFile(romPath, image);
    Type(form->txtPower, "78");
    Save();
    dialogs.inputAnswers.push_back("Zap");
    DoubleClickRow(3);
    const QString replaced = QString::fromLatin1(orvandel::kRomReplacedMessage);
    ASSERT_EQ(dialogs.messages.size(), 2u);
    for (const auto& m : dialogs.messages) {
        EXPECT_EQ(m.text, replaced);
        EXPECT_EQ(m.icon, Dialogs::Icon::Error);
    }
    EXPECT_TRUE(Rom() == image);
}
