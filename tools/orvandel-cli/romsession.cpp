// Opening a ROM through the editor library, and the record fields the tool reads and writes.
#include "romsession.h"

#include "cinifile.h"
#include "clierror.h"
#include "editorerror.h"
#include "locator.h"
#include "romjournal.h"
#include "settingslist.h"
#include "textmodule.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

namespace orvandel::cli {
namespace {

// Each search starts again at the front, and a replacement never holds a CR LF, so the loop ends.
// "a\r\nb\r\nc" becomes "a b c"; a lone CR or LF stays as it is.
std::string OneLine(std::string text)
{
    for (std::size_t p; (p = text.find("\r\n")) != std::string::npos;)
        text.replace(p, 2, " ");
    return text;
}

// A game code as the user can read it, whatever bytes the header holds.
std::string Printable(std::string_view bytes)
{
    // The backslash is escaped along with the unprintable bytes, so a "\x" in the result can only
    // come from an escape: the byte 0x00 gives "\x00" and a backslash gives "\x5C".
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F && c != '\\') {
            out.push_back(c);
        } else {
            // An escape takes four characters and the closing zero, so it fits in the buffer for
            // any byte value.
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02X", b);
            out += esc;
        }
    }
    return out;
}

// The returned reference points into lists for effects and targets, so lists must outlive it; the
// type names and the empty list are static. A field without a list gets the empty list, which lets
// callers look entries up without a special case.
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

// "'a'", "'a' or 'b'": the folders searched for a profile.
std::string NoProfileFolders(const std::vector<std::string>& folders)
{
    std::string text;
    // The last folder is joined with "or" and those between with a comma: three folders give 'a',
    // 'b' or 'c'. With a single folder the first test wins, so no joining word appears.
    for (std::size_t i = 0; i < folders.size(); ++i)
        text += (i == 0 ? "'" : i + 1 == folders.size() ? " or '" : ", '") + folders[i] + "'";
    return text;
}

// Only used inside error texts. The default also answers for FieldList::None, but
// ResolveFieldValue refuses such fields before it asks for a name.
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
    // Built once, on the first call, and kept for the whole run, so references handed out through
    // ListOf stay valid.
    static const std::vector<std::string> names(kTypeNames.begin(), kTypeNames.end());
    return names;
}

SettingsLists ReadLists(const std::string& programDir)
{
    const std::vector<std::string> missing = MissingSettingsMessages(programDir);
    if (!missing.empty()) throw CliError(OneLine(missing.front()) + " (looked in '" + programDir + "')");
    SettingsLists lists;
    lists.effects = ReadSettingsList(programDir + "/" + kEffectsFile);
    lists.targets = ReadSettingsList(programDir + "/" + kTargetsFile);
    return lists;
}

// A missing value and "profile" both give the default choice, and "auto" only sets the mode. Other
// text has to split at its first colon into two offsets; if either half fails to parse, the whole
// value is refused, so a choice is never half filled.
TablesChoice ParseTablesOption(const std::optional<std::string>& value)
{
    TablesChoice choice;
    if (!value || *value == "profile") return choice;
    if (*value == "auto") {
        choice.mode = TablesChoice::Mode::Auto;
        return choice;
    }
    const auto colon = value->find(':');
    const auto offset = [](std::string text) -> std::optional<std::int32_t> {
        // A C style prefix is turned into the &H form before parsing, so "0x1F00" is handed on as
        // "&H1F00". A bare "0x" is too short to be rewritten and goes on unchanged.
        if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.replace(0, 2, "&H");
        // Spaces at either end are refused here, before the parser sees the text, so "100: 200" is
        // an error.
        if (!text.empty() && (text.front() == ' ' || text.back() == ' ')) return std::nullopt;
        return ParseOffsetValue(text);
    };
    // Without a colon both halves stay empty, which leads to the same usage error as a half that
    // is no offset.
    const auto name = colon == std::string::npos ? std::nullopt : offset(value->substr(0, colon));
    const auto data = colon == std::string::npos ? std::nullopt : offset(value->substr(colon + 1));
    if (!name || !data)
        throw UsageError("--tables is profile, auto or NAME:DATA with two offsets from 0 to 2147483647 "
                         "(decimal, 0x or &H and hex digits), not '" +
                         *value + "'");
    choice.mode = TablesChoice::Mode::Given;
    choice.given.nameOffset = *name;
    choice.given.dataOffset = *data;
    // The keys are emptied because these offsets come from the command line and not from entries
    // of a profile.
    choice.given.nameKey.clear();
    choice.given.dataKey.clear();
    return choice;
}

