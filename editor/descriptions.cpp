// Attack descriptions: the pointer table, its trust check and locator, the texts, line guidance
// and the plan of a write.
#include "descriptions.h"

#include "charactertable.h"
#include "cinifile.h"
#include "editorerror.h"
#include "rename.h"
#include "romsource.h"
#include "romword.h"
#include "saveloadmodul.h"
#include "textmodule.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace orvandel {
namespace {

constexpr std::uint32_t kAddress = 0x08000000; // where the game sees byte 0 of the ROM
// A multiple of 4, so an aligned word never straddles two pieces. CountPointersTo and
// PlanDescriptionWrites both read words piece by piece and rely on this.
constexpr std::int64_t kPiece = 1024 * 1024;   // pieces a pass over the ROM reads
// Texts this close together are read in one piece on open.
constexpr std::int64_t kReadGap = 4096;
// These two limits shorten messages. The locator goes on counting tables after the sixteenth, and
// PlacesText names eight places and then says how many are left.
constexpr std::size_t kTablesListed = 16;
constexpr std::size_t kPlacesNamed = 8;

bool IsEscape(unsigned char b) noexcept
{
    // Both codes take one parameter byte, so a walk over a text must step two bytes at them. Taken
    // one at a time, the parameter could pass for a character, a line break or another escape.
    return b == 0xFC || b == 0xFD;
}

// The codes the Latin table assigns: the bytes a description may hold outside an escape.
const std::array<bool, 256>& Assigned() noexcept
{
    // Built once, on the first call. FF is left out whatever the character table shows for it,
    // because it ends a text. Callers test IsEscape before they look here, since an escape has its
    // own rule.
    static const std::array<bool, 256> table = [] {
        std::array<bool, 256> a{};
        for (int c = 0; c < 256; ++c)
            a[static_cast<std::size_t>(c)] =
                c != 0xFF && DisplayFormOf(CharacterTable::Latin, static_cast<std::uint8_t>(c)).has_value();
        return a;
    }();
    return table;
}

std::string WordBytes(std::uint32_t w)
{
    // Lowest byte first, as the ROM stores its pointers: 0x08123456 becomes 56 34 12 08. Place
    // compares the result with the word read from the file, so both must have the same order.
    std::string bytes(4, '\0');
    for (std::size_t k = 0; k < 4; ++k)
        bytes[k] = static_cast<char>((w >> (8 * k)) & 0xFF);
    return bytes;
}

std::string Hex(std::int64_t value)
{
    return "&H" + EvenHex(static_cast<std::uint32_t>(value));
}

std::string FileNameOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Plural(std::size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The position of the last byte of bytes that is not FF, -1 for none; 32 bytes at a time, since
// the free space at a ROM's end is megabytes of FF.
std::int64_t LastNotFF(std::string_view bytes) noexcept
{
    constexpr std::size_t kStep = 32;
    std::size_t i = bytes.size();
    // Takes single bytes off the end until a multiple of 32 is left. For 100 bytes it looks at 99
    // down to 96, and the blocks then start at 96.
    for (; i % kStep != 0; --i)
        if (static_cast<unsigned char>(bytes[i - 1]) != 0xFF) return static_cast<std::int64_t>(i - 1);
    for (; i >= kStep; i -= kStep) {
        std::uint64_t v[4];
        // memcpy is used because the bytes need not be aligned for 64-bit access. The AND of the
        // four words is all ones just when the 32 bytes are all FF, whatever the byte order of the
        // machine.
        std::memcpy(v, bytes.data() + i - kStep, sizeof v);
        if ((v[0] & v[1] & v[2] & v[3]) != ~std::uint64_t{0}) break;
    }
    // After a break the byte looked for is in the block just below i, so this ends within 32
    // steps. When no block broke the loop, i is 0 and the answer is -1.
    for (std::size_t j = i; j-- > 0;)
        if (static_cast<unsigned char>(bytes[j]) != 0xFF) return static_cast<std::int64_t>(j);
    return -1;
}

ByteReader ReaderOf(std::string_view file)
{
    // The reader keeps a view and not the bytes, so the file's buffer must outlive it. A start
    // outside the file gives an empty string and a count past the end gives fewer bytes; callers
    // see a shrunken file by that short length.
    return [file](std::int64_t offset, std::int64_t count) {
        if (offset < 0 || offset >= static_cast<std::int64_t>(file.size()) || count <= 0)
            return std::string();
        return std::string(file.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(count)));
    };
}

ByteReader ReaderOf(const SaveLoadModul& rom)
{
    // Holds a reference to rom, which must live as long as the reader does.
    return [&rom](std::int64_t offset, std::int64_t count) { return rom.ReadBytes(offset, count, true); };
}

DescriptionTexts ReadTexts(const ByteReader& read, std::int64_t size, std::int64_t table)
{
    DescriptionTexts texts;
    texts.table = table;
    // Both early returns leave words, textAt and bytes empty. From there on the vectors have one
    // entry per attack, so their size tells a table that couldn't be read from one that merely has
    // bad texts.
    if (table < 0 || table + kDescriptionTableBytes > size) {
        texts.problem = "the table (" + Hex(table) + " to " + Hex(table + kDescriptionTableBytes - 1) +
                        ") does not lie inside the file (" + std::to_string(size) + " bytes)";
        return texts;
    }
    const std::string words = read(table, kDescriptionTableBytes);
    if (static_cast<std::int64_t>(words.size()) < kDescriptionTableBytes) {
        texts.problem = "the file got shorter while it was read";
        return texts;
    }
    texts.words.resize(kDescriptionCount);
    texts.textAt.assign(kDescriptionCount, -1);
    texts.bytes.assign(kDescriptionCount, std::string());
    std::vector<int> order;
    for (int i = 0; i < kDescriptionCount; ++i) {
        // Entry i belongs to attack i + 1, as attack 0 has none. An entry that points outside the
        // file keeps -1 and an empty text and is left out of the reads below. The problem text
        // names the first fault found, but the loop goes on to the other entries.
        texts.words[static_cast<std::size_t>(i)] = WordAt(words.data() + 4 * i);
        if (const auto at = PointedPosition(texts.words[static_cast<std::size_t>(i)], size)) {
            texts.textAt[static_cast<std::size_t>(i)] = *at;
            order.push_back(i);
        } else if (texts.problem.empty()) {
            texts.problem = "the entry of attack " + std::to_string(i + 1) + " (" + Hex(table + 4 * i) +
                            ") does not point into the file";
        }
    }
    // Texts that lie close together come in one read: the games keep them back to back.
    std::sort(order.begin(), order.end(), [&texts](int a, int b) {
        return texts.textAt[static_cast<std::size_t>(a)] < texts.textAt[static_cast<std::size_t>(b)];
    });
    // The most a text may take, end mark included, cut at the end of the file.
    const auto window = [size](std::int64_t at) {
        return std::min<std::int64_t>(at + static_cast<std::int64_t>(kDescriptionSpan), size);
    };
    for (std::size_t k = 0; k < order.size();) {
        const std::int64_t from = texts.textAt[static_cast<std::size_t>(order[k])];
        std::int64_t to = window(from);
        std::size_t last = k;
        // Extends the read while the next text starts less than kReadGap after its end. With a
        // span of 512, texts at 1000, 1100 and 9000 give one read from 1000 to 1612; 9000 is
        // beyond 1612 + 4096 and starts another.
        while (last + 1 < order.size() &&
               texts.textAt[static_cast<std::size_t>(order[last + 1])] < to + kReadGap) {
            ++last;
            to = std::max(to, window(texts.textAt[static_cast<std::size_t>(order[last])]));
        }
        const std::string piece = read(from, to - from);
        // Moves k past the group, so the outer loop goes on with the first text that was not in
        // this piece.
        for (; k <= last; ++k) {
            const auto i = static_cast<std::size_t>(order[k]);
            // Each text is cut out at its own offset, so entries that share a text or point into
            // the middle of another work as well. If the file shrank and the piece is short, the
            // view is empty or lacks its end mark, and the text is reported as a problem.
            const auto offset = static_cast<std::size_t>(texts.textAt[i] - from);
            const std::string_view text = offset < piece.size()
                                              ? std::string_view(piece).substr(offset, kDescriptionSpan)
                                              : std::string_view();
            if (const auto length = DescriptionTextLength(text))
                texts.bytes[i] = std::string(text.substr(0, *length));
            else if (texts.problem.empty())
                texts.problem = "the text of attack " + std::to_string(i + 1) + " (at " +
                                Hex(texts.textAt[i]) +
                                ") does not end with FF within 512 bytes or holds a byte the game's "
                                "character set does not assign";
        }
    }
    return texts;
}

} // namespace

