// The whole attack as the details dialog shows and edits it.
#include "attackdetails.h"

#include "editorerror.h"
#include "romsession.h"
#include "textmodule.h"

#include <algorithm>

namespace orvandel {

namespace {

// The field's own range, before any stored value widens it.
OfferedRange OwnRange(Field field) noexcept
{
    // PP, Chance and Priority get their limits here, and any other field takes the min and max
    // that InfoOf holds for it.
    OfferedRange range;
    switch (field) {
    case Field::PP:
        range = {0, kPPMax};
        break;
    case Field::Chance:
        range = {0, 100};
        break;
    case Field::Priority:
        range = {-8, 7};
        break;
    default:
        range = {InfoOf(field).min, InfoOf(field).max};
        break;
    }
    return range;
}

} // namespace

OfferedRange OfferedRangeOf(Field field, int stored) noexcept
{
    // The widened range has no gaps, so it holds values that IsOffered refuses. A stored PP of 120
    // gives 0..120, yet 100 to 119 are not offered, and a control that lands there needs
    // NearestOffered.
    OfferedRange range = OwnRange(field);
    range.min = std::min(range.min, stored);
    range.max = std::max(range.max, stored);
    return range;
}

bool IsOffered(Field field, int stored, int value) noexcept
{
    const OfferedRange own = OwnRange(field);
    return value == stored || (value >= own.min && value <= own.max);
}

int NearestOffered(Field field, int stored, int wanted) noexcept
{
    if (IsOffered(field, stored, wanted)) return wanted;
    const OfferedRange own = OwnRange(field);
    // The clamp uses the field's own range and not the widened one: with a PP of 120 stored, 118
    // comes to rest at 99, while 120 has already been returned above.
    return std::clamp(wanted, own.min, own.max);
}

std::string ApplyDetailsEdit(const Record& read, const DetailsEdit& edit)
{
    // Edits go into a copy, so a throw on a later field leaves the caller's record as it was, and
    // bytes without an edit come out as read.
    Record out = read;
    for (const FieldInfo& info : Fields()) {
        const std::optional<int>& value = edit.values[static_cast<std::size_t>(info.field)];
        if (!value) continue;
        const int stored = FieldValue(read, info.field);
        int v = *value;
        // Merged before the check, so what is judged and written is the whole byte. With 0xC1
        // stored and 0x02 edited, 0xC0 is kept from the stored byte and the result is 0xC2.
        if (info.field == Field::Flags) v = (stored & ~kNamedFlagBits) | (v & kNamedFlagBits);
        if (!IsOffered(info.field, stored, v)) {
            const OfferedRange own = OwnRange(info.field);
            const bool storedOutside = stored < own.min || stored > own.max;
            throw EditorError(
                "The " + std::string(info.key) + " must be from " + std::to_string(own.min) + " to " +
                std::to_string(own.max) +
                (storedOutside ? ", or " + std::to_string(stored) + " as stored" : std::string()) + ", not " +
                std::to_string(v) + ". Nothing was saved.");
        }
        // Not SetFieldValue: a stored PP above 99 is a value the dialog keeps.
        out.raw[static_cast<std::size_t>(FieldByteIndex(info.field))] =
            static_cast<char>(static_cast<std::uint8_t>(v));
    }
    return out.raw;
}

std::vector<std::string> DescriptionGuidance(std::string_view typedUtf8, const LineGuidance& guidance)
{
    std::string bytes;
    try {
        // Without encoded bytes there is nothing to measure, so a refusal becomes the one line
        // returned.
        bytes = EncodeDescription(typedUtf8);
    } catch (const EditorError& e) {
        return {e.what()};
    }
    // Measured on the encoded bytes, where an escape and its parameter count as no character.
    // Empty text still has one line, of width 0.
    const std::vector<int> widths = LineWidths(bytes);
    const int longest = widths.empty() ? 0 : *std::max_element(widths.begin(), widths.end());
    std::vector<std::string> lines = {
        std::to_string(widths.size()) + " of " + std::to_string(guidance.lines) + " lines; the longest has " +
        std::to_string(longest) + " of " + std::to_string(guidance.lineLength) + " characters."};
    for (std::string& warning : LineWarnings(bytes, guidance))
        lines.push_back(std::move(warning));
    return lines;
}

std::string NameOnDisk(const RomSession& session, int attack)
{
    // Attack 0 is answered before the offsets are looked at. Any other number must be a valid
    // index into nameOffsets().
    if (attack == 0) return kNoAttack;
    return ReadAttackName(session.rom(), session.nameOffsets()[static_cast<std::size_t>(attack)]);
}

std::string DescriptionOnDisk(RomSession& session, int attack)
{
    DescriptionTable table = session.Descriptions();
    // Replaces the texts in a local table, so the session's own stay as they were. One bad text
    // leaves just its own entry empty and the vector at full size; the vector is empty when the
    // table itself could not be read.
    table.texts = ReadDescriptionTexts(session.rom(), table.table);
    // A file that shrank since it was opened may no longer hold the table at all.
    if (table.texts.bytes.size() != static_cast<std::size_t>(kDescriptionCount))
        throw EditorError("The description table could not be read again: " + table.texts.problem +
                          ". Load the ROM again.");
    return DescriptionOf(table, attack);
}

std::string DetailsTitle(int index, std::string_view utf8Name)
{
    return "Attack " + std::to_string(index) + " \xE2\x80\x94 " + std::string(utf8Name);
}

namespace {

// Latin-1 letters to upper case: a-z, and à..þ but for ÷ (and ß and ÿ, which have no upper
// case of their own in Latin-1).
char UpperLatin1(char c) noexcept
{
    // Where char is signed, letters from 0xE0 up are negative and would fail the comparisons
    // without this cast. é (0xE9) becomes É (0xC9); ÷ is left out because 0x20 less would make it
    // ×.
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7)) return static_cast<char>(u - 0x20);
    return c;
}

std::string Upper(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), UpperLatin1);
    return out;
}

} // namespace

std::optional<int> FindAttack(const std::vector<std::string>& names, int from, std::string_view part)
{
    const int count = static_cast<int>(names.size());
    if (part.empty() || count == 0) return std::nullopt;
    const std::string wanted = Upper(part);
    // A start outside the list counts as the last entry, so the first step lands on entry 0.
    const int start = (from < 0 || from >= count) ? count - 1 : from;
    // Counting from 1 to count puts the starting entry last: from 2 in a list of 5 the order is 3,
    // 4, 0, 1, 2.
    for (int step = 1; step <= count; ++step) {
        const int i = (start + step) % count;
        if (Upper(names[static_cast<std::size_t>(i)]).find(wanted) != std::string::npos) return i;
    }
    return std::nullopt;
}

std::string NotFoundMessage(std::string_view part)
{
    return "No attack's name contains \"" + std::string(part) + "\".";
}

} // namespace orvandel
