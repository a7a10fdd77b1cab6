// Showing, editing and saving an attack's record, and renaming an attack, through the widgets;
// after every write the whole file is compared with what it must hold.
#include "formfixture.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::MakeRom;
using testsupport::NameEntryAt;
using testsupport::Put;
using testsupport::ReadFile;
using testsupport::RecordAt;
using testsupport::WriteFile;

namespace {

const std::string kExample("\x01\x50\x00\x64\x23\x1E\x00", 7);
const std::string kTail("\xA1\xB2\xC3\xD4\xE5", 5); // bytes 7..11, never written
const QString kReplaced =
    "The ROM file was replaced or changed since it was opened (another program may have "
    "saved over it). Load it again before saving.";

// Another program writing bytes into the file in place, as an emulator or hex editor would.
void WriteInPlace(const std::string& path, std::int64_t offset, std::string_view bytes)
{
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(offset);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(f.good());
}

} // namespace

class Editing : public FormTest {
protected:
    std::string image; // what the file must hold

    void SetUp() override
    {
        image = MakeRom(romLayout);
        Put(image, RecordAt(romLayout, 3), kExample + kTail);
        WriteGame(image);
        ASSERT_TRUE(Start());
        Load();
        ASSERT_TRUE(form->romOpen());
    }
    void ExpectMessages(const std::vector<QString>& texts) { EXPECT_EQ(dialogs.texts(), texts); }
    void ExpectOneError(const QString& part)
    {
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_TRUE(dialogs.messages[0].text.contains(part)) << dialogs.messages[0].text.toStdString();
        EXPECT_EQ(dialogs.messages[0].icon, Dialogs::Icon::Error);
        EXPECT_EQ(dialogs.messages[0].title, "Orvandel");
    }
    void Rename(int row, const QString& answer)
    {
        dialogs.inputAnswers.push_back(answer);
        DoubleClickRow(row);
    }
};

TEST_F(Editing, SelectionShowsTheRecordAndSaveWritesItBackUnchanged)
{
    ClickRow(3);
    EXPECT_EQ(form->cmbEffect->currentIndex(), 1);
    EXPECT_EQ(form->cmbEffect->currentText(), "Effect 1");
    EXPECT_EQ(form->txtPower->text(), "80");
    EXPECT_EQ(form->cmbType->currentIndex(), 0);
    EXPECT_EQ(form->cmbType->currentText(), "Normal");
    EXPECT_EQ(form->txtAcc->text(), "100");
    EXPECT_EQ(form->txtPP->text(), "35");
    EXPECT_EQ(form->cmbTarget->currentIndex(), 0);
    Save();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "Saved!");
    EXPECT_EQ(dialogs.messages[0].icon, Dialogs::Icon::None);
    EXPECT_EQ(dialogs.messages[0].title, "Orvandel");
    EXPECT_EQ(Rom(), image);
}

TEST_F(Editing, SaveWritesTheEditedFieldsAndKeepsByteFiveAndTheTail)
{
    ClickRow(3);
    Type(form->txtPower, "90");
    Type(form->cmbType->lineEdit(), "Fire");
    Type(form->txtAcc, "0");
    Type(form->txtPP, "5");
    form->cmbEffect->setFocus();
    QTest::keyClick(form->cmbEffect, Qt::Key_Down); // the next entry, Effect 2
    Type(form->cmbTarget->lineEdit(), "Target 7");
    Save();
    ExpectMessages({"Saved!"});
    Put(image, RecordAt(romLayout, 3), std::string("\x02\x5A\x0A\x00\x05\x1E\x07", 7));
    EXPECT_EQ(Rom(), image);
}

TEST_F(Editing, NoAttackHasARecordToo)
{
    ClickRow(7);
    ClickRow(0);
    Type(form->txtPower, "255");
    Save();
    ExpectMessages({"Saved!"});
    Put(image, RecordAt(romLayout, 0) + 1, "\xFF");
    EXPECT_EQ(Rom(), image);
}

