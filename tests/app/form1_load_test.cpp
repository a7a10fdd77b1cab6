// Opening a ROM through "&Load ROM": the list, the offset tables, the profile forms and revision
// keys, and every way a file or profile can be refused, with the file unchanged on disk.
#include "formfixture.h"
#include "openfiledialog.h"
#include "romjournal.h"

#include <QApplication>
#include <filesystem>
#include <sys/stat.h>

using testsupport::MakeRom;
using testsupport::Put;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Drives the real main window through scripted dialogs and checks what a load leaves in the list,
// the fields, the offset tables and the bytes on disk. A test shapes romLayout first, since the
// ROM image and the profile are both built from it, then writes the files, starts the form, queues
// dialog answers and calls Load. The scripted dialogs answer from those queues and record what was
// asked or shown, so the checks come after the load has returned. One fixture bundles the checks
// common to refused files, and another prepares a half-finished import whose journal each test
// writes in its own way.
const QString kNoOffsets = "No offsets for this game found.";

// Records what happens to the loading window: shown, painted, and what the attack list held then.
class LoadingWatch : public QObject {
public:
    // The filter sits on the application because the loading window is made inside the load, where
    // a test has no pointer to it. It sees the events of every object, so eventFilter picks the
    // window out by object name.
    explicit LoadingWatch(const QListWidget* list) : list_(list) { qApp->installEventFilter(this); }
    ~LoadingWatch() override { qApp->removeEventFilter(this); }
    int shown = 0;
    int painted = 0;
    // Taken at the moment of the Show event, so it tells whether the old list was still in place
    // when the window appeared.
    QString firstNameWhenShown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched->objectName() == "frmLoading") {
            if (event->type() == QEvent::Show) {
                ++shown;
                // Row 0 holds "No Attack", so the first real name is row 1. The count check keeps
                // item(1) from being a null pointer when the list is still empty.
                firstNameWhenShown = list_->count() > 1 ? list_->item(1)->text() : QString();
            }
            if (event->type() == QEvent::Paint) ++painted;
        }
        // Returning false lets every event go on to its receiver; returning true would swallow it
        // and change the behaviour being watched.
        return false;
    }

private:
    const QListWidget* list_;
};

} // namespace

using LoadRom = FormTest;

TEST_F(LoadRom, ListsNoAttackAndTheNamesAndShowsAttackZero)
{
    std::string image = MakeRom(romLayout);
    // The bytes of record 0 in order: effect 3, power 0x28 = 40, type 0x0A = 10, accuracy 0x5F =
    // 95, PP 0x0F = 15, a zero that is not checked here, and target 2. The length 7 is given
    // because the string holds a zero byte, at which a plain C string would end.
    Put(image, testsupport::RecordAt(romLayout, 0), std::string("\x03\x28\x0A\x5F\x0F\x00\x02", 7));
    WriteGame(image);
    ASSERT_TRUE(Start());
    Load();
    EXPECT_TRUE(dialogs.messages.empty());
    // 354 names plus the "No Attack" row, which has no entry in the name table.
    ASSERT_EQ(form->List1->count(), 355);
    EXPECT_EQ(form->List1->item(0)->text(), "No Attack");
    for (int i = 1; i <= 354; ++i)
        ASSERT_EQ(form->List1->item(i)->text().toStdString(), testsupport::FixtureName(i)) << i;
    EXPECT_EQ(form->List1->currentRow(), 0);
    EXPECT_EQ(form->cmbEffect->currentIndex(), 3);
    EXPECT_EQ(form->txtPower->text(), "40");
    EXPECT_EQ(form->cmbType->currentIndex(), 10);
    EXPECT_EQ(form->txtAcc->text(), "95");
    EXPECT_EQ(form->txtPP->text(), "15");
    EXPECT_EQ(form->cmbTarget->currentIndex(), 2);
    EXPECT_TRUE(EditControlsEnabled(true));
    EXPECT_EQ(form->focusWidget(), form->List1);
    EXPECT_EQ(form->gameCode(), "BPEE");
    EXPECT_EQ(form->rom().romPath(), romPath);
    // Only the main window is left: the loading window is gone.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->objectName() == "frmLoading" && w->isVisible());
    EXPECT_EQ(Rom(), image);
}

