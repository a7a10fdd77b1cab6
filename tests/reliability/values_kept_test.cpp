// A value nobody asked to change is written back as the byte it was read from: a record holding
// what the editing ranges do not offer (PP 120, values without an entry in their lists, a hidden
// byte, every bit of priority and flags set) keeps every byte a set or an import does not name,
// and a field named with the value it already holds stays as it is, also beyond its range.
#include "clifixture.h"

#include <gtest/gtest.h>

namespace {

using clitest::CliTest;
using clitest::Result;
using testsupport::Put;
using testsupport::RecordAt;

// effect 200 (no entry), power 40, type 20 (no name), accuracy 255, PP 120, chance 199,
// target 9 (no entry), priority -128, flags FF, padding AB CD EF.
const std::string kOddRecord("\xC8\x28\x14\xFF\x78\xC7\x09\x80\xFF\xAB\xCD\xEF", 12);
constexpr int kAttack = 4;

class ValuesKept : public CliTest {
protected:
    ValuesKept()
    {
        Put(image, RecordAt(romLayout, kAttack), kOddRecord);
        WriteImage(image);
    }

    // The image with the odd record's byte `byte` set to value.
    [[nodiscard]] std::string With(int byte, unsigned char value) const
    {
        std::string expected = image;
        expected[static_cast<std::size_t>(RecordAt(romLayout, kAttack) + byte)] = static_cast<char>(value);
        return expected;
    }
};

TEST_F(ValuesKept, ASetWritesOnlyTheFieldItNames)
{
    struct Case {
        std::vector<std::string> options;
        int byte;
        unsigned char value;
    };
    const Case cases[] = {
        {{"--power", "41"}, 1, 41},  {{"--pp", "99"}, 4, 99},   {{"--effect", "3"}, 0, 3},
        {{"--type", "Fire"}, 2, 10}, {{"--chance", "0"}, 5, 0}, {{"--target", "Target 2"}, 6, 2},
        {{"--priority", "1"}, 7, 1}, {{"--flags", "0"}, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.front());
        std::vector<std::string> args = {"set", rom, std::to_string(kAttack)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Result r = Run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        ExpectRomIs(With(c.byte, c.value));
        WriteImage(image);
    }
}

// The stored values beyond the ranges, given again: no change, nothing written. A PP of 120 that
// is not stored is still refused, as any value past the range is.
TEST_F(ValuesKept, ASetOfTheValueAlreadyStoredChangesNothing)
{
    for (const std::vector<std::string>& options : {std::vector<std::string>{"--effect", "200"},
                                                    {"--type", "20"},
                                                    {"--target", "9"},
                                                    {"--power", "40"}}) {
        std::vector<std::string> args = {"set", rom, std::to_string(kAttack)};
        args.insert(args.end(), options.begin(), options.end());
        const Result r = Run(args);
        ASSERT_EQ(r.status, 0) << options.front() << ": " << r.err;
        EXPECT_EQ(r.out, "attack 4 (Move 4): no change; nothing written.\n") << options.front();
        ExpectRomUnchanged();
    }
    clitest::ExpectRefused(Run({"set", rom, "5", "--pp", "120"}), "pp must be from 0 to 99");
    ExpectRomUnchanged();
}

// An import that names only the power, one that names every field with the values stored, and
// the tool's own export of the ROM read back: every other byte of the record stays.
TEST_F(ValuesKept, AnImportWritesOnlyTheFieldsThatChange)
{
    const std::string onlyPower =
        folder.WriteRom("power.json", R"({"attacks": [{"index": 4, "power": 41}]})");
    Result r = Run({"import", rom, onlyPower});
    ASSERT_EQ(r.status, 0) << r.err;
    ExpectRomIs(With(1, 41));
    WriteImage(image);

    const std::string everything = folder.WriteRom(
        "all.csv", "index,effect,power,type,accuracy,pp,chance,target,priority,flags,padding\r\n"
                   "4,200,41,20,255,120,199,9,-128,255,ABCDEF\r\n");
    r = Run({"import", rom, everything});
    ASSERT_EQ(r.status, 0) << r.err;
    ExpectRomIs(With(1, 41));
    WriteImage(image);

    for (const char* format : {"json", "csv"}) {
        const std::string exported = folder.path() + "/export." + format;
        r = Run({"export", rom, "--format", format, "-o", exported});
        ASSERT_EQ(r.status, 0) << r.err;
        r = Run({"import", rom, exported});
        ASSERT_EQ(r.status, 0) << format << ": " << r.err;
        EXPECT_EQ(r.out, "0 changes; nothing written.\n") << format;
        ExpectRomUnchanged();
    }
}

} // namespace