DescriptionLocateResult DescriptionsTooLarge()
{
    // Built in one place so that the check on a file's size and the check on bytes in memory give
    // the same verdict and words.
    DescriptionLocateResult result;
    result.verdict = DescriptionVerdict::TooLarge;
    result.message = "the file is larger than the 32 MiB of any GameBoy Advance ROM, so no description table "
                     "was looked for";
    return result;
}

namespace {

// Both ways of opening: the profile's table when it holds, else the locator's.
template <typename Locate, typename Count>
DescriptionTable OpenTable(const ByteReader& read, std::int64_t size, const ProfileDescriptionOffset& profile,
                           Locate locate, Count count)
{
    DescriptionTable result;
    std::string profileWhy;
    if (profile.present && profile.problem.empty()) {
        DescriptionTexts texts = ReadTexts(read, size, profile.offset);
        // A profile can name a wrong offset, so its table counts only if all its texts are well
        // formed and some aligned word points at its start. The count stops at 1, since that is
        // enough to decide; a table from the profile therefore reports 1 reference, while a
        // located one reports the full number.
        const int references = texts.wellFormed() ? count(profile.offset, 1) : 0;
        if (texts.wellFormed() && references >= 1) {
            result.source = DescriptionSource::Profile;
            result.table = profile.offset;
            result.key = profile.key;
            result.references = references;
            result.texts = std::move(texts);
            return result;
        }
        profileWhy = "the profile's table at " + Hex(profile.offset) + " is not the game's (" +
                     (texts.wellFormed() ? std::string("no aligned word points at it") : texts.problem) + ")";
    } else if (profile.present) {
        profileWhy = profile.problem;
    } else {
        profileWhy = "the profile has no [Descriptionoffset] key";
    }
    // Reached when the profile gives no usable table, whatever the reason. That reason is kept and
    // shown only if the locator fails too, in front of the locator's own message.
    const DescriptionLocateResult located = locate();
    if (located.found()) {
        result.source = DescriptionSource::Located;
        result.table = located.table;
        result.references = located.references;
        // The locator returns just a position and a count, so the texts are read here through the
        // caller's reader.
        result.texts = ReadTexts(read, size, located.table);
        return result;
    }
    result.why = profileWhy + "; locator: " + located.message;
    return result;
}

} // namespace

