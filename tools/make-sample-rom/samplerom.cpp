// Builds the sample ROM image. Everything is derived from fixed tables and a fixed seed, so
// every run writes the same bytes.
#include "samplerom.h"

#include "saveloadmodul.h"
#include "textmodule.h"

#include <array>
#include <stdexcept>

namespace samplerom {
namespace {

// Made-up syllables; a name is a front and a back, some with a short word after them. The
// backs include accented letters so the codec's Latin-1 side shows up in the list too.
constexpr std::array<const char*, 20> kFronts = {"Zor", "Vel", "Quam", "Bri", "Tal", "Mox", "Fen",
                                                 "Ush", "Kre", "Dal",  "Wyn", "Oph", "Gar", "Lis",
                                                 "Nub", "Pry", "Sil",  "Tor", "Yaz", "Erv"};
constexpr std::array<const char*, 18> kBacks = {"dak",  "wen",  "ith", "ora",   "um",   "ax",
                                                "ello", "ibus", "ank", "ove",   "etta", "ix",
                                                "ondo", "ule",  "arn", "\xE9n", "eem",  "\xFCl"};
constexpr std::array<const char*, 6> kTags = {"Ro", "Vex", "II", "Ka", "Zun", "3"};

constexpr int kTargets[] = {0, 1, 2, 4, 8, 16, 32, 64};
constexpr int kChances[] = {0, 0, 0, 10, 20, 30, 50, 100};
constexpr int kPriorities[] = {0, 0, 0, 0, 0, 1, 2, 0xFF, 0xFB}; // signed in the games: -1, -5

// Description parts, one of each in every text, on two to four lines: a deed and what it throws
// (together on a line when there are fewer than four), then where and what it may do.
constexpr std::array<const char*, 8> kDeeds = {"Hurls",     "Spins",    "Rains",  "Breathes",
                                               "Unleashes", "Drums up", "Flings", "Weaves"};
constexpr std::array<const char*, 8> kThings = {"humming sparks", "river stones", "moth dust",
                                                "bell tones",     "marsh fog",    "glass bees",
                                                "copper sand",    "hollow echoes"};
constexpr std::array<const char*, 6> kWheres = {"at the foe.", "on all foes.", "in a wide arc.",
                                                "from above.", "up close.",    "near Pok\xE9mon."};
constexpr std::array<const char*, 5> kAfters = {"It may sting.", "It may burn.", "It can daze.",
                                                "Hits twice.", "Slows the foe."};

// Attacks with values outside the usual ranges, for trying the editor's edge paths by hand.
constexpr int kAttackWithPP120 = 77;
constexpr int kAttackWithEffect250 = 250;

class Xorshift {
public:
    std::uint32_t next() noexcept
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    int below(int n) noexcept { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }

private:
    std::uint32_t state_ = 0x5EED0A77u;
};

template <std::size_t N> int pick(Xorshift& rng, const int (&values)[N])
{
    return values[rng.below(static_cast<int>(N))];
}

std::string bytesOf(int a, int b, int c, int d, int e, int f, int g, int h, int i)
{
    const int values[kRecordSize] = {a, b, c, d, e, f, g, h, i, 0, 0, 0};
    std::string record(kRecordSize, '\0');
    for (std::size_t k = 0; k < kRecordSize; ++k)
        record[k] = static_cast<char>(values[k]);
    return record;
}

// Name bytes, FF, 00 fill: one 13-byte entry.
std::string nameEntry(const std::string& name)
{
    const std::string bytes = orvandel::HexToBytes(orvandel::EncodeText(name));
    if (bytes.size() >= kNameEntrySize || bytes.find('\xFF') != std::string::npos)
        throw std::logic_error("sample name does not fit a name entry: " + name);
    if (orvandel::DecodeText(bytes, 0) != name)
        throw std::logic_error("sample name does not survive the codec: " + name);
    std::string entry = bytes + '\xFF';
    entry.resize(kNameEntrySize, '\0');
    return entry;
}

} // namespace

std::vector<std::string> AttackNames()
{
    constexpr int combos = static_cast<int>(kFronts.size() * kBacks.size());
    std::vector<std::string> names;
    for (int i = 0; i < kAttackCount - 1; ++i) {
        // 97 shares no factor with 360 combinations, so stepping by it never repeats one.
        const int j = (i * 97) % combos;
        std::string name = std::string(kFronts[static_cast<std::size_t>(j) / kBacks.size()]) +
                           kBacks[static_cast<std::size_t>(j) % kBacks.size()];
        if (i % 5 == 4)
            name += std::string(" ") + kTags[static_cast<std::size_t>(i / 5) % kTags.size()];
        else if (i % 13 == 6)
            name += std::string("-") + kTags[static_cast<std::size_t>(i / 13) % kTags.size()];
        names.push_back(std::move(name));
    }
    return names;
}

std::vector<std::string> AttackDescriptions()
{
    constexpr int combos = static_cast<int>(kDeeds.size() * kThings.size() * kWheres.size() * kAfters.size());
    std::vector<std::string> texts;
    for (int attack = 1; attack < kAttackCount; ++attack) {
        if (SharesTextWithPrevious(attack)) {
            texts.push_back(texts.back());
            continue;
        }
        // 7 shares no factor with the 1920 combinations: no two attacks get the same parts.
        int j = (attack * 7) % combos;
        const std::string deed = kDeeds[static_cast<std::size_t>(j) % kDeeds.size()];
        j /= static_cast<int>(kDeeds.size());
        const std::string thing = kThings[static_cast<std::size_t>(j) % kThings.size()];
        j /= static_cast<int>(kThings.size());
        const std::string where = kWheres[static_cast<std::size_t>(j) % kWheres.size()];
        j /= static_cast<int>(kWheres.size());
        const std::string after = kAfters[static_cast<std::size_t>(j) % kAfters.size()];
        const int lines = 2 + attack % 3;
        const std::string nl = "\r\n";
        if (lines == 4)
            texts.push_back(deed + nl + thing + nl + where + nl + after);
        else if (lines == 3)
            texts.push_back(deed + " " + thing + nl + where + nl + after);
        else
            texts.push_back(deed + " " + thing + nl + where + " " + after);
    }
    return texts;
}

std::vector<std::string> AttackRecords()
{
    std::vector<std::string> records;
    // Attack 0 stands behind "No Attack"; all zero, as in the games.
    records.push_back(std::string(kRecordSize, '\0'));
    Xorshift rng;
    for (int i = 1; i < kAttackCount; ++i) {
        const int effect = i == kAttackWithEffect250 ? 250 : (i - 1) % 214;
        const int power = rng.below(4) == 0 ? 0 : rng.below(51) * 5;
        const int type = rng.below(18);
        const int accuracy = rng.below(10) == 0 ? 0 : 50 + rng.below(11) * 5;
        const int pp = i == kAttackWithPP120 ? 120 : 5 + rng.below(8) * 5;
        const int chance = pick(rng, kChances);
        const int target = pick(rng, kTargets);
        const int priority = pick(rng, kPriorities);
        const int flags = rng.below(64);
        records.push_back(bytesOf(effect, power, type, accuracy, pp, chance, target, priority, flags));
    }
    // Attack 1 gets a record everybody can check by eye: 01 50 00 64 23 1E 00.
    records[1] = bytesOf(1, 80, 0, 100, 35, 30, 0, 0, 0x33);
    return records;
}

namespace {

void putWord(std::string& image, std::size_t at, std::uint32_t w)
{
    for (std::size_t k = 0; k < 4; ++k)
        image[at + k] = static_cast<char>((w >> (8 * k)) & 0xFF);
}

void putHalfword(std::string& image, std::size_t at, std::uint16_t h)
{
    image[at] = static_cast<char>(h & 0xFF);
    image[at + 1] = static_cast<char>(h >> 8);
}

constexpr std::uint32_t kRomAddress = 0x08000000;

void putTables(std::string& image, std::size_t names, std::size_t records)
{
    std::size_t at = names;
    // Entry 0 is never read by the editor; it holds "-" like the games' own placeholder.
    image.replace(at, kNameEntrySize, nameEntry("-"));
    for (const std::string& name : AttackNames()) {
        at += kNameEntrySize;
        image.replace(at, kNameEntrySize, nameEntry(name));
    }
    at = records;
    for (const std::string& record : AttackRecords()) {
        image.replace(at, kRecordSize, record);
        at += kRecordSize;
    }
}

// A description's bytes with its end mark: each line encoded, FE between them as in the games.
std::string descriptionBytes(const std::string& text)
{
    std::string bytes;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find("\r\n", start);
        bytes += orvandel::HexToBytes(orvandel::EncodeText(text.substr(start, end - start)));
        if (end == std::string::npos) break;
        bytes += '\xFE';
        start = end + 2;
    }
    if (bytes.find('\xFF') != std::string::npos || orvandel::DecodeText(bytes, 0) != text)
        throw std::logic_error("sample description does not survive the codec: " + text);
    return bytes + '\xFF';
}

// The texts back to back from kDescriptionTextsOffset, shared ones once; the table's 354 words.
std::string putDescriptionTexts(std::string& image)
{
    std::string table;
    std::size_t at = kDescriptionTextsOffset;
    const std::vector<std::string> texts = AttackDescriptions();
    for (std::size_t k = 0; k < texts.size(); ++k) {
        if (SharesTextWithPrevious(static_cast<int>(k) + 1)) {
            table += table.substr(table.size() - 4);
            continue;
        }
        const std::string bytes = descriptionBytes(texts[k]);
        image.replace(at, bytes.size(), bytes);
        std::string word(4, '\0');
        putWord(word, 0, kRomAddress + static_cast<std::uint32_t>(at));
        table += word;
        at += bytes.size();
    }
    if (at > kDescriptionTableOffset) throw std::logic_error("sample descriptions run into their table");
    return table;
}

} // namespace