// A record whose bytes lie outside what the window offers (PP 120, values without an entry in
// their list, a hidden byte): what the user does not touch is written back as it was read, and
// only a field the user edits is held to its range.
TEST_F(Editing, FieldsTheUserDidNotTouchAreWrittenBackAsRead)
{
    const std::string odd("\x19\x28\x14\xFF\x78\xC7\x09", 7); // effect 25, power 40, type 20, acc 255,
                                                              // PP 120, hidden 199, target 9
    Put(image, RecordAt(romLayout, 4), odd);
    WriteFile(romPath, image);
    ClickRow(4);
    EXPECT_EQ(form->txtPP->text(), "120");
    EXPECT_EQ(form->txtAcc->text(), "255");
    EXPECT_EQ(form->cmbType->currentText(), "#20");

    struct Edit {
        const char* what;
        std::function<void()> edit;
        std::string record; // bytes 0..6 after the save
    };
    const Edit edits[] = {
        {"nothing", [] {}, odd},
        {"power only", [this] { Type(form->txtPower, "41"); },
         std::string("\x19\x29\x14\xFF\x78\xC7\x09", 7)},
        {"PP typed: clamped", [this] { Type(form->txtPP, "150"); },
         std::string("\x19\x29\x14\xFF\x63\xC7\x09", 7)},
        {"PP typed as 120 again: clamped", [this] { Type(form->txtPP, "120"); },
         std::string("\x19\x29\x14\xFF\x63\xC7\x09", 7)},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.what);
        dialogs.Clear();
        e.edit();
        Save();
        ExpectMessages({"Saved!"});
        Put(image, RecordAt(romLayout, 4), e.record);
        EXPECT_EQ(Rom(), image);
    }
    // Shown again from the file: the clamped PP, the rest as it ever was.
    ClickRow(5);
    ClickRow(4);
    EXPECT_EQ(form->txtPP->text(), "99");
    EXPECT_EQ(form->txtPower->text(), "41");
}

TEST_F(Editing, NumberFieldsAreHeldToTheirRangesWhileTyping)
{
    ClickRow(3);
    const std::tuple<QLineEdit*, QString, QString> cases[] = {
        {form->txtPower, "300", "255"}, {form->txtAcc, "-7", "0"},   {form->txtPP, "150", "99"},
        {form->txtPP, "255", "99"},     {form->txtPower, "0", "0"},  {form->txtAcc, "-", "-"},
        {form->txtPower, "", ""},       {form->txtPP, "99.5", "99"},
    };
    for (const auto& [field, typed, shown] : cases) {
        Type(field, typed);
        EXPECT_EQ(field->text(), shown) << field->objectName().toStdString() << " " << typed.toStdString();
    }
    EXPECT_EQ(Rom(), image);
}

TEST_F(Editing, PowerZeroAndTwoFiftyFiveAndAFraction)
{
    ClickRow(3);
    const std::pair<QString, char> cases[] = {
        {"0", '\x00'}, {"255", '\xFF'}, {"80.5", '\x50'}, {"81.5", '\x52'}};
    for (const auto& [typed, byte] : cases) {
        Type(form->txtPower, typed);
        Save();
        Put(image, RecordAt(romLayout, 3) + 1, std::string(1, byte));
        EXPECT_EQ(Rom(), image) << typed.toStdString();
    }
}

TEST_F(Editing, EditsAbandonedBySelectingAnotherAttackWriteNothing)
{
    ClickRow(3);
    Type(form->txtPower, "1");
    Type(form->cmbType->lineEdit(), "Dark");
    ClickRow(8);
    ClickRow(3);
    EXPECT_EQ(form->txtPower->text(), "80");
    EXPECT_EQ(form->cmbType->currentText(), "Normal");
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(Rom(), image);
}

TEST_F(Editing, FieldsThatGiveNoByteRefuseTheSave)
{
    struct Case {
        QWidget* field;
        QString typed;
        QString message;
    };
    const Case cases[] = {
        {form->cmbEffect->lineEdit(), "Nothing", "Choose an effect from the list."},
        {form->cmbType->lineEdit(), "normal", "Choose a type from the list."},
        {form->cmbTarget->lineEdit(), "", "Choose a target from the list."},
        {form->txtPower, "", "Power must be a number from 0 to 255"},
        {form->txtAcc, "-", "Accuracy must be a number from 0 to 255"},
        {form->txtPP, "x", "PP must be a number from 0 to 99"},
    };
    for (const Case& c : cases) {
        ClickRow(8);
        ClickRow(3);
        dialogs.messages.clear();
        Type(c.field, c.typed);
        Save();
        ASSERT_EQ(dialogs.messages.size(), 1u) << c.message.toStdString();
        EXPECT_TRUE(dialogs.messages[0].text.startsWith(c.message)) << dialogs.messages[0].text.toStdString();
        EXPECT_EQ(dialogs.messages[0].icon, Dialogs::Icon::Error);
        EXPECT_EQ(Rom(), image);
    }
}