namespace {

// The first line of the locator's answer: why it found nothing.
std::string Headline(const LocateResult& located)
{
    // With no line break in the message, find gives npos and substr then returns the whole
    // message.
    return located.message.substr(0, located.message.find('\n'));
}

// Why the profile's tables are not trusted, for a probe that does not trust them.
std::string UntrustedReason(const RomProbe& probe)
{
    // The size is tested first because the references are not counted for a file that large, so
    // the last text, which quotes the two counts, would mislead. The names come next, and missing
    // pointers are the reason left over.
    if (probe.fileSize > kMaxRomSize)
        return "the file is " + std::to_string(probe.fileSize) +
               " bytes, too large to be a GameBoy Advance ROM (at most 32 MiB), so the game's pointers to the "
               "attack tables at the offsets of the profile '" +
               probe.profilePath + "' were not counted";
    if (!probe.namesLookRight)
        return "the attack names at the offsets of the profile '" + probe.profilePath + "' do not look right";
    return "the game does not point at the attack tables at the offsets of the profile '" +
           probe.profilePath + "' (" + std::to_string(probe.nameReferences) +
           " aligned words point at the names and " + std::to_string(probe.dataReferences) +
           " at the records; " + std::to_string(kMinReferences) + " each are needed)";
}

// Only the first text gets the "warning: " prefix; later ones are added after a space, so several
// findings read as one warning on one line.
void AddWarning(std::string& warning, const std::string& text)
{
    warning += (warning.empty() ? "warning: " : " ") + text;
}

// Settles which tables are used in three steps: the tables option picks the offsets, the file's
// identity is compared with what the probe read, and the names at the chosen offsets are checked.
// The OpenedRom is filled from the probe only after the choice is made. Refusals for writing are
// thrown before r is returned, so a caller never holds a ROM it may not write; with force, the
// same finding becomes a warning.
OpenedRom OpenWithoutJournal(const std::string& romPath, const std::vector<std::string>& profileFolders,
                             Access access, bool force, std::string& warning, const TablesChoice& tables)
{
    OpenedRom r;
    r.rom.setRomPath(romPath);
    const bool writing = access == Access::Write;
    RomProbe probe;
    bool namesTold = false; // a warning has already said that the names do not look right
    // Offsets given by hand skip the locator and need no profile: an empty profile path only
    // clears hasProfile and is no error here. The names at those offsets are still checked further
    // down.
    if (tables.mode == TablesChoice::Mode::Given) {
        probe.header = ReadRomHeader(r.rom);
        probe.profilePath = FindProfile(profileFolders, probe.header.gameCode);
        probe.hasProfile = !probe.profilePath.empty();
        probe.offsets = tables.given;
        ProbeTables(r.rom, probe);
        r.tablesFrom = TablesFrom::Given;
    } else {
        cInifile reader;
        probe = ProbeRom(r.rom, profileFolders, reader);
        // This can be empty, so it is tested before it is used. In the default mode the result
        // changes no offsets; it only feeds the hint and the warning about other tables.
        const std::optional<LocateResult> located = LocateUnlessTrusted(r.rom, probe);
        const bool other = located && FoundOtherTables(*located, probe);
        // Found tables replace the profile's only with auto. If other is set and this is not, the
        // mode is therefore the default one, which is why the texts below can suggest --tables
        // auto.
        const bool useLocated = other && tables.mode == TablesChoice::Mode::Auto;
        // Without a profile and without tables to use in its place there are no offsets at all, so
        // force does not help here.
        if (!probe.hasProfile && !useLocated) {
            // A code of the wrong form is reported as such, because naming a profile file to look
            // for would send the user after a file that cannot fit.
            const bool validCode = IsValidGameCode(probe.header.gameCode);
            const std::string why = validCode ? "there is no profile " + probe.header.gameCode + ".ini in " +
                                                    NoProfileFolders(profileFolders)
                                              : "it is not four capital letters or digits";
            std::string hint;
            if (other)
                hint = "; attack tables were found in this ROM (" + FoundTablesText(located->offsets) +
                       "): --tables auto opens it with them";
            else if (tables.mode == TablesChoice::Mode::Auto)
                hint = "; the locator found no attack tables either: " + Headline(*located);
            throw EditorError(std::string(kNoOffsetsMessage) + " (game code '" +
                                  Printable(probe.header.gameCode) + "': " + why + hint + ")",
                              kOffsetErrorTitle);
        }
        if (useLocated) {
            UseFoundTables(r.rom, probe, located->offsets);
            r.tablesFrom = TablesFrom::Located;
        } else if (other) {
            // The profile's tables, though the game uses others: say so, and write only when told to.
            const std::string what = UntrustedReason(probe) +
                                     ", but attack tables were found at other offsets (" +
                                     FoundTablesText(located->offsets) + ")";
            if (writing && !force)
                throw CliError(what + ". Nothing was written: --tables auto writes into the tables found, "
                                      "--force into the profile's.");
            AddWarning(warning, what + "; these are the profile's (--tables auto uses the ones found).");
            // Remembers that the reason just given was, or included, the names, so the check at
            // the end does not say it twice. With a file over the size limit the reason names the
            // size, yet the flag is still set when the names look wrong.
            namesTold = !probe.namesLookRight;
        } else if (tables.mode == TablesChoice::Mode::Auto && !probe.trusted && probe.namesLookRight) {
            // Names that look right but that nothing points at, and nothing else found.
            const std::string what =
                UntrustedReason(probe) + (located->verdict == LocateVerdict::TooLarge
                                              ? ", nor were other tables looked for."
                                              : ", and the locator found no others: " + Headline(*located));
            // Applies to auto alone: the default mode goes on with the profile's tables in this
            // case, without a word about the missing pointers. Names that look wrong are left to
            // the check after the identity test.
            if (writing && !force)
                throw CliError(what + " Nothing was written (--force writes into the profile's tables).");
            AddWarning(warning, what);
        }
    }
    r.header = probe.header;
    r.profilePath = probe.profilePath;
    r.hasProfile = probe.hasProfile;
    // Every later write checks that it writes into this file. Taken after the probe, so that the
    // probe's own refusals speak first, and held to what the probe read: a file swapped while it
    // was opened is refused here rather than written with another game's offsets.
    const RomIdentity identity = r.rom.ReadIdentity();
    if (identity.size != probe.fileSize || identity.gameCode != r.header.gameCode ||
        identity.revision != r.header.revision)
        throw RomReplacedError();
    // Set only after the comparison has passed, so the identity that later writes are held to
    // belongs to the file the offsets were chosen for.
    r.rom.setIdentity(identity);
    r.offsets = probe.offsets;
    r.fileSize = probe.fileSize;
    r.namesLookRight = probe.namesLookRight;
    // Runs for each source of the offsets, including those given by hand, so --force is needed to
    // write over names that do not look right whichever way the tables were chosen.
    if (!r.namesLookRight) {
        const std::string what =
            r.tablesFrom == TablesFrom::Given
                ? std::string("the attack names at the offsets given with --tables do not look right")
                : "the attack names at the offsets of the profile '" + r.profilePath +
                      "' do not look right; the profile may not fit this revision of the game, "
                      "or the ROM is modified";
        if (writing && !force)
            throw CliError(what +
                           ". Writing could damage the ROM, so nothing was written (--force writes anyway).");
        if (!namesTold) AddWarning(warning, what + ".");
    }
    // Computed last, from the final offsets. ReadNames and ReadRecord work from these two tables,
    // so changing r.offsets afterwards would not move what they read.
    r.nameOffsets = NameOffsetTable(r.offsets.nameOffset);
    r.dataOffsets = DataOffsetTable(r.offsets.dataOffset);
    return r;
}

} // namespace