std::string BuildImage(const Options& options)
{
    if (options.gameCode.size() != 4) throw std::logic_error("a game code has four characters");
    std::string image(kImageSize, '\0');
    image.replace(kGameCodeOffset, 4, options.gameCode);
    image[kRevisionOffset] = '\0';

    putTables(image, kNameTableOffset, kDataTableOffset);
    const std::string descriptionTable = putDescriptionTexts(image);
    image.replace(kDescriptionTableOffset, descriptionTable.size(), descriptionTable);
    std::size_t names = kNameTableOffset;
    std::size_t records = kDataTableOffset;
    std::size_t descriptions = kDescriptionTableOffset;
    if (options.tables != Options::Tables::InPlace) {
        if (options.tables == Options::Tables::MovedWiped) {
            image.replace(kNameTableOffset, kNameEntrySize * kAttackCount, kNameEntrySize * kAttackCount,
                          '\0');
            image.replace(kDataTableOffset, kRecordSize * kAttackCount, kRecordSize * kAttackCount, '\0');
            image.replace(kDescriptionTableOffset, descriptionTable.size(), descriptionTable.size(), '\0');
        }
        names = kMovedNameTableOffset;
        records = kMovedDataTableOffset;
        descriptions = kMovedDescriptionTableOffset;
        putTables(image, names, records);
        // The texts stay where they are; only the pointers are copied.
        image.replace(descriptions, descriptionTable.size(), descriptionTable);
    }

    // Each function: push {lr}; ldr r0, [pc, #4]; ldr r0, [r0]; pop {pc}; then its literal word.
    for (int k = 0; k < kNamePointers + kDataPointers + kDescriptionPointers; ++k) {
        const std::size_t at = kCodeAreaOffset + kFunctionSize * static_cast<std::size_t>(k);
        putHalfword(image, at, 0xB500);
        putHalfword(image, at + 2, 0x4801);
        putHalfword(image, at + 4, 0x6800);
        putHalfword(image, at + 6, 0xBD00);
        // Spread the name table's users among the others: 5 of every 22 functions.
        const bool toNames = k % 22 < 5;
        const std::size_t table = k >= kNamePointers + kDataPointers ? descriptions
                                  : toNames                          ? names
                                                                     : records;
        putWord(image, at + 8, kRomAddress + static_cast<std::uint32_t>(table));
    }
    // Items that show an attack's description point at its text, not at the table.
    for (std::size_t k = 0; k < std::size(kItemAttacks); ++k) {
        const std::size_t entry = kDescriptionTableOffset + 4 * static_cast<std::size_t>(kItemAttacks[k] - 1);
        image.replace(kItemAreaOffset + kItemRecordSize * k + kItemPointerAt, 4, descriptionTable,
                      entry - kDescriptionTableOffset, 4);
    }
    if (!options.full)
        image.replace(kFreeSpaceOffset, kImageSize - kFreeSpaceOffset, kImageSize - kFreeSpaceOffset, '\xFF');
    putWord(image, kHeaderNamePointer, kRomAddress + static_cast<std::uint32_t>(names));
    putWord(image, kHeaderDataPointer, kRomAddress + static_cast<std::uint32_t>(records));
    return image;
}

} // namespace samplerom