ProfileDescriptionOffset ReadProfileDescriptionOffset(cInifile& reader, const std::string& profilePath,
                                                      std::uint8_t revision, const std::string& shownName)
{
    ProfileDescriptionOffset result;
    // Path, section and key must be set before Value is asked for. The key for this revision comes
    // first, "rev1" for revision 1, and "offset" serves when that one is missing or empty.
    reader.setPath(profilePath);
    reader.setSection(kDescriptionSection);
    reader.setKey("rev" + std::to_string(revision));
    std::string value = reader.Value();
    if (value.empty()) {
        reader.setKey("offset");
        value = reader.Value();
    }
    if (value.empty()) return result;
    result.present = true;
    // Taken after the fallback, so messages name the key that gave the value.
    result.key = reader.Key();
    const std::string where = "the game profile '" +
                              (shownName.empty() ? FileNameOf(profilePath) : shownName) + "', section [" +
                              kDescriptionSection + "], key '" + result.key + "', ";
    // Tested before parsing, because the front part of a number that was cut off could still parse
    // and give a wrong offset.
    if (value.size() >= kProfileValueMax) {
        result.problem = where + "holds a value too long to be read whole";
        return result;
    }
    const auto offset = ParseWideOffsetValue(value);
    if (!offset) {
        result.problem = where + "holds '" + value + "', which is not a whole number from 0 up";
        return result;
    }
    // Checks the offset against the largest ROM there can be, not against the open file. Whether
    // the table fits in that file is checked in ReadTexts.
    if (*offset < kRomHeaderEnd || *offset + kDescriptionTableBytes > kMaxRomSize) {
        result.problem = where + "puts the table inside the ROM header or beyond 32 MiB";
        return result;
    }
    result.offset = *offset;
    return result;
}