TEST_F(Editing, StoredValuesWithoutAnEntryShowTheirNumberAndAreKept)
{
    Put(image, RecordAt(romLayout, 6), std::string("\xFA\x10\x12\x10\x10\x00\x09", 7));
    WriteFile(romPath, image);
    ClickRow(6);
    EXPECT_EQ(form->cmbEffect->currentText(), "#250");
    EXPECT_EQ(form->cmbType->currentText(), "#18");
    EXPECT_EQ(form->cmbTarget->currentText(), "#9");
    Save();
    ExpectMessages({"Saved!"});
    EXPECT_EQ(Rom(), image);
    // Picking an entry replaces the stored value.
    Type(form->cmbType->lineEdit(), "Ice");
    Save();
    Put(image, RecordAt(romLayout, 6) + 2, "\x0F");
    EXPECT_EQ(Rom(), image);
}

TEST_F(Editing, ReadFailureKeepsListAndFields)
{
    ClickRow(3);
    // The file loaded is kept under a second name, so that the very file can come back.
    const std::string kept = folder.file("kept.gba");
    std::filesystem::create_hard_link(romPath, kept);
    std::filesystem::remove(romPath);
    ClickRow(9);
    ExpectOneError("No such file or directory");
    EXPECT_EQ(form->List1->currentRow(), 3);
    EXPECT_EQ(form->txtPower->text(), "80");
    // The fields still belong to attack 3, so a save goes there, now that the file is back.
    std::filesystem::rename(kept, romPath);
    Type(form->txtPower, "81");
    Save();
    Put(image, RecordAt(romLayout, 3) + 1, "\x51");
    EXPECT_EQ(Rom(), image);
}

TEST_F(Editing, WriteFailuresShowTheReasonAndNoSuccess)
{
    ClickRow(3);
    Type(form->txtPower, "81");
    ::chmod(romPath.c_str(), 0444);
    Save();
    ExpectOneError("write-protected");
    EXPECT_EQ(Rom(), image);

    ::chmod(romPath.c_str(), 0644);
    // The same file cut short is no longer the file loaded.
    const std::string shorter = image.substr(0, static_cast<std::size_t>(RecordAt(romLayout, 3) + 5));
    WriteFile(romPath, shorter);
    dialogs.messages.clear();
    Save();
    ExpectOneError(kReplaced);
    EXPECT_EQ(Rom(), shorter);

    std::filesystem::remove(romPath);
    dialogs.messages.clear();
    Save();
    ExpectOneError("No such file or directory");
    EXPECT_FALSE(std::filesystem::exists(romPath));
}

TEST_F(Editing, RenameRefusesNoAttackWithoutAsking)
{
    DoubleClickRow(0);
    EXPECT_TRUE(dialogs.inputs.empty());
    ExpectMessages({"n00b..."});
    EXPECT_EQ(dialogs.messages[0].icon, Dialogs::Icon::Error);
    EXPECT_EQ(dialogs.messages[0].title, "Orvandel");
    EXPECT_EQ(Rom(), image);
}

TEST_F(Editing, RenameAsksWithPromptTitleAndCurrentName)
{
    Rename(5, ""); // Cancel gives the empty text
    ASSERT_EQ(dialogs.inputs.size(), 1u);
    EXPECT_EQ(dialogs.inputs[0].prompt, "Enter a new attack name\r\nIt can only be 11 characters long.");
    EXPECT_EQ(dialogs.inputs[0].title, "New attack name");
    EXPECT_EQ(dialogs.inputs[0].defaultText, "Move 5");
    ExpectMessages({"Chill...It's just a n00b..."});
    EXPECT_EQ(form->List1->item(5)->text(), "Move 5");
    EXPECT_EQ(form->List1->currentRow(), 5);
    EXPECT_EQ(Rom(), image);
}

