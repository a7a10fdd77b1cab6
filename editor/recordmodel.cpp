// The record's named fields, the names of their values and the words of a change.
#include "recordmodel.h"

#include "editorerror.h"
#include "settingslist.h"
#include "textmodule.h"

#include <algorithm>
#include <unordered_set>

namespace orvandel {
namespace {

std::string OneLine(std::string text)
{
    // Each pass shortens the text by one byte, so the loop ends; a lone CR or LF stays as it is.
    for (std::size_t p; (p = text.find("\r\n")) != std::string::npos;)
        text.replace(p, 2, " ");
    return text;
}

// Gives a reference, not a copy: to a member of lists for effects and targets, so lists must
// outlive its use, and to a static vector otherwise. A field without a list gets the empty one, so
// no value of it has an entry.
const std::vector<std::string>& ListOf(FieldList list, const SettingsLists& lists)
{
    static const std::vector<std::string> none;
    switch (list) {
    case FieldList::Effects:
        return lists.effects;
    case FieldList::Types:
        return TypeNames();
    case FieldList::Targets:
        return lists.targets;
    case FieldList::None:
        break;
    }
    return none;
}

const char* ListName(FieldList list)
{
    switch (list) {
    case FieldList::Effects:
        return "Effects.dat";
    case FieldList::Targets:
        return "Targets.dat";
    default:
        return "the type names";
    }
}

} // namespace

const std::vector<std::string>& TypeNames()
{
    static const std::vector<std::string> names(kTypeNames.begin(), kTypeNames.end());
    return names;
}

SettingsLists ReadLists(const std::vector<std::string>& folders)
{
    const std::vector<std::string> missing = MissingSettingsMessages(folders);
    // The check comes first so that a missing list ends in an error that names the folders; only
    // the first message is passed on. For the folders a and b the text ends in (looked in 'a' and
    // 'b').
    if (!missing.empty()) {
        std::string where;
        for (const std::string& folder : folders)
            where += (where.empty() ? "'" : " and '") + folder + "'";
        throw EditorError(OneLine(missing.front()) + " (looked in " + where + ")");
    }
    SettingsListFiles files = ReadSettingsLists(folders);
    return {std::move(files.effects), std::move(files.targets)};
}

const std::array<FieldInfo, 9>& Fields()
{
    // The rows must stay in the order of the Field enumerators, because InfoOf indexes this table
    // with the enumerator's number: Field::Priority is 7 and finds the eighth row. Its range is
    // that of a signed byte; the others start at 0.
    static const std::array<FieldInfo, 9> fields = {{
        {Field::Effect, "effect", 0, kByteMax, FieldList::Effects},
        {Field::Power, "power", 0, kByteMax, FieldList::None},
        {Field::Type, "type", 0, kByteMax, FieldList::Types},
        {Field::Accuracy, "accuracy", 0, kByteMax, FieldList::None},
        {Field::PP, "pp", 0, kPPMax, FieldList::None},
        {Field::Chance, "chance", 0, kByteMax, FieldList::None},
        {Field::Target, "target", 0, kByteMax, FieldList::Targets},
        {Field::Priority, "priority", -128, 127, FieldList::None},
        {Field::Flags, "flags", 0, kByteMax, FieldList::None},
    }};
    return fields;
}

const FieldInfo& InfoOf(Field field)
{
    return Fields()[static_cast<std::size_t>(field)];
}

// SetFieldValue writes through this mapping, while FieldValue takes most values from the parsed
// fields, so both must mean the same byte for a field.
int FieldByteIndex(Field field)
{
    switch (field) {
    case Field::Effect:
        return kEffectByte;
    case Field::Power:
        return kPowerByte;
    case Field::Type:
        return kTypeByte;
    case Field::Accuracy:
        return kAccuracyByte;
    case Field::PP:
        return kPPByte;
    case Field::Chance:
        return kHiddenByte;
    case Field::Target:
        return kTargetByte;
    case Field::Priority:
        return kPriorityByte;
    case Field::Flags:
        return kFlagsByte;
    }
    return kFlagsByte;
}

Record ParseFullRecord(std::string_view raw12)
{
    if (raw12.size() != static_cast<std::size_t>(kRecordSize))
        throw EditorError("An attack record must be " + std::to_string(kRecordSize) + " bytes.");
    Record r;
    r.raw = std::string(raw12);
    // ParseRecord takes hex text, so the raw bytes are converted first. raw holds the record's
    // full content; fields is derived from it and has to be parsed again whenever a byte it covers
    // changes.
    r.fields = ParseRecord(BytesToHex(r.raw));
    return r;
}

int FieldValue(const Record& record, Field field)
{
    const AttackRecord& f = record.fields;
    switch (field) {
    case Field::Effect:
        return f.effect;
    case Field::Power:
        return f.power;
    case Field::Type:
        return f.type;
    case Field::Accuracy:
        return f.accuracy;
    case Field::PP:
        return f.pp;
    case Field::Chance:
        return f.hidden;
    case Field::Target:
        return f.target;
    case Field::Priority:
        // The byte is read as signed, so 0xFF gives -1 and 0x80 gives -128, in step with the range
        // in Fields. Flags go through unsigned char instead, since a plain char may be signed and
        // would turn 0x80 into -128.
        return static_cast<std::int8_t>(record.raw[kPriorityByte]);
    case Field::Flags:
        return static_cast<unsigned char>(record.raw[kFlagsByte]);
    }
    return 0;
}

void SetFieldValue(Record& record, Field field, int value)
{
    const FieldInfo& info = InfoOf(field);
    if (value < info.min || value > info.max)
        throw EditorError(std::string(info.key) + " must be from " + std::to_string(info.min) + " to " +
                          std::to_string(info.max) + ", not " + std::to_string(value) + ".");
    // Narrowing to a byte stores a negative priority in two's complement: -1 becomes 0xFF, which
    // FieldValue reads back as -1. The range test above keeps larger values from being cut down to
    // their low byte.
    record.raw[static_cast<std::size_t>(FieldByteIndex(field))] =
        static_cast<char>(static_cast<std::uint8_t>(value));
    record.fields = ParseRecord(BytesToHex(record.raw));
}

void SetPadding(Record& record, std::string_view bytes3)
{
    record.raw.replace(9, 3, bytes3.substr(0, 3));
}

std::optional<long long> ParseInteger(std::string_view text) noexcept
{
    // Only a prefix with at least one character after it is taken as hex. 0x alone falls through
    // to the decimal loop, which refuses the x, and so does -0x10, as a sign is accepted for
    // decimal only.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        long long v = 0;
        for (const char c : text.substr(2)) {
            int d = -1;
            if (c >= '0' && c <= '9') d = c - '0';
            if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            if (d < 0) return std::nullopt;
            v = v * 16 + d;
            // Tested after each digit, so v is at most 0xFFFFFFFF before the next multiplication
            // and cannot overflow, however long the text is. 0xFFFFFFFF itself is accepted,
            // 0x100000000 is not.
            if (v > 0xFFFFFFFFLL) return std::nullopt;
        }
        return v;
    }
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    long long v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
        if (v > 0xFFFFFFFFLL) return std::nullopt;
    }
    return negative ? -v : v;
}

