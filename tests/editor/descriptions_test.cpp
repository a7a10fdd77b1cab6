// Attack descriptions on small images made here: the text rule and its one-pass form, the
// locator, the profile key and the trust check, encoding, line guidance, and the write plans
// (in place, repointed, shared, refused) applied and compared byte for byte.
#include "cinifile.h"
#include "descriptions.h"
#include "editorerror.h"
#include "romfixture.h"
#include "saveloadmodul.h"
#include "textmodule.h"

#include <gtest/gtest.h>
#include <random>

using namespace orvandel;
using testsupport::FixtureDescription;
using testsupport::FixtureDescriptionBytes;
using testsupport::GameText;
using testsupport::PointerWord;
using testsupport::Put;
using testsupport::PutDescriptions;

namespace {

// A small image of 64 KiB. The table takes 4 * 354 = 1416 bytes and ends at 0x2588, well before
// the texts at 0x4000, and the tests use the zeros from 0x8000 on for copies and extra pointers.
constexpr std::int64_t kSize = 0x10000;
constexpr std::int64_t kTable = 0x2000;
constexpr std::int64_t kTexts = 0x4000;
constexpr std::int64_t kReference = 0x100; // the game's word pointing at the table
constexpr std::int64_t kFree = 0xC000;     // FF from here to the end

// textAt[k] belongs to attack k + 1, so attack 10's text is textAt[9]. The texts lie back to back:
// textAt[10] - 1 is the end mark of attack 10.
struct Image {
    std::string bytes;
    std::vector<std::int64_t> textAt; // attack 1 first
};

// Zeros, the table and its texts, one word pointing at the table, free space at the end.
Image MakeImage(std::int64_t freeFrom = kFree)
{
    Image image;
    image.bytes.assign(static_cast<std::size_t>(kSize), '\0');
    image.textAt = PutDescriptions(image.bytes, kTable, kTexts, kReference);
    // Passing kSize makes an image without free space, since the zeros then run to the last byte.
    if (freeFrom < kSize)
        Put(image.bytes, freeFrom, std::string(static_cast<std::size_t>(kSize - freeFrom), '\xFF'));
    return image;
}

// The table has no entry for attack 0. Attack 1 is at 0x2000 and attack 100 at 0x2000 + 4 * 99 =
// 0x218C.
std::int64_t EntryAt(int attack)
{
    return kTable + 4 * (attack - 1);
}

// The image after the plan's runs, checked to hold the plan's expected bytes first.
std::string Apply(std::string image, const DescriptionPlan& plan)
{
    // The expected bytes are compared before the first run is put in. Afterwards they could no
    // longer be told from the plan's own changes.
    for (const ByteRun& e : plan.expected)
        EXPECT_EQ(image.substr(static_cast<std::size_t>(e.offset), e.bytes.size()), e.bytes) << e.offset;
    for (const ByteRun& run : plan.runs)
        Put(image, run.offset, run.bytes);
    return image;
}

// Takes numbers so that zeros and codes above 0x7F can be listed plainly. Each becomes one byte,
// and a zero does not end the string.
std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (const int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

// Stands for a profile whose offset key was read without trouble; a test for a damaged value sets
// the problem itself.
ProfileDescriptionOffset Profile(std::int64_t offset)
{
    ProfileDescriptionOffset p;
    p.present = true;
    p.offset = offset;
    p.key = "offset";
    return p;
}

} // namespace

TEST(DescriptionText, FollowsTheRuleOfTheGamesTexts)
{
    const std::string letters = GameText("Zap");
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<std::size_t> length;
    };
    // The length leaves out the end mark but counts an escape and its parameter, so FC 40 BB FF
    // has length 3. The end mark must be among the first 512 bytes: 511 letters and FF pass, 512
    // letters and FF do not. A parameter is consumed whatever its value, so the FF after FD does
    // not end the text.
    const Case cases[] = {
        {"empty text", Bytes({0xFF}), 0},
        {"letters", letters + '\xFF' + "junk", 3},
        {"line breaks", letters + Bytes({0xFE, 0xFA, 0xFB}) + letters + '\xFF', 9},
        {"an unassigned code", letters + Bytes({0x40, 0xFF}), std::nullopt},
        {"an escape takes any parameter", Bytes({0xFC, 0x40, 0xBB, 0xFF}), 3},
        {"an escape would swallow the end mark", Bytes({0xBB, 0xFD, 0xFF, 0xFF}), std::nullopt},
        {"an escape at the end of the bytes", Bytes({0xBB, 0xFC}), std::nullopt},
        {"no end mark", letters, std::nullopt},
        {"end mark at byte 512", std::string(511, '\xBB') + '\xFF', 511},
        {"end mark at byte 513", std::string(512, '\xBB') + '\xFF', std::nullopt},
        {"an escape whose parameter is byte 512", std::string(510, '\xBB') + Bytes({0xFC, 0x01, 0xFF}),
         std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DescriptionTextLength(c.bytes), c.length) << c.what;
}

// The locator's one pass from the end must say of every position what the rule says of the
// bytes from there on.
TEST(DescriptionText, OnePassAgreesWithTheRuleAtEveryPosition)
{
    // Mixes the end mark, both escape codes, a line break, an unassigned code and ordinary
    // characters, so that short random files contain many kinds of neighbours.
    const std::string alphabet = Bytes({0xFF, 0xFC, 0xFD, 0xFE, 0x40, 0x0A, 0xBB, 0x00, 0xD5});
    const std::string sparse = Bytes({0xFF, 0xFC, 0xBB});
    // A fatal assertion needs a function that returns nothing, which this lambda does. The size
    // has to agree first, because starts is then indexed at each position of the file.
    const auto agrees = [](const std::string& file, const std::string& what) {
        const PositionBits starts = DescriptionTextStarts(file);
        ASSERT_EQ(starts.size(), file.size()) << what;
        int mismatches = 0;
        for (std::size_t p = 0; p < file.size(); ++p) {
            const bool rule = DescriptionTextLength(std::string_view(file).substr(p)).has_value();
            // Only the first three mismatches are reported, as one mistake in the pass could
            // otherwise produce thousands of lines.
            if (rule != starts[p] && ++mismatches <= 3)
                ADD_FAILURE() << what << ", position " << p << " of " << file.size() << ": the rule says "
                              << rule;
        }
    };
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        std::mt19937 rng(seed);
        // Seeds 3 and 4 give long texts with end marks far apart, some more than 512 bytes.
        const bool longTexts = seed >= 3;
        std::string file(3000, '\0');
        for (char& c : file) {
            const std::string& from = longTexts ? sparse : alphabet;
            // In long mode 997 of 1000 bytes are letters and the rest come from three codes, so an
            // end mark turns up about once in 1000 bytes. That brings the limit of 512 bytes into
            // play. The engine's sequence is fixed by the standard, so a failing seed fails again.
            c = longTexts && rng() % 1000 < 997 ? '\xBB' : from[rng() % from.size()];
        }
        // Guards against an empty check: a file in which all positions, or none, begin a text
        // would let a constant answer pass.
        int texts = 0;
        for (std::size_t p = 0; p < file.size(); ++p)
            texts += DescriptionTextLength(std::string_view(file).substr(p)).has_value() ? 1 : 0;
        EXPECT_GT(texts, 0) << "seed " << seed;
        EXPECT_LT(texts, static_cast<int>(file.size())) << "seed " << seed;
        agrees(file, "seed " + std::to_string(seed));
    }