TEST_F(Editing, RenameWritesNameTerminatorAndFill)
{
    Rename(1, "POUND");
    ExpectMessages({"Name was saved."});
    EXPECT_EQ(dialogs.messages[0].icon, Dialogs::Icon::Information);
    EXPECT_EQ(dialogs.messages[0].title, "Orvandel");
    Put(image, NameEntryAt(romLayout, 1), std::string("\xCA\xC9\xCF\xC8\xBE\xFF\0\0\0\0\0\0\0", 13));
    EXPECT_EQ(Rom(), image);
    EXPECT_EQ(form->List1->item(1)->text(), "POUND");
    EXPECT_EQ(form->List1->currentRow(), 1);
}

TEST_F(Editing, RenameAcceptsTwelveCharactersAndRefusesThirteen)
{
    Rename(2, "ABCDEFGHIJKLM");
    ExpectMessages({"Chill...It's just a n00b..."});
    EXPECT_EQ(Rom(), image);
    dialogs.messages.clear();
    Rename(2, "ABCDEFGHIJKL");
    ExpectMessages({"Name was saved."});
    Put(image, NameEntryAt(romLayout, 2), "\xBB\xBC\xBD\xBE\xBF\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xFF");
    EXPECT_EQ(Rom(), image);
}

TEST_F(Editing, RenameWithTokensWritesTheWholeEntry)
{
    // Bytes after the old name's end that are not 00: a rename clears them, so the entry stays clean.
    Put(image, NameEntryAt(romLayout, 7), "\xBB\xBB\xBB\xFF\x42\x42\xBB\xBB\xBB\xBB\xBB\xBB\xFF");
    WriteFile(romPath, image);
    Load();
    ClickRow(7);
    Rename(7, "[PK][MN]");
    ExpectMessages({"Name was saved."});
    // 2 bytes, FF, and 00 to the end of the 13-byte entry; the next entry is untouched.
    Put(image, NameEntryAt(romLayout, 7), std::string("\x53\x54\xFF\0\0\0\0\0\0\0\0\0\0", 13));
    EXPECT_EQ(Rom(), image);
    EXPECT_EQ(form->List1->item(7)->text(), "[PK][MN]");
    // Loading again shows what is stored.
    Load();
    EXPECT_EQ(form->List1->item(7)->text(), "[PK][MN]");
    EXPECT_EQ(Rom(), image);
}

TEST_F(Editing, RenameRefusesCharactersTheGameCannotShow)
{
    const QString kTerminator = QStringLiteral(
        "A name cannot hold a line feed or [&HFF]: the game takes that byte (FF) as the end of the name.");
    struct Case {
        QString typed;
        QString message;
    };
    const Case cases[] = {
        {QString::fromUtf8("\xE2\x98\x85 \xCE\xA9"),
         QString::fromUtf8("The game cannot show these characters: \xE2\x98\x85 \xCE\xA9")},
        {QString::fromUtf8("\xCE\xA9mega \xCE\xA9mega1"),
         QString::fromUtf8("The game cannot show these characters: \xCE\xA9")},
        {QStringLiteral("Line\nfeed"), kTerminator},
        {QStringLiteral("End[&HFF]"), kTerminator},
    };
    for (const Case& c : cases) {
        dialogs.Clear();
        Rename(9, c.typed);
        ASSERT_EQ(dialogs.messages.size(), 1u) << c.typed.toStdString();
        EXPECT_EQ(dialogs.messages[0].text, c.message);
        EXPECT_EQ(dialogs.messages[0].icon, Dialogs::Icon::Error);
        EXPECT_EQ(dialogs.messages[0].title, "Orvandel");
        EXPECT_EQ(form->List1->item(9)->text(), "Move 9");
        EXPECT_EQ(Rom(), image);
    }
}