TEST_F(LoadRom, LoadingWindowIsShownAndPaintedBeforeTheNamesAreReadAndThenClosed)
{
    WriteGame();
    ASSERT_TRUE(Start());
    Load();
    // The second ROM keeps the same game code, so the profile already written serves it too. Only
    // name 1 differs, which tells the two lists apart.
    std::string other = MakeRom(romLayout);
    Put(other, testsupport::NameEntryAt(romLayout, 1), testsupport::GameText("Other") + '\xFF');
    const std::string otherPath = folder.WriteRom("other.gba", other);
    // Installed after the first load, so only the second load is counted.
    LoadingWatch watch(form->List1);
    Load(otherPath);
    EXPECT_EQ(watch.shown, 1);
    // A window may be painted more than once while it is up, so only a minimum is checked, whereas
    // it must be shown exactly once.
    EXPECT_GE(watch.painted, 1);
    EXPECT_EQ(watch.firstNameWhenShown, "Move 1"); // the list of the first file was still there
    EXPECT_EQ(form->List1->item(1)->text(), "Other");
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_NE(w->objectName(), "frmLoading");
}

TEST_F(LoadRom, AttackFiveIsReadFromItsOffsets)
{
    // Neither offset is the fixture's usual one, and the data offset is odd, so the records need
    // no alignment.
    romLayout.nameOffset = 0x1234;
    romLayout.dataOffset = 0x4001;
    std::string image = MakeRom(romLayout);
    // Name entries are 13 bytes long and start with attack 1, so attack 5 lies at 4 * 13 = 52.
    Put(image, romLayout.nameOffset + 52, testsupport::GameText("Fifth") + '\xFF');
    // Records are 12 bytes long and start with attack 0, so attack 5 lies at 5 * 12 = 60. The
    // bytes give effect 7, power 0x63 = 99, type 5, accuracy 0x32 = 50, PP 0x14 = 20 and target 4.
    Put(image, romLayout.dataOffset + 60, std::string("\x07\x63\x05\x32\x14\x00\x04", 7));
    WriteGame(image);
    ASSERT_TRUE(Start());
    Load();
    EXPECT_EQ(form->nameOffsets()[5], romLayout.nameOffset + 52);
    EXPECT_EQ(form->dataOffsets()[5], romLayout.dataOffset + 60);
    EXPECT_EQ(form->dataOffsets()[0], romLayout.dataOffset);
    EXPECT_EQ(form->dataOffsets()[354], romLayout.dataOffset + 354 * 12);
    EXPECT_EQ(form->List1->item(5)->text(), "Fifth");
    ClickRow(5);
    EXPECT_EQ(form->cmbEffect->currentIndex(), 7);
    EXPECT_EQ(form->txtPower->text(), "99");
    EXPECT_EQ(form->cmbType->currentIndex(), 5);
    EXPECT_EQ(form->txtAcc->text(), "50");
    EXPECT_EQ(form->txtPP->text(), "20");
    EXPECT_EQ(form->cmbTarget->currentIndex(), 4);
}

TEST_F(LoadRom, HexAndDecimalProfilesLoadTheSame)
{
    WriteGame();
    // Both texts name the same places: &H1000 is 4096 and &H3000 is 12288. The first also mixes &H
    // with &h, so the case of the prefix must not matter.
    const std::string forms[] = {
        "[Nameoffset]\r\noffset=&H1000\r\n[Dataoffset]\r\noffset=&h3000\r\n",
        "[Nameoffset]\r\noffset=4096\r\n[Dataoffset]\r\noffset=12288\r\n",
    };
    ASSERT_TRUE(Start());
    for (const std::string& text : forms) {
        // Replaces the profile while the window stays open, so the second pass loads the decimal
        // form into a form that already holds a ROM.
        folder.WriteProfile("BPEE", text);
        Load();
        EXPECT_TRUE(dialogs.messages.empty());
        ASSERT_EQ(form->List1->count(), 355);
        EXPECT_EQ(form->List1->item(354)->text(), "Move 354");
        EXPECT_EQ(form->dataOffsets()[1], 0x3000 + 12);
    }
}

