// The same load situations through the window (its questions answered by the scripted dialogs)
// and through the tool (its options giving the same answers): both front-ends open the same
// tables or refuse alike, tell the same journal, and leave the same bytes on disk.
#include "clifixture.h"
#include "formdriver.h"
#include "openrom.h"
#include "romjournal.h"
#include "romopen.h"

#include <QListWidget>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>

namespace fs = std::filesystem;
using testsupport::MakeRom;
using testsupport::Put;
using testsupport::ReadFile;
using testsupport::RecordAt;
using testsupport::WriteFile;

namespace {

constexpr std::int32_t kMovedName = 0x5000;
constexpr std::int32_t kMovedData = 0x6400;

// What a front-end made of a load.
struct Outcome {
    bool opened = false;
    std::int32_t nameOffset = 0;    // name entry of attack 1 in use
    std::int32_t dataOffset = 0;    // record of attack 0 in use
    std::vector<std::string> names; // attacks 0..354, UTF-8
    std::string told;               // what was said about a journal ("" for nothing)
    std::string bytesAfter;         // the whole file once the load is over
};

struct Situation {
    std::string name;
    // Tables moved and repointed by a hack (old copies kept), whether anything points at the
    // profile's tables at all, and names with bytes after their end mark.
    bool moved = false;
    bool pointers = true;
    bool badNames = false;
    bool journal = false;        // an interrupted import's journal beside the ROM
    bool swapOnQuestion = false; // another file renamed over the ROM while the question is open
    bool inPlace = false;        // or copied into it: the same file, size and game code
    std::deque<bool> windowAnswers;
    // The same answers, as the tool is given them: its options, and a writing command (which
    // says No where the window's user does) or a reading one.
    std::vector<std::string> cliOptions;
    bool cliWrites = false;
    // Which tables both open; Declined: neither opens, nothing said but the tool's refusal;
    // Replaced: both refuse the file that took the ROM's place.
    enum class Tables { Profile, Moved, Declined, Replaced } expect = Tables::Profile;
};

void PrintTo(const Situation& s, std::ostream* os)
{
    *os << s.name;
}

// The offset in an `info` line such as "name offset: &H1000 (4096), key offset".
std::int32_t InfoOffset(const std::string& info, const std::string& key)
{
    const auto at = info.find(key + ": &H");
    if (at == std::string::npos) return -1;
    const auto open = info.find('(', at);
    return static_cast<std::int32_t>(std::stol(info.substr(open + 1)));
}

class LoadParity : public testing::TestWithParam<Situation>, protected testsupport::FormDriver {
protected:
    void SetUp() override
    {
        const Situation& s = GetParam();
        romLayout.gameRecords = true;
        romLayout.pointerWords = s.pointers;
        if (s.moved) {
            romLayout.movedNameOffset = kMovedName;
            romLayout.movedDataOffset = kMovedData;
        }
        image = MakeRom(romLayout);
        if (s.moved) {
            // The moved copy names attack 5 otherwise, so that the names tell which copy was read.
            std::string entry = testsupport::GameText("Moved") + '\xFF';
            entry.resize(13, '\0');
            Put(image, kMovedName + 13 * 4, entry);
        }
        // Bytes after the end mark in 20 names: fewer than 95% look right.
        if (s.badNames)
            for (int i = 1; i <= 20; ++i)
                Put(image, testsupport::NameEntryAt(romLayout, i) + 12, "\x42");
        WriteGame(image);
        other = folder.WriteRom("other.gba", MakeRom(testsupport::RomLayout{}));
    }

    // The ROM as an interrupted import left it: attack 5's power half-written, its journal beside it.
    void Prepare() const
    {
        WriteFile(romPath, image);
        // Written long ago, as far as its modification time tells: a copy into it during the
        // question cannot fall into the same tick of the file system's clock.
        if (GetParam().inPlace)
            fs::last_write_time(romPath, fs::last_write_time(romPath) - std::chrono::seconds(10));
        if (!GetParam().journal) return;
        const std::int64_t at = RecordAt(romLayout, 5) + 1;
        const std::string before = image.substr(static_cast<std::size_t>(at), 1);
        std::string partly = image;
        Put(partly, at, "\xC8");
        WriteFile(romPath, partly);
        WriteFile(orvandel::JournalPath(romPath),
                  orvandel::EncodeJournal({static_cast<std::int64_t>(image.size()),
                                           romLayout.gameCode,
                                           romLayout.revision,
                                           {{at, before, "\xC8"}}}));
    }

