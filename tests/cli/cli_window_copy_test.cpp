// An attack copied in the window pastes into the tool's import: the same header, the same
// names, and every byte of the record arrives.
#include "clifixture.h"
#include "formdriver.h"

#include <QClipboard>
#include <QGuiApplication>

using testsupport::MakeRom;
using testsupport::Put;
using testsupport::RecordAt;

TEST(CliWindowCopy, ACopiedAttackImportsIntoAnotherRomByteForByte)
{
    testsupport::FormDriver window;
    // Values the lists have names for, and some they have none for, with odd high bytes.
    std::string source = MakeRom(window.romLayout);
    Put(source, RecordAt(window.romLayout, 7),
        std::string("\x13\xFA\x11\x64\x63\xC8\x07\x81\xFF\x7B\xDE\x27", 12));
    window.WriteGame(source);
    ASSERT_TRUE(window.Start());
    window.Load();
    ASSERT_TRUE(window.form->romOpen());
    window.ClickRow(7);
    window.form->CopyAttack();
    const std::string copied = QGuiApplication::clipboard()->text().toStdString();
    ASSERT_FALSE(copied.empty());

    // Another copy of the game, whose attack 7 is the fixture's own: the import makes it the
    // copied one, and touches nothing else.
    const std::string target = window.folder.WriteRom("other.gba", MakeRom(window.romLayout));
    const clitest::Result r = clitest::RunTool({"import", target, "-"}, window.folder.path(), copied);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string expected = MakeRom(window.romLayout);
    Put(expected, RecordAt(window.romLayout, 7), source.substr(RecordAt(window.romLayout, 7), 12));
    EXPECT_EQ(testsupport::ReadFile(target), expected);
    EXPECT_EQ(window.Rom(), source);
}