TEST_F(LoadRom, RevisionKeyOfTheProfileIsUsedForThatRevision)
{
    romLayout.revision = 1;
    romLayout.nameOffset = 0x1100;
    romLayout.dataOffset = 0x3300;
    const std::string image = MakeRom(romLayout);
    // Writes the ROM alone, because the profile below is written by hand with its own revision
    // keys.
    romPath = folder.WriteRom("game.gba", image);
    // offset= points at filler; only rev1 finds the tables.
    folder.WriteProfile("BPEE",
                        "[Nameoffset]\r\noffset=&H100\r\nrev1=&H1100\r\n[Dataoffset]\r\noffset=&H200\r\n"
                        "rev1=&H3300\r\n");
    ASSERT_TRUE(Start());
    Load();
    // No question means that the names found through rev1 passed the check on how they look.
    EXPECT_TRUE(dialogs.questions.empty());
    EXPECT_EQ(form->nameOffsets()[1], 0x1100);
    EXPECT_EQ(form->dataOffsets()[0], 0x3300);
    EXPECT_EQ(form->List1->item(1)->text(), "Move 1");
}

TEST_F(LoadRom, LoadingAgainRebuildsTheListFromTheNewFile)
{
    WriteGame();
    ASSERT_TRUE(Start());
    Load();
    // Leaves row 0, so that the check for row 0 below proves the load reset the selection.
    ClickRow(9);
    std::string other = MakeRom(romLayout);
    Put(other, testsupport::NameEntryAt(romLayout, 1), testsupport::GameText("Other") + '\xFF');
    const std::string otherPath = folder.WriteRom("other.gba", other);
    Load(otherPath);
    ASSERT_EQ(form->List1->count(), 355);
    EXPECT_EQ(form->List1->item(1)->text(), "Other");
    EXPECT_EQ(form->List1->currentRow(), 0);
    EXPECT_EQ(form->CommonDialog1->FileName.toStdString(), otherPath);
    EXPECT_EQ(dialogs.fileRequests.back().fileName.toStdString(),
              romPath); // the dialog opened on the last name
}

TEST_F(LoadRom, CancelWhileARomIsOpenReadsItAgain)
{
    WriteGame();
    ASSERT_TRUE(Start());
    Load();
    ClickRow(9);
    // The file is changed behind the form's back. Only a fresh read from disk can show "Changed"
    // in row 2; a form that merely kept its list would still show the old name.
    std::string changed = Rom();
    Put(changed, testsupport::NameEntryAt(romLayout, 2), testsupport::GameText("Changed") + '\xFF');
    WriteFile(romPath, changed);
    // An empty optional stands for Cancel in the file dialog. The file name from the last load
    // stays and is the one read again.
    Load(std::nullopt);
    EXPECT_EQ(form->CommonDialog1->FileName.toStdString(), romPath);
    EXPECT_EQ(form->List1->count(), 355);
    EXPECT_EQ(form->List1->item(2)->text(), "Changed");
    EXPECT_EQ(form->List1->currentRow(), 0);
    EXPECT_TRUE(EditControlsEnabled(true));
}

TEST_F(LoadRom, AGameWithoutProfileEndsTheProgram)
{
    struct Case {
        std::string gameCode;
        std::string profileName; // a profile that must not be read for this code
    };
    // The code from the header selects the profile file. Lower case must not match even though a
    // bpee profile exists, "../A" must not lead out of the profile folder, and the code with a
    // zero byte needs its explicit length 4 or it would be cut to "BP".
    const Case cases[] = {
        {"AXVE", ""},
        {"bpee", "bpee"},
        {"../A", ""},
        {std::string("BP\0E", 4), ""},
    };
    for (const Case& c : cases) {
        // Each case has its own folder, dialogs and window, because a case ends with the window
        // closed and the program ended. The dialogs are declared before the window that uses them,
        // so they outlive it.
        testsupport::ProgramFolder dir;
        testsupport::RomLayout s;
        s.gameCode = c.gameCode;
        dir.WriteProfile("BPEE", testsupport::ProfileText(s));
        if (!c.profileName.empty()) dir.WriteProfile(c.profileName, testsupport::ProfileText(s));
        // A profile outside the profile folder, where "../A" would point.
        WriteFile(dir.file("A.ini"), testsupport::ProfileText(s));
        const std::string image = MakeRom(s);
        const std::string path = dir.WriteRom("game.gba", image);
        ScriptedDialogs script;
        Form1 window(QString::fromStdString(dir.path()), script);
        ASSERT_TRUE(window.Form_Load());
        window.show();
        script.fileAnswers.push_back(QString::fromStdString(path));
        LoadingWatch watch(window.List1);
        QTest::mouseClick(window.Command2, Qt::LeftButton);
        // The refusal comes before the loading window is put up.
        EXPECT_EQ(watch.shown, 0);
        ASSERT_EQ(script.messages.size(), 1u) << c.gameCode;
        EXPECT_EQ(script.messages[0].text, kNoOffsets);
        EXPECT_EQ(script.messages[0].title, "Offset error");
        EXPECT_EQ(script.messages[0].icon, Dialogs::Icon::Error);
        // The scripted dialogs record the exit code instead of ending the process, which is why
        // the checks can go on after it.
        EXPECT_EQ(script.endedWith, std::vector<int>{1});
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(window.List1->count(), 0);
        EXPECT_EQ(ReadFile(path), image);
    }
}