TEST_F(Editing, RenameCountsCharactersAsTypedAndListsWhatWasWritten)
{
    // Twelve characters, two of them two bytes in UTF-8: accepted.
    Rename(9, QString::fromUtf8("\xC3\xA9mega \xC3\xA9mega1"));
    ExpectMessages({"Name was saved."});
    const std::string mega = "\xE1\xD9\xDB\xD5";
    Put(image, NameEntryAt(romLayout, 9), "\x1B" + mega + std::string(1, '\0') + "\x1B" + mega + "\xA2\xFF");
    EXPECT_EQ(Rom(), image);
    EXPECT_EQ(form->List1->item(9)->text(), QString::fromUtf8("\xC3\xA9mega \xC3\xA9mega1"));
    dialogs.messages.clear();
    Rename(9, QString::fromUtf8("\xC3\xA9").repeated(12) + "e"); // 13 characters
    ExpectMessages({"Chill...It's just a n00b..."});
    EXPECT_EQ(Rom(), image);
    // The list shows the name as the bytes written show it, which the next load shows too.
    const std::pair<QString, QString> shown[] = {
        {QStringLiteral("[&HBB]b"), QStringLiteral("Ab")},
        {QStringLiteral("Wait[.]"), QStringLiteral("Wait[...]")},
        {QStringLiteral("[&H41]"), QStringLiteral("[&H41]")}, // a code without a character
    };
    for (const auto& [typed, listed] : shown) {
        dialogs.messages.clear();
        Rename(9, typed);
        ExpectMessages({"Name was saved."});
        EXPECT_EQ(form->List1->item(9)->text(), listed);
        Load();
        EXPECT_EQ(form->List1->item(9)->text(), listed);
    }
}

TEST_F(Editing, RenameFailureLeavesListAndFile)
{
    ::chmod(romPath.c_str(), 0444);
    Rename(4, "Tackle");
    ExpectOneError("write-protected");
    EXPECT_EQ(form->List1->item(4)->text(), "Move 4");
    EXPECT_EQ(Rom(), image);
}

class RenameLast : public FormTest {};

TEST_F(RenameLast, TheLastAttackWritesNothingBeyondItsEntry)
{
    // The name table ends where the file ends.
    romLayout.size = 0x3000;
    romLayout.dataOffset = 0x400;
    romLayout.nameOffset = static_cast<std::int32_t>(romLayout.size - 354 * 13);
    std::string image = MakeRom(romLayout);
    WriteGame(image);
    ASSERT_TRUE(Start());
    Load();
    ASSERT_EQ(form->List1->item(354)->text(), "Move 354");
    dialogs.inputAnswers.push_back("ABCDEFGHIJKL");
    DoubleClickRow(354);
    EXPECT_EQ(dialogs.texts(), std::vector<QString>{"Name was saved."});
    Put(image, romLayout.size - 13, "\xBB\xBC\xBD\xBE\xBF\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xFF");
    EXPECT_EQ(Rom(), image);
    EXPECT_EQ(form->List1->item(354)->text(), "ABCDEFGHIJKL");
}

// Another game saved over the ROM after it was loaded, with its tables at the same offsets: a save
// or rename would damage it at the old game's offsets. Both are refused, nothing is written into
// either file, and the window keeps what it shows.
TEST_F(Editing, AFileSavedOverTheRomIsNeitherSavedNorRenamed)
{
    ClickRow(3);
    Type(form->txtPower, "81");
    // The file loaded lives on under a second name, so that it can be compared afterwards.
    const std::string loaded = folder.file("loaded.gba");
    std::filesystem::create_hard_link(romPath, loaded);
    testsupport::RomLayout otherLayout = romLayout;
    otherLayout.seed = 23;
    const std::string other = MakeRom(otherLayout);
    const std::string saved = folder.WriteRom("saved.gba", other);
    std::filesystem::rename(saved, romPath);

    Save();
    ExpectMessages({kReplaced});
    EXPECT_EQ(dialogs.messages[0].icon, Dialogs::Icon::Error);
    EXPECT_EQ(dialogs.messages[0].title, "Orvandel");
    EXPECT_EQ(form->txtPower->text(), "81");
    EXPECT_EQ(form->List1->currentRow(), 3);

    dialogs.messages.clear();
    Rename(4, "Tackle");
    ExpectMessages({kReplaced});
    EXPECT_EQ(dialogs.messages[0].icon, Dialogs::Icon::Error);
    EXPECT_EQ(form->List1->item(4)->text(), "Move 4");
    EXPECT_EQ(ReadFile(romPath), other);
    EXPECT_EQ(ReadFile(loaded), image);

    // Loaded again, it is the file loaded.
    dialogs.messages.clear();
    Load();
    Rename(4, "Tackle");
    ExpectMessages({"Name was saved."});
    std::string expected = other;
    Put(expected, NameEntryAt(romLayout, 4), std::string("\xCE\xD5\xD7\xDF\xE0\xD9\xFF\0\0\0\0\0\0", 13));
    EXPECT_EQ(ReadFile(romPath), expected);
    EXPECT_EQ(ReadFile(loaded), image);
}