    // The positions are kept 64 to a word: files shorter than one word, ending on a word's last
    // bit or just past it, and files whose last bytes are an end mark, an escape or a letter.
    std::mt19937 rng(7);
    for (const std::size_t size : {0u, 1u, 2u, 3u, 63u, 64u, 65u, 127u, 128u, 129u, 191u}) {
        for (int round = 0; round < 20; ++round) {
            std::string file(size, '\0');
            for (char& c : file)
                c = alphabet[rng() % alphabet.size()];
            agrees(file, "random, " + std::to_string(size) + " bytes");
        }
        for (const int last : {0xFF, 0xFC, 0xBB, 0x40}) {
            std::string file(size, '\xBB');
            // back() on an empty string is undefined, and size 0 is one of the sizes tried.
            if (size > 0) file.back() = static_cast<char>(last);
            agrees(file, "letters then " + std::to_string(last) + ", " + std::to_string(size) + " bytes");
        }
    }
    // A text starting at position 0, at the word boundaries and in the file's last byte.
    std::string marks(130, '\xBB');
    for (const std::size_t at : {0u, 62u, 63u, 64u, 65u, 127u, 128u, 129u})
        marks[at] = '\xFF';
    agrees(marks, "end marks at the word boundaries");
}

TEST(DescriptionLocator, FindsTheOneTableTheGamePointsAt)
{
    const Image image = MakeImage();
    const DescriptionLocateResult found = LocateDescriptionTableIn(image.bytes);
    ASSERT_EQ(found.verdict, DescriptionVerdict::Found) << found.message;
    EXPECT_EQ(found.table, kTable);
    EXPECT_EQ(found.references, 1);

    // Moved, as a hack does: the copy is pointed at, the old table is not any more.
    std::string moved = image.bytes;
    // The entries hold addresses of texts, not distances from the table, so a plain copy of the
    // bytes is a complete table at its new place.
    Put(moved, 0x8000, image.bytes.substr(kTable, kDescriptionTableBytes));
    // Overwriting the one reference leaves the old table well formed but without a pointer to it.
    // The second word, at kReference + 4, raises the count for the new table to 2.
    Put(moved, kReference, PointerWord(0x8000));
    Put(moved, kReference + 4, PointerWord(0x8000));
    const DescriptionLocateResult again = LocateDescriptionTableIn(moved);
    ASSERT_EQ(again.verdict, DescriptionVerdict::Found) << again.message;
    EXPECT_EQ(again.table, 0x8000);
    EXPECT_EQ(again.references, 2);
}