std::optional<std::size_t> DescriptionTextLength(std::string_view bytes) noexcept
{
    const auto& assigned = Assigned();
    std::size_t i = 0;
    // The length returned leaves out the end mark, so an FF at once gives 0, an empty text that is
    // still valid. The mark itself must lie within the span, which makes the longest text one byte
    // shorter. An escape, its parameter, one character and FF give 3.
    while (i < bytes.size() && i < kDescriptionSpan) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == 0xFF) return i;
        if (IsEscape(b)) {
            // The parameter may be any byte but the end mark, which it would swallow.
            if (i + 1 >= bytes.size() || static_cast<unsigned char>(bytes[i + 1]) == 0xFF)
                return std::nullopt;
            i += 2;
        } else if (assigned[b]) {
            ++i;
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

PositionBits DescriptionTextStarts(std::string_view file)
{
    // What each byte is to the rule: 0 no part of a text, 1 a character, 2 an escape, 3 the end mark.
    static const std::array<std::uint8_t, 256> kinds = [] {
        std::array<std::uint8_t, 256> k{};
        for (int c = 0; c < 256; ++c)
            k[static_cast<std::size_t>(c)] = c == 0xFF                                 ? 3
                                             : IsEscape(static_cast<unsigned char>(c)) ? 2
                                             : Assigned()[static_cast<std::size_t>(c)] ? 1
                                                                                       : 0;
        return k;
    }();
    // Gives for each position the answer DescriptionTextLength would give there, in one pass over
    // the file. The two must keep the same rule, or the locator would find tables whose texts
    // ReadTexts then rejects.
    const std::size_t n = file.size();
    PositionBits starts(n);
    // From the end: whether a text starts at p follows from p + 1 (or p + 2 after an escape),
    // and the distance to the next FF says whether its end mark lies within the span. Built 64
    // positions at a time, with as few branches as the rule allows.
    std::size_t nextEnd = n + kDescriptionSpan; // the first FF at or after p; far away for none
    // False at the end of the file, so a text that runs to the last byte without an end mark is
    // not one.
    bool at1 = false, at2 = false;              // a text starts at p + 1, at p + 2
    bool nextIsEnd = true;                      // the byte at p + 1 is FF (or there is none)
    std::uint64_t bits = 0;
    for (std::size_t p = n; p-- > 0;) {
        const std::uint8_t kind = kinds[static_cast<unsigned char>(file[p])];
        nextEnd = kind == 3 ? p : nextEnd;
        // The distance must be below the span, so the mark may be the last byte of the span but
        // not the one after it. Without an FF ahead, the starting value of nextEnd keeps this
        // false.
        const bool near = nextEnd - p < kDescriptionSpan;
        // Take a character, an escape, its parameter, a character and FF. Going backwards, FF is a
        // start, so the character before it is one; the escape looks two on, past its parameter,
        // to that character; and the first character follows the escape. The parameter is judged
        // by its own kind, as a pointer could lead there too.
        const bool here = kind == 3 || (near && ((kind == 1 && at1) || (kind == 2 && !nextIsEnd && at2)));
        bits |= static_cast<std::uint64_t>(here) << (p % 64);
        // Position p holds the lowest bit of its word, so the 64 answers are complete here and are
        // stored at once. Position 0 also meets this test, so the last word is not lost, and bits
        // past the end of the file stay 0.
        if (p % 64 == 0) {
            starts.setWord(p, bits);
            bits = 0;
        }
        at2 = at1;
        at1 = here;
        nextIsEnd = kind == 3;
    }
    return starts;
}

std::optional<std::int64_t> PointedPosition(std::uint32_t word, std::int64_t fileSize) noexcept
{
    // Must come before the subtraction, which is unsigned and would wrap for a smaller word. In a
    // file of 16 MiB, 0x08FFFFFF is the last byte and 0x09000000 is refused below.
    if (word < kAddress) return std::nullopt;
    const std::int64_t p = word - kAddress;
    if (p >= fileSize) return std::nullopt;
    return p;
}

DescriptionLocateResult LocateDescriptionTableIn(std::string_view file)
{
    DescriptionLocateResult result;
    const auto size = static_cast<std::int64_t>(file.size());
    if (size > kMaxRomSize) return DescriptionsTooLarge();
    const PositionBits starts = DescriptionTextStarts(file);
    const std::size_t words = file.size() / 4;
    // The two sets count differently: pointed by byte position in the file, good by word number.
    // Both must be complete before runs are judged, since the pointer to a table may stand
    // anywhere, even after it.
    PositionBits pointed(file.size());
    PositionBits good(words);
    for (std::size_t k = 0; k < words; ++k) {
        if (const auto p = PointedPosition(WordAt(file.data() + 4 * k), size)) {
            pointed.set(static_cast<std::size_t>(*p));
            if (starts[static_cast<std::size_t>(*p)]) good.set(k);
        }
    }
    std::size_t run = 0, longest = 0, longestEnd = 0, total = 0;
    std::int64_t unpointedRun = -1;
    for (std::size_t k = 0; k < words; ++k) {
        // Counts how many good words in a row end at word k; one bad word starts it again from
        // nothing.
        run = good[k] ? run + 1 : 0;
        if (run > longest) {
            longest = run;
            longestEnd = k;
        }
        if (run < static_cast<std::size_t>(kDescriptionCount)) continue;
        // The table that would end at word k. A run that begins at word 100 reaches 354 at word
        // 453, which gives byte 400. A longer run offers several starts, 360 words for example
        // seven, and a pointer to the start decides which of them count.
        const std::size_t start = 4 * (k + 1 - kDescriptionCount);
        if (!pointed[start]) {
            // The first full run without a pointer is kept for the message, where it says more
            // than the length of the longest run.
            if (unpointedRun < 0) unpointedRun = static_cast<std::int64_t>(start);
            continue;
        }
        // Counts past the limit of the list, so that the message can give the true number.
        ++total;
        if (result.tables.size() < kTablesListed) result.tables.push_back(static_cast<std::int64_t>(start));
    }
    if (total == 1) {
        result.verdict = DescriptionVerdict::Found;
        result.table = result.tables.front();
        const std::uint32_t address = kAddress + static_cast<std::uint32_t>(result.table);
        // A second pass is needed because the address to look for is known only once the one table
        // is found.
        for (std::size_t k = 0; k < words; ++k)
            result.references += WordAt(file.data() + 4 * k) == address ? 1 : 0;
        return result;
    }
    if (total > 1) {
        result.verdict = DescriptionVerdict::Ambiguous;
        std::string list;
        // " and " stands before the last position only when the list is complete. When it was cut
        // short, commas run to the end and the number of the others follows.
        for (std::size_t k = 0; k < result.tables.size(); ++k)
            list += (k == 0                                                           ? ""
                     : k + 1 == result.tables.size() && total == result.tables.size() ? " and "
                                                                                      : ", ") +
                    Hex(result.tables[k]);
        if (total > result.tables.size())
            list += " and " + std::to_string(total - result.tables.size()) + " more";
        result.message = std::to_string(total) + " positions look like the description table (" + list +
                         "), so none was chosen";
        return result;
    }
    // The message goes from the nearest miss to the farthest kind: a full run nobody points at, no
    // good word at all, or a run that is too short. The start of a run comes from its last word: 3
    // words ending at word 9 start at word 7, byte 28.
    result.verdict = DescriptionVerdict::NotFound;
    if (unpointedRun >= 0)
        result.message = "354 aligned words in a row at " + Hex(unpointedRun) +
                         " point at texts, but no aligned word points at their start";
    else if (longest == 0)
        result.message = "no aligned word points at a text that ends with FF "
                         "within 512 bytes";
    else
        result.message = "the longest run of aligned words pointing at texts "
                         "is " +
                         Plural(longest, "word", "words") + ", at " +
                         Hex(4 * static_cast<std::int64_t>(longestEnd + 1 - longest)) + " (354 needed)";
    return result;
}

DescriptionLocateResult LocateDescriptionTable(const SaveLoadModul& rom)
{
    const std::int64_t size = rom.FileSize();
    // Judged on the size alone: a file this large is not read at all.
    if (size > kMaxRomSize) return DescriptionsTooLarge();
    return LocateDescriptionTableIn(rom.ReadBytes(0, size, true));
}

DescriptionTexts ReadDescriptionTexts(const SaveLoadModul& rom, std::int64_t table)
{
    return ReadTexts(ReaderOf(rom), rom.FileSize(), table);
}

DescriptionTexts ReadDescriptionTextsIn(std::string_view file, std::int64_t table)
{
    return ReadTexts(ReaderOf(file), static_cast<std::int64_t>(file.size()), table);
}

int CountPointersTo(const SaveLoadModul& rom, std::int64_t position, int atMost)
{
    const std::int64_t size = rom.FileSize();
    if (position < 0 || position >= size) return 0;
    // The word the game would hold for this position. Only words on the 4-byte grid are compared
    // with it.
    const std::uint32_t address = kAddress + static_cast<std::uint32_t>(position);
    int count = 0;
    for (std::int64_t at = 0; at < size && count < atMost; at += kPiece) {
        const std::string piece = rom.ReadBytes(at, std::min(kPiece, size - at), true);
        for (std::size_t k = 0; k + 4 <= piece.size(); k += 4)
            count += WordAt(piece.data() + k) == address ? 1 : 0;
        // A short piece means that the file shrank; the count so far is returned and no error is
        // raised.
        if (static_cast<std::int64_t>(piece.size()) < std::min(kPiece, size - at)) break;
    }
    // A piece is counted to its end before the limit is looked at, so the sum may be larger than
    // atMost.
    return std::min(count, atMost);
}

DescriptionTable OpenDescriptionTable(const SaveLoadModul& rom, const ProfileDescriptionOffset& profile)
{
    // The three ways to open differ only in how they read, locate and count; the choice between
    // profile and locator is made in OpenTable for all of them. The lambdas hold references, which
    // is fine because OpenTable calls them before it returns.
    return OpenTable(
        ReaderOf(rom), rom.FileSize(), profile, [&rom] { return LocateDescriptionTable(rom); },
        [&rom](std::int64_t at, int atMost) { return CountPointersTo(rom, at, atMost); });
}

DescriptionTable OpenDescriptionTableIn(std::string_view file, const ProfileDescriptionOffset& profile)
{
    return OpenTable(
        ReaderOf(file), static_cast<std::int64_t>(file.size()), profile,
        [file] { return LocateDescriptionTableIn(file); },
        [file](std::int64_t at, int atMost) { return CountPointersIn(file, at, atMost); });
}

DescriptionTable OpenDescriptionTable(const RomSource& source, const ProfileDescriptionOffset& profile)
{
    const ByteReader read = [&source](std::int64_t offset, std::int64_t count) {
        return source.Read(offset, count, true);
    };
    return OpenTable(
        read, source.Size(), profile, [&source] { return source.LocateDescriptions(); },
        [&source](std::int64_t at, int atMost) { return source.CountPointersTo(at, atMost); });
}

int CountPointersIn(std::string_view file, std::int64_t position, int atMost) noexcept
{
    if (position < 0 || position >= static_cast<std::int64_t>(file.size())) return 0;
    const std::uint32_t address = kAddress + static_cast<std::uint32_t>(position);
    int count = 0;
    // In stretches of 64 KiB, each counted without a branch, until enough are found.
    constexpr std::size_t kStretch = 16 * 1024;
    const std::size_t words = file.size() / 4;
    // Works by stretches as the file version works by pieces, and gives the same count for the
    // same bytes.
    for (std::size_t from = 0; from < words && count < atMost; from += kStretch) {
        const std::size_t to = std::min(words, from + kStretch);
        for (std::size_t k = from; k < to; ++k)
            count += WordAt(file.data() + 4 * k) == address ? 1 : 0;
    }
    return std::min(count, atMost);
}

std::string UnknownDescriptionText(const DescriptionTable& table)
{
    return "unknown (no description table found: " + table.why + ")";
}

std::string DescriptionOf(const DescriptionTable& table, int attack)
{
    // Attack 0, a table that wasn't found and texts that weren't read all give empty text. A text
    // that is not well formed was stored as empty bytes, so it shows as empty too.
    if (attack < 1 || attack > kDescriptionCount || !table.found() ||
        table.texts.bytes.size() != static_cast<std::size_t>(kDescriptionCount))
        return {};
    return DecodeText(table.texts.bytes[static_cast<std::size_t>(attack - 1)], 0);
}

std::vector<std::string> DescriptionLines(std::string_view display)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        // There is at least one line, even for empty text, and a break at the very end adds an
        // empty last line. For "a", CR LF, "b" the break is at 1 and the next line starts at 3.
        const std::size_t end = display.find("\r\n", start);
        lines.emplace_back(
            display.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return lines;
        start = end + 2;
    }
}