// A record another program changed after it was shown is not overwritten with the fields'
// older values; selecting it again shows what is on disk, and that can be saved.
TEST_F(Editing, ARecordChangedOnDiskSinceItWasShownIsNotSaved)
{
    ClickRow(3);
    Type(form->txtPower, "81");
    WriteInPlace(romPath, RecordAt(romLayout, 3) + 6, "\x05"); // its target
    Put(image, RecordAt(romLayout, 3) + 6, "\x05");

    Save();
    ExpectMessages(
        {"Attack 3 changed on disk since it was shown (another program may have written it): nothing "
         "was saved. Select it again to see what it holds now."});
    EXPECT_EQ(dialogs.messages[0].icon, Dialogs::Icon::Error);
    EXPECT_EQ(Rom(), image);
    EXPECT_EQ(form->txtPower->text(), "81") << "the fields are left as they are";

    // A click on the attack, although it is selected, reads it afresh.
    ClickRow(3);
    EXPECT_EQ(form->txtPower->text(), "80");
    EXPECT_EQ(form->cmbTarget->currentText(), "Target 5");
    Type(form->txtPower, "81");
    dialogs.messages.clear();
    Save();
    ExpectMessages({"Saved!"});
    Put(image, RecordAt(romLayout, 3) + 1, "\x51");
    EXPECT_EQ(Rom(), image);
    // Without the refusal, a click on the selected attack keeps the user's edits.
    Type(form->txtPower, "82");
    ClickRow(3);
    EXPECT_EQ(form->txtPower->text(), "82");
}

// A name entry another program changed since the load is not overwritten; selecting the attack
// again shows the name now stored.
TEST_F(Editing, ANameChangedOnDiskSinceTheLoadIsNotRenamed)
{
    ClickRow(4);
    const std::string theirs = testsupport::GameText("Theirs") + '\xFF' + std::string(6, '\0');
    WriteInPlace(romPath, NameEntryAt(romLayout, 4), theirs);
    Put(image, NameEntryAt(romLayout, 4), theirs);

    Rename(4, "Tackle");
    ExpectMessages({"The name of attack 4 changed on disk since the ROM was loaded (another program may have "
                    "written it): nothing was written. Select the attack again to see what it holds now."});
    EXPECT_EQ(dialogs.messages[0].icon, Dialogs::Icon::Error);
    EXPECT_EQ(form->List1->item(4)->text(), "Move 4");
    EXPECT_EQ(Rom(), image);

    ClickRow(4);
    EXPECT_EQ(form->List1->item(4)->text(), "Theirs");
    dialogs.messages.clear();
    Rename(4, "Tackle");
    ExpectMessages({"Name was saved."});
    Put(image, NameEntryAt(romLayout, 4), std::string("\xCE\xD5\xD7\xDF\xE0\xD9\xFF\0\0\0\0\0\0", 13));
    EXPECT_EQ(Rom(), image);
    // Our own write is what the next rename expects there.
    dialogs.messages.clear();
    Rename(4, "Cut");
    ExpectMessages({"Name was saved."});
    Put(image, NameEntryAt(romLayout, 4), std::string("\xBD\xE9\xE8\xFF\0\0\0\0\0\0\0\0\0", 13));
    EXPECT_EQ(Rom(), image);
}

// Another program holding the ROM's lock: after waiting for it, the save is refused with its
// reason, and nothing is written.
TEST_F(Editing, ARomLockedByAnotherProgramIsNotWritten)
{
    ClickRow(3);
    Type(form->txtPower, "81");
    const int fd = ::open(romPath.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
    Save();
    ::close(fd);
    ExpectOneError("Another program is writing the ROM file");
    EXPECT_EQ(Rom(), image);
    dialogs.messages.clear();
    Save();
    ExpectMessages({"Saved!"});
    Put(image, RecordAt(romLayout, 3) + 1, "\x51");
    EXPECT_EQ(Rom(), image);
}
