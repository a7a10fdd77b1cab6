// The settings lists and the icon as shipped: one entry per value, CR LF line ends,
// and names that belong to their values.
#include "datafiles.h"
#include "tempdir.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

using datatest::CrLfProblem;
using datatest::DataPath;
using datatest::SettingsEntries;
using testsupport::ReadFile;

namespace {

std::vector<std::string> Effects()
{
    return SettingsEntries(ReadFile(DataPath("Effects.dat")));
}
std::vector<std::string> Targets()
{
    return SettingsEntries(ReadFile(DataPath("Targets.dat")));
}

bool IsPrintableAscii(const std::string& s)
{
    // Bytes from 0x80 up fail whether char is signed (they are negative) or unsigned (they exceed
    // 0x7E). An empty string passes, so emptiness needs a check of its own.
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

} // namespace

// The counts below are only as good as the splitter, so it is held to the editor's rules first.
TEST(SettingsEntries, CutsLikeTheEditor)
{
    // The edge cases are a last line without a line end, which still counts, an empty line in the
    // middle, which is kept, and a lone CR LF, which gives one empty entry because the CR closes a
    // line holding nothing.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"", {}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"\r\n", {""}},
    };
    for (const auto& [text, entries] : cases)
        EXPECT_EQ(SettingsEntries(text), entries) << text;
}

TEST(CrLfProblem, FindsEveryKindOfWrongLineEnd)
{
    EXPECT_EQ(CrLfProblem("a\r\nb\r\n"), "");
    // In order: an empty file, an unfinished last line, a bare LF at byte 1, a bare CR at byte 1,
    // a CR as the last byte, and an LF with nothing before it.
    for (const char* bad : {"", "a\r\nb", "a\nb\r\n", "a\rb\r\n", "a\r\nb\r", "\n"})
        EXPECT_NE(CrLfProblem(bad), "") << bad;
}

TEST(EffectsList, HasOneEntryForEachEffectValue)
{
    const std::string text = ReadFile(DataPath("Effects.dat"));
    EXPECT_EQ(CrLfProblem(text), "");
    // Values run from 0 to 213, and an entry's position in the list is its value.
    EXPECT_EQ(SettingsEntries(text).size(), 214u);
}

TEST(EffectsList, EntriesAreShortDistinctPlainAscii)
{
    const auto effects = Effects();
    std::set<std::string> seen;
    for (std::size_t v = 0; v < effects.size(); ++v) {
        const std::string& e = effects[v];
        EXPECT_FALSE(e.empty()) << v;
        EXPECT_TRUE(IsPrintableAscii(e)) << v << ": " << e;
        EXPECT_LE(e.size(), 28u) << v << ": " << e; // the chooser is narrow
        // front and back may not be called on an empty string, so an empty entry passes here; the
        // first check in the loop has already reported it.
        EXPECT_TRUE(e.empty() || (e.front() != ' ' && e.back() != ' ')) << v << ": '" << e << "'";
        // insert returns false in second when the text is already in the set, which pins the
        // failure on the later of two equal entries.
        EXPECT_TRUE(seen.insert(e).second) << v << " repeats " << e;
    }
}

// Spot checks spread over the list catch an entry left out or put in twice.
TEST(EffectsList, ValuesHaveTheirGameOrderNames)
{
    const auto effects = Effects();
    // ASSERT ends the test on a wrong count, so the indexing below, up to effects[213], cannot run
    // past the end.
    ASSERT_EQ(effects.size(), 214u);
    const std::pair<std::size_t, const char*> cases[] = {
        {0, "Hit"},
        {1, "Sleep"},
        {2, "Poison hit"},
        {3, "Absorb (drain HP)"},
        {7, "Explosion (user faints)"},
        {25, "Haze (reset all stats)"},
        {37, "Rest"},
        {57, "Transform"},
        {65, "Reflect"},
        {79, "Substitute"},
        {95, "Sketch"},
        {97, "Sleep Talk"},
        {111, "Protect"},
        {135, "Hidden Power"},
        {147, "Earthquake"},
        {164, "Hail"},
        {179, "Wish"},
        {198, "Recoil (1/3 damage)"},
        {212, "Dragon Dance"},
        {213, "Camouflage"},
    };
    for (const auto& [value, name] : cases)
        EXPECT_EQ(effects[value], name) << value;
}