LineGuidance LineGuidanceFor(std::string_view gameCode)
{
    // Three characters name the game and the fourth the language, so AXVE and AXVD are treated
    // alike. A shorter code is compared as it is and falls through to the general guidance, which
    // takes the larger number of lines and the larger width of the two groups.
    const std::string_view game = gameCode.substr(0, 3);
    if (game == "AXV" || game == "AXP" || game == "BPE") return {2, 29, "Ruby, Sapphire and Emerald"};
    if (game == "BPR" || game == "BPG") return {4, 21, "FireRed and LeafGreen"};
    return {4, 29, ""};
}

std::vector<int> LineWidths(std::string_view bytes)
{
    // Begins with one open line, to which characters are added until a break opens the next.
    std::vector<int> widths{0};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == 0xFE || b == 0xFA) {
            widths.push_back(0);
        } else if (b == 0xFB) {
            // This code opens two lines, so the first stays empty as a gap between paragraphs: a
            // character, FB and another character give the widths 1, 0 and 1.
            widths.push_back(0);
            widths.push_back(0);
        } else if (IsEscape(b)) {
            ++i; // its parameter shows nothing either
        } else {
            ++widths.back();
        }
    }
    return widths;
}

std::vector<std::string> LineWarnings(std::string_view bytes, const LineGuidance& guidance)
{
    const std::string whose =
        guidance.games.empty() ? "the games' own descriptions" : "the descriptions of " + guidance.games;
    const std::vector<int> widths = LineWidths(bytes);
    std::vector<std::string> warnings;
    // A text exactly at the guidance gets no warning. Too many lines give one warning together,
    // while each line that is too long gets its own.
    if (static_cast<int>(widths.size()) > guidance.lines)
        warnings.push_back("The description has " + std::to_string(widths.size()) + " lines; " + whose +
                           " have " + std::to_string(guidance.lines) + ".");
    for (std::size_t k = 0; k < widths.size(); ++k)
        if (widths[k] > guidance.lineLength)
            warnings.push_back("Line " + std::to_string(k + 1) + " has " + std::to_string(widths[k]) +
                               " characters; the longest line of " + whose + " has " +
                               std::to_string(guidance.lineLength) +
                               " (the font is proportional, so this is a guide, not a limit).");
    return warnings;
}