OpenedRom OpenRom(const std::string& romPath, const std::vector<std::string>& profileFolders, Access access,
                  bool force, std::string& warning, const TablesChoice& tables)
{
    // A journal left by an interrupted import puts the ROM back before anything reads it. What it
    // did is said even when the command then fails, so it goes in front of that failure too.
    const std::string recovered = RecoverJournal(romPath).message;
    // The recovery above stands outside the try: if it fails itself, its error goes up unchanged
    // and the ROM is not opened.
    try {
        OpenedRom r = OpenWithoutJournal(romPath, profileFolders, access, force, warning, tables);
        // Each warning on its own line, as Warn prints them.
        if (!recovered.empty()) warning = recovered + (warning.empty() ? "" : "\norvandel-cli: " + warning);
        return r;
    } catch (const EditorError& e) {
        // With nothing recovered the exception is thrown on as it is, which keeps its type and
        // title for the caller. Otherwise it turns into a CliError, whose text must then carry the
        // title itself.
        if (recovered.empty()) throw;
        // What was put back comes first; the window's own title then leads the failure, as the
        // dispatcher would have shown it.
        const std::string title = e.title() == kProgramTitle ? "" : e.title() + ": ";
        throw CliError(recovered + " " + title + e.what());
    } catch (const std::exception& e) {
        if (recovered.empty()) throw;
        throw CliError(recovered + " " + e.what());
    }
}