// Letter case left out of a UTF-8 text: A-Z and the Latin-1 capitals (U+00C0 to U+00DE but the
// multiplication sign) become small, which is every pair of letters a list file can hold.
std::string FoldCase(std::string_view utf8)
{
    std::string out(utf8);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto b = static_cast<unsigned char>(out[i]);
        if (b >= 'A' && b <= 'Z') {
            out[i] = static_cast<char>(b + 32);
        } else if (b == 0xC3 && i + 1 < out.size()) {
            const auto next = static_cast<unsigned char>(out[i + 1]);
            // In UTF-8 these capitals are C3 followed by 80 to 9E, and their small letters lie 32
            // higher in the second byte: C3 84 becomes C3 A4. The length of the text never
            // changes.
            if (next >= 0x80 && next <= 0x9E && next != 0x97) out[i + 1] = static_cast<char>(next + 32);
            ++i;
        }
    }
    return out;
}

int ResolveFieldValue(const FieldInfo& info, std::string_view text, const SettingsLists& lists)
{
    const std::string range = std::to_string(info.min) + " to " + std::to_string(info.max);
    // A number wins over a name: text that parses as an integer is never looked up in the list, so
    // an entry whose name is all digits can be reached by its number only.
    if (const auto number = ParseInteger(text)) {
        if (*number < info.min || *number > info.max)
            throw EditorError(std::string(info.key) + " must be from " + range + "; " + std::string(text) +
                              " is refused.");
        return static_cast<int>(*number);
    }
    if (info.list == FieldList::None)
        throw EditorError(std::string(info.key) + " must be a whole number from " + range + ", not '" +
                          std::string(text) + "'.");
    ChooserState chooser;
    chooser.entries = ListOf(info.list, lists);
    chooser.text = Utf8ToDisplay(text);
    // Without an entry of exactly that text, one in another letter case stands for it, as long
    // as only one text of the list matches so.
    if (std::find(chooser.entries.begin(), chooser.entries.end(), chooser.text) == chooser.entries.end()) {
        const std::string folded = FoldCase(text);
        std::vector<std::size_t> matches; // the first entry of each matching text
        // Repeated entries of the same text count once, so with Burn at 3 and at 7, burn has the
        // single match 3. With Burn at 3 and BURN at 7 there are two matches, and burn is refused.
        std::unordered_set<std::string> seen;
        for (std::size_t i = 0; i < chooser.entries.size(); ++i)
            if (FoldCase(DisplayToUtf8(chooser.entries[i])) == folded &&
                seen.insert(chooser.entries[i]).second)
                matches.push_back(i);
        if (matches.size() > 1) {
            // A few are enough to show why; a list could hold thousands.
            constexpr std::size_t kShown = 8;
            std::string candidates;
            for (std::size_t k = 0; k < matches.size() && k < kShown; ++k)
                candidates += (k == 0 ? "'" : ", '") + DisplayToUtf8(chooser.entries[matches[k]]) + "' (" +
                              std::to_string(matches[k]) + ")";
            if (matches.size() > kShown)
                candidates += " and " + std::to_string(matches.size() - kShown) + " more";
            throw EditorError(std::string(info.key) + " '" + std::string(text) +
                              "' matches several entries of " + ListName(info.list) +
                              " when letter case is left out: " + candidates +
                              "; give one exactly, or its number.");
        }
        // The entry's own spelling replaces the typed one, because the rule below compares
        // exactly. With no match the text goes on as typed.
        if (matches.size() == 1) chooser.text = chooser.entries[matches.front()];
    }
    // The window's own rule picks the entry: the first one with exactly that text.
    try {
        return ChooserByte(chooser, info.key);
    } catch (const EditorError&) {
        throw EditorError(std::string(info.key) + " '" + std::string(text) + "' is neither a number from " +
                          range + " nor an entry of " + ListName(info.list) + " (in any letter case).");
    }
}

