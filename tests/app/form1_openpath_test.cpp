// Opening a ROM named on the command line: the same load as one chosen in the open dialog, with
// the same checks, questions and messages, and the dialog then starting at that file.
#include "formfixture.h"
#include "localpath.h"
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

// File names are bytes: one that is not UTF-8 (a Latin-1 name, say) comes from the command line
// and reaches the disk unchanged, through the load and a save.
TEST_F(OpenPath, ANameThatIsNotUtf8OpensAndSavesThatVeryFile)
{
    WriteGame();
    const std::string image = MakeRom(romLayout);
    std::filesystem::remove(romPath);
    romPath = folder.WriteRom("\xFF-hack caf\xE9.gba", image);
    ASSERT_TRUE(Start());
    form->LoadRomFile(orvandel::DecodeLocalPath(romPath));
    EXPECT_TRUE(dialogs.messages.empty());
    ASSERT_TRUE(form->romOpen());
    EXPECT_EQ(form->rom().romPath(), romPath);
    EXPECT_EQ(form->List1->item(354)->text().toStdString(), testsupport::FixtureName(354));

    ClickRow(3);
    Type(form->txtPower, "90");
    Save();
    std::string expected = image;
    Put(expected, testsupport::RecordAt(romLayout, 3) + 1, "\x5A");
    EXPECT_EQ(Rom(), expected);
    // Nothing beside it, under the name a lossy decoding would have given.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path()))
        files += entry.is_regular_file() && entry.path().extension() == ".gba";
    EXPECT_EQ(files, 1u);

    // Named relative to the current folder, as on a command line.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(folder.path())));
    const std::size_t shown = dialogs.messages.size(); // "Saved!"
    form->LoadRomFile(orvandel::DecodeLocalPath("\xFF-hack caf\xE9.gba"));
    QDir::setCurrent(before);
    EXPECT_EQ(dialogs.messages.size(), shown);
    EXPECT_TRUE(form->romOpen());
    EXPECT_EQ(form->rom().romPath(), std::filesystem::canonical(romPath).string());
}

// Every byte string comes back as it went in; valid UTF-8 is the text it spells.
TEST(LocalPath, BytesRoundTripThroughText)
{
    const std::string cases[] = {
        "plain/game.gba",
        "caf\xC3\xA9/\xF0\x9F\x98\x80.gba", // UTF-8, also outside the BMP
        "\xFF-hack.gba",                    // Latin-1 and stray bytes
        "caf\xE9",                          //
        "\xC3(",                            // a broken sequence
        "\xE2\x82",                         // a cut one
        "\xED\xA0\x80\xED\xB2\x80",         // surrogates written as UTF-8
        "\xC0\xAF",                         // an overlong slash
        "\xF4\x90\x80\x80",                 // beyond U+10FFFF
        std::string("\x80\x81\xFE\xFF", 4),
    };
    for (const std::string& bytes : cases) {
        const QString text = orvandel::DecodeLocalPath(bytes);
        EXPECT_EQ(orvandel::EncodeLocalPath(text), bytes) << bytes;
    }
    EXPECT_EQ(orvandel::DecodeLocalPath("caf\xC3\xA9"), QStringLiteral("caf\u00E9"));
    EXPECT_EQ(orvandel::EncodeLocalPath(QStringLiteral("caf\u00E9")), "caf\xC3\xA9");
    // Every single byte and every pair of bytes.
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) {
            const std::string bytes{static_cast<char>(a), static_cast<char>(b)};
            ASSERT_EQ(orvandel::EncodeLocalPath(orvandel::DecodeLocalPath(bytes)), bytes) << a << " " << b;
        }
    // A lone surrogate no decoding gives is no byte: it is written as U+FFFD.
    EXPECT_EQ(orvandel::EncodeLocalPath(QString(QChar(0xD800))), "\xEF\xBF\xBD");
}