// The rows must stand in the order of the Field enum, because InfoOf uses the enum value as an
// index. This order is also the one in which RecordChangeLines reports changes. Priority is the
// one signed field; the others start at 0.
const std::array<FieldInfo, 9>& Fields()
{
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
    // Constant time lookup that relies on row n describing the enum value n: Field::Type is 2 and
    // finds the third row. A new field needs its row at the same place.
    return Fields()[static_cast<std::size_t>(field)];
}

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
    // Reached only by a value outside the enum, as each named field returns above.
    return kFlagsByte;
}

Record ParseFullRecord(std::string_view raw12)
{
    // The length is settled here once, so that the later reads of single bytes and of the padding
    // at 9 to 11 stay inside raw.
    if (raw12.size() != static_cast<std::size_t>(kRecordSize))
        throw CliError("An attack record must be " + std::to_string(kRecordSize) + " bytes.");
    Record r;
    r.raw = std::string(raw12);
    // The fields are derived from raw and never the other way round; raw is the copy that gets
    // compared and written.
    r.fields = ParseRecord(BytesToHex(r.raw));
    return r;
}

// index is the attack number and also the place in dataOffsets; it is not checked here, so the
// caller must keep it inside the table.
Record ReadRecord(const OpenedRom& rom, int index)
{
    const std::string hex = rom.rom.ReadHexAt(
        EvenHex(static_cast<std::uint32_t>(rom.dataOffsets[static_cast<std::size_t>(index)])), kRecordSize);
    return ParseFullRecord(HexToBytes(hex));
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
        // Read as a signed byte, so 0xFF is -1 and 0x80 is -128. The flags below go through
        // unsigned char instead, where 0xFF is 255, because plain char may be signed or not.
        return static_cast<std::int8_t>(record.raw[kPriorityByte]);
    case Field::Flags:
        return static_cast<unsigned char>(record.raw[kFlagsByte]);
    }
    return 0;
}