std::string NameDisagreement(const FieldInfo& info, std::string_view text, int value,
                             const SettingsLists& lists)
{
    const std::string named = ChoiceName(info, value, lists);
    // Exactly the value's own name (which the export writes) always agrees.
    if (text == named) return {};
    const std::string differs = std::string(info.key) + " " + std::to_string(value) + " is '" + named +
                                "', but " + info.key + "_name says '" + std::string(text) + "'";
    if (FoldCase(text) != FoldCase(named)) return differs + "; change both or leave one out.";
    // The same letters in another case: the name means what it means on its own, by the one rule
    // of names (an exact name first, another case only when one entry matches so).
    int meant = -1;
    // ResolveFieldValue may throw here, for instance when several entries match; its message then
    // becomes the returned disagreement instead of leaving as an exception.
    try {
        meant = ResolveFieldValue(info, text, lists);
    } catch (const EditorError& e) {
        return e.what();
    }
    // Texts are compared, not numbers, since a list may repeat an entry: with Burn at 3 and 7,
    // burn resolves to 3 but still agrees with value 7. With BURN at 7 instead, the name BURN
    // beside value 3 resolves to 7 and is reported.
    if (ChoiceName(info, meant, lists) == named) return {};
    return differs + ", which is entry " + std::to_string(meant) + "; change both or leave one out.";
}

std::string ChoiceName(const FieldInfo& info, int value, const SettingsLists& lists)
{
    const std::vector<std::string>& list = ListOf(info.list, lists);
    if (value >= 0 && static_cast<std::size_t>(value) < list.size())
        return DisplayToUtf8(list[static_cast<std::size_t>(value)]);
    return UnlistedChoiceText(static_cast<std::uint8_t>(value));
}

std::string DescribeValue(const FieldInfo& info, int value, const SettingsLists& lists)
{
    std::string text = std::to_string(value);
    if (info.list != FieldList::None) text += " " + ChoiceName(info, value, lists);
    return text;
}

std::vector<std::string> RecordChangeLines(const Record& before, const Record& after,
                                           const SettingsLists& lists)
{
    std::vector<std::string> lines;
    for (const FieldInfo& info : Fields()) {
        const int a = FieldValue(before, info.field);
        const int b = FieldValue(after, info.field);
        if (a != b)
            lines.push_back(std::string(info.key) + " " + DescribeValue(info, a, lists) + " -> " +
                            DescribeValue(info, b, lists));
    }
    // Padding is no Field, so the loop above does not see it; it is compared on its own and shown
    // as hex.
    if (before.padding() != after.padding())
        lines.push_back("padding " + BytesToHex(before.padding()) + " -> " + BytesToHex(after.padding()));
    return lines;
}

AttackNameMatch MatchAttackName(std::string_view text, const std::vector<std::string>& names)
{
    AttackNameMatch exact{{}, true};
    AttackNameMatch folded{{}, false};
    const std::string wanted = FoldCase(text);
    // Both lists are filled in one pass with every matching index, so two attacks of the same name
    // are both returned. Among POUND and Pound, the text Pound gives only 1 as exact, while pound
    // gives 0 and 1 as folded.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == text) exact.attacks.push_back(static_cast<int>(i));
        if (FoldCase(names[i]) == wanted) folded.attacks.push_back(static_cast<int>(i));
    }
    return exact.attacks.empty() ? folded : exact;
}

std::string AttackLabel(int index, std::string_view utf8Name)
{
    return "attack " + std::to_string(index) + " (" + std::string(utf8Name) + ")";
}

} // namespace orvandel