// Each of these leaves the window with only "&Load ROM" usable, shows one error and leaves the
// file as it was.
class RefusedLoad : public FormTest {
protected:
    // The ROM and profile must be written before this is called, since it starts the form and
    // loads by itself. The image is what the file must still hold afterwards, and part is a piece
    // of the expected message. Faults in the profile carry the title "Offset error", the others
    // the default one.
    void ExpectRefused(const std::string& image, const QString& part, const QString& title = "Orvandel")
    {
        ASSERT_TRUE(Start());
        Load();
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_TRUE(dialogs.messages[0].text.contains(part)) << dialogs.messages[0].text.toStdString();
        EXPECT_EQ(dialogs.messages[0].title, title);
        EXPECT_EQ(dialogs.messages[0].icon, Dialogs::Icon::Error);
        // Unlike a game with no profile at all, a refused load leaves the program running.
        EXPECT_TRUE(dialogs.endedWith.empty());
        EXPECT_TRUE(EditControlsEnabled(false));
        EXPECT_FALSE(form->romOpen());
        EXPECT_EQ(form->List1->count(), 0);
        EXPECT_EQ(Rom(), image);
        // Nothing can be saved or renamed in that state.
        Save();
        // Still the one message from the load: Save neither reports success nor adds an error.
        EXPECT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(Rom(), image);
    }
};

TEST_F(RefusedLoad, ProfileWithoutAValue)
{
    WriteGame();
    // The whole [Dataoffset] section is missing; the message has to name both the profile and that
    // section.
    folder.WriteProfile("BPEE", "[Nameoffset]\r\noffset=&H1000\r\n");
    ExpectRefused(Rom(), "'BPEE.ini', section [Dataoffset]", "Offset error");
}

TEST_F(RefusedLoad, ProfileWithAValueThatIsNoWholeNumber)
{
    WriteGame();
    // The prefix 0x is not a hex form the profile accepts, so the value counts as no number rather
    // than being read as 0 or 4096.
    folder.WriteProfile("BPEE", "[Nameoffset]\r\noffset=0x1000\r\n[Dataoffset]\r\noffset=12288\r\n");
    ExpectRefused(Rom(), "section [Nameoffset]", "Offset error");
}

TEST_F(RefusedLoad, NegativeOffset)
{
    WriteGame();
    // -12 is a well-formed whole number, so this needs a range check apart from the parsing.
    folder.WriteProfile("BPEE", "[Nameoffset]\r\noffset=4096\r\n[Dataoffset]\r\noffset=-12\r\n");
    ExpectRefused(Rom(), "section [Dataoffset]", "Offset error");
}

TEST_F(RefusedLoad, FileShorterThanAHeader)
{
    WriteGame(std::string(175, '\xBB'));
    ExpectRefused(std::string(175, '\xBB'), "too short");
}

TEST_F(RefusedLoad, NameTableReachesPastTheEnd)
{
    // The table needs 354 * 13 = 4602 bytes and the file ends one byte before that, which cuts
    // only the last entry. The data table is moved down to 0x200, where its 4260 bytes end at
    // 4772, well inside the file, so only the name table can be at fault.
    romLayout.size = romLayout.nameOffset + 354 * 13 - 1;
    romLayout.dataOffset = 0x200;
    WriteGame();
    ExpectRefused(Rom(), "attack name table");
}