    // Renames the other file over the ROM: a new file at the ROM's path; or copies it into the
    // ROM, as cp does, so that only the bytes differ.
    void Swap() const
    {
        if (GetParam().inPlace) {
            WriteFile(romPath, ReadFile(other));
            return;
        }
        const std::string copy = folder.file("swap.gba");
        fs::copy_file(other, copy, fs::copy_options::overwrite_existing);
        fs::rename(copy, romPath);
    }

    Outcome ThroughTheWindow()
    {
        Prepare();
        const Situation& s = GetParam();
        dialogs.yesNo = s.windowAnswers;
        if (s.swapOnQuestion) dialogs.onQuestion = [this] { Swap(); };
        EXPECT_TRUE(Start());
        Load();
        EXPECT_EQ(dialogs.questions.size(), s.windowAnswers.size());
        EXPECT_TRUE(dialogs.yesNo.empty());
        Outcome o;
        o.opened = form->romOpen();
        if (o.opened) {
            o.nameOffset = form->nameOffsets()[1];
            o.dataOffset = form->dataOffsets()[0];
            for (int i = 0; i < form->List1->count(); ++i)
                o.names.push_back(form->List1->item(i)->text().toStdString());
        }
        for (const auto& m : dialogs.messages)
            if (m.icon == testsupport::ScriptedDialogs::Icon::Information)
                o.told += m.text.toStdString();
            else
                refusal = m.text.toStdString();
        o.bytesAfter = ReadFile(romPath);
        form.reset();
        return o;
    }

    Outcome ThroughTheTool()
    {
        Prepare();
        const Situation& s = GetParam();
        Outcome o;
        if (s.swapOnQuestion) {
            // The tool answers at once, so the file is swapped by its answers, as it is answered.
            class Swapping : public orvandel::LoadQuestions {
            public:
                Swapping(orvandel::cli::OptionAnswers& inner, std::function<void()> swap)
                    : inner_(inner), swap_(std::move(swap))
                {
                }
                bool Ask(const orvandel::LoadQuestion& q) override
                {
                    swap_();
                    return inner_.Ask(q);
                }
                void Notice(const std::string& text) override { inner_.Notice(text); }

            private:
                orvandel::cli::OptionAnswers& inner_;
                std::function<void()> swap_;
            };
            const orvandel::TablesChoice choice = orvandel::cli::ParseTablesOption(
                s.cliOptions.empty() ? std::nullopt : std::optional<std::string>(s.cliOptions.back()));
            orvandel::cli::OptionAnswers answers(
                s.cliWrites ? orvandel::cli::Access::Write : orvandel::cli::Access::Read, false, choice.mode);
            Swapping swapping(answers, [this] { Swap(); });
            try {
                (void)orvandel::RomSession::Open(romPath, {folder.path() + "/ini"}, choice, swapping);
                ADD_FAILURE() << "the swapped file was opened";
            } catch (const orvandel::RomError& e) {
                refusal = e.what();
            }
            o.bytesAfter = ReadFile(romPath);
            return o;
        }
        std::vector<std::string> info = {"info", romPath};
        if (s.cliWrites) info = {"set", romPath, "5", "--power", "90"};
        info.insert(info.end(), s.cliOptions.begin(), s.cliOptions.end());
        const clitest::Result r = clitest::RunTool(info, folder.path());
        if (s.cliWrites) {
            EXPECT_NE(r.status, 0) << "the tool wrote where the window's user said No";
            refusal = r.err;
            o.bytesAfter = ReadFile(romPath);
            return o;
        }
        o.opened = r.status == 0;
        if (o.opened) {
            o.nameOffset = InfoOffset(r.out, "name offset");
            o.dataOffset = InfoOffset(r.out, "data offset");
            std::vector<std::string> list = {"list", romPath};
            list.insert(list.end(), s.cliOptions.begin(), s.cliOptions.end());
            const clitest::Result names = clitest::RunTool(list, folder.path());
            EXPECT_EQ(names.status, 0) << names.err;
            std::istringstream lines(names.out);
            for (std::string line; std::getline(lines, line);)
                o.names.push_back(line.substr(line.find('\t') + 1));
        }
        // The journal's words come first on standard error, on a line of their own.
        const std::string prefix = "orvandel-cli: ";
        if (s.journal && r.err.rfind(prefix, 0) == 0)
            o.told = r.err.substr(prefix.size(), r.err.find('\n') - prefix.size());
        if (!o.opened) refusal = r.err;
        o.bytesAfter = ReadFile(romPath);
        return o;
    }