TEST(EffectsList, OnlyThePlaceholdersAndTheTwoUnusedValuesSayUnused)
{
    const auto effects = Effects();
    ASSERT_EQ(effects.size(), 214u);
    const std::set<std::size_t> placeholders = {96, 110, 131, 141, 163};
    const std::set<std::size_t> unusedByAttacks = {21, 22};
    for (std::size_t v = 0; v < effects.size(); ++v) {
        // The search is case-sensitive and finds the word anywhere in the entry, so an ordinary
        // effect may not contain it even inside a longer phrase.
        const bool saysUnused = effects[v].find("unused") != std::string::npos;
        // A placeholder must match in full, with its own value in the text: entry 96 reads "(96:
        // unused)". The other two keep a real name and only end in " (unused)".
        if (placeholders.count(v))
            EXPECT_EQ(effects[v], "(" + std::to_string(v) + ": unused)");
        else if (unusedByAttacks.count(v))
            EXPECT_TRUE(effects[v].ends_with(" (unused)")) << v << ": " << effects[v];
        else
            EXPECT_FALSE(saysUnused) << v << ": " << effects[v];
    }
}

TEST(TargetsList, HasOneLineForEachByteValueUpTo64)
{
    const std::string text = ReadFile(DataPath("Targets.dat"));
    EXPECT_EQ(CrLfProblem(text), "");
    EXPECT_EQ(SettingsEntries(text).size(), 65u);
}

TEST(TargetsList, UsedValuesNameTheirTargetsAndTheRestSayNotUsed)
{
    const auto targets = Targets();
    // Values 0 to 64 make 65 entries; the count is settled before targets[64] is read.
    ASSERT_EQ(targets.size(), 65u);
    const std::pair<std::size_t, const char*> used[] = {
        {0, "Selected target"},
        {1, "Depends on the attack"},
        {2, "User or selected ally"},
        {4, "A random foe"},
        {8, "Both foes"},
        {16, "The user"},
        {32, "Everyone but the user"},
        {64, "The foes' side of the field"},
    };
    std::set<std::size_t> usedValues;
    for (const auto& [value, name] : used) {
        usedValues.insert(value);
        EXPECT_EQ(targets[value], name) << value;
    }
    for (std::size_t v = 0; v < targets.size(); ++v) {
        EXPECT_TRUE(IsPrintableAscii(targets[v])) << v;
        // A value missing from the table above must carry its own number, so value 3 reads "(3:
        // not used)". An entry that has slipped by one line shows up here.
        if (!usedValues.count(v)) {
            EXPECT_EQ(targets[v], "(" + std::to_string(v) + ": not used)");
        }
    }
}

TEST(Icon, IsAScalableSvgDocument)
{
    const std::string text = ReadFile(DataPath("orvandel.svg"));
    EXPECT_TRUE(text.starts_with("<?xml"));
    EXPECT_NE(text.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
    EXPECT_NE(text.find("viewBox="), std::string::npos);
    // Trailing whitespace aside, the root element closes the file.
    const auto last = text.find_last_not_of(" \r\n\t");
    // A file of nothing but whitespace gives npos, which must not reach the arithmetic below.
    ASSERT_NE(last, std::string::npos);
    // The closing tag is six characters long. For "<a></svg>" plus a line feed, last is 8, the
    // text is cut to 9 characters, and the part from index 3 is compared.
    EXPECT_EQ(text.substr(0, last + 1).substr(last + 1 - 6), "</svg>");
}