void SetFieldValue(Record& record, Field field, int value)
{
    // The range is checked before anything changes, so a refused value leaves the record
    // untouched, and the narrowing to one byte below loses nothing.
    const FieldInfo& info = InfoOf(field);
    if (value < info.min || value > info.max)
        throw CliError(std::string(info.key) + " must be from " + std::to_string(info.min) + " to " +
                       std::to_string(info.max) + ", not " + std::to_string(value) + ".");
    // A negative priority is stored in two's complement: -1 becomes 0xFF, which FieldValue reads
    // back as -1.
    record.raw[static_cast<std::size_t>(FieldByteIndex(field))] =
        static_cast<char>(static_cast<std::uint8_t>(value));
    // Parsed again from the changed bytes, so that fields and raw do not drift apart. Code that
    // changes raw directly has to do the same.
    record.fields = ParseRecord(BytesToHex(record.raw));
}

void SetPadding(Record& record, std::string_view bytes3)
{
    // bytes3 must hold at least three bytes: extra ones are cut off, but fewer would shorten the
    // record below its 12. The fields are not parsed again, as the padding lies behind the bytes
    // they are read from.
    record.raw.replace(9, 3, bytes3.substr(0, 3));
}

std::optional<long long> ParseInteger(std::string_view text) noexcept
{
    // The prefix has to come first and be followed by a digit or more. "0x1F" gives 31, while
    // "-0x1F" and a bare "0x" fall through to the decimal part and are refused at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        long long v = 0;
        for (const char c : text.substr(2)) {
            int d = -1;
            if (c >= '0' && c <= '9') d = c - '0';
            if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            if (d < 0) return std::nullopt;
            v = v * 16 + d;
            // Testing after each digit keeps v small enough that the next step cannot overflow,
            // however long the text is. The limit itself, 4294967295, is still accepted.
            if (v > 0xFFFFFFFFLL) return std::nullopt;
        }
        return v;
    }
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // Catches the empty text and also a sign that stands alone.
    if (text.empty()) return std::nullopt;
    long long v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
        if (v > 0xFFFFFFFFLL) return std::nullopt;
    }
    // The limit applies to the digits without their sign, so results lie from -4294967295 to
    // 4294967295; the narrower range of a field is the caller's to check.
    return negative ? -v : v;
}

namespace {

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
            // In UTF-8 these capitals and their small letters share the lead byte 0xC3 and differ
            // by 32 in the second byte: 0xC3 0x89 (É) becomes 0xC3 0xA9 (é). The length of the
            // text never changes.
            if (next >= 0x80 && next <= 0x9E && next != 0x97) out[i + 1] = static_cast<char>(next + 32);
            ++i;
        }
    }
    return out;
}

} // namespace