    std::string image;
    std::string other;
    std::string refusal; // the last front-end's refusal, if any
};

TEST_P(LoadParity, WindowAndToolAgree)
{
    const Situation& s = GetParam();
    const Outcome window = ThroughTheWindow();
    const std::string windowRefusal = refusal;
    refusal.clear();
    const Outcome tool = ThroughTheTool();

    EXPECT_EQ(window.opened, s.expect == Situation::Tables::Profile || s.expect == Situation::Tables::Moved);
    EXPECT_EQ(tool.opened, window.opened);
    EXPECT_EQ(tool.nameOffset, window.nameOffset);
    EXPECT_EQ(tool.dataOffset, window.dataOffset);
    EXPECT_EQ(tool.names, window.names);
    EXPECT_EQ(tool.told, window.told);
    EXPECT_EQ(tool.bytesAfter, window.bytesAfter);
    switch (s.expect) {
    case Situation::Tables::Profile:
        EXPECT_EQ(window.nameOffset, romLayout.nameOffset);
        EXPECT_EQ(window.dataOffset, romLayout.dataOffset);
        ASSERT_EQ(window.names.size(), 355u);
        EXPECT_EQ(window.names[5], "Move 5");
        break;
    case Situation::Tables::Moved:
        EXPECT_EQ(window.nameOffset, kMovedName);
        EXPECT_EQ(window.dataOffset, kMovedData);
        ASSERT_EQ(window.names.size(), 355u);
        EXPECT_EQ(window.names[5], "Moved");
        break;
    case Situation::Tables::Declined:
        // The window's user said No, so nothing more is said; the tool says why it refused.
        EXPECT_EQ(windowRefusal, "");
        EXPECT_EQ(refusal.rfind("orvandel-cli: ", 0), 0u) << refusal;
        EXPECT_EQ(window.bytesAfter, image);
        break;
    case Situation::Tables::Replaced:
        // Both say the file was replaced, and neither touched the file now at the path.
        EXPECT_NE(windowRefusal.find(orvandel::kRomReplacedMessage), std::string::npos) << windowRefusal;
        EXPECT_NE(refusal.find(orvandel::kRomReplacedMessage), std::string::npos) << refusal;
        EXPECT_EQ(window.bytesAfter, ReadFile(other));
        break;
    }
    if (s.journal) {
        // Told, and the ROM put back whole before it was read.
        EXPECT_NE(window.told.find("had been interrupted"), std::string::npos) << window.told;
        EXPECT_EQ(window.bytesAfter, image);
        EXPECT_FALSE(fs::exists(orvandel::JournalPath(romPath)));
    } else {
        EXPECT_EQ(window.told, "");
    }
}

// A hack whose tables were moved (old copies kept), written as a user writes it: attack 0 saved
// through the tables found, then the hack opened again and another attack saved. Attack 0's
// record is one a user may edit, so the tables stay found, and both front-ends write only the
// moved copy, the same bytes.
class WriteParity : public testing::Test, protected testsupport::FormDriver {
protected:
    void SetUp() override
    {
        romLayout.gameRecords = true;
        romLayout.movedNameOffset = kMovedName;
        romLayout.movedDataOffset = kMovedData;
        image = MakeRom(romLayout);
        WriteGame(image);
        expected = image;
        // Record 0 of the games' tables is all zero until a user saves "No Attack".
        expected[static_cast<std::size_t>(kMovedData + 1)] = 10;
        expected[static_cast<std::size_t>(kMovedData + 12 * 2 + 1)] = 78;
    }
    // Opens the ROM in a new window, takes the tables found, saves one attack's power.
    void SaveInTheWindow(int attack, const QString& power)
    {
        ASSERT_TRUE(Start());
        dialogs.yesNo = {true};
        Load();
        ASSERT_EQ(dialogs.questions.size(), 1u) << "the tables found are asked about";
        EXPECT_NE(dialogs.questions[0].text.indexOf("names at &H5000, records at &H6400"), -1)
            << dialogs.questions[0].text.toStdString();
        ASSERT_TRUE(form->romOpen());
        EXPECT_EQ(form->dataOffsets()[0], kMovedData);
        ClickRow(attack);
        Type(form->txtPower, power);
        Save();
        EXPECT_EQ(dialogs.texts(), std::vector<QString>{"Saved!"});
        form.reset();
        dialogs = {};
    }