TEST_F(RefusedLoad, DataTableReachesPastTheEnd)
{
    // 355 records take 4260 bytes. Starting one byte later than the last place that fits makes the
    // final record end one byte past the end of the file.
    romLayout.dataOffset = static_cast<std::int32_t>(romLayout.size - 355 * 12 + 1);
    WriteGame();
    ExpectRefused(Rom(), "attack data table");
}

TEST_F(RefusedLoad, FileThatIsGone)
{
    WriteGame();
    // ExpectRefused is not used here because it reads the ROM back, and there is no file left to
    // read.
    std::filesystem::remove(romPath);
    ASSERT_TRUE(Start());
    Load();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.contains("No such file or directory"))
        << dialogs.messages[0].text.toStdString();
    EXPECT_TRUE(EditControlsEnabled(false));
}

TEST_F(RefusedLoad, NamedPipeChosenAsTheRom)
{
    WriteGame();
    std::filesystem::remove(romPath);
    // Opening a pipe for reading normally blocks until something writes to it, so the load has to
    // notice the file type or this test would hang. Reading the file back through ExpectRefused
    // would meet the same block.
    ASSERT_EQ(::mkfifo(romPath.c_str(), 0644), 0);
    ASSERT_TRUE(Start());
    Load();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.contains("is not a ROM file"))
        << dialogs.messages[0].text.toStdString();
    EXPECT_TRUE(EditControlsEnabled(false));
}

TEST_F(RefusedLoad, ProfileThatIsNoPlainFile)
{
    WriteGame();
    std::filesystem::remove(folder.profile("BPEE"));
    // The same trap as with a pipe as the ROM, this time for the profile. The ROM stays a plain
    // file, so ExpectRefused can compare it.
    ASSERT_EQ(::mkfifo(folder.profile("BPEE").c_str(), 0644), 0);
    ExpectRefused(Rom(), "'BPEE.ini' is not a plain file", "Offset error");
}

TEST_F(LoadRom, NamesThatDoNotLookRightAreOpenedOnlyWhenTheUserSaysSo)
{
    std::string image = MakeRom(romLayout);
    // Changes the last of the 13 bytes in the first 20 entries. In a short name such as "Move 1"
    // that byte lies behind the text and its 0xFF end mark, so the names still read well but the
    // entries do not look right.
    for (int i = 1; i <= 20; ++i)
        Put(image, testsupport::NameEntryAt(romLayout, i) + 12, "\x42");
    WriteGame(image);
    ASSERT_TRUE(Start());
    // The answer must be queued before Load, because the question is asked while the load runs.
    dialogs.yesNo.push_back(false);
    Load();
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(
        dialogs.questions[0].text,
        "The attack names at the offsets of this game's profile do not look right. The profile may not fit "
        "this revision of the game, or the ROM is modified. Saving could damage the ROM. Open it anyway?");
    EXPECT_EQ(dialogs.questions[0].title, "Orvandel");
    EXPECT_TRUE(EditControlsEnabled(false));
    EXPECT_EQ(form->List1->count(), 0);
    EXPECT_EQ(Rom(), image);

    // The earlier No is not remembered: the same file raises the question again, which brings the
    // recorded total to 2.
    dialogs.yesNo.push_back(true);
    Load();
    EXPECT_EQ(dialogs.questions.size(), 2u);
    EXPECT_TRUE(EditControlsEnabled(true));
    EXPECT_EQ(form->List1->count(), 355);
    // Declining is the user's choice, so neither load shows an error message.
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(LoadRom, AFailedLoadAfterAGoodOneLeavesNothingToWriteTo)
{
    WriteGame();
    ASSERT_TRUE(Start());
    Load();
    // The good load before this one filled the path, offsets and list. They must not survive the
    // refusal, or a later save could write with the offsets of one file into another.
    const std::string shortPath = folder.WriteRom("short.gba", std::string(100, '\0'));
    Load(shortPath);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(EditControlsEnabled(false));
    EXPECT_FALSE(form->romOpen());
    EXPECT_EQ(form->List1->count(), 0);
    EXPECT_EQ(ReadFile(shortPath), std::string(100, '\0'));
}

// An import cut short leaves its journal beside the ROM. Opening the ROM first puts the old bytes
// back and says so; a journal that was never finished is deleted; one that does not belong to
// the ROM refuses it, and both are left as they are.
class LoadWithJournal : public FormTest {
protected:
    std::string image;       // the ROM before the import
    std::string interrupted; // the ROM as the import left it: its first run written
    orvandel::Journal journal;

    // Leaves the ROM half imported and the form started but not loaded. No journal is written
    // here, so that each test can place a whole, a torn or a foreign one before it calls Load.
    void SetUp() override
    {
        image = MakeRom(romLayout);
        journal.romSize = static_cast<std::int64_t>(image.size());
        journal.gameCode = romLayout.gameCode;
        journal.revision = romLayout.revision;
        for (const int attack : {3, 9}) {
            // The + 1 skips the effect byte, so each two-byte run covers power and type. For
            // attack 3 that is 3 * 12 + 1 = 37 bytes into the table.
            const std::int64_t at = testsupport::RecordAt(romLayout, attack) + 1;
            // A run holds its offset, the bytes before the import and the bytes after it. The old
            // bytes are taken from the untouched image, and they are what a restore writes back.
            journal.runs.push_back({at, image.substr(static_cast<std::size_t>(at), 2), "\x63\x63"});
        }
        interrupted = image;
        // Only the first of the two runs is applied, as if the import had stopped between them.
        Put(interrupted, journal.runs[0].offset, journal.runs[0].after);
        WriteGame(interrupted);
        ASSERT_TRUE(Start());
    }
    [[nodiscard]] std::string JournalFile() const { return orvandel::JournalPath(romPath); }
    void ExpectOneMessage(Dialogs::Icon icon, const QString& part)
    {
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].icon, icon);
        EXPECT_EQ(dialogs.messages[0].title, "Orvandel");
        EXPECT_TRUE(dialogs.messages[0].text.contains(part)) << dialogs.messages[0].text.toStdString();
    }
};