int ResolveFieldValue(const FieldInfo& info, std::string_view text, const SettingsLists& lists)
{
    const std::string range = std::to_string(info.min) + " to " + std::to_string(info.max);
    // Numbers are tried first, so a list entry whose name is itself a number cannot be chosen by
    // that name: "10" always means the value 10. The range is compared in long long, before the
    // cast to int.
    if (const auto number = ParseInteger(text)) {
        if (*number < info.min || *number > info.max)
            throw CliError(std::string(info.key) + " must be from " + range + "; " + std::string(text) +
                           " is refused.");
        return static_cast<int>(*number);
    }
    if (info.list == FieldList::None)
        throw CliError(std::string(info.key) + " must be a whole number from " + range + ", not '" +
                       std::string(text) + "'.");
    // Entries are kept in the display encoding of the list, so the typed UTF-8 text is converted
    // for the exact comparison. Folding works on UTF-8, so there the entries are converted
    // instead.
    ChooserState chooser;
    chooser.entries = ListOf(info.list, lists);
    chooser.text = Utf8ToDisplay(text);
    // Without an entry of exactly that text, one in another letter case stands for it, as long
    // as only one text of the list matches so.
    if (std::find(chooser.entries.begin(), chooser.entries.end(), chooser.text) == chooser.entries.end()) {
        const std::string folded = FoldCase(text);
        std::vector<std::size_t> matches; // the first entry of each matching text
        // A text that stands in the list several times counts once, so repeated entries alone do
        // not make a name ambiguous; the position kept is the first.
        std::unordered_set<std::string> seen;
        for (std::size_t i = 0; i < chooser.entries.size(); ++i)
            if (FoldCase(DisplayToUtf8(chooser.entries[i])) == folded &&
                seen.insert(chooser.entries[i]).second)
                matches.push_back(i);
        if (matches.size() > 1) {
            // A few are enough to show why; a list could hold thousands.
            constexpr std::size_t kShown = 8;
            // Each candidate is shown with its position in the list, which is the number to give
            // instead. With ten matches, eight are listed and "and 2 more" follows.
            std::string candidates;
            for (std::size_t k = 0; k < matches.size() && k < kShown; ++k)
                candidates += (k == 0 ? "'" : ", '") + DisplayToUtf8(chooser.entries[matches[k]]) + "' (" +
                              std::to_string(matches[k]) + ")";
            if (matches.size() > kShown)
                candidates += " and " + std::to_string(matches.size() - kShown) + " more";
            throw CliError(std::string(info.key) + " '" + std::string(text) + "' matches several entries of " +
                           ListName(info.list) + " when letter case is left out: " + candidates +
                           "; give one exactly, or its number.");
        }
        // Takes over the spelling of the list, so the exact match below succeeds. With no match
        // the text stays as typed and is left for the chooser to judge.
        if (matches.size() == 1) chooser.text = chooser.entries[matches.front()];
    }
    // The window's own rule picks the entry: the first one with exactly that text.
    try {
        return ChooserByte(chooser, info.key);
    } catch (const EditorError&) {
        throw CliError(std::string(info.key) + " '" + std::string(text) + "' is neither a number from " +
                       range + " nor an entry of " + ListName(info.list) + " (in any letter case).");
    }
}

bool NameIsValue(const FieldInfo& info, std::string_view text, int value, const SettingsLists& lists)
{
    // Both sides are folded, so "fire" agrees with "Fire". A value beyond the end of the list is
    // compared with the text shown for unlisted values.
    return FoldCase(text) == FoldCase(ChoiceName(info, value, lists));
}

std::string ChoiceName(const FieldInfo& info, int value, const SettingsLists& lists)
{
    const std::vector<std::string>& list = ListOf(info.list, lists);
    // The value is the position in the list. A list may be shorter than the range of its field, so
    // a valid byte such as 200 can have no entry and gets the substitute text.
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
    // No FieldInfo covers the padding, so it is compared on its own and shown as hex; without
    // this, a change to those bytes alone would go unreported.
    if (before.padding() != after.padding())
        lines.push_back("padding " + BytesToHex(before.padding()) + " -> " + BytesToHex(after.padding()));
    return lines;
}

std::string AttackLabel(int index, std::string_view utf8Name)
{
    return "attack " + std::to_string(index) + " (" + std::string(utf8Name) + ")";
}

std::vector<std::string> ReadNames(const OpenedRom& rom)
{
    std::vector<std::string> names;
    names.reserve(kAttackEntries);
    // Puts attack 0 in front of the names read from the ROM, so that the position in the result
    // equals the attack number.
    names.emplace_back(kNoAttack);
    for (const std::string& name : ReadAttackNames(rom.rom, rom.nameOffsets))
        names.push_back(DisplayToUtf8(name));
    return names;
}

} // namespace orvandel::cli