    std::string image;
    std::string expected;
};

TEST_F(WriteParity, AttackZeroSavedThroughTheTablesFoundKeepsThemFound)
{
    SaveInTheWindow(0, "10");
    SaveInTheWindow(2, "78");
    const std::string window = ReadFile(romPath);
    EXPECT_TRUE(window == expected) << "the window wrote only the moved copy";

    WriteFile(romPath, image);
    for (const auto& [attack, power] : {std::pair{"0", "10"}, std::pair{"2", "78"}}) {
        const clitest::Result r =
            clitest::RunTool({"set", romPath, attack, "--power", power, "--tables", "auto"}, folder.path());
        EXPECT_EQ(r.status, 0) << r.err;
    }
    const clitest::Result located = clitest::RunTool({"locate", romPath}, folder.path());
    EXPECT_EQ(located.status, 0) << located.err;
    EXPECT_EQ(located.out.rfind("name offset: &H5000 (20480)\ndata offset: &H6400 (25600)\n", 0), 0u)
        << located.out;
    EXPECT_TRUE(ReadFile(romPath) == window) << "the tool wrote what the window wrote";
}

using T = Situation::Tables;

std::vector<Situation> Situations()
{
    std::vector<Situation> all;
    // Appends a situation; it is set before the next one is added.
    const auto add = [&all](const char* name, std::deque<bool> windowAnswers, T expect) -> Situation& {
        Situation& s = all.emplace_back();
        s.name = name;
        s.windowAnswers = std::move(windowAnswers);
        s.expect = expect;
        return s;
    };
    add("Trusted", {}, T::Profile);
    Situation* s = &add("FoundElsewhereTaken", {true}, T::Moved);
    s->moved = true;
    s->cliOptions = {"--tables", "auto"};
    add("FoundElsewhereDeclined", {false}, T::Profile).moved = true;
    add("NothingPointsAtThemOpened", {true}, T::Profile).pointers = false;
    s = &add("NothingPointsAtThemDeclined", {false}, T::Declined);
    s->pointers = false;
    s->cliWrites = true;
    add("NamesLookWrongOpened", {true}, T::Profile).badNames = true;
    s = &add("NamesLookWrongDeclined", {false}, T::Declined);
    s->badNames = true;
    s->cliWrites = true;
    add("JournalPending", {}, T::Profile).journal = true;
    // Each question, both answers, with the file replaced while it is open.
    s = &add("ReplacedWhileTakingTheFound", {true}, T::Replaced);
    s->moved = true;
    s->cliOptions = {"--tables", "auto"};
    add("ReplacedWhileDecliningTheFound", {false}, T::Replaced).moved = true;
    add("ReplacedWhileOpeningWhatNothingPointsAt", {true}, T::Replaced).pointers = false;
    s = &add("ReplacedWhileDecliningWhatNothingPointsAt", {false}, T::Replaced);
    s->pointers = false;
    s->cliWrites = true;
    add("ReplacedWhileOpeningNamesThatLookWrong", {true}, T::Replaced).badNames = true;
    s = &add("ReplacedWhileDecliningNamesThatLookWrong", {false}, T::Replaced);
    s->badNames = true;
    s->cliWrites = true;
    for (Situation& each : all)
        each.swapOnQuestion = each.expect == T::Replaced;
    // The same questions with the other file copied into the ROM while they are open.
    const std::size_t count = all.size();
    for (std::size_t k = 0; k < count; ++k)
        if (all[k].expect == T::Replaced) {
            Situation copied = all[k];
            copied.name = "Overwritten" + copied.name.substr(std::string("Replaced").size());
            copied.inPlace = true;
            all.push_back(std::move(copied));
        }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Situations, LoadParity, testing::ValuesIn(Situations()),
                         [](const testing::TestParamInfo<Situation>& info) { return info.param.name; });

} // namespace
