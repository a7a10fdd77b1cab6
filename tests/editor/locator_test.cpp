// The table locator on synthetic ROMs: moved and repointed tables, copies nothing points at,
// look-alikes that must not pass, ambiguity, the end of the file and the size limit.
#include "locator.h"
#include "romfixture.h"
#include "saveloadmodul.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>
#include <tuple>

using namespace orvandel;
using testsupport::MakeRom;
using testsupport::ProgramFolder;
using testsupport::PutPointerWords;
using testsupport::RomLayout;

namespace {

// A layout the locator can find: game-like records, pointer words.
RomLayout Findable()
{
    // The pointer words need no setting here, as a default RomLayout already has them. Tests that
    // want an unreferenced image switch pointerWords off themselves.
    RomLayout l;
    l.size = 0x10000;
    // Needed for a Found verdict: with the fixture's default records none of the 354 passes the
    // record rule, and the search ends in NotFound.
    l.gameRecords = true;
    return l;
}

// Goes through a file on disk, so the reading by SaveLoadModul is tested along with the search.
// Tests that call LocateTablesIn hand over the bytes directly and skip that layer.
LocateResult Locate(const ProgramFolder& folder, const std::string& image)
{
    return LocateTables(SaveLoadModul(folder.WriteRom("rom.gba", image)));
}

// The result points into r.candidates, so it is valid only while r lives and is not assigned
// again. Callers assert that it is not null before they look inside.
const TableCandidate* CandidateAt(const LocateResult& r, std::int64_t position)
{
    // A linear search is enough, and it relies on no order of the candidates. A position that was
    // dropped from the list or never counted gives nullptr.
    for (const TableCandidate& c : r.candidates)
        if (c.position == position) return &c;
    return nullptr;
}

// Plain substring search, case and spacing included, so the tests below pin the exact wording of
// the locator's messages.
bool Mentions(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

// One image is built per case and the expected offsets are worked out from the case itself. The
// table that counts is the one the pointer words name, even when an intact older copy lies at the
// usual place.
TEST(Locator, FindsTablesWhereverTheGamePointsAndIgnoresCopiesNothingPointsAt)
{
    ProgramFolder folder;
    struct Case {
        const char* what;
        // A value of -1 means that this table stays at the layout's own offset. The two are
        // separate so that one table can move without the other.
        std::int32_t movedName, movedData;
        bool wipe;
        const char* gameCode;
    };
    const Case cases[] = {
        {"in place", -1, -1, false, "BPEE"},
        {"moved, old copies kept", 0x9000, 0xC000, false, "BPEE"},
        {"moved, old copies wiped", 0x9000, 0xC000, true, "BPEE"},
        {"only the records moved", -1, 0xC000, false, "BPEE"},
        {"a game code without a profile", 0x9000, 0xC000, false, "ZZZZ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RomLayout l = Findable();
        l.movedNameOffset = c.movedName;
        l.movedDataOffset = c.movedData;
        l.wipeOldTables = c.wipe;
        l.gameCode = c.gameCode;
        const std::string image = MakeRom(l);
        const std::string path = folder.WriteRom("rom.gba", image);
        const LocateResult r = LocateTables(SaveLoadModul(path));
        ASSERT_EQ(r.verdict, LocateVerdict::Found) << r.message;
        // The expected offset falls back to the layout's default when the table was not moved.
        // With the records alone moved, name stays at l.nameOffset while data becomes 0xC000.
        const std::int32_t name = c.movedName >= 0 ? c.movedName : l.nameOffset;
        const std::int32_t data = c.movedData >= 0 ? c.movedData : l.dataOffset;
        EXPECT_EQ(r.offsets.nameOffset, name);
        EXPECT_EQ(r.offsets.dataOffset, data);
        EXPECT_EQ(r.nameReferences, testsupport::kFixturePointers);
        EXPECT_EQ(r.dataReferences, testsupport::kFixturePointers);
        // The tables have 355 entries, but entry 0 is left out of the judging, so 354 is a full
        // score.
        EXPECT_EQ(r.wellFormedNames, 354);
        EXPECT_EQ(r.wellFormedRecords, 354);
        // The twelve pointer words of the fixture are not the header's own words, so a table can
        // be found with both header flags false.
        EXPECT_FALSE(r.headerPointsAtNames);
        EXPECT_FALSE(r.headerPointsAtRecords);
        // Both offsets have to match for agreement. The case that moves the records alone must
        // therefore give false, although its name offset is still the default.
        EXPECT_EQ(r.agreesWith({l.nameOffset, l.dataOffset}), c.movedName < 0 && c.movedData < 0);
        EXPECT_EQ(r.fileSize, l.size);
        EXPECT_TRUE(r.message.empty());
        EXPECT_TRUE(testsupport::ReadFile(path) == image) << "locating changes nothing";

        // The trust check sees the same: the game points at the live tables only.
        const SaveLoadModul rom(path);
        // References go to entry 0, while nameOffset is the position of entry 1. One name entry is
        // 13 bytes, so the position to count is name - 13; the records are pointed at directly.
        EXPECT_EQ(CountReferences(rom, name - 13, data), (std::array<int, 2>{12, 12}));
        if (c.movedName >= 0) {
            // The old position counts zero whether or not the old bytes were wiped. With kept
            // copies this shows that the pointers, not the contents, tell the live tables from the
            // dead ones.
            EXPECT_EQ(CountReferences(rom, l.nameOffset - 13, l.dataOffset), (std::array<int, 2>{0, 0}));
        }
    }
}

// Puts unusual bytes in entry 0 of either table or of both, and expects the same offsets and the
// same full counts as with an untouched image.
TEST(Locator, AttackZerosRecordAndNameEntryAreNotJudged)
{
    // Attack 0 is edited like any other; the pointers say where the tables start.
    struct Case {
        // An empty record0 or entry0 means that this table keeps the bytes MakeRom gave it.
        const char* what;
        std::string record0;
        std::string entry0;
    };
    // The explicit length of 12 is needed because the record starts with a zero byte, where a
    // string built from the bare literal would end at once.
    const std::string gameLike("\x00\x0A\x00\x64\x05\x00\x00\x00\x00\x00\x00\x00", 12);
    const Case cases[] = {
        {"power 10, as a save of attack 0 writes it", gameLike, ""},
        {"every byte FF", std::string(12, '\xFF'), ""},
        {"a name entry 0 with no end mark", "", std::string(13, 'A')},
        {"both", std::string(12, '\x7F'), std::string(13, '\xFF')},
    };
    ProgramFolder folder;
    // The moved layout repeats each case with intact old copies in the file. A live table with an
    // odd entry 0 must still win over a cleaner copy that has no references.
    for (const bool moved : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (moved ? ", tables moved, old copies kept" : ", in place"));
            RomLayout l = Findable();
            if (moved) {
                l.movedNameOffset = 0x9000;
                l.movedDataOffset = 0xC000;
            }
            const std::int32_t name = moved ? l.movedNameOffset : l.nameOffset;
            const std::int32_t data = moved ? l.movedDataOffset : l.dataOffset;
            std::string image = MakeRom(l);
            if (!c.record0.empty()) testsupport::Put(image, data, c.record0);
            // Entry 0 starts 13 bytes before the name offset. Writing at name itself would spoil
            // entry 1, which is judged, and the count would drop below 354.
            if (!c.entry0.empty()) testsupport::Put(image, name - 13, c.entry0);
            const LocateResult r = Locate(folder, image);
            ASSERT_EQ(r.verdict, LocateVerdict::Found) << r.message;
            EXPECT_EQ(r.offsets.nameOffset, name);
            EXPECT_EQ(r.offsets.dataOffset, data);
            EXPECT_EQ(r.wellFormedNames, 354);
            EXPECT_EQ(r.wellFormedRecords, 354);
        }
    }
}

TEST(Locator, ReportsTheHeaderWordsThatPointAtTheTables)
{
    ProgramFolder folder;
    const RomLayout l = Findable();
    std::string image = MakeRom(l);
    // The header word must hold the address of entry 0, hence the 13 bytes taken off; the data
    // word needs no such step.
    testsupport::Put(image, kHeaderNamePointer, testsupport::PointerWord(l.nameOffset - 13));
    testsupport::Put(image, kHeaderDataPointer, testsupport::PointerWord(l.dataOffset));
    LocateResult r = Locate(folder, image);
    ASSERT_TRUE(r.found()) << r.message;
    EXPECT_TRUE(r.headerPointsAtNames);
    EXPECT_TRUE(r.headerPointsAtRecords);
    // Twelve words from the fixture and one from the header make 13, so the header is counted like
    // the rest of the file and gets no special weight.
    EXPECT_EQ(r.nameReferences, 13) << "the header word is one more reference";
    EXPECT_EQ(r.dataReferences, 13);

    // A word pointing at entry 1 instead of entry 0 is not the header's pointer to the table.
    testsupport::Put(image, kHeaderNamePointer, testsupport::PointerWord(l.nameOffset));
    r = Locate(folder, image);
    ASSERT_TRUE(r.found()) << r.message;
    // The table is still found through the fixture's twelve words; only the flag changes. The two
    // flags are independent, so the records keep theirs.
    EXPECT_FALSE(r.headerPointsAtNames);
    EXPECT_TRUE(r.headerPointsAtRecords);
}

// Both pairs are complete and both are referenced, so contents and counts cannot settle which one
// is live. The verdict must be a refusal even though the moved copies have 12 references and the
// old ones 8.
TEST(Locator, NeverChoosesBetweenTwoReferencedCopies)
{
    ProgramFolder folder;
    RomLayout l = Findable();
    l.movedNameOffset = 0x9000;
    l.movedDataOffset = 0xC000;
    std::string image = MakeRom(l);
    // The old copies are pointed at too: two name tables and two data tables.
    PutPointerWords(image, 0x8000, l.nameOffset - 13, 8);
    // Starting 4 bytes after the previous run makes the two runs interleave. Each leaves a word
    // free between its own, so neither overwrites the other.
    PutPointerWords(image, 0x8004, l.dataOffset, 8);
    LocateResult r = Locate(folder, image);
    EXPECT_EQ(r.verdict, LocateVerdict::Ambiguous);
    // Zero offsets go with the refusal, so a caller that overlooked the verdict would not receive
    // one of the two candidates by chance.
    EXPECT_EQ(r.offsets.nameOffset, 0);
    EXPECT_EQ(r.offsets.dataOffset, 0);
    // The message gives the start of entry 0, not the name offset: 0x1000 - 13 is 0x0FF3 and
    // 0x9000 - 13 is 0x8FF3.
    EXPECT_TRUE(Mentions(r.message, "&H0FF3 and &H8FF3")) << r.message;
    EXPECT_TRUE(Mentions(r.message, "&H3000 and &HC000")) << r.message;
    EXPECT_TRUE(Mentions(r.message, "none was chosen")) << r.message;

    // One kind twice is enough to refuse, even with the other kind once.
    image = MakeRom(l);
    // Starting from a fresh image drops the references to the old records. The names are then
    // doubled while one data table is left.
    PutPointerWords(image, 0x8000, l.nameOffset - 13, 8);
    r = Locate(folder, image);
    EXPECT_EQ(r.verdict, LocateVerdict::Ambiguous);
    EXPECT_TRUE(Mentions(r.message, "2 positions look like the name table")) << r.message;
    // The kind that was found once must not be listed as doubtful, so the message speaks of the
    // names alone.
    EXPECT_FALSE(Mentions(r.message, "look like the data table")) << r.message;
}

// Each case plants a spoilt area beside a good pair and points nine words at it. The area must
// become a candidate, fail both rules with a reason, and leave the result for the real tables
// untouched.
TEST(Locator, ReferencedLookAlikesAreNotTables)
{
    ProgramFolder folder;
    const RomLayout l = Findable();
    struct Case {
        const char* what;
        // Changes the finished image in place. It runs before the nine pointer words are written,
        // so those words cannot be overwritten by it.
        std::function<void(std::string&)> spoil;
        std::int64_t at;
        const char* whyNames;
        const char* whyRecords;
    };
    const Case cases[] = {
        {"a zero-filled area", [](std::string& rom) { rom.replace(0xD000, 355 * 12, 355 * 12, '\0'); },
         0xD000, "only 0 of the 354 entries", "only 0 of the 354 records"},
        {"an FF-filled area", [](std::string& rom) { rom.replace(0xD000, 355 * 13, 355 * 13, '\xFF'); },
         0xD000, "only 0 of the 354 entries", "only 0 of the 354 records"},
        {"a name table cut by the end of the file",
         [](std::string& rom) {
             // The table starts one byte too late to fit: 355 * 13 is 4615 bytes and 4614 are
             // left, so the last byte is cut off. Read as records it needs just 4260 bytes, which
             // fit, and that is why the second reason is a count and not the end of the file.
             const std::string names = testsupport::NameTableBytes();
             rom.replace(rom.size() - 355 * 13 + 1, 355 * 13 - 1, names.substr(0, 355 * 13 - 1));
         },
         0x10000 - 355 * 13 + 1, "its 355 name entries would reach past the end of the file",
         "only 0 of the 354 records"},
        {"records with a bad target in every sixteenth",
         [](std::string& rom) {
             const std::string records = testsupport::DataTableBytes(Findable());
             rom.replace(0xD000, records.size(), records);
             // The loop hits records 1, 17, 33 and so on up to 353, which is 23 of them. 354 - 23
             // leaves 331 good records, below the 337 needed. The value 3 has two target bits set,
             // which the record rule refuses.
             for (int i = 1; i <= 354; i += 16)
                 rom[static_cast<std::size_t>(0xD000 + 12 * i + 6)] = 3;
         },
         0xD000, "only 1 of the 354 entries", "only 331 of the 354 records"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string image = MakeRom(l);
        c.spoil(image);
        PutPointerWords(image, 0x8000, c.at, 9);
        const LocateResult r = Locate(folder, image);
        // The real tables are still found, and only them.
        EXPECT_EQ(r.verdict, LocateVerdict::Found) << r.message;
        EXPECT_EQ(r.offsets.nameOffset, l.nameOffset);
        EXPECT_EQ(r.offsets.dataOffset, l.dataOffset);
        // A candidate that failed is kept with its reasons instead of being dropped, so that the
        // outcome can be explained to the user.
        const TableCandidate* look = CandidateAt(r, c.at);
        ASSERT_NE(look, nullptr);
        EXPECT_EQ(look->references, 9);
        EXPECT_FALSE(look->asNames.passes);
        EXPECT_FALSE(look->asRecords.passes);
        EXPECT_TRUE(Mentions(look->asNames.why, c.whyNames)) << look->asNames.why;
        EXPECT_TRUE(Mentions(look->asRecords.why, c.whyRecords)) << look->asRecords.why;
    }
}

// Goes through two ways to fail, no referenced position at all and one table of the two, and
// checks that the message tells them apart.
TEST(Locator, SaysWhyNothingWasFound)
{
    ProgramFolder folder;
    // Today's fixture without pointer words: nothing points anywhere.
    RomLayout l;
    // Both tables are still in the image. A search by contents alone would find the names, but
    // without references the candidate list stays empty.
    l.pointerWords = false;
    LocateResult r = Locate(folder, MakeRom(l));
    EXPECT_EQ(r.verdict, LocateVerdict::NotFound);
    EXPECT_TRUE(r.candidates.empty());
    EXPECT_TRUE(Mentions(r.message, "no position looks like the name table or the data table")) << r.message;
    EXPECT_TRUE(Mentions(r.message, "No position in the file is pointed at by 8 or more aligned words"))
        << r.message;

    // The fixture's own records are no game's (targets 3, 5, 6, 7; filler in bytes 9..11): the
    // name table alone is not enough.
    l.pointerWords = true;
    r = Locate(folder, MakeRom(l));
    EXPECT_EQ(r.verdict, LocateVerdict::NotFound);
    // Both tables have their twelve references, so both become candidates; being referenced does
    // not mean that the contents passed.
    ASSERT_EQ(r.candidates.size(), 2u);
    EXPECT_TRUE(Mentions(r.message, "the name table is at &H0FF3, but no position looks like the data table"))
        << r.message;
    EXPECT_TRUE(Mentions(r.message,
                         "&H0FF3 (12 references): a name table (354 of 354 well formed); not a data table"))
        << r.message;
    EXPECT_TRUE(Mentions(r.message, "&H3000 (12 references): not a name table")) << r.message;
    // Candidates are listed in file order, so index 0 is the name table at 0x0FF3 and index 1 the
    // records at 0x3000.
    EXPECT_EQ(r.candidates[1].asRecords.why,
              "only 0 of the 354 records of attacks 1 to 354 look like attack records (337 needed)");
    EXPECT_EQ(r.candidates[1].asRecords.wellFormed, 0);
}

// Checks how the message is shortened: it describes eight candidates and gives a number for the
// others.
TEST(Locator, ListsTheNearestCandidatesAndCountsTheRest)
{
    ProgramFolder folder;
    RomLayout l = Findable();
    // This leaves out the fixture's words for both tables. The names get their references back by
    // hand below and the records do not, so the verdict is NotFound.
    l.pointerWords = false;
    std::string image = MakeRom(l);
    // Twelve referenced spots in the filler, and the name table referenced: it is named first.
    for (int k = 0; k < 12; ++k)
        PutPointerWords(image, 0x8000 + 0x100 * k, 0xA000 + 0x40 * k, 8);
    // The runs before this one start at 0x8000 and every 0x100 after it, the last at 0x8B00, so
    // 0x9000 is clear of them. Eight words are just enough for a candidate.
    PutPointerWords(image, 0x9000, l.nameOffset - 13, 8);
    // Switching pointerWords off also leaves entry 0 as filler, so its 13 bytes are put back to
    // make the name table whole.
    testsupport::Put(image, l.nameOffset - 13, testsupport::NameTableBytes().substr(0, 13));
    const LocateResult r = Locate(folder, image);
    EXPECT_EQ(r.verdict, LocateVerdict::NotFound);
    EXPECT_EQ(r.candidates.size(), 13u);
    EXPECT_TRUE(Mentions(
        r.message,
        "13 positions are pointed at by 8 or more aligned words:\n  &H0FF3 (8 references): a name table"))
        << r.message;
    // Thirteen candidates less the eight described leave five.
    EXPECT_TRUE(Mentions(r.message, "and 5 more, none nearer to a table.")) << r.message;
}

// Each group of words below tests one condition of the count, and the final list must hold just
// the two positions that meet them all.
TEST(Locator, CountsOnlyAlignedWordsThatPointInsideTheFile)
{
    ProgramFolder folder;
    RomLayout l;
    l.size = 0x10000;
    l.pointerWords = false;
    // The filler must add no candidate of its own, since the comparison below is with the complete
    // list.
    l.seed = 11;
    const std::int64_t size = l.size;
    std::string image = MakeRom(l);
    // No table could start at the last byte, yet the position is inside the file and is counted.
    // Whether a table fits is decided later, when the candidate is judged.
    PutPointerWords(image, 0x4000, size - 1, 8);   // the last byte: inside
    PutPointerWords(image, 0x4100, size, 20);      // one past the end
    PutPointerWords(image, 0x4300, 0x7FFFFFF, 20); // far past it
    PutPointerWords(image, 0x4500, 0x500, 7);      // one word short of a candidate
    PutPointerWords(image, 0x4600, 0x600, 8);      // exactly enough
    // The odd start puts these addresses across word boundaries. Reading whole words at multiples
    // of 4 does not see 0x700, although its address is there ten times.
    for (int k = 0; k < 10; ++k)                   // unaligned words are no pointers
        testsupport::Put(image, 0x4800 + 8 * k + 1, testsupport::PointerWord(0x700));
    // Read with the lowest byte first these four bytes are 0x07FFFFF0, 16 below the ROM's address
    // of 0x08000000. Subtracting without a check first would wrap to a huge position.
    for (int k = 0; k < 10; ++k) // below the ROM's address
        testsupport::Put(image, 0x4900 + 8 * k, std::string("\xF0\xFF\xFF\x07", 4));
    const LocateResult r = Locate(folder, image);
    std::vector<std::int64_t> positions;
    for (const TableCandidate& c : r.candidates)
        positions.push_back(c.position);
    EXPECT_EQ(positions, (std::vector<std::int64_t>{0x600, size - 1}));
    const TableCandidate* last = CandidateAt(r, size - 1);
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(Mentions(last->asNames.why, "past the end")) << last->asNames.why;
    EXPECT_TRUE(Mentions(last->asRecords.why, "past the end")) << last->asRecords.why;
    // Twenty words point at size, one past the end, and the answer for it is still 0: the range is
    // checked for the position asked about as well.
    EXPECT_EQ(CountReferencesIn(image, size - 1, size), (std::array<int, 2>{8, 0}));
}

// Fills 0x60000 bytes, or 98304 words, with four mixtures of values and compares the locator's
// counts with a simple map. The generator has a fixed seed, so a failure can be repeated.
TEST(Locator, CountsEveryPositionLikeAPlainTally)
{
    // Many references, bunched around the 64 KiB steps of the counting and spread everywhere,
    // against a count of every word by a map.
    std::mt19937 rng(5);
    std::string image(0x60000, '\0');
    const auto size = static_cast<std::uint32_t>(image.size());
    std::uniform_int_distribution<std::uint32_t> anywhere(0, size - 1);
    std::uniform_int_distribution<std::uint32_t> near(0, 24);
    // These are the first and last positions of 64 KiB blocks and both ends of the file, where an
    // error of one in the bucket arithmetic would show.
    const std::uint32_t spots[] = {0, 1, 0xFFFF, 0x10000, 0x1FFFF, 0x20000, 0x2FFFC, size - 2, size - 1};
    for (std::size_t k = 0; k < image.size(); k += 4) {
        std::uint32_t p = 0;
        switch (rng() % 4) {
        case 0:
            p = anywhere(rng);
            break;
        case 1:
            // The shift runs from -12 to 12. Around spot 0 it can wrap: 0 - 12 is 0xFFFFFFF4, and
            // adding the ROM's address gives 0x07FFFFF4, a word just below the ROM that must not
            // count.
            p = spots[rng() % std::size(spots)] + near(rng) - 12;
            break;
        case 2:
            p = 0x08000000u - 1u - near(rng);
            break; // just below the ROM's address
        default:
            p = rng();
            break; // any word at all
        }
        // A fresh draw leaves about a quarter of the words without the ROM's address. A small
        // position then becomes a small number, which both counts must skip.
        const std::uint32_t w = p + (rng() % 4 == 2 ? 0u : kRomAddress);
        for (int b = 0; b < 4; ++b)
            image[k + static_cast<std::size_t>(b)] = static_cast<char>((w >> (8 * b)) & 0xFF);
    }
    std::map<std::uint32_t, int> tally;
    // The bound k + 4 leaves out a cut word at the end, and the step of 4 visits the aligned words
    // only.
    for (std::size_t k = 0; k + 4 <= image.size(); k += 4) {
        std::uint32_t w = 0;
        // Builds the word from its highest byte down, so it does not depend on the byte order of
        // the machine. The cast keeps a byte such as 0xFF from being extended with its sign and
        // filling the upper bits.
        for (int b = 3; b >= 0; --b)
            w = (w << 8) | static_cast<unsigned char>(image[k + static_cast<std::size_t>(b)]);
        // The comparison comes first because the subtraction is unsigned: for a word below the
        // ROM's address it would wrap around.
        if (w >= kRomAddress && w - kRomAddress < size) ++tally[w - kRomAddress];
    }
    std::vector<std::pair<std::int64_t, int>> expected;
    for (const auto& [p, n] : tally)
        if (n >= kMinReferences) expected.emplace_back(p, n);
    // Guards the test itself. With few candidates the comparison below would pass without proving
    // much.
    ASSERT_GT(expected.size(), 40u) << "the image must hold many candidates";

    const LocateResult r = LocateTablesIn(image);
    std::vector<std::pair<std::int64_t, int>> got;
    for (const TableCandidate& c : r.candidates)
        got.emplace_back(c.position, c.references);
    // Works without sorting, as the map runs in ascending position and the candidates come in file
    // order. It also needs the candidates to be no more than kCandidatesKept, or the list would be
    // shortened.
    EXPECT_EQ(got, expected);
    // Reading the tally with brackets may add an entry of 0 for a position nobody points at. The
    // loops below ignore it because the least they ask for is 1.
    EXPECT_EQ(CountReferencesIn(image, 0xFFFF, 0x10000), (std::array<int, 2>{tally[0xFFFF], tally[0x10000]}));

    // Any least, down to every position pointed at once.
    for (const int least : {1, 2, 100}) {
        SCOPED_TRACE(least);
        std::vector<std::pair<std::int64_t, int>> want;
        for (const auto& [p, n] : tally)
            if (n >= least) want.emplace_back(p, n);
        std::vector<std::pair<std::int64_t, int>> have;
        for (const ReferencedPosition& rp : ReferencedPositions(image, least))
            have.emplace_back(rp.position, static_cast<int>(rp.references));
        EXPECT_EQ(have, want);
    }
}

// Uses 4 MiB, which is 1048576 words, all of them valid addresses. It tests the volume of the
// counting, where the mixed image above tests which words count.
TEST(Locator, CountsAFileOfNothingButPointersLikeAPlainTally)
{
    // Every word points into the file: more entries than the counting keeps in one block of
    // memory, busy and quiet places in every bucket, and places pointed at once only.
    std::mt19937 rng(13);
    std::string image(4 * 1024 * 1024, '\0');
    const auto size = static_cast<std::uint32_t>(image.size());
    // One counter for each byte position. Running through it by index gives the expected list in
    // ascending order.
    std::vector<std::uint32_t> tally(size, 0);
    for (std::size_t k = 0; k < image.size(); k += 4) {
        // Half of the words go anywhere, about one for every eight positions. The other half share
        // 4096 places 1021 bytes apart, about 128 each; the last is 4095 * 1021 = 4180995, still
        // inside the 4194304 bytes, so no two of them coincide.
        const std::uint32_t p = rng() % 2 == 0 ? rng() % size : (rng() % 4096) * 1021 % size;
        ++tally[p];
        const std::uint32_t w = kRomAddress + p;
        for (int b = 0; b < 4; ++b)
            image[k + static_cast<std::size_t>(b)] = static_cast<char>((w >> (8 * b)) & 0xFF);
    }
    // A least of 1 brings out the huge number of places pointed at once, and 8 mainly the busy
    // ones.
    for (const int least : {1, 8}) {
        SCOPED_TRACE(least);
        std::vector<std::pair<std::uint32_t, std::uint32_t>> want;
        for (std::uint32_t p = 0; p < size; ++p)
            if (tally[p] >= static_cast<std::uint32_t>(least)) want.emplace_back(p, tally[p]);
        std::vector<std::pair<std::uint32_t, std::uint32_t>> have;
        for (const ReferencedPosition& rp : ReferencedPositions(image, least))
            have.emplace_back(rp.position, rp.references);
        ASSERT_EQ(have.size(), want.size());
        EXPECT_TRUE(have == want);
    }
}

// A count that wraps at 65536 would lose the place with 70000 references or report it as 4464. The
// buckets sit on both sides of that limit so that the change to wider counting is exercised too.
TEST(Locator, CountsPlacesPointedAtMoreOftenThanASixteenBitCounterHolds)
{
    // One bucket of 64 Ki positions pointed into 65535 times, the most its small counters hold,
    // and the next one more often than that, with a place pointed at 70,000 times; places at
    // exactly 8 and 7 references beside them, and the last bucket pointed into once.
    std::mt19937 rng(34);
    std::string image(1024 * 1024, '\0');
    const auto size = static_cast<std::uint32_t>(image.size());
    std::vector<std::uint32_t> words;
    // Collects positions, not addresses; the ROM's address is added when the words are written. A
    // place may be named in several calls, and its counts then add up.
    const auto point = [&words](std::uint32_t p, int times) {
        words.insert(words.end(), static_cast<std::size_t>(times), p);
    };
    for (std::uint32_t k = 0; k < 100; ++k)
        point(0x100 + 37 * k, 8);
    point(0x7FF0, 7);
    // The places before it took 100 * 8 + 7 = 807 references, so this one gets 64728 and the
    // bucket holds 65535 in total.
    point(0xFFFF, 65535 - 100 * 8 - 7); // bucket 0: exactly 65535
    // A third of the places stay at 7, just below the limit for candidates, and the others get 8
    // to 12. The last is at 0x10000 + 57971, still inside bucket 1.
    for (std::uint32_t k = 0; k < 2000; ++k)
        point(0x10000 + 29 * k, k % 3 == 0 ? 7 : 8 + static_cast<int>(k % 5));
    // The offset 0x1234 is 4660, which is not a multiple of 29, so this place is not one of the
    // 2000 above and its count is exactly 70000.
    point(0x10000 + 0x1234, 70000); // bucket 1: far more than 65535
    point(0x1FFFF, 9);
    point(size - 1, 1);
    // The words must fit into the image, since they are written one after the other from its
    // start. The rest stays zero, which is below the ROM's address and counts for nothing.
    ASSERT_LE(words.size(), image.size() / 4);
    // Without shuffling, the references to one bucket would stand together. Mixed, the buckets
    // fill up side by side.
    std::shuffle(words.begin(), words.end(), rng);
    std::map<std::uint32_t, std::uint32_t> tally;
    for (std::size_t k = 0; k < words.size(); ++k) {
        ++tally[words[k]];
        const std::uint32_t w = kRomAddress + words[k];
        for (int b = 0; b < 4; ++b)
            image[4 * k + static_cast<std::size_t>(b)] = static_cast<char>((w >> (8 * b)) & 0xFF);
    }
    ASSERT_EQ(tally[0xFFFF] + 100 * 8 + 7, 65535u);
    // At 65535 and at 65536 the answer is the same single place with 70000 references, as the
    // busiest place of bucket 0 has 64728.
    for (const int least : {1, 8, 65535, 65536}) {
        SCOPED_TRACE(least);
        std::vector<std::pair<std::uint32_t, std::uint32_t>> want;
        for (const auto& [p, n] : tally)
            if (n >= static_cast<std::uint32_t>(least)) want.emplace_back(p, n);
        std::vector<std::pair<std::uint32_t, std::uint32_t>> have;
        for (const ReferencedPosition& rp : ReferencedPositions(image, least))
            have.emplace_back(rp.position, rp.references);
        EXPECT_EQ(have, want);
    }
    // The locator counts the same candidates.
    std::size_t candidates = 0;
    for (const auto& [p, n] : tally)
        candidates += n >= static_cast<std::uint32_t>(kMinReferences) ? 1 : 0;
    // The total is compared and not the list, because the list is cut at kCandidatesKept while
    // candidateCount goes on counting.
    EXPECT_EQ(LocateTablesIn(image).candidateCount, candidates);
}

// The file is read in pieces, so words right before and right after each boundary must be counted
// once. The same image is then counted in memory, and the two answers must agree.
TEST(Locator, TrustCheckCountsAcrossThePiecesItReads)
{
    ProgramFolder folder;
    // The 6 extra bytes leave one whole word at 0x300000 and then two bytes that are no word.
    std::string image = testsupport::PatternBytes(3 * 1024 * 1024 + 6, 3);
    const std::int64_t a = 0x123456;
    const std::int64_t b = static_cast<std::int64_t>(image.size()) - 1;
    // Words on both sides of the 1 MiB steps, the last whole word, and a word cut by the end.
    for (const std::int64_t at : {0x0, 0xFFFFC, 0x100000, 0x1FFFFC, 0x200000, 0x300000})
        testsupport::Put(image, at, testsupport::PointerWord(a));
    testsupport::Put(image, 0x100004, testsupport::PointerWord(b));
    testsupport::Put(image, 0x300000 - 4, testsupport::PointerWord(b));
    // Writes just the first half of an address into the last two bytes. A reader that filled up
    // the missing half from an older buffer could take it for a seventh reference.
    testsupport::Put(image, static_cast<std::int64_t>(image.size()) - 2,
                     testsupport::PointerWord(a).substr(0, 2));
    testsupport::Put(image, 0x250001, testsupport::PointerWord(b)); // not aligned
    const SaveLoadModul rom(folder.WriteRom("rom.gba", image));
    // Six words hold a. Of the three that hold b, the one at 0x250001 is not aligned, which leaves
    // two.
    EXPECT_EQ(CountReferences(rom, a, b), (std::array<int, 2>{6, 2}));
    EXPECT_EQ(CountReferencesIn(image, a, b), (std::array<int, 2>{6, 2}));
    // Positions outside the file are pointed at by nothing, whatever the words hold.
    testsupport::Put(image, 0x40, testsupport::PointerWord(static_cast<std::int64_t>(image.size())));
    // The word for -1 would be 0x07FFFFFF, below the ROM. Both positions must be turned down by
    // their range, even though a word pointing at the end of the file was just written.
    EXPECT_EQ(CountReferencesIn(image, static_cast<std::int64_t>(image.size()), -1),
              (std::array<int, 2>{0, 0}));
}

// Compares the two ways in which CountWellFormed may work with a plain reading by
// NameEntryLooksRight and RecordLooksRight. What the rules themselves accept is not in question
// here.
TEST(Locator, CountsWellFormedEntriesAsReadingThemOneByOne)
{
    // Bytes from a small alphabet that meets every part of both rules often: end marks, fill,
    // letters, types and accuracies on both sides of their limits, targets with one bit and more.
    const unsigned char alphabet[] = {0x00, 0xFF, 0xBB, 0x01, 0x11, 0x12, 0x40,
                                      0x64, 0x65, 0x03, 0x80, 0x00, 0xFF};
    std::mt19937 rng(9);
    std::string image(0x48000, '\0');
    for (char& c : image)
        c = static_cast<char>(alphabet[rng() % std::size(alphabet)]);
    // A real pair of tables too (one spoilt entry and record), so that counts near 354 occur.
    RomLayout l;
    l.gameRecords = true;
    // NameTableBytes and DataTableBytes begin with entry 0, so these are the positions a pointer
    // would name, not the offset of entry 1.
    const std::int64_t names = 0x21000, records = 0x31000;
    testsupport::Put(image, names, testsupport::NameTableBytes());
    testsupport::Put(image, records, testsupport::DataTableBytes(l));
    // Puts the end mark at the very start of entry 100, and the next line sets byte 9 of record
    // 200. Each table then has 353 good entries of 354.
    image[static_cast<std::size_t>(names + 13 * 100)] = '\xFF';
    image[static_cast<std::size_t>(records + 12 * 200 + 9)] = 1;
    // And tables whose entries go through the edges of each rule in turn.
    const std::int64_t edgeNames = 0x40000, edgeRecords = 0x42000;
    // Shapes of a name: a usual one, an end mark first, zeros before it, a stray byte after the
    // fill, FF within the fill, twelve letters, no end mark, and letters after one. The lengths
    // are given because the literals hold zero bytes.
    const std::string nameEdges[] = {
        std::string("\xBB\xFF\0\0\0\0\0\0\0\0\0\0\0", 13),
        std::string("\xFF\xBB\xFF\0\0\0\0\0\0\0\0\0\0", 13),
        std::string("\0\0\xFF\0\0\0\0\0\0\0\0\0\0", 13),
        std::string("\xBB\xFF\0\0\0\0\0\0\0\0\0\0\x01", 13),
        std::string("\xBB\xFF\xFF\xFF\0\xFF\0\0\0\0\0\0\0", 13),
        std::string(12, '\xBB') + '\xFF',
        std::string(13, '\xBB'),
        std::string("\xBB\xBC\xFF\xBB\xFF\0\0\0\0\0\0\0\0", 13),
    };
    for (int k = 0; k < 355; ++k)
        testsupport::Put(image, edgeNames + 13 * k, nameEdges[k % std::size(nameEdges)]);
    // A record that passes the rule. The edge records below differ from it in one byte, so a wrong
    // verdict can be traced to one field.
    const std::string good("\x01\x50\x00\x64\x23\x1E\x00\x00\x33\x00\x00\x00", 12);
    const std::pair<int, int> recordEdges[] = {{4, 0},  {4, 1},  {2, 17},  {2, 18},  {3, 100}, {3, 101},
                                               {6, 1},  {6, 3},  {6, 64},  {6, 96},  {6, 128}, {9, 1},
                                               {10, 1}, {11, 1}, {0, 255}, {5, 255}, {7, 255}};
    for (int k = 0; k < 355; ++k) {
        std::string r = good;
        // Walks through the 17 pairs of byte and value again and again, so each edge falls at many
        // distances from a 64 KiB boundary.
        const auto [byte, value] = recordEdges[k % std::size(recordEdges)];
        r[static_cast<std::size_t>(byte)] = static_cast<char>(value);
        testsupport::Put(image, edgeRecords + 12 * k, r);
    }

    // The reference answer: -1 when the 355 entries do not fit, else the number of good ones among
    // 1 to 354. The sum is made in size_t and does not overflow for a position near the end.
    const auto plain = [&image](std::uint32_t t, std::size_t stride, bool asNames) {
        if (t + stride * 355 > image.size()) return -1;
        int good = 0;
        for (std::size_t k = 1; k <= 354; ++k) {
            const std::string_view entry = std::string_view(image).substr(t + k * stride, stride);
            good += (asNames ? NameEntryLooksRight(entry) : RecordLooksRight(entry)) ? 1 : 0;
        }
        return good;
    };
    const auto size = static_cast<std::uint32_t>(image.size());
    // Includes the last start at which a name table fits, size - 4615, and the one after it. The
    // latter must give -1 for the names but still has room for records.
    std::vector<std::uint32_t> few = {0,
                                      1,
                                      0xC0,
                                      static_cast<std::uint32_t>(names),
                                      static_cast<std::uint32_t>(records),
                                      static_cast<std::uint32_t>(edgeNames),
                                      static_cast<std::uint32_t>(edgeRecords),
                                      0xFFFF,
                                      0x10000,
                                      size - 355 * 13,
                                      size - 355 * 13 + 1,
                                      size - 355 * 12,
                                      size - 1};
    // The list above is not in order, as 0xFFFF follows the position of the edge records.
    // CountWellFormed is given ascending positions, the order in which ReferencedPositions
    // delivers them.
    std::sort(few.begin(), few.end());
    // Many: runs across the steps of 64 KiB in which the file is judged, gaps wider than a step,
    // the real tables, and every position of the last table's length (most of them reaching
    // past the end).
    std::vector<std::uint32_t> many;
    for (std::uint32_t p = 0; p < 40; ++p)
        many.push_back(p);
    for (std::uint32_t p = 0xFF00; p < 0x10100; ++p)
        many.push_back(p);
    // The first start puts entry 354 exactly on a boundary, since 354 * 13 = 4602. 0x2FFF3 is 13
    // below 0x30000, so there entry 0 ends at the boundary and entry 1 begins the next block.
    for (const std::uint32_t p :
         {0x20000u - 4602u, static_cast<std::uint32_t>(names), 0x2FFF3u, static_cast<std::uint32_t>(records),
          0x3FFFFu, static_cast<std::uint32_t>(edgeNames), static_cast<std::uint32_t>(edgeRecords)})
        many.push_back(p);
    for (std::uint32_t p = size - 5000; p < size; p += 3)
        many.push_back(p);
    std::sort(many.begin(), many.end());

    for (const auto& [what, positions, onePass] :
         {std::tuple{"a few, read one by one", few, false}, std::tuple{"many, in one pass", many, true}}) {
        SCOPED_TRACE(what);
        // Makes sure that each list takes the path its label names. If the limit between the two
        // ways moves, this fails instead of letting one way go untested.
        ASSERT_EQ(JudgedInOnePass(positions.size(), image.size()), onePass);
        const WellFormedCounts counts = CountWellFormed(image, positions);
        ASSERT_EQ(counts.names.size(), positions.size());
        ASSERT_EQ(counts.records.size(), positions.size());
        int high = 0, past = 0;
        for (std::size_t k = 0; k < positions.size(); ++k) {
            const std::uint32_t t = positions[k];
            EXPECT_EQ(counts.names[k], plain(t, 13, true)) << "names at " << t;
            EXPECT_EQ(counts.records[k], plain(t, 12, false)) << "records at " << t;
            high += counts.names[k] > 300 || counts.records[k] > 300 ? 1 : 0;
            past += counts.names[k] < 0 ? 1 : 0;
        }
        // The spoilt pair gives 353 for the names and 353 for the records, at two different
        // positions. The edge tables and the random bytes must stay at 300 or below.
        EXPECT_EQ(high, 2) << "the real tables, one entry short each";
        EXPECT_GT(past, 0);
    }
}

// Covers the shortening of the result itself: the list is cut to kCandidatesKept, while the totals
// and the verdict still speak for all candidates.
TEST(Locator, OfVeryManyCandidatesKeepsTheNearestAndCountsTheRest)
{
    RomLayout l = Findable();
    l.size = 0x40000;
    const std::string base = MakeRom(l);
    // 1,500 places in the filler from 0x20000 on, each pointed at 8 times by words from 0x5000.
    std::string image = base;
    std::int64_t at = 0x5000;
    // Eight words take 64 bytes, so the runs follow each other without a gap and 1500 of them end
    // at 0x1C700. The places are 61 bytes apart and stay below 0x38000, where entries are added
    // later.
    for (int k = 0; k < 1500; ++k, at += 64)
        PutPointerWords(image, at, 0x20000 + 61 * k, 8);
    ASSERT_LE(at, 0x1D000);
    ASSERT_TRUE(JudgedInOnePass(1502, image.size()));

    LocateResult r = LocateTablesIn(image);
    ASSERT_EQ(r.verdict, LocateVerdict::Found) << r.message;
    EXPECT_EQ(r.offsets.nameOffset, l.nameOffset);
    EXPECT_EQ(r.offsets.dataOffset, l.dataOffset);
    EXPECT_EQ(r.wellFormedNames, 354);
    EXPECT_EQ(r.wellFormedRecords, 354);
    // The 1500 filler places and the two real tables.
    EXPECT_EQ(r.candidateCount, 1502u);
    EXPECT_EQ(r.nameTables, 1u);
    EXPECT_EQ(r.dataTables, 1u);
    ASSERT_EQ(r.candidates.size(), kCandidatesKept);
    // Nearness to a table decides which candidates stay, but they are listed by position.
    EXPECT_TRUE(std::is_sorted(
        r.candidates.begin(), r.candidates.end(),
        [](const TableCandidate& a, const TableCandidate& b) { return a.position < b.position; }));
    ASSERT_NE(CandidateAt(r, l.nameOffset - 13), nullptr);
    ASSERT_NE(CandidateAt(r, l.dataOffset), nullptr);
    EXPECT_TRUE(CandidateAt(r, l.nameOffset - 13)->asNames.passes);
    EXPECT_TRUE(CandidateAt(r, l.dataOffset)->asRecords.passes);

    // Twenty more name tables, one entry apart in a run of well-formed entries: refused, the
    // first eight named and the rest counted.
    std::string entries;
    // Twenty starts with 355 entries each need 19 + 355 = 374 entries in the run. With 380 even
    // the last table lies wholly among well-formed entries.
    for (int k = 0; k < 380; ++k)
        entries += std::string("\xBB\xFF\0\0\0\0\0\0\0\0\0\0\0", 13);
    testsupport::Put(image, 0x38000, entries);
    for (int k = 0; k < 20; ++k)
        PutPointerWords(image, 0x1D000 + 64 * k, 0x38000 + 13 * k, 8);
    r = LocateTablesIn(image);
    EXPECT_EQ(r.verdict, LocateVerdict::Ambiguous);
    EXPECT_EQ(r.nameTables, 21u);
    // The twenty new name tables join the 1502 candidates from before.
    EXPECT_EQ(r.candidateCount, 1522u);
    EXPECT_EQ(r.candidates.size(), kCandidatesKept);
    // Eight are written out and 21 - 8 = 13 counted. Neighbours differ by one entry of 13 bytes,
    // as in 0x38000 and 0x3800D.
    EXPECT_TRUE(Mentions(r.message, "21 positions look like the name table (&H0FF3, &H038000, &H03800D, "
                                    "&H03801A, &H038027, &H038034, &H038041, &H03804E and 13 more)."))
        << r.message.substr(0, 400);
    EXPECT_TRUE(Mentions(r.message, "1522 positions are pointed at by 8 or more aligned words:"))
        << r.message.substr(0, 400);
    // 1522 candidates less the eight described.
    EXPECT_TRUE(Mentions(r.message, "and 1514 more, none nearer to a table.")) << r.message.substr(0, 400);
    std::size_t kept = 0;
    for (const TableCandidate& c : r.candidates)
        kept += c.asNames.passes ? 1 : 0;
    // A candidate that passes a rule ranks before those that pass none, so the cut cannot remove a
    // table here.
    EXPECT_EQ(kept, 21u) << "every table found is among those kept";
    EXPECT_LT(r.message.size(), 4000u) << "the message names only a few";
}

// Tries the largest size allowed and one byte more, so the limit itself must still be searched.
TEST(Locator, RefusesAFileLargerThanAnyRom)
{
    ProgramFolder folder;
    const std::string path = folder.file("big.gba");
    // Sparse files: nothing is written to the disk.
    for (const std::int64_t size : {kMaxRomSize, kMaxRomSize + 1}) {
        SCOPED_TRACE(size);
        // Creates the file or empties it first, because resize_file needs an existing one. The
        // second round starts again from zero length.
        testsupport::WriteFile(path, "");
        std::filesystem::resize_file(path, static_cast<std::uintmax_t>(size));
        const SaveLoadModul rom(path);
        const LocateResult r = LocateTables(rom);
        EXPECT_EQ(r.fileSize, size);
        if (size > kMaxRomSize) {
            EXPECT_EQ(r.verdict, LocateVerdict::TooLarge);
            EXPECT_EQ(r.message, "The file is 33554433 bytes, more than the 32 MiB (33554432 bytes) of any "
                                 "GameBoy Advance ROM; no attack tables were looked for.");
            EXPECT_EQ(CountReferences(rom, 0, 0), (std::array<int, 2>{0, 0}));
        } else {
            // The enlarged file reads as zeros, and a zero word is below the ROM's address. The
            // search therefore runs and ends without a candidate.
            EXPECT_EQ(r.verdict, LocateVerdict::NotFound) << "32 MiB exactly is searched";
        }
        EXPECT_TRUE(r.candidates.empty());
    }
}

// A file that cannot be read is an exception and not a verdict, so callers have to handle RomError
// apart from NotFound. The module is built inside the expression, so a throw from its constructor
// would satisfy the check as well.
TEST(Locator, ReadErrorsAreTheRomLayersOwn)
{
    ProgramFolder folder;
    EXPECT_THROW((void)LocateTables(SaveLoadModul(folder.file("missing.gba"))), RomError);
    EXPECT_THROW((void)CountReferences(SaveLoadModul(folder.file("missing.gba")), 0, 0), RomError);
}

TEST(Locator, RecordRuleFieldByField)
{
    // All the cases start from this record. Its target byte is 0, so the assertion also shows that
    // a target of 0 is accepted.
    const std::string good("\x01\x50\x00\x64\x23\x1E\x00\x00\x33\x00\x00\x00", 12);
    ASSERT_TRUE(RecordLooksRight(good));
    struct Case {
        std::size_t byte;
        int value;
        bool passes;
    };
    // The limits are tested from both sides: PP from 1, type up to 17, accuracy up to 100. A
    // target may have one bit from 1 to 64; 3 and 96 have two bits, and 128 is out of range. Bytes
    // 9 to 11 must be zero, while bytes 0, 1, 5, 7 and 8 may hold 255.
    const Case cases[] = {
        {4, 0, false},  {4, 1, true},   {2, 17, true},   {2, 18, false}, {3, 100, true}, {3, 101, false},
        {6, 1, true},   {6, 2, true},   {6, 3, false},   {6, 4, true},   {6, 8, true},   {6, 16, true},
        {6, 32, true},  {6, 64, true},  {6, 128, false}, {6, 96, false}, {9, 1, false},  {10, 1, false},
        {11, 1, false}, {0, 255, true}, {1, 255, true},  {5, 255, true}, {7, 255, true}, {8, 255, true},
    };
    for (const Case& c : cases) {
        std::string r = good;
        r[c.byte] = static_cast<char>(c.value);
        EXPECT_EQ(RecordLooksRight(r), c.passes) << "byte " << c.byte << " = " << c.value;
    }
    // Eleven good bytes are refused for their length, so the rule does not read past a short
    // record.
    EXPECT_FALSE(RecordLooksRight(good.substr(0, 11)));
}

TEST(Locator, NinetyFivePercentOfTheRecordsMustLookRight)
{
    // 95% of 354 is 336.3: 337 good records pass, 336 do not.
    for (const int bad : {17, 18}) {
        SCOPED_TRACE(bad);
        std::string image = MakeRom(Findable());
        // Starts at record 1, because a spoilt record 0 is not judged and would not lower the
        // count. With 17 spoilt 337 remain, with 18 just 336.
        for (int i = 1; i <= bad; ++i)
            image[static_cast<std::size_t>(Findable().dataOffset + 12 * i + 4)] = 0; // PP 0
        const LocateResult r = LocateTablesIn(image);
        EXPECT_EQ(r.found(), bad == 17) << r.message;
        // The data table stays on the list when it fails, so its count can be read in both rounds.
        const TableCandidate* data = CandidateAt(r, Findable().dataOffset);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->asRecords.wellFormed, 354 - bad);
    }
}

// Builds the expected images by hand from their parts. The other tests rest on this fixture, so a
// stray byte in it could change their counts without notice.
TEST(LocatorFixture, PointerWordsAndEntryZeroAreAllThatTheyAdd)
{
    RomLayout without;
    without.pointerWords = false;
    RomLayout with;
    const std::string plain = MakeRom(without);
    const std::string pointed = MakeRom(with);
    ASSERT_EQ(plain.size(), pointed.size());
    // Without them the image is filler, header and the two tables, as it always was.
    std::string filler = testsupport::PatternBytes(static_cast<std::size_t>(without.size), without.seed);
    // The game code and the version byte of the cartridge header, the two places where the header
    // differs from the filler.
    testsupport::Put(filler, 0xAC, "BPEE");
    filler[0xBC] = '\0';
    // Without pointer words the names begin at entry 1, so the 13 bytes before nameOffset must
    // still be filler. The records are written from record 0 on.
    testsupport::Put(filler, without.nameOffset, testsupport::NameTableBytes().substr(13));
    testsupport::Put(filler, without.dataOffset, testsupport::DataTableBytes(without));
    EXPECT_TRUE(plain == filler);

    const std::int64_t at = testsupport::PointerWordsAt(with);
    // The first 0xC0 bytes are the cartridge header, and the words must stay out of it. A result
    // of -1 for no room would fail here too.
    ASSERT_GE(at, 0xC0);
    std::string expected = plain;
    PutPointerWords(expected, at, with.nameOffset - 13, 12);
    // The words for the records start 4 bytes later and alternate with those for the names, twelve
    // of each.
    PutPointerWords(expected, at + 4, with.dataOffset, 12);
    testsupport::Put(expected, with.nameOffset - 13, testsupport::NameTableBytes().substr(0, 13));
    EXPECT_TRUE(pointed == expected);

    // A layout with no room clear of the tables gets none.
    RomLayout packed;
    // The records take 4260 bytes after the header and the names from entry 1 on 4602, so the
    // tables touch and fill the file. Even entry 0 of the names would overlap the last record.
    packed.size = 0xC0 + 355 * 12 + 354 * 13;
    packed.dataOffset = 0xC0;
    packed.nameOffset = static_cast<std::int32_t>(packed.size - 354 * 13);
    EXPECT_EQ(testsupport::PointerWordsAt(packed), -1);
    // The layout still asks for pointer words, but none are written, so nothing is referenced.
    EXPECT_TRUE(LocateTablesIn(MakeRom(packed)).candidates.empty());
}

namespace {

// The locator as plainly as it can be said: a tally of every aligned word, every entry of every
// candidate read one by one, and the nearest kCandidatesKept by a full sort.
struct PlainCandidate {
    // The start of entry 0, as the pointers give it. For a name table the offset of the result is
    // 13 higher.
    std::int64_t position = 0;
    int references = 0;
    int names = -1;   // well-formed entries 1..354, -1 when the table does not fit
    int records = -1; // records 1..354 that look right, -1 likewise
};

struct PlainAnswer {
    std::vector<PlainCandidate> all; // in file order
    std::vector<PlainCandidate> kept;
    // Both totals are taken over all candidates, also those missing from kept, as in the locator's
    // result.
    std::size_t nameTables = 0;
    std::size_t dataTables = 0;
};

// Counting, judging and ranking are done afresh, but the rules come from the locator's own
// NameEntryLooksRight, RecordLooksRight and MostAttacksWellFormed. A mistake in a rule would show
// up in both answers, so the rules have tests of their own above.
PlainAnswer PlainLocate(const std::string& image)
{
    const std::int64_t size = static_cast<std::int64_t>(image.size());
    std::map<std::int64_t, int> tally;
    for (std::int64_t k = 0; k + 4 <= size; k += 4) {
        std::uint32_t w = 0;
        for (int b = 3; b >= 0; --b)
            w = (w << 8) | static_cast<unsigned char>(image[static_cast<std::size_t>(k + b)]);
        // The subtraction is done in 32 bits after the lower bound is known to hold, and widened
        // for the comparison with the signed size.
        if (w >= kRomAddress && std::int64_t{w - kRomAddress} < size) ++tally[w - kRomAddress];
    }
    const auto judge = [&image, size](std::int64_t t, std::int64_t stride, bool asNames) {
        // A table that just fits is judged. The value -1 keeps "does not fit" apart from 0, "fits
        // but nothing in it is right".
        if (t + stride * 355 > size) return -1;
        int good = 0;
        for (std::int64_t k = 1; k <= 354; ++k) {
            const std::string_view entry =
                std::string_view(image).substr(static_cast<std::size_t>(t + k * stride), static_cast<std::size_t>(stride));
            good += (asNames ? NameEntryLooksRight(entry) : RecordLooksRight(entry)) ? 1 : 0;
        }
        return good;
    };
    PlainAnswer answer;
    for (const auto& [p, n] : tally) {
        if (n < kMinReferences) continue;
        // Each position is judged as both kinds, with entries of 13 and of 12 bytes. Near the end
        // of the file the records may fit where the names do not.
        PlainCandidate c{p, n, judge(p, 13, true), judge(p, 12, false)};
        answer.nameTables += MostAttacksWellFormed(c.names) ? 1 : 0;
        answer.dataTables += MostAttacksWellFormed(c.records) ? 1 : 0;
        answer.all.push_back(c);
    }
    // Nearest first: the kinds passed, the most well-formed of either kind, the references (a
    // million at most), the earlier of equals.
    std::vector<std::size_t> order(answer.all.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    const auto key = [&answer](std::size_t k) {
        const PlainCandidate& c = answer.all[k];
        const int passes = (MostAttacksWellFormed(c.names) ? 1 : 0) + (MostAttacksWellFormed(c.records) ? 1 : 0);
        // The tuple compares from left to right: a candidate with one kind passed, 337 entries and
        // 8 references ranks before one with none passed, 336 entries and 5000 references.
        return std::tuple{passes, std::max(c.names, c.records), std::min(c.references, (1 << 20) - 1)};
    };
    // The sort must be stable: equal keys keep their order, which is file order, so the earlier
    // candidate stays ahead when the cut falls between equals.
    std::stable_sort(order.begin(), order.end(), [&key](std::size_t a, std::size_t b) { return key(a) > key(b); });
    order.resize(std::min(order.size(), kCandidatesKept));
    // The indices follow file order, so sorting them puts the chosen candidates back into it.
    std::sort(order.begin(), order.end());
    for (const std::size_t k : order)
        answer.kept.push_back(answer.all[k]);
    return answer;
}

// verdict: the locator's, when it agreed so far as to say one.
void ExpectAgrees(const std::string& image, const PlainAnswer& plain, LocateVerdict& verdict)
{
    const LocateResult r = LocateTablesIn(image);
    // Set before the first assertion. A failed ASSERT leaves this function alone and the caller
    // goes on, and as such a function must return void, the verdict is handed back through a
    // parameter.
    verdict = r.verdict;
    EXPECT_EQ(r.candidateCount, plain.all.size());
    EXPECT_EQ(r.nameTables, plain.nameTables);
    EXPECT_EQ(r.dataTables, plain.dataTables);
    // Fatal, because the loop below uses the index of one list in the other.
    ASSERT_EQ(r.candidates.size(), plain.kept.size());
    for (std::size_t k = 0; k < plain.kept.size(); ++k) {
        const TableCandidate& c = r.candidates[k];
        const PlainCandidate& p = plain.kept[k];
        ASSERT_EQ(c.position, p.position) << "candidate " << k;
        EXPECT_EQ(c.references, p.references) << "at " << p.position;
        // A table that does not fit has no count in the locator's result, which corresponds to the
        // -1 of the plain answer.
        EXPECT_EQ(c.asNames.wellFormed.value_or(-1), p.names) << "names at " << p.position;
        EXPECT_EQ(c.asRecords.wellFormed.value_or(-1), p.records) << "records at " << p.position;
    }
    // Found needs one table of each kind. The loop then runs over all candidates to pick out the
    // one that passed and compares its numbers.
    if (plain.nameTables == 1 && plain.dataTables == 1) {
        ASSERT_EQ(r.verdict, LocateVerdict::Found) << r.message.substr(0, 400);
        for (const PlainCandidate& p : plain.all) {
            if (MostAttacksWellFormed(p.names)) {
                EXPECT_EQ(r.offsets.nameOffset, p.position + 13);
                EXPECT_EQ(r.nameReferences, p.references);
                EXPECT_EQ(r.wellFormedNames, p.names);
            }
            if (MostAttacksWellFormed(p.records)) {
                EXPECT_EQ(r.offsets.dataOffset, p.position);
                EXPECT_EQ(r.dataReferences, p.references);
                EXPECT_EQ(r.wellFormedRecords, p.records);
            }
        }
    } else {
        // More than one of either kind gives Ambiguous, even when the other kind is missing
        // altogether. What remains is a kind with no table and neither with two.
        EXPECT_EQ(r.verdict, plain.nameTables > 1 || plain.dataTables > 1 ? LocateVerdict::Ambiguous
                                                                          : LocateVerdict::NotFound);
    }
}

// Stores the word as it is, lowest byte first, without adding the ROM's address. Callers add it
// themselves, and at + 3 must be inside the image.
void PutWordAt(std::string& image, std::size_t at, std::uint32_t w)
{
    for (int b = 0; b < 4; ++b)
        image[at + static_cast<std::size_t>(b)] = static_cast<char>((w >> (8 * b)) & 0xFF);
}

} // namespace

TEST(Locator, AgreesWithAPlainLocatorOnRandomFiles)
{
    // Small files of bytes that meet both rules often, with pointer words scattered through
    // them: few candidates, judged entry by entry; some files hold a pair of tables, some two.
    const unsigned char alphabet[] = {0x00, 0xFF, 0xBB, 0x01, 0x11, 0x12, 0x40, 0x64, 0x65, 0x03, 0x80};
    RomLayout l;
    l.gameRecords = true;
    std::set<LocateVerdict> seen;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        // The size varies and is often no multiple of 4, so the cut word at the end of the file
        // occurs as well.
        std::string image(0x18000 + 4 * (rng() % 4096) + rng() % 4, '\0');
        for (char& c : image)
            c = static_cast<char>(alphabet[rng() % std::size(alphabet)]);
        const auto size = static_cast<std::uint32_t>(image.size());
        std::vector<std::uint32_t> places;
        // Seeds 3, 6, 9 and 12 get no tables. Of the others, 4 and 8 also get a second copy of the
        // records, so all three verdicts can come up.
        if (seed % 3 != 0) {
            const std::uint32_t names = 0x8000 + 13 * (rng() % 64), records = 0x10000 + 12 * (rng() % 64);
            testsupport::Put(image, names, testsupport::NameTableBytes());
            testsupport::Put(image, records, testsupport::DataTableBytes(l));
            // The last two are near misses, a name table read one byte late and records read from
            // the middle of one.
            places = {names, records, names + 1, records + 6};
            if (seed % 4 == 0) { // a second, referenced copy of the records
                testsupport::Put(image, records + 0x4000, testsupport::DataTableBytes(l));
                places.push_back(records + 0x4000);
            }
        }
        for (int k = 0; k < 40; ++k)
            places.push_back(rng() % size);
        places.push_back(size - 1);
        // The last start at which the records fit. A name table from there would be 355 bytes too
        // long.
        places.push_back(size - 355 * 12);
        // The pointer words in the first 32 KiB, seven to nine for each place, and noise.
        for (std::size_t at = 0; at + 4 <= 0x8000; at += 4) {
            // One draw serves twice: its remainder picks the kind of word, its upper bits the
            // place. About a third of the 8192 words is shared by fewer than fifty places, a third
            // is noise that may pass the end by up to 63 bytes, and the rest keeps its random
            // bytes.
            const std::uint32_t r = rng();
            if (r % 3 == 0) PutWordAt(image, at, kRomAddress + places[(r >> 8) % places.size()]);
            else if (r % 3 == 1) PutWordAt(image, at, kRomAddress + rng() % (size + 64));
        }
        LocateVerdict verdict{};
        ExpectAgrees(image, PlainLocate(image), verdict);
        seen.insert(verdict);
    }
    // Shows that the seeds led to each verdict, so no branch of the comparison was left out.
    EXPECT_EQ(seen, (std::set<LocateVerdict>{LocateVerdict::Found, LocateVerdict::NotFound, LocateVerdict::Ambiguous}));
}

TEST(Locator, AgreesWithAPlainLocatorOnAFileFullOfPointers)
{
    // Half a 4 MiB file is pointer words: busy buckets of counting from noise over the first
    // MiB, quiet ones above it, places pointed at from 8 to thousands of times, more candidates
    // than are kept, judged in one pass; the other half is bytes that meet both rules often,
    // with a pair of tables and look-alikes a few entries away from passing.
    std::mt19937 rng(21);
    // The words fill the lower half and the tables lie in the upper one, so writing the words
    // cannot damage a table.
    constexpr std::size_t kSize = 4 * 1024 * 1024, kContent = 2 * 1024 * 1024;
    std::string image(kSize, '\0');
    const unsigned char alphabet[] = {0x00, 0xFF, 0xBB, 0x01, 0x11, 0x40, 0x64};
    for (std::size_t k = kContent; k < kSize; ++k)
        image[k] = static_cast<char>(alphabet[rng() % std::size(alphabet)]);
    RomLayout l;
    l.gameRecords = true;
    const std::uint32_t names = kContent + 0x1000, records = kContent + 0x80000;
    testsupport::Put(image, names, testsupport::NameTableBytes());
    testsupport::Put(image, records, testsupport::DataTableBytes(l));
    // Look-alikes: copies with 18, 19 and 20 entries spoilt (337 of 354 would pass).
    for (int spoilt = 18; spoilt <= 20; ++spoilt) {
        // 18, 19 and 20 spoilt entries leave 336, 335 and 334 good ones, the first just one short
        // of passing. The copies are 0x4000 apart, more than the 4615 bytes of a name table.
        const std::uint32_t n = kContent + 0x100000 + 0x4000 * static_cast<std::uint32_t>(spoilt - 18);
        const std::uint32_t d = kContent + 0x140000 + 0x4000 * static_cast<std::uint32_t>(spoilt - 18);
        testsupport::Put(image, n, testsupport::NameTableBytes());
        testsupport::Put(image, d, testsupport::DataTableBytes(l));
        // Spoils every fifteenth entry, up to entry 300, so the faults are spread out and entry 0
        // is not among them.
        for (int k = 1; k <= spoilt; ++k) {
            image[n + 13 * 15 * static_cast<std::uint32_t>(k)] = '\xFF';
            image[d + 12 * 15 * static_cast<std::uint32_t>(k) + 9] = 1;
        }
    }
    std::vector<std::uint32_t> places = {names, records};
    for (std::uint32_t k = 0; k < 3; ++k)
        for (const std::uint32_t base : {kContent + 0x100000 + 0x4000 * k, kContent + 0x140000 + 0x4000 * k})
            places.push_back(base);
    for (int k = 0; k < 2500; ++k)
        places.push_back(static_cast<std::uint32_t>(kContent + rng() % kContent));
    for (int k = 0; k < 500; ++k)
        places.push_back(rng() % static_cast<std::uint32_t>(kSize));
    std::vector<std::uint32_t> words;
    // Gives each place 8 to 31 words, so all of them reach the number needed for a candidate. A
    // place drawn twice gets the sum.
    for (const std::uint32_t p : places)
        for (std::uint32_t n = 8 + rng() % 24; n > 0; --n)
            words.push_back(p);
    // Index 7 is the record look-alike with 20 spoilt entries. It gets over 5000 references and
    // must still not be taken for the data table.
    for (int n = 0; n < 5000; ++n)
        words.push_back(places[7]); // one place far busier than any chunk of the counting
    // Tops up to 524288 words, the whole lower half. The noise below 1 MiB averages less than one
    // word for each position, so few places there become candidates from noise alone.
    while (words.size() < kContent / 4) {
        const std::uint32_t r = rng();
        words.push_back(r % 8 == 0 ? r : r % (1024 * 1024)); // any word, or noise below 1 MiB
    }
    std::shuffle(words.begin(), words.end(), rng);
    for (std::size_t k = 0; k < words.size(); ++k) {
        const std::uint32_t w = words[k];
        // Positions are below 4 MiB, far under 0x01000000, and get the ROM's address added. Larger
        // values are whole words from the noise and are stored unchanged.
        PutWordAt(image, 4 * k, w >= 0x01000000u ? w : kRomAddress + w);
    }
    const PlainAnswer plain = PlainLocate(image);
    // Checks the image before the locator is tried: enough candidates for a real cut, and one
    // table of each kind, so none of the look-alikes passed.
    ASSERT_GT(plain.all.size(), 2 * kCandidatesKept);
    ASSERT_EQ(plain.nameTables, 1u);
    ASSERT_EQ(plain.dataTables, 1u);
    LocateVerdict verdict{};
    ExpectAgrees(image, plain, verdict);
    EXPECT_EQ(verdict, LocateVerdict::Found);

    // And with a second copy of the names pointed at: two name tables, never chosen between.
    testsupport::Put(image, kContent + 0x1C0000, testsupport::NameTableBytes());
    // Replaces eight words far apart, the least number that makes a candidate. The places they
    // pointed at before lose a reference each.
    for (std::size_t k = 0; k < 8; ++k)
        PutWordAt(image, 4 * (k * 997 + 3), kRomAddress + kContent + 0x1C0000);
    // The plain answer must be made again, as both the new table and the overwritten words change
    // the counts.
    const PlainAnswer two = PlainLocate(image);
    ASSERT_EQ(two.nameTables, 2u);
    ExpectAgrees(image, two, verdict);
    EXPECT_EQ(verdict, LocateVerdict::Ambiguous);
}