TEST(DescriptionLocator, RefusesAnAmbiguousOrBrokenTable)
{
    const Image image = MakeImage();
    // Both copies pointed at: never guessed.
    std::string two = image.bytes;
    // The original reference stays here, so both tables are equally good and the locator has to
    // list the two instead of choosing.
    Put(two, 0x8000, image.bytes.substr(kTable, kDescriptionTableBytes));
    Put(two, kReference + 4, PointerWord(0x8000));
    const DescriptionLocateResult ambiguous = LocateDescriptionTableIn(two);
    EXPECT_EQ(ambiguous.verdict, DescriptionVerdict::Ambiguous);
    EXPECT_EQ(ambiguous.tables, (std::vector<std::int64_t>{kTable, 0x8000}));
    EXPECT_NE(ambiguous.message.find("&H2000 and &H8000"), std::string::npos) << ambiguous.message;

    // One longer run pointed at in two places is ambiguous too: 355 words, starts 4 apart.
    std::string longer = image.bytes;
    // The extra word directly behind the table makes a run of 355 valid entries. A table of 354
    // can then start at 0x2000 or at 0x2004, and both starts are pointed at.
    Put(longer, kTable + kDescriptionTableBytes, PointerWord(image.textAt[0]));
    Put(longer, kReference + 4, PointerWord(kTable + 4));
    EXPECT_EQ(LocateDescriptionTableIn(longer).verdict, DescriptionVerdict::Ambiguous);

    // Each case damages a fresh copy of the good image, and the message must say which condition
    // was missed.
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        const char* says;
    };
    // textAt[99] is attack 100's text, so its entry breaks the run. What follows it are attacks
    // 101 to 354, 254 words from 0x2190. In the next case only the last entry is bad, because
    // kSize is one past the last byte, and 353 words are left from 0x2000.
    const Case cases[] = {
        {"nothing points at the table", [](std::string& f) { Put(f, kReference, std::string(4, '\0')); },
         "no aligned word points at their start"},
        {"one entry points at an unassigned code",
         [&](std::string& f) { Put(f, image.textAt[99], Bytes({0x40})); },
         "the longest run of aligned words pointing at texts is 254 words, at &H2190"},
        {"one entry points past the end of the file",
         [](std::string& f) { Put(f, EntryAt(354), PointerWord(kSize)); }, "is 353 words, at &H2000"},
        {"no pointers at all", [](std::string& f) { f.assign(f.size(), '\0'); },
         "no aligned word points at a text"},
    };
    for (const Case& c : cases) {
        std::string file = image.bytes;
        c.damage(file);
        const DescriptionLocateResult r = LocateDescriptionTableIn(file);
        EXPECT_EQ(r.verdict, DescriptionVerdict::NotFound) << c.what;
        EXPECT_NE(r.message.find(c.says), std::string::npos) << c.what << ": " << r.message;
    }
}

TEST(DescriptionLocator, DoesNotReadAFileLargerThanAnyRom)
{
    testsupport::ProgramFolder folder;
    const std::string path = folder.file("huge.gba");
    testsupport::WriteFile(path, "");
    // One byte over the limit is enough to be refused. The file is given its size without writing
    // 32 MiB of content.
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(kMaxRomSize) + 1);
    const DescriptionLocateResult r = LocateDescriptionTable(SaveLoadModul(path));
    EXPECT_EQ(r.verdict, DescriptionVerdict::TooLarge);
    EXPECT_NE(r.message.find("larger than the 32 MiB"), std::string::npos) << r.message;
}