namespace {

std::string Encode(std::string_view display, const std::vector<std::string>& typed)
{
    // Every line break, typed as CR LF or as LF, becomes the escape of FE: the encoder would make
    // a second break FA and a lone LF the end mark. The escape keeps the quote state of the whole
    // text, as one encoding of it.
    std::string marked;
    marked.reserve(display.size() + 16);
    for (std::size_t i = 0; i < display.size(); ++i) {
        // CR LF is taken as one break by stepping over its LF. A CR without an LF after it is
        // passed on to the encoder unchanged.
        if (display[i] == '\r' && i + 1 < display.size() && display[i + 1] == '\n') {
            marked += "[&HFE]";
            ++i;
        } else if (display[i] == '\n') {
            marked += "[&HFE]";
        } else {
            marked += display[i];
        }
    }
    const CheckedEncoding encoded = EncodeTextChecked(marked);
    if (!encoded.unknown.empty()) throw EditorError(UnshowableMessage(display, typed, encoded.unknown));
    const std::string bytes = HexToBytes(encoded.hex);
    // Searches the parameters of escapes as well, since DescriptionTextLength refuses an FF there
    // too.
    if (bytes.find('\xFF') != std::string::npos) throw EditorError(kTerminatorInDescription);
    std::vector<std::string> unassigned;
    // The same walk as DescriptionTextLength makes, so that what is written here reads back as a
    // whole text. A parameter is skipped without a look at the assigned codes, because it may be
    // almost any byte.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (IsEscape(b)) {
            // The end mark is added after these bytes, and an escape in last place would take it
            // as its parameter, so the text would run on into whatever follows.
            if (i + 1 == bytes.size()) throw EditorError(kEscapeAtDescriptionEnd);
            ++i;
        } else if (!Assigned()[b]) {
            const std::string escape = "[&H" + EvenHex(b) + "]";
            // Lists a code once however often it is typed, in the order of first use.
            if (std::find(unassigned.begin(), unassigned.end(), escape) == unassigned.end())
                unassigned.push_back(escape);
        }
    }
    if (!unassigned.empty()) {
        std::string list;
        for (std::size_t k = 0; k < unassigned.size(); ++k)
            list += (k ? " " : "") + unassigned[k];
        throw EditorError("The game's character set has no character for " + list +
                          "; a description holding one would not be taken for one.");
    }
    if (bytes.size() > kMaxDescriptionBytes)
        throw EditorError("A description holds at most " + std::to_string(kMaxDescriptionBytes) +
                          " bytes; this one needs " + std::to_string(bytes.size()) + ".");
    return bytes;
}

} // namespace

std::string EncodeDescription(std::string_view typedUtf8)
{
    return Encode(Utf8ToDisplay(typedUtf8), Utf8Characters(typedUtf8));
}

std::string EncodeDescriptionDisplay(std::string_view display)
{
    return Encode(display, TypedCharactersOf(display));
}

namespace {

// One change of a batch, before the pass over the file.
struct Pending {
    DescriptionPlan plan;
    // The entry's four bytes as read. Place expects them to be there still when the plan is
    // carried out, and compares the new word with them to find the bytes that change.
    std::string oldWord;
    std::int64_t oldEnd = 0; // the old text's end mark
    // The first byte after the last FF before the old text (at most a span back): a word
    // pointing from here on points at a text the game reads on into the old one.
    std::int64_t reachFrom = 0;
};

Pending Prepare(const ByteReader& read, std::int64_t fileSize, std::int64_t table, int attack,
                std::string_view newBytes)
{
    if (attack < 1 || attack > kDescriptionCount)
        throw EditorError("Attack 0 (\"No Attack\") has no description.");
    Pending p;
    DescriptionPlan& plan = p.plan;
    plan.attack = attack;
    plan.newBytes = std::string(newBytes);
    plan.pointerAt = table + std::int64_t{4} * (attack - 1);
    const std::string label = "The description of attack " + std::to_string(attack);
    if (table < 0 || table + kDescriptionTableBytes > fileSize)
        throw EditorError("The description table (" + Hex(table) + ") does not lie inside the file.");
    // The pointer and its text are read afresh here and not taken from a DescriptionTable, so the
    // plan rests on what the reader gives now.
    p.oldWord = read(plan.pointerAt, 4);
    if (p.oldWord.size() != 4) throw EditorError("The file got shorter while it was read.");
    const auto target = PointedPosition(WordAt(p.oldWord.data()), fileSize);
    if (!target)
        throw EditorError(label + " no longer points into the file (its entry at " + Hex(plan.pointerAt) +
                          " holds " + BytesToHex(p.oldWord) + "). Nothing was written.");
    plan.oldTextAt = *target;
    const std::string window = read(*target, static_cast<std::int64_t>(kDescriptionSpan));
    const auto length = DescriptionTextLength(window);
    if (!length)
        throw EditorError(label + " no longer points at a text the game shows (at " + Hex(*target) +
                          "). Nothing was written.");
    plan.oldBytes = window.substr(0, *length);
    p.oldEnd = *target + static_cast<std::int64_t>(*length);
    // A text that starts a full span or more before the old one must have ended by then, so one
    // byte less than a span is as far as it needs to look back.
    const std::int64_t back =
        std::max<std::int64_t>(*target - static_cast<std::int64_t>(kDescriptionSpan) + 1, 0);
    const std::string before = read(back, *target - back);
    const std::size_t lastEnd = before.find_last_of('\xFF');
    // A text that starts before an FF ends at that FF, or cannot cross it, so nothing from there
    // runs into the old text. When FF stands right before the old text, as it does between texts
    // stored back to back, reachFrom is the start of the old text itself.
    p.reachFrom = lastEnd == std::string::npos ? back : back + static_cast<std::int64_t>(lastEnd) + 1;
    // NoRoom is a placeholder until Place decides. Unchanged is final, and such a change takes no
    // part in the search for pointers or in the placing.
    plan.placement =
        plan.oldBytes == newBytes ? DescriptionPlacement::Unchanged : DescriptionPlacement::NoRoom;
    return p;
}

// The first 4-aligned offset at least 16 bytes after lastData.
std::int64_t FreeStartAfter(std::int64_t lastData) noexcept
{
    // The last data byte may be the last character of a text, whose FF looks like free space. The
    // gap keeps a new text off that mark. In a file of nothing but FF, lastData is -1 and the gap
    // is counted from byte 0.
    return (lastData + 1 + kFreeSpaceGap + 3) / 4 * 4;
}

// Where the change goes, given what points at its old text and where the free space starts.
void Place(Pending& p, std::int64_t fileSize, std::int64_t freeStart, bool inPlace)
{
    DescriptionPlan& plan = p.plan;
    plan.shared = !plan.otherPlaces.empty();
    // When the aligned start lies at or past the end of the file, the plan keeps its own default,
    // which the tests below read as no free space.
    if (freeStart < fileSize) {
        plan.freeStart = freeStart;
        plan.freeBytes = fileSize - freeStart;
    }
    const std::string oldText = plan.oldBytes + '\xFF';
    const bool fits = plan.newBytes.size() <= plan.oldBytes.size();
    // A shared text is changed in place only when the caller allows it, since each of the other
    // pointers would show the new text too.
    if (fits && (!plan.shared || inPlace)) {
        plan.placement = DescriptionPlacement::InPlace;
        plan.newTextAt = plan.oldTextAt;
        std::string newText = plan.newBytes + '\xFF';
        // Fills what is left of the old text with FF. When 7 characters replace 10, the end mark
        // is followed by three more FF, so nothing of the old text remains and the bytes after it
        // are untouched.
        newText.resize(oldText.size(), '\xFF');
        // The whole old text is expected to be found, even where no byte changes, while the runs
        // hold just the bytes that differ.
        plan.expected = {{plan.oldTextAt, oldText}};
        plan.runs = ChangedRuns(plan.oldTextAt, oldText, newText);
        return;
    }
    const auto repoint = [&](std::int64_t at) {
        plan.placement = DescriptionPlacement::Repointed;
        plan.newTextAt = at;
        // Only the pointer of this attack moves. The old text stays where it is, for the other
        // places that point at it or into it.
        const std::string newWord = WordBytes(kAddress + static_cast<std::uint32_t>(at));
        plan.expected = {{plan.pointerAt, p.oldWord}};
        plan.runs = ChangedRuns(plan.pointerAt, p.oldWord, newWord);
    };
    // An empty text fits anywhere, so it gets here only when the old one is shared and may not be
    // changed in place.
    if (plan.newBytes.empty()) {
        // Nothing to put anywhere: the old text's end mark is an empty text already.
        repoint(p.oldEnd);
        plan.expected.push_back({plan.oldTextAt, oldText});
        return;
    }
    // One byte more than the text, for its end mark.
    const auto needed = static_cast<std::int64_t>(plan.newBytes.size()) + 1;
    if (plan.freeStart >= 0 && plan.freeBytes >= needed) {
        repoint(plan.freeStart);
        // The target is expected to be all FF, so data put there after the plan was made would no
        // longer match. The end mark is already in place and therefore adds nothing to the runs.
        const std::string free(static_cast<std::size_t>(needed), '\xFF');
        const std::string newText = plan.newBytes + '\xFF';
        plan.expected.push_back({plan.freeStart, free});
        for (ByteRun& run : ChangedRuns(plan.freeStart, free, newText))
            plan.runs.push_back(std::move(run));
        return;
    }
    // No runs are set on this path. The message depends on the cause: a text that would fit but is
    // shared, or one that is too long for its old place.
    plan.placement = DescriptionPlacement::NoRoom;
    const std::string room =
        plan.freeStart < 0 ? "the ROM has no free space at its end (a run of FF bytes after its last data)"
                           : "the free space at the end of the ROM holds only " +
                                 Plural(static_cast<std::size_t>(plan.freeBytes), "byte", "bytes");
    if (fits)
        plan.refusal = "The old text is also pointed at from " +
                       Plural(plan.otherPlaces.size(), "other place", "other places") + " (" +
                       PlacesText(plan.otherPlaces) + "), so it is not changed in place, and " + room +
                       ". Nothing was written.";
    else
        plan.refusal = "The new description needs " + std::to_string(needed) +
                       " bytes with its end mark; only " +
                       Plural(plan.oldBytes.size(), "character fits", "characters fit") + " in place, and " +
                       room + ". Nothing was written.";
}

} // namespace