TEST_F(LoadWithJournal, AnInterruptedImportIsPutBackBeforeTheRomIsRead)
{
    WriteFile(JournalFile(), orvandel::EncodeJournal(journal));
    Load();
    // 2 and not 4: the run for attack 9 was never written, so its bytes already match the old ones
    // and are not counted.
    ExpectOneMessage(Dialogs::Icon::Information, "2 bytes it had changed were put back");
    EXPECT_EQ(ReadFile(romPath), image);
    EXPECT_FALSE(std::filesystem::exists(JournalFile()));
    // The list and fields come from the ROM as it was before the import.
    ASSERT_TRUE(form->romOpen());
    ClickRow(3);
    // The fixture gives attack 3 a power of 3. Had the fields been read before the restore, the
    // 0x63 of the import would show as 99.
    EXPECT_EQ(form->txtPower->text(), "3");
}

TEST_F(LoadWithJournal, AnUnfinishedJournalIsDeletedAndTheRomLeft)
{
    std::string torn = orvandel::EncodeJournal(journal);
    // Cutting off the last 5 bytes makes the journal look as if its own writing had been
    // interrupted.
    torn.resize(torn.size() - 5);
    WriteFile(JournalFile(), torn);
    Load();
    ExpectOneMessage(Dialogs::Icon::Information, "was incomplete or damaged and was deleted");
    // Nothing is restored from a torn journal, so the ROM keeps the bytes it was found with and
    // still opens.
    EXPECT_EQ(ReadFile(romPath), interrupted);
    EXPECT_FALSE(std::filesystem::exists(JournalFile()));
    EXPECT_TRUE(form->romOpen());
}

TEST_F(LoadWithJournal, AJournalOfAnotherRomRefusesItAndIsLeftAlone)
{
    // Changed before encoding, so the journal is complete and well formed. Size, revision and runs
    // still fit the ROM, and the game code alone makes it foreign.
    journal.gameCode = "AXVE";
    const std::string other = orvandel::EncodeJournal(journal);
    WriteFile(JournalFile(), other);
    Load();
    ExpectOneMessage(Dialogs::Icon::Error, "does not belong to it as it is now");
    EXPECT_FALSE(form->romOpen());
    EXPECT_TRUE(EditControlsEnabled(false));
    EXPECT_EQ(form->List1->count(), 0);
    EXPECT_EQ(ReadFile(romPath), interrupted);
    // The refusal must not use up the journal, so its bytes are compared whole and not just its
    // existence.
    EXPECT_EQ(ReadFile(JournalFile()), other);
}