TEST(DescriptionProfile, ReadsTheRevisionKeyOrOffsetAndNamesADamagedValue)
{
    testsupport::ProgramFolder folder;
    // The offset is compared only in cases without a problem, so the 0 in the damaged cases is a
    // filler.
    struct Case {
        const char* what;
        std::string section;
        std::uint8_t revision;
        bool present;
        std::int64_t offset;
        const char* key;
        const char* problem; // a part of it; empty for none
    };
    // A key for the ROM's own revision goes before offset, and a revision without one falls back
    // to offset. &H1FFFFFF is 33554431, the last position below 32 MiB, so a table of 1416 bytes
    // starting there would run past the limit.
    const Case cases[] = {
        {"no section", "", 0, false, 0, "", ""},
        {"offset", "offset=&H3C09D8\r\nrev1=&H3C09F4\r\n", 0, true, 0x3C09D8, "offset", ""},
        {"its revision's key", "offset=&H3C09D8\r\nrev1=&H3C09F4\r\n", 1, true, 0x3C09F4, "rev1", ""},
        {"a revision without a key of its own", "offset=&H3C09D8\r\nrev1=&H3C09F4\r\n", 2, true, 0x3C09D8,
         "offset", ""},
        {"decimal", "offset=8192\r\n", 0, true, 8192, "offset", ""},
        {"not a number", "offset=&HXYZ\r\n", 0, true, 0, "offset",
         "holds '&HXYZ', which is not a whole number"},
        {"inside the header", "offset=16\r\n", 0, true, 0, "offset",
         "inside the ROM header or beyond 32 MiB"},
        {"beyond 32 MiB", "offset=&H1FFFFFF\r\n", 0, true, 0, "offset",
         "inside the ROM header or beyond 32 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The other two sections are written in all cases, so the case without a description
        // section differs from the rest in that alone.
        std::string text = "[Nameoffset]\r\noffset=&H1000\r\n[Dataoffset]\r\noffset=&H3000\r\n";
        if (!c.section.empty()) text += "[Descriptionoffset]\r\n" + c.section;
        folder.WriteProfile("BPEE", text);
        cInifile reader;
        const ProfileDescriptionOffset p =
            ReadProfileDescriptionOffset(reader, folder.profile("BPEE"), c.revision);
        EXPECT_EQ(p.present, c.present);
        EXPECT_EQ(p.key, c.key);
        if (*c.problem == '\0') {
            EXPECT_EQ(p.problem, "");
            EXPECT_EQ(p.offset, c.offset);
        } else {
            EXPECT_NE(p.problem.find(c.problem), std::string::npos) << p.problem;
            // The message must lead the user to the line to correct, so it has to name the profile
            // and the section as well as the bad value.
            EXPECT_NE(p.problem.find("'BPEE.ini', section [Descriptionoffset]"), std::string::npos)
                << p.problem;
        }
    }
}

TEST(DescriptionTable, TrustsTheProfileOnlyWhenTheGamePointsAtAWellFormedTable)
{
    const Image image = MakeImage();
    std::string copy = image.bytes; // a second table nothing points at, for a profile that names it
    Put(copy, 0x8000, image.bytes.substr(kTable, kDescriptionTableBytes));
    std::string broken = image.bytes; // the profile's table with one entry pointing outside
    // One bad entry is enough to spoil the whole table, both for the profile's check and for the
    // locator's search for 354 good words in a row.
    Put(broken, EntryAt(7), PointerWord(kSize + 16));
    struct Case {
        const char* what;
        const std::string* file;
        ProfileDescriptionOffset profile;
        DescriptionSource source;
        std::int64_t table;
        const char* why; // a part of it
    };
    // Has a key that is present but unusable. It must lead to the locator like a missing key,
    // while its problem still appears in the explanation if the locator fails as well.
    ProfileDescriptionOffset damaged = Profile(0);
    damaged.problem = "the game profile 'BPEE.ini', section [Descriptionoffset], key 'offset', holds 'x'";
    // The profile's table wins only when it is well formed and pointed at. Otherwise the locator
    // decides, and if that fails too, why joins the two reasons. Attack 7's entry is named at
    // 0x2000 + 4 * 6 = 0x2018.
    const Case cases[] = {
        {"the profile's table", &image.bytes, Profile(kTable), DescriptionSource::Profile, kTable, ""},
        {"no key: the locator's", &image.bytes, {}, DescriptionSource::Located, kTable, ""},
        {"a copy nothing points at", &copy, Profile(0x8000), DescriptionSource::Located, kTable, ""},
        {"a damaged value", &image.bytes, damaged, DescriptionSource::Located, kTable, ""},
        {"a broken table, none found", &broken, Profile(kTable), DescriptionSource::None, -1,
         "the profile's table at &H2000 is not the game's (the entry of attack 7 (&H2018) does not point "
         "into "
         "the file); locator: the longest run"},
        {"no key, none found",
         &broken,
         {},
         DescriptionSource::None,
         -1,
         "the profile has no [Descriptionoffset] key; locator: the longest run"},
        {"a damaged value, none found", &broken, damaged, DescriptionSource::None, -1,
         "holds 'x'; locator: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DescriptionTable t = OpenDescriptionTableIn(*c.file, c.profile);
        EXPECT_EQ(t.source, c.source);
        EXPECT_EQ(t.table, c.table);
        if (t.found()) {
            EXPECT_TRUE(t.texts.wellFormed()) << t.texts.problem;
            // The first and last attack are checked to catch a table read one entry too early or
            // too late.
            EXPECT_EQ(DescriptionOf(t, 1), FixtureDescription(1));
            EXPECT_EQ(DescriptionOf(t, 354), FixtureDescription(354));
            EXPECT_EQ(DescriptionOf(t, 0), "") << "attack 0 has none";
        } else {
            EXPECT_NE(t.why.find(c.why), std::string::npos) << t.why;
            EXPECT_EQ(UnknownDescriptionText(t), "unknown (no description table found: " + t.why + ")");
        }
    }
}

TEST(DescriptionTable, ReadsTheRomAsItsBytesSay)
{
    testsupport::ProgramFolder folder;
    Image image = MakeImage();
    // One text moved far away, as a repointed one is: its own read.
    Put(image.bytes, 0xF000, GameText("Far") + '\xFF');
    // 0xF000 is far behind the other texts, inside the FF area, so one read that covers the block
    // of texts at 0x4000 would not include it.
    Put(image.bytes, EntryAt(200), PointerWord(0xF000));
    const SaveLoadModul rom(folder.WriteRom("rom.gba", image.bytes));
    const DescriptionTable t = OpenDescriptionTable(rom, Profile(kTable));
    ASSERT_EQ(t.source, DescriptionSource::Profile) << t.why;
    EXPECT_EQ(t.references, 1);
    EXPECT_EQ(t.texts.textAt[199], 0xF000);
    for (int i = 1; i <= kDescriptionCount; ++i) {
        const std::string expected = i == 200 ? std::string("Far") : FixtureDescription(i);
        ASSERT_EQ(DescriptionOf(t, i), expected) << "attack " << i;
    }
    EXPECT_EQ(DescriptionLines(DescriptionOf(t, 5)), (std::vector<std::string>{"Text 5", "Line two"}));
    // The same table read from memory and through the file must give the same bytes and words, or
    // the two ways in could disagree about a ROM.
    const DescriptionTexts inMemory = ReadDescriptionTextsIn(image.bytes, kTable);
    EXPECT_EQ(inMemory.bytes, t.texts.bytes);
    EXPECT_EQ(inMemory.words, t.texts.words);

    // Its texts read again from a file that now ends inside the table: no description, and
    // nothing read past what was read.
    DescriptionTable cut = t;
    // The cut leaves 100 bytes, or 25 entries, of the table. Attack 5's entry is among them, yet
    // its description is empty because a table with a problem yields no texts.
    cut.texts = ReadDescriptionTextsIn(std::string_view(image.bytes).substr(0, kTable + 100), kTable);
    EXPECT_FALSE(cut.texts.problem.empty());
    EXPECT_EQ(DescriptionOf(cut, 5), "");
}

TEST(DescriptionEncoding, MakesEveryLineBreakFEAndKeepsQuotesAcrossLines)
{
    const std::string a = GameText("A"), b = GameText("B");
    struct Case {
        const char* what;
        std::string typed;
        std::string bytes;
    };
    // Both kinds of typed line break become the single byte FE. The quote state runs on across a
    // break, so the first quote becomes B1 and the one on the next line B2. 0x40 is accepted as
    // the parameter of an escape though it is not a character by itself. 255 bytes is the longest
    // text allowed.
    const Case cases[] = {
        {"plain", "Zap", GameText("Zap")},
        {"empty", "", ""},
        {"LF", "A\nB", a + '\xFE' + b},
        {"CR LF", "A\r\nB", a + '\xFE' + b},
        {"every break FE, not FA", "A\nB\r\nA", a + '\xFE' + b + '\xFE' + a},
        {"an empty line", "A\n\nB", a + "\xFE\xFE" + b},
        {"a quote closed on the next line", "\"A\nB\"", "\xB1" + a + '\xFE' + b + "\xB2"},
        {"an escape with its parameter", "\\c[&H40]A", "\xFC\x40" + a},
        {"a token", "[Lv]5", Bytes({0x34, 0xA6})},
        {"UTF-8 accents", "Pok\xC3\xA9mon", GameText("Pok") + '\x1B' + GameText("mon")},
        {"255 bytes", std::string(255, 'A'), std::string(255, '\xBB')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Compared as hex so that a failure shows readable codes instead of raw bytes.
        EXPECT_EQ(BytesToHex(EncodeDescription(c.typed)), BytesToHex(c.bytes));
    }
    // Display text as the window holds it encodes alike.
    EXPECT_EQ(EncodeDescriptionDisplay("Pok\xE9mon\r\nA"),
              GameText("Pok") + '\x1B' + GameText("mon") + '\xFE' + a);
}

TEST(DescriptionEncoding, RefusesWhatTheGameCannotShowOrWouldMisread)
{
    struct Case {
        const char* what;
        std::string typed;
        std::string message;
    };
    // A character or code that occurs twice is listed once, in the order of first appearance: *
    // before the euro sign, &H40 before &H41. A CR counts as a line break only together with a
    // following LF. With 255 bytes accepted above, 256 is the first length refused.
    const Case cases[] = {
        {"unknown characters, as names name them", "A*B\xE2\x82\xAC*",
         "The game cannot show these characters: * \xE2\x82\xAC"},
        {"a lone CR", "A\rB", "The game cannot show these characters: U+000D"},
        {"an escape for the end mark", "A[&HFF]B", kTerminatorInDescription},
        {"an escape left last", "Zap\\v", kEscapeAtDescriptionEnd},
        {"codes the character set lacks", "[&H40]A[&H41][&H40]",
         "The game's character set has no character for [&H40] [&H41]; a description holding one would not "
         "be "
         "taken for one."},
        {"256 bytes", std::string(256, 'A'), "A description holds at most 255 bytes; this one needs 256."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only an EditorError is caught. An exception of another type leaves the test body and is
        // reported by googletest as a failure.
        try {
            (void)EncodeDescription(c.typed);
            ADD_FAILURE() << "not refused";
        } catch (const EditorError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(DescriptionGuidance, WarnsAtEachGamesLimits)
{
    // Builds raw game bytes, a number of equally wide lines with FE between them and none after
    // the last, so that the count of lines is exact.
    const auto text = [](int lines, int width) {
        std::string bytes;
        for (int k = 0; k < lines; ++k)
            bytes += (k ? "\xFE" : "") + std::string(static_cast<std::size_t>(width), '\xBB');
        return bytes;
    };
    struct Case {
        const char* code;
        int lines;
        int width;
        std::vector<std::string> warnings;
    };
    const std::string rse = "the descriptions of Ruby, Sapphire and Emerald";
    const std::string frlg = "the descriptions of FireRed and LeafGreen";
    const std::string guide = " (the font is proportional, so this is a guide, not a limit).";
    // The limits are 2 lines of 29 characters for one group of games and 4 lines of 21 for the
    // other. An unknown code such as ZORV gets the larger number of each, 4 and 29, so that it is
    // warned only about what would be unusual in both.
    const Case cases[] = {
        {"BPEE", 2, 29, {}},
        {"AXVE", 3, 29, {"The description has 3 lines; " + rse + " have 2."}},
        {"AXPD", 1, 30, {"Line 1 has 30 characters; the longest line of " + rse + " has 29" + guide}},
        {"BPRE", 4, 21, {}},
        {"BPGE",
         5,
         22,
         {"The description has 5 lines; " + frlg + " have 4.",
          "Line 1 has 22 characters; the longest line of " + frlg + " has 21" + guide,
          "Line 2 has 22 characters; the longest line of " + frlg + " has 21" + guide,
          "Line 3 has 22 characters; the longest line of " + frlg + " has 21" + guide,
          "Line 4 has 22 characters; the longest line of " + frlg + " has 21" + guide,
          "Line 5 has 22 characters; the longest line of " + frlg + " has 21" + guide}},
        {"ZORV", 4, 29, {}},
        {"ZORV", 5, 10, {"The description has 5 lines; the games' own descriptions have 4."}},
        {"ZORV",
         1,
         30,
         {"Line 1 has 30 characters; the longest line of the games' own descriptions has 29" + guide}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + std::to_string(c.lines) + "x" + std::to_string(c.width));
        // The warnings are compared as a whole list, so their order counts: first the number of
        // lines, then the lines that are too wide from top to bottom.
        EXPECT_EQ(LineWarnings(text(c.lines, c.width), LineGuidanceFor(c.code)), c.warnings);
    }
    // Escapes show nothing, a paragraph leaves an empty line, a token is one character.
    EXPECT_EQ(LineWidths(Bytes({0xFC, 0x01, 0xBB, 0xFB, 0x34, 0xFA, 0xFD, 0x01})),
              (std::vector<int>{1, 0, 1, 0}));
}

TEST(DescriptionWrite, AShorterTextLandsInPlaceAndChangesOnlyThatString)
{
    const Image image = MakeImage();
    const std::string zap = EncodeDescription("Zap");
    const DescriptionPlan plan = PlanDescriptionWriteIn(image.bytes, kTable, 12, zap, false);
    ASSERT_EQ(plan.placement, DescriptionPlacement::InPlace);
    EXPECT_FALSE(plan.shared);
    EXPECT_EQ(plan.newTextAt, image.textAt[11]);
    // The room in place is the old length without its end mark, as the new text needs an end mark
    // too.
    EXPECT_EQ(plan.fitsInPlace(), FixtureDescriptionBytes(12).size() - 1);
    // Only the string's bytes, up to its old end mark; the rest of them become FF.
    std::string expected = image.bytes;
    const std::string old = FixtureDescriptionBytes(12);
    // The first FF of the fill is the new text's end mark. Filling up to the old size clears what
    // remained of the old text without touching the next one.
    Put(expected, image.textAt[11], zap + std::string(old.size() - zap.size(), '\xFF'));
    EXPECT_TRUE(Apply(image.bytes, plan) == expected);
    for (const ByteRun& run : plan.runs) {
        EXPECT_GE(run.offset, image.textAt[11]);
        // textAt[12] is where attack 13's text begins, directly behind the old end mark, and no
        // run may reach beyond it.
        EXPECT_LE(run.offset + static_cast<std::int64_t>(run.bytes.size()), image.textAt[12]);
    }
    // The same text again changes nothing.
    EXPECT_EQ(PlanDescriptionWriteIn(image.bytes, kTable, 12, old.substr(0, old.size() - 1), false).placement,
              DescriptionPlacement::Unchanged);
}

TEST(DescriptionWrite, ALongerTextGoesIntoFreeSpaceAndOnlyThePointerChanges)
{
    const Image image = MakeImage();
    const std::string longer = EncodeDescription("A much longer text\nthan the one it replaces");
    const DescriptionPlan plan = PlanDescriptionWriteIn(image.bytes, kTable, 300, longer, false);
    ASSERT_EQ(plan.placement, DescriptionPlacement::Repointed);
    // The last byte that is not FF is kFree - 1: 16 bytes after it, on a word.
    EXPECT_EQ(plan.freeStart, kFree + 16);
    // From 0xC010 to the end of the image there are 0x10000 - 0xC010 = 16368 bytes.
    EXPECT_EQ(plan.freeBytes, kSize - kFree - 16);
    EXPECT_EQ(plan.newTextAt, kFree + 16);
    std::string expected = image.bytes;
    Put(expected, kFree + 16, longer + '\xFF');
    // The entry is the only place outside the free space that changes, which the comparison of the
    // whole image below confirms.
    Put(expected, EntryAt(300), PointerWord(kFree + 16));
    const std::string after = Apply(image.bytes, plan);
    EXPECT_TRUE(after == expected);
    EXPECT_EQ(after.substr(static_cast<std::size_t>(image.textAt[299]), FixtureDescriptionBytes(300).size()),
              FixtureDescriptionBytes(300))
        << "the old text is untouched";

    // A second one goes after the first, never over it.
    const DescriptionPlan next = PlanDescriptionWriteIn(after, kTable, 301, longer, false);
    ASSERT_EQ(next.placement, DescriptionPlacement::Repointed);
    // The end mark is FF and looks like free space, so the last letter counts as the last data.
    // The text has 43 bytes and ends at 0xC010 + 42 = 0xC03A. Adding 17 gives 0xC04B, and rounding
    // up to a word gives 0xC04C.
    const std::int64_t firstLast = kFree + 16 + static_cast<std::int64_t>(longer.size()) - 1;
    EXPECT_EQ(next.newTextAt, (firstLast + 17 + 3) / 4 * 4);

    // The free space starts 16 bytes after the last data byte, rounded up to a word.
    const std::pair<std::int64_t, std::int64_t> starts[] = {
        {0xD000, 0xD014}, {0xD001, 0xD014}, {0xD003, 0xD014}, {0xD004, 0xD018}, {kSize - 18, -1}};
    // The start is the last data byte plus 17, rounded up to a multiple of 4. 0xD000 gives 0xD011
    // and so 0xD014, 0xD003 gives 0xD014 exactly, and 0xD004 gives 0xD015 and so 0xD018. For kSize
    // - 18 the result is the end of the file itself, which leaves nothing and is reported as -1.
    for (const auto& [last, start] : starts) {
        std::string file = image.bytes;
        Put(file, last, "\x01");
        EXPECT_EQ(PlanDescriptionWriteIn(file, kTable, 300, longer, false).freeStart, start) << last;
    }
}

TEST(DescriptionWrite, ASharedTextKeepsItsOldBytesUnlessInPlaceIsAsked)
{
    Image image = MakeImage();
    const std::string zap = EncodeDescription("Zap");
    struct Case {
        const char* what;
        std::function<void(std::string&)> share;
        std::vector<std::int64_t> places;
    };
    // Attack 10's text counts as shared when another pointer reaches any byte of it, its end mark
    // included, either directly or by reading on from an earlier text. In each case places lists
    // the words that a change in place would affect.
    const Case cases[] = {
        {"another entry of the table",
         [&](std::string& f) { Put(f, EntryAt(40), PointerWord(image.textAt[9])); },
         {EntryAt(40)}},
        {"an item's word elsewhere",
         [&](std::string& f) { Put(f, 0x9000, PointerWord(image.textAt[9])); },
         {0x9000}},
        {"a word pointing into the middle",
         [&](std::string& f) { Put(f, 0x9004, PointerWord(image.textAt[9] + 3)); },
         {0x9004}},
        {"a word pointing at its end mark",
         [&](std::string& f) { Put(f, 0x9008, PointerWord(image.textAt[10] - 1)); },
         {0x9008}},
        // The text before it has lost its end mark: the game reads that one on into this one.
        {"the text before it runs into it",
         [&](std::string& f) { Put(f, image.textAt[9] - 1, "\xBB"); },
         {EntryAt(9)}},
        {"a word pointing into a text that runs into it",
         [&](std::string& f) {
             // Replacing attack 9's end mark with a letter joins the two texts. A word into the
             // middle of attack 9's text then also reads on into attack 10's, which is why two
             // places are expected.
             Put(f, image.textAt[9] - 1, "\xBB");
             Put(f, 0x900C, PointerWord(image.textAt[8] + 2));
         },
         {EntryAt(9), 0x900C}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string file = image.bytes;
        c.share(file);
        // With false as the last argument a shared text must be moved even though "Zap" would fit,
        // because the other places would otherwise show the new text as well.
        const DescriptionPlan plan = PlanDescriptionWriteIn(file, kTable, 10, zap, false);
        ASSERT_EQ(plan.placement, DescriptionPlacement::Repointed);
        EXPECT_TRUE(plan.shared);
        EXPECT_EQ(plan.otherPlaces, c.places);
        // Starts from the file with the sharing already put in, so the comparison also shows that
        // the other pointers were left alone.
        std::string expected = file;
        Put(expected, kFree + 16, zap + '\xFF');
        Put(expected, EntryAt(10), PointerWord(kFree + 16));
        EXPECT_TRUE(Apply(file, plan) == expected);

        // With true the caller accepts that the other places change too. The text is then written
        // over the old one, and neither the entry nor the free space is touched.
        const DescriptionPlan there = PlanDescriptionWriteIn(file, kTable, 10, zap, true);
        ASSERT_EQ(there.placement, DescriptionPlacement::InPlace);
        std::string inPlace = file;
        const std::string old = FixtureDescriptionBytes(10);
        Put(inPlace, image.textAt[9], zap + std::string(old.size() - zap.size(), '\xFF'));
        EXPECT_TRUE(Apply(file, there) == inPlace);
    }
    // Not shared: a word pointing just past the text's end mark.
    std::string file = image.bytes;
    // The two words next to the text are not part of it: the first points at attack 11's text, and
    // the second at attack 9's end mark, where reading stops at once.
    Put(file, 0x9000, PointerWord(image.textAt[10]));
    Put(file, 0x9004, PointerWord(image.textAt[9] - 1));
    const DescriptionPlan plan = PlanDescriptionWriteIn(file, kTable, 10, zap, false);
    EXPECT_EQ(plan.placement, DescriptionPlacement::InPlace);
    EXPECT_TRUE(plan.otherPlaces.empty());
}

TEST(DescriptionWrite, AnEmptySharedTextPointsAtTheOldEndMark)
{
    Image image = MakeImage();
    // The extra pointer makes the text shared, so it cannot simply be emptied in place.
    Put(image.bytes, 0x9000, PointerWord(image.textAt[4]));
    const DescriptionPlan plan = PlanDescriptionWriteIn(image.bytes, kTable, 5, "", false);
    ASSERT_EQ(plan.placement, DescriptionPlacement::Repointed);
    // An FF byte is a complete empty text, and the old one already ends in one. Pointing the entry
    // there takes no free space and leaves the old bytes as they are for the other pointer.
    const std::int64_t endMark = image.textAt[5] - 1;
    EXPECT_EQ(plan.newTextAt, endMark);
    std::string expected = image.bytes;
    // These four bytes are the whole change, so the image must be equal in all other places.
    Put(expected, EntryAt(5), PointerWord(endMark));
    const std::string after = Apply(image.bytes, plan);
    EXPECT_TRUE(after == expected);
    EXPECT_EQ(DescriptionOf(OpenDescriptionTableIn(after, Profile(kTable)), 5), "");
}

TEST(DescriptionWrite, RefusesWithoutRoomAndSaysWhatItNeeds)
{
    const std::string longer = EncodeDescription("A much longer text than before");
    const std::string old = FixtureDescriptionBytes(2);
    struct Case {
        const char* what;
        std::int64_t freeFrom;
        std::string says;
    };
    // The new text is 30 characters and an end mark, 31 bytes. With FF in the last 40 bytes the
    // last data is at kSize - 41, so the usable space starts 17 later at kSize - 24 and holds 24
    // bytes, too few.
    const Case cases[] = {
        {"no free space", kSize,
         "The new description needs 31 bytes with its end mark; only " + std::to_string(old.size() - 1) +
             " characters fit in place, and the ROM has no free space at its end (a run of FF bytes after "
             "its last "
             "data). Nothing was written."},
        {"too little", kSize - 40,
         "and the free space at the end of the ROM holds only 24 bytes. Nothing was written."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Image image = MakeImage(c.freeFrom);
        const DescriptionPlan plan = PlanDescriptionWriteIn(image.bytes, kTable, 2, longer, false);
        EXPECT_EQ(plan.placement, DescriptionPlacement::NoRoom);
        // A refused plan must report that it writes nothing, so that a caller who asks writes()
        // does not go on.
        EXPECT_FALSE(plan.writes());
        EXPECT_NE(plan.refusal.find(c.says), std::string::npos) << plan.refusal;
    }
    // Fits, but shared, and nowhere to move it.
    Image image = MakeImage(kSize);
    // "Zap" would fit over attack 2's text, but this word makes it shared, and without free space
    // there is no other place. The refusal must therefore give the sharing as the reason, not the
    // length.
    Put(image.bytes, 0x9000, PointerWord(image.textAt[1]));
    const DescriptionPlan shared =
        PlanDescriptionWriteIn(image.bytes, kTable, 2, EncodeDescription("Zap"), false);
    EXPECT_EQ(shared.placement, DescriptionPlacement::NoRoom);
    EXPECT_EQ(
        shared.refusal,
        "The old text is also pointed at from 1 other place (&H9000), so it is not changed in place, and the "
        "ROM has no free space at its end (a run of FF bytes after its last data). Nothing was written.");
}

TEST(DescriptionWrite, RefusesAnEntryThatNoLongerPointsAtAText)
{
    Image image = MakeImage();
    Put(image.bytes, EntryAt(3), PointerWord(0x40)); // into zeros: no end mark within 512 bytes
    // A zero word is not an address inside the ROM, so this entry fails before a text is looked
    // for, unlike attack 3's, which points into the file.
    Put(image.bytes, EntryAt(4), std::string(4, '\0'));
    // Even an empty new text is refused, since without a valid old text it is not known which
    // bytes belong to this attack.
    for (const int attack : {3, 4}) {
        try {
            (void)PlanDescriptionWriteIn(image.bytes, kTable, attack, "", false);
            ADD_FAILURE() << "attack " << attack << " not refused";
        } catch (const EditorError& e) {
            EXPECT_NE(std::string(e.what()).find("The description of attack " + std::to_string(attack) +
                                                 " no longer"),
                      std::string::npos)
                << e.what();
        }
    }
    // Attack 0 has no entry; computing one would give the word just before the table.
    EXPECT_THROW((void)PlanDescriptionWriteIn(image.bytes, kTable, 0, "", false), EditorError);
}

// The plan's runs through the ROM layer's checked write, on a file: the bytes on disk are what
// the plan was made on, or nothing is written.
TEST(DescriptionWrite, GoesThroughTheCheckedWriteOnTheFile)
{
    testsupport::ProgramFolder folder;
    const Image image = MakeImage();
    const std::string path = folder.WriteRom("rom.gba", image.bytes);
    const SaveLoadModul rom(path);
    const std::string longer = EncodeDescription("Longer than the text of attack one");
    // The plan is made from the file's bytes at this moment and then kept while the file changes
    // below.
    const DescriptionPlan plan = PlanDescriptionWrite(rom, kTable, 1, longer, false);
    ASSERT_EQ(plan.placement, DescriptionPlacement::Repointed);

    // Something wrote into the free space since: refused, nothing written.
    std::string changed = image.bytes;
    // The new text would start at kFree + 16, so this byte lies where it is to go. The plan
    // expects FF there.
    Put(changed, kFree + 18, "\x07");
    testsupport::WriteFile(path, changed);
    EXPECT_THROW(rom.WriteChecked(plan.expected, plan.runs), RomChangedError);
    // The check covers the expected bytes before anything is written, so a refusal leaves neither
    // half a text nor a changed pointer.
    EXPECT_TRUE(testsupport::ReadFile(path) == changed);

    // Puts back the bytes the plan was made on. The same plan is then accepted, which shows that
    // the earlier refusal came from the changed byte alone.
    testsupport::WriteFile(path, image.bytes);
    rom.WriteChecked(plan.expected, plan.runs);
    std::string expected = image.bytes;
    Put(expected, kFree + 16, longer + '\xFF');
    Put(expected, EntryAt(1), PointerWord(kFree + 16));
    EXPECT_TRUE(testsupport::ReadFile(path) == expected);
    // Read back through the table, so the new pointer and the new text are checked together.
    EXPECT_EQ(DescriptionOf(OpenDescriptionTable(rom, Profile(kTable)), 1),
              "Longer than the text of attack one");
}

TEST(DescriptionTable, CountsThePointersToItUpToWhatIsAsked)
{
    Image image = MakeImage();
    // Besides the one at kReference: one past the first stretch of 64 KiB would be, one at the end.
    image.bytes.resize(0x30000, '\xFF');
    Put(image.bytes, 0x10004, PointerWord(kTable));
    Put(image.bytes, 0x2FFFC, PointerWord(kTable));
    testsupport::ProgramFolder folder;
    const SaveLoadModul rom(folder.WriteRom("rom.gba", image.bytes));
    // The count stops at the number asked for: with 2 allowed the answer is 2 though there are
    // three, and with 10 allowed it is 3. The search in memory and the one through the file must
    // agree.
    for (const auto& [atMost, expected] : std::vector<std::pair<int, int>>{{1, 1}, {2, 2}, {3, 3}, {10, 3}}) {
        EXPECT_EQ(CountPointersIn(image.bytes, kTable, atMost), expected) << atMost;
        EXPECT_EQ(CountPointersTo(rom, kTable, atMost), expected) << atMost;
    }
    EXPECT_EQ(CountPointersIn(image.bytes, kTable), 3);
    // A pointer to the table's second entry is not a pointer to the table, and a negative position
    // has no pointers at all.
    EXPECT_EQ(CountPointersIn(image.bytes, kTable + 4), 0);
    EXPECT_EQ(CountPointersIn(image.bytes, -4), 0);
}