std::vector<DescriptionPlan> PlanDescriptionWrites(const ByteReader& read, std::int64_t fileSize,
                                                   std::int64_t table,
                                                   const std::vector<DescriptionChange>& changes,
                                                   bool inPlace)
{
    // All changes are prepared first, so an attack with a bad number or a broken pointer throws
    // before the pass over the file.
    std::vector<Pending> pending;
    pending.reserve(changes.size());
    for (const DescriptionChange& c : changes)
        pending.push_back(Prepare(read, fileSize, table, c.attack, c.bytes));

    // The old texts of the changes, by where they start, for the pass below.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < pending.size(); ++i)
        if (pending[i].plan.placement != DescriptionPlacement::Unchanged) order.push_back(i);
    // Sorted by reachFrom and not by the start of the text, because the binary search in pointsAt
    // compares that value.
    std::sort(order.begin(), order.end(), [&pending](std::size_t a, std::size_t b) {
        return pending[a].reachFrom < pending[b].reachFrom;
    });
    std::int64_t lowest = fileSize, highest = -1;
    for (const std::size_t i : order) {
        lowest = std::min(lowest, pending[i].reachFrom);
        highest = std::max(highest, pending[i].oldEnd);
    }
    // Every change whose old text (end mark included) holds position p, or a text running into
    // it starts there, hears of the word at wordAt.
    const auto pointsAt = [&](std::int64_t p, std::int64_t wordAt) {
        // Finds the last change whose reach begins at or before p, then walks back, as the reaches
        // of several changes may overlap or be the same.
        auto it = std::upper_bound(order.begin(), order.end(), p, [&pending](std::int64_t v, std::size_t i) {
            return v < pending[i].reachFrom;
        });
        while (it != order.begin()) {
            --it;
            Pending& c = pending[*it];
            // Neither reaches back nor on by a span or more.
            if (c.reachFrom + 2 * static_cast<std::int64_t>(kDescriptionSpan) <= p) break;
            // The attack's own entry does not make its text shared. The entries of other attacks
            // do, including those changed in the same batch.
            if (p <= c.oldEnd && wordAt != c.plan.pointerAt) c.plan.otherPlaces.push_back(wordAt);
        }
    };

    // One pass: the words pointing at or into the old texts, and the last byte that is not FF.
    // A word w can only when w minus the lowest text's address is at most the span of them all,
    // unsigned; counted without a branch first (the compiler makes it vector code), a piece is
    // gone through again only when it holds such a word.
    std::int64_t lastData = -1;
    const std::uint32_t first = kAddress + static_cast<std::uint32_t>(std::max<std::int64_t>(lowest, 0));
    // With texts from 0x1000 to 0x1100 the reach is 0x100. The word 0x08001080 gives 0x80 and is a
    // hit, while 0x08000FFF wraps to a huge number and is not, so one comparison checks both ends.
    const auto reach = static_cast<std::uint32_t>(std::max<std::int64_t>(highest - lowest, 0));
    for (std::int64_t at = 0; at < fileSize; at += kPiece) {
        const std::int64_t want = std::min(kPiece, fileSize - at);
        const std::string piece = read(at, want);
        const std::size_t words = piece.size() / 4;
        std::size_t hits = 0;
        if (!order.empty())
            for (std::size_t k = 0; k < words; ++k)
                hits += WordAt(piece.data() + 4 * k) - first <= reach ? 1 : 0;
        // The loop counts the hits down and stops after the last one. A hit need not belong to a
        // change, as there may be gaps between the old texts; pointsAt sorts that out.
        for (std::size_t k = 0; hits > 0 && k < words; ++k) {
            const std::uint32_t w = WordAt(piece.data() + 4 * k);
            if (w - first > reach) continue;
            --hits;
            pointsAt(w - kAddress, at + static_cast<std::int64_t>(4 * k));
        }
        // Later pieces replace the value, and a piece of nothing but FF leaves it alone, so it
        // ends as the last data byte of the file.
        if (const std::int64_t data = LastNotFF(piece); data >= 0) lastData = at + data;
        // Going on would miss pointers and data, and the plan could then overwrite a shared text
        // or treat used bytes as free.
        if (static_cast<std::int64_t>(piece.size()) < want)
            throw EditorError("The file got shorter while it was read.");
    }
    // A table off the word grid: its other entries are pointers all the same.
    if (table % 4 != 0 && !order.empty()) {
        // The pass above reads words at multiples of 4 and so misses these entries. None is
        // counted twice, as they all lie off that grid.
        const std::string entries = read(table, kDescriptionTableBytes);
        for (std::size_t k = 0; k + 4 <= entries.size(); k += 4)
            if (const auto p = PointedPosition(WordAt(entries.data() + k), fileSize))
                pointsAt(*p, table + static_cast<std::int64_t>(k));
        // These places were added after the ones from the pass, so they are sorted again to be
        // named in file order.
        for (Pending& c : pending)
            std::sort(c.plan.otherPlaces.begin(), c.plan.otherPlaces.end());
    }

    // In the order given: each text repointed into the free space moves its start on.
    std::int64_t freeStart = FreeStartAfter(lastData);
    std::vector<DescriptionPlan> plans;
    std::vector<std::int64_t> entries;
    for (const Pending& c : pending)
        entries.push_back(c.plan.pointerAt);
    // Sorted for the binary search below. The list is made before the loop, because the plans are
    // moved out of pending one by one there.
    std::sort(entries.begin(), entries.end());
    for (Pending& c : pending) {
        if (c.plan.placement != DescriptionPlacement::Unchanged) {
            // Two changes of one text would overlap in place.
            const bool withAnother = std::any_of(
                c.plan.otherPlaces.begin(), c.plan.otherPlaces.end(), [&entries](std::int64_t at) {
                    return std::binary_search(entries.begin(), entries.end(), at);
                });
            // Without leave to write in place, changes that share a text go to the free space
            // separately, each with its own pointer. A pointer that belongs to no change of the
            // batch does not take that leave away.
            Place(c, fileSize, freeStart, inPlace && !withAnother);
            // A text emptied by moving its pointer to the old end mark is also Repointed but uses
            // no free space, so the position is compared too. Without the step forward, the next
            // text would be planned over this one.
            if (c.plan.placement == DescriptionPlacement::Repointed && c.plan.newTextAt == c.plan.freeStart)
                freeStart =
                    FreeStartAfter(c.plan.newTextAt + static_cast<std::int64_t>(c.plan.newBytes.size()) - 1);
        }
        // Unchanged ones are handed back as well, so the plans match the changes one to one and in
        // order.
        plans.push_back(std::move(c.plan));
    }
    return plans;
}

