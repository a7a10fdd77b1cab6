// Opening a ROM named on the command line: the same load as one chosen in the open dialog, with
// the same checks, questions and messages, and the dialog then starting at that file.
#include "formfixture.h"
#include "openfiledialog.h"

#include <QDir>
#include <filesystem>

using testsupport::FormDriver;
using testsupport::MakeRom;
using testsupport::Put;

using OpenPath = FormTest;

TEST_F(OpenPath, OpensTheRomWithoutTheDialogAndTheDialogThenStartsAtIt)
{
    WriteGame();
    ASSERT_TRUE(Start());
    form->LoadRomFile(QString::fromStdString(romPath));
    EXPECT_TRUE(dialogs.fileRequests.empty());
    EXPECT_TRUE(dialogs.messages.empty());
    ASSERT_TRUE(form->romOpen());
    ASSERT_EQ(form->List1->count(), 355);
    EXPECT_EQ(form->List1->item(354)->text().toStdString(), testsupport::FixtureName(354));
    EXPECT_EQ(form->List1->currentRow(), 0);
    EXPECT_EQ(form->focusWidget(), form->List1);
    EXPECT_TRUE(EditControlsEnabled(true));

    // "&Load ROM" now offers that file; cancelling reads it again, as after a dialog choice.
    Load(std::nullopt);
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(dialogs.fileRequests[0].fileName.toStdString(), romPath);
    EXPECT_TRUE(form->romOpen());
    EXPECT_EQ(Rom(), MakeRom(romLayout));
}

TEST_F(OpenPath, ARelativePathIsTakenFromTheCurrentFolder)
{
    WriteGame();
    ASSERT_TRUE(Start());
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(folder.path())));
    form->LoadRomFile(QStringLiteral("game.gba"));
    QDir::setCurrent(before);
    EXPECT_TRUE(form->romOpen());
    EXPECT_EQ(form->rom().romPath(), std::filesystem::canonical(romPath).string());
    EXPECT_EQ(form->CommonDialog1->FileName.toStdString(), std::filesystem::canonical(romPath).string());
}

TEST_F(OpenPath, AnEmptyPathChangesNothing)
{
    WriteGame();
    ASSERT_TRUE(Start());
    Load();
    ASSERT_TRUE(form->romOpen());
    form->LoadRomFile(QString());
    EXPECT_TRUE(form->romOpen());
    EXPECT_TRUE(EditControlsEnabled(true));
    EXPECT_EQ(form->CommonDialog1->FileName.toStdString(), romPath);
    EXPECT_TRUE(dialogs.messages.empty());
}

// Each file is opened once through the dialog and once by its path, each in a fresh window:
// the user must see the same messages and questions, and be left in the same state.
TEST(OpenPathLikeTheDialog, SameMessagesQuestionsAndOutcome)
{
    struct Case {
        const char* what;
        std::function<void(FormDriver&)> prepare;
        std::deque<bool> answers; // to the question about names that look wrong
        QString shown;            // part of the first message or question the user sees
    };
    const Case cases[] = {
        {"a game without a profile",
         [](FormDriver& d) {
             d.romLayout.gameCode = "AXVE";
             d.WriteGame();
             std::filesystem::remove(d.folder.profile("AXVE"));
         },
         {},
         "No offsets for this game found."},
        {"a file that is not there",
         [](FormDriver& d) {
             d.WriteGame();
             std::filesystem::remove(d.romPath);
         },
         {},
         "No such file or directory"},
        {"a file shorter than a header",
         [](FormDriver& d) { d.WriteGame(std::string(100, '\xBB')); },
         {},
         "too short"},
        {"a folder",
         [](FormDriver& d) {
             d.WriteGame();
             std::filesystem::remove(d.romPath);
             std::filesystem::create_directory(d.romPath);
         },
         {},
         "game.gba"},
        {"names that do not look right, refused",
         [](FormDriver& d) {
             std::string image = MakeRom(d.romLayout);
             for (int i = 1; i <= 20; ++i)
                 Put(image, testsupport::NameEntryAt(d.romLayout, i) + 12, "\x42");
             d.WriteGame(image);
         },
         {false},
         "do not look right"},
        {"names that do not look right, opened anyway",
         [](FormDriver& d) {
             std::string image = MakeRom(d.romLayout);
             for (int i = 1; i <= 20; ++i)
                 Put(image, testsupport::NameEntryAt(d.romLayout, i) + 12, "\x42");
             d.WriteGame(image);
         },
         {true},
         "do not look right"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FormDriver viaDialog;
        c.prepare(viaDialog);
        ASSERT_TRUE(viaDialog.Start());
        viaDialog.dialogs.yesNo = c.answers;
        const bool isFile = std::filesystem::is_regular_file(viaDialog.romPath);
        const std::string before = isFile ? viaDialog.Rom() : std::string();
        viaDialog.Load();

        FormDriver viaPath;
        c.prepare(viaPath);
        ASSERT_TRUE(viaPath.Start());
        viaPath.dialogs.yesNo = c.answers;
        viaPath.form->LoadRomFile(QString::fromStdString(viaPath.romPath));

        EXPECT_TRUE(viaPath.dialogs.fileRequests.empty());
        const auto& a = viaDialog.dialogs;
        const auto& b = viaPath.dialogs;
        const auto& first = a.questions.empty() ? a.messages : a.questions;
        ASSERT_FALSE(first.empty());
        EXPECT_TRUE(first[0].text.contains(c.shown)) << first[0].text.toStdString();
        ASSERT_EQ(a.messages.size(), b.messages.size());
        for (std::size_t i = 0; i < a.messages.size(); ++i) {
            // Messages that name the file name it by its own folder.
            QString expected = a.messages[i].text;
            expected.replace(QString::fromStdString(viaDialog.folder.path()),
                             QString::fromStdString(viaPath.folder.path()));
            EXPECT_EQ(b.messages[i].text, expected);
            EXPECT_EQ(b.messages[i].title, a.messages[i].title);
            EXPECT_EQ(b.messages[i].icon, a.messages[i].icon);
        }
        ASSERT_EQ(a.questions.size(), b.questions.size());
        for (std::size_t i = 0; i < a.questions.size(); ++i)
            EXPECT_EQ(b.questions[i].text, a.questions[i].text);
        EXPECT_EQ(b.endedWith, a.endedWith);
        EXPECT_EQ(viaPath.form->romOpen(), viaDialog.form->romOpen());
        EXPECT_EQ(viaPath.form->List1->count(), viaDialog.form->List1->count());
        EXPECT_EQ(viaPath.form->isVisible(), viaDialog.form->isVisible());
        if (isFile) {
            EXPECT_EQ(viaPath.Rom(), before);
        }
    }
}