DescriptionPlan PlanDescriptionWrite(const ByteReader& read, std::int64_t fileSize, std::int64_t table,
                                     int attack, std::string_view newBytes, bool inPlace)
{
    // One change gives exactly one plan, so front() is there unless an error was thrown.
    return std::move(
        PlanDescriptionWrites(read, fileSize, table, {{attack, std::string(newBytes)}}, inPlace).front());
}

DescriptionPlan PlanDescriptionWriteIn(std::string_view file, std::int64_t table, int attack,
                                       std::string_view newBytes, bool inPlace)
{
    return PlanDescriptionWrite(ReaderOf(file), static_cast<std::int64_t>(file.size()), table, attack,
                                newBytes, inPlace);
}

DescriptionPlan PlanDescriptionWrite(const SaveLoadModul& rom, std::int64_t table, int attack,
                                     std::string_view newBytes, bool inPlace)
{
    return PlanDescriptionWrite(ReaderOf(rom), rom.FileSize(), table, attack, newBytes, inPlace);
}

std::string PlacesText(const std::vector<std::int64_t>& places)
{
    std::string text;
    // With 10 places it names the first 8 and adds " and 2 more".
    for (std::size_t k = 0; k < places.size() && k < kPlacesNamed; ++k)
        text += (k ? ", " : "") + Hex(places[k]);
    if (places.size() > kPlacesNamed)
        text += " and " + std::to_string(places.size() - kPlacesNamed) + " more";
    return text;
}

} // namespace orvandel
