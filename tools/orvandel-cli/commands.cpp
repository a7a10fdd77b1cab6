// The ROM commands that look at or change one thing: info, list, show, set and rename.
#include "commands.h"
#include "cli.h"
#include "clierror.h"
#include "descriptioncli.h"
#include "editorerror.h"
#include "heldwrite.h"
#include "json.h"
#include "locator.h"
#include "options.h"
#include "rename.h"
#include "settingslist.h"
#include "tablefile.h"
#include "textmodule.h"

#include <optional>
#include <ostream>

namespace orvandel::cli {
namespace {

// Requires exactly count arguments and throws UsageError otherwise. With too few it can't tell
// which one was left out, so what names the candidates, as in "ROM or ATTACK".
void ExpectPositional(const Options& options, std::size_t count, const char* what)
{
    if (options.positional().size() < count) throw UsageError(std::string("missing ") + what);
    // The first surplus argument sits at index count, since indexes start at 0: with count 1, a
    // second argument is positional()[1] and is the one quoted.
    if (options.positional().size() > count)
        throw UsageError("unexpected argument '" + options.positional()[count] + "'");
}

// The locator's answer in one line, beside the offsets in use.
std::string LocatorVerdict(const LocateResult& located, const TableOffsets& inUse)
{
    // Only Found reads the located offsets. NotFound breaks out to the return after the switch,
    // which also gives the function a result on every path.
    switch (located.verdict) {
    case LocateVerdict::Found:
        return "found names at " + OffsetText(located.offsets.nameOffset) + ", records at " +
               OffsetText(located.offsets.dataOffset) +
               (located.agreesWith(inUse) ? ", the offsets in use" : ", not the offsets in use");
    case LocateVerdict::Ambiguous:
        return "ambiguous, more than one candidate table; none chosen ('orvandel-cli locate' lists them)";
    case LocateVerdict::TooLarge:
        return "not run, the file is larger than 32 MiB";
    case LocateVerdict::NotFound:
        break;
    }
    return "no attack tables found ('orvandel-cli locate' says why)";
}

} // namespace

std::string OffsetText(std::int64_t offset)
{
    // The hex half is made from the low 32 bits and the decimal half from the whole value, so the
    // two agree for offsets from 0 to 0xFFFFFFFF.
    return "&H" + EvenHex(static_cast<std::uint32_t>(offset)) + " (" + std::to_string(offset) + ")";
}

TablesChoice TablesOf(const Options& options)
{
    // Without --tables the value is an empty optional, and ParseTablesOption turns that into the
    // default choice.
    return ParseTablesOption(options.value("--tables"));
}

void Warn(Context& ctx, const std::string& warning)
{
    // PrintMessages splits at kMessageBreak, so one warning may carry several joined messages. It
    // goes to ctx.err directly and not through ctx.out, so it is seen even if the command fails
    // afterwards.
    if (!warning.empty()) PrintMessages(ctx.err, warning);
}

std::string ProgramDirOf(const Context& ctx, const Options& options)
{
    // Kept as an optional so that an option left out, which falls back to ctx.programDir, stays
    // distinct from one given with an empty name, which is refused.
    const auto dir = options.value("--profiles");
    // An empty name would stand for the root folder's ini/ and lists: surely not what was meant.
    if (dir && dir->empty()) throw UsageError("--profiles needs a folder name");
    return dir.value_or(ctx.programDir);
}

std::vector<std::string> ProfileFoldersOf(const Context& ctx, const Options& options)
{
    // Resolved before the branch so that an empty --profiles name is refused in either case.
    const std::string dir = ProgramDirOf(ctx, options);
    if (options.has("--profiles")) return {dir + "/ini"};
    return ProfileFolders(dir);
}

std::unique_ptr<RomSession> OpenCommandRom(Context& ctx, const Options& options, const std::string& path,
                                           Access access)
{
    // --tables is parsed while the arguments are being built, so a bad value is refused before the
    // ROM is touched.
    return OpenCommandRom(ctx, options, path, access, TablesOf(options));
}

std::unique_ptr<RomSession> OpenCommandRom(Context& ctx, const Options& options, const std::string& path,
                                           Access access, const TablesChoice& tables)
{
    // --force is asked about only for a write; the commands here that open with Access::Read do
    // not declare that option.
    const bool write = access == Access::Write;
    std::string warning;
    std::unique_ptr<RomSession> rom = OpenRom(path, ProfileFoldersOf(ctx, options), access,
                                              write && options.has("--force"), warning, tables);
    // OpenRom fills warning and it is printed only once the call has returned; if the open throws,
    // the error is reported without it. The history is set up before the session is handed back,
    // so it is in place for the caller's first write.
    Warn(ctx, warning);
    if (write) UseHistory(*rom, options);
    return rom;
}

std::vector<std::string> SettingsListFoldersOf(const Context& ctx, const Options& options)
{
    // Unlike the profiles, the lists lie in the folder itself, so DIR is used here without the
    // "/ini" that ProfileFoldersOf adds.
    const std::string dir = ProgramDirOf(ctx, options);
    if (options.has("--profiles")) return {dir};
    return SettingsListFolders(dir);
}

int ParseAttackIndex(const std::string& text)
{
    // ParseInteger accepts more spellings than an index should have, so a leading plus and the 0x
    // prefixes are refused here. Show is more generous: AttackNumber takes hex as well.
    const auto number = ParseInteger(text);
    if (!number || text[0] == '+' || text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0)
        throw CliError("the attack index must be a number from 0 to " + std::to_string(kAttackCount) +
                       ", not '" + text + "'.");
    // The upper bound is inclusive because entry 0 comes on top of the kAttackCount attacks: 354
    // passes and 355 is refused. The cast to int below relies on this check.
    if (*number < 0 || *number > kAttackCount)
        throw CliError("there is no attack " + text + "; the indexes run from 0 to " +
                       std::to_string(kAttackCount) + ".");
    return static_cast<int>(*number);
}

void Info(const Args& args, Context& ctx)
{
    // The flag beside each option name says whether a value follows it on the command line.
    const Options options(args, {{"--profiles", true}, {"--tables", true}});
    ExpectPositional(options, 1, "ROM");
    const std::unique_ptr<RomSession> rom =
        OpenCommandRom(ctx, options, options.positional()[0], Access::Read);
    std::string& o = ctx.out;
    // Paths are bytes: one that is not UTF-8, or holds control characters, is shown escaped.
    o += "file: " + EscapedText(rom->path()) + "\n";
    o += "size: " + std::to_string(rom->fileSize()) + " bytes\n";
    o += "game code: " + rom->header().gameCode + "\n";
    o += "revision: " + std::to_string(rom->header().revision) + "\n";
    o += "profile: " + (rom->hasProfile() ? EscapedText(rom->profilePath()) : "none for this game code") +
         "\n";
    // The lists that show, set and the table commands name values with.
    const std::vector<std::string> listFolders = SettingsListFoldersOf(ctx, options);
    for (const auto& [label, name] :
         {std::pair{"effects list: ", kEffectsFile}, std::pair{"targets list: ", kTargetsFile}}) {
        // An empty path means that no folder holds the list. That is reported as "none found" and
        // does not fail the command.
        const std::string path = FindSettingsList(listFolders, name);
        o += label + (path.empty() ? std::string("none found") : EscapedText(path)) + "\n";
    }
    // Tells where the offsets in use came from. The key matters only when the profile supplied
    // them, so the other two cases leave it out.
    const auto from = [&rom](const std::string& key) {
        switch (rom->tablesFrom()) {
        case TablesFrom::Located:
            return std::string(", found by the locator");
        case TablesFrom::Given:
            return std::string(", given with --tables");
        case TablesFrom::Profile:
            break;
        }
        return ", key " + key;
    };
    const TableOffsets& offsets = rom->offsets();
    o += "name offset: " + OffsetText(offsets.nameOffset) + from(offsets.nameKey) + "\n";
    o += "data offset: " + OffsetText(offsets.dataOffset) + from(offsets.dataKey) + "\n";
    o += std::string("name table: ") + (rom->namesLookRight() ? "looks right" : "does not look right") + "\n";
    // The locator's answer is set against the offsets in use, so a ROM whose profile points
    // elsewhere shows up as "not the offsets in use".
    o += "locator: " + LocatorVerdict(rom->Locate(), offsets) + "\n";
    o += "description table: " + DescriptionTableText(*rom) + "\n";
}

void List(const Args& args, Context& ctx)
{
    const Options options(args, {{"--profiles", true}, {"--tables", true}});
    ExpectPositional(options, 1, "ROM");
    const std::unique_ptr<RomSession> rom =
        OpenCommandRom(ctx, options, options.positional()[0], Access::Read);
    // The position in names is the attack's number, with entry 0 included, so the first column can
    // be passed to show, set or rename as it stands.
    const std::vector<std::string> names = rom->NamesUtf8();
    // One line per attack whatever its name holds: a line break in it is shown as \r\n.
    for (std::size_t i = 0; i < names.size(); ++i)
        ctx.out += std::to_string(i) + "\t" + EscapedText(names[i]) + "\n";
}

void Show(const Args& args, Context& ctx)
{
    const Options options(args, {{"--profiles", true}, {"--tables", true}, {"--json", false}});
    ExpectPositional(options, 2, "ROM or ATTACK");
    const std::string& attack = options.positional()[1];
    // A number past the end fails here, before any file is opened. A name can't be resolved yet,
    // because the names are in the ROM; number then stays empty until AttackByName is called
    // below.
    const std::optional<int> number = AttackNumber(attack);
    const SettingsLists lists = ReadLists(SettingsListFoldersOf(ctx, options));
    const std::unique_ptr<RomSession> rom =
        OpenCommandRom(ctx, options, options.positional()[0], Access::Read);
    const std::vector<std::string> names = rom->NamesUtf8();
    const int index = number ? *number : AttackByName(attack, names);
    const Record record = rom->ReadRecord(index);
    std::string& o = ctx.out;
    if (options.has("--json")) {
        // The entry an export gives this attack.
        const std::optional<std::string> description = DescriptionUtf8(*rom, index);
        // The warning goes to standard error and the entry is still printed, so standard output
        // holds nothing but the JSON.
        if (!description) Warn(ctx, "description: " + UnknownDescriptionText(rom->Descriptions()));
        o += TableEntryJson({index, names[static_cast<std::size_t>(index)], record, description}, lists) +
             "\n";
        return;
    }
    o +=
        "attack: " + std::to_string(index) + " " + EscapedText(names[static_cast<std::size_t>(index)]) + "\n";
    o += "offset: " + OffsetText(rom->dataOffsets()[static_cast<std::size_t>(index)]) + "\n";
    for (const FieldInfo& info : Fields())
        o += std::string(info.key) + ": " + DescribeValue(info, FieldValue(record, info.field), lists) + "\n";
    o += "bytes: " + BytesToHex(record.raw) + "\n";
    o += DescriptionBlock(*rom, index);
}

// Tries &H, then 0x, then plain decimal. Text that fits none of them gives nullopt and is looked
// up as a name by Show, including a bare "0x" or a prefix followed by something other than hex
// digits.
std::optional<int> AttackNumber(const std::string& text)
{
    std::optional<long long> number;
    const auto hexDigits = [](std::string_view digits) -> std::optional<long long> {
        // Eight hex digits make at most 4294967295, which fits a long long, so stoll can't throw
        // out_of_range. "&H1F" arrives as "1F" and gives 31.
        if (digits.empty() || digits.size() > 8 || !IsHexText(digits)) return std::nullopt;
        return std::stoll(std::string(digits), nullptr, 16);
    };
    if (text.size() > 2 && text[0] == '&' && (text[1] == 'H' || text[1] == 'h')) {
        number = hexDigits(std::string_view(text).substr(2));
    } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        number = hexDigits(std::string_view(text).substr(2));
    } else if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) {
        // More than nine digits could overflow stoll, so the first number out of range is put in
        // their place: "99999999999" becomes 355 and fails the check below, whose message still
        // quotes the text as typed.
        number = text.size() > 9 ? kAttackCount + 1 : std::stoll(text);
    }
    if (!number) return std::nullopt;
    // No lower bound is needed: a minus sign is neither a decimal nor a hex digit, so none of the
    // branches gives a negative number.
    if (*number > kAttackCount)
        throw CliError("there is no attack " + text + "; the indexes run from 0 to " +
                       std::to_string(kAttackCount) + ".");
    return static_cast<int>(*number);
}

int AttackByName(const std::string& text, const std::vector<std::string>& names)
{
    // Several attacks of that name are refused, naming them.
    const AttackNameMatch match = MatchAttackName(text, names);
    // These are attack indexes, and each is also the position of its name in names. One match is
    // the answer, none or several are an error.
    const std::vector<int>& found = match.attacks;
    if (found.size() == 1) return found.front();
    if (found.empty())
        throw CliError("the attack index must be a number from 0 to " + std::to_string(kAttackCount) +
                       " or an attack's name; no attack is named '" + text + "' (in any letter case).");
    // Keeps the message readable when many entries share a name: with 11 matches, eight are
    // listed, followed by " and 3 more".
    constexpr std::size_t kShown = 8;
    std::string candidates;
    for (std::size_t k = 0; k < found.size() && k < kShown; ++k)
        candidates += (k == 0 ? "" : ", ") + AttackLabel(found[k], names[static_cast<std::size_t>(found[k])]);
    if (found.size() > kShown) candidates += " and " + std::to_string(found.size() - kShown) + " more";
    throw CliError("the name '" + text + "' is that of several attacks" +
                   (match.exact ? "" : " when letter case is left out") + ": " + candidates +
                   "; give the attack's number.");
}

// Works in three stages: check every argument, open the ROM and gather all changes in one plan,
// then write the plan and report. A refusal in the first two stages leaves the ROM as it was, so
// new checks belong before the write.
void Set(const Args& args, Context& ctx)
{
    const Options options(args, {{"--profiles", true},
                                 {"--tables", true},
                                 {"--force", false},
                                 {"--no-history", false},
                                 {"--effect", true},
                                 {"--power", true},
                                 {"--type", true},
                                 {"--accuracy", true},
                                 {"--pp", true},
                                 {"--chance", true},
                                 {"--target", true},
                                 {"--priority", true},
                                 {"--flags", true},
                                 {"--description", true},
                                 {"--description-file", true},
                                 {"--in-place", false},
                                 {"--json", false}});
    ExpectPositional(options, 2, "ROM or INDEX");
    // Each field's key doubles as its option name, "--" plus the key, so a field added to Fields()
    // also needs its option in the list above.
    bool any = false;
    for (const FieldInfo& info : Fields())
        any = any || options.has("--" + std::string(info.key));
    if (options.has("--in-place") && !options.has("--description") && !options.has("--description-file"))
        throw UsageError("--in-place goes with --description");
    const std::optional<std::string> typed = TypedDescription(options, ctx);
    if (!any && !typed)
        throw UsageError("no field to set; give at least one of --effect, --power, --type, --accuracy, "
                         "--pp, --chance, --target, --priority, --flags, --description, --description-file");
    const bool json = options.has("--json");
    const int index = ParseAttackIndex(options.positional()[1]);
    // The description is checked before the ROM is opened, as the values are.
    const std::string descriptionBytes = typed ? DescriptionBytes(index, *typed) : std::string();
    const SettingsLists lists = ReadLists(SettingsListFoldersOf(ctx, options));
    // Every value is checked before the ROM is even opened for the write.
    std::vector<std::pair<Field, int>> values;
    // The values are collected in the order of Fields(), whatever order the options were typed in.
    for (const FieldInfo& info : Fields())
        if (const auto text = options.value("--" + std::string(info.key)))
            values.emplace_back(info.field, ResolveFieldValue(info, *text, lists));
    const std::unique_ptr<RomSession> rom =
        OpenCommandRom(ctx, options, options.positional()[0], Access::Write);
    const std::string name = rom->NamesUtf8()[static_cast<std::size_t>(index)];
    // before is kept unchanged beside after: it yields the lines of the report and the bytes the
    // ROM is expected to hold still when the change is written.
    const Record before = rom->ReadRecord(index);
    Record after = before;
    for (const auto& [field, value] : values)
        SetFieldValue(after, field, value);
    const std::string label = AttackLabel(index, name);
    const std::vector<std::string> changes = RecordChangeLines(before, after, lists);
    // Only the bytes that change, each checked to still hold what was read: a change another
    // program made to the record's other bytes meanwhile stays.
    ChangePlan plan{"set", {}, false};
    // A field set to the value it already has leaves the raw bytes equal, so nothing is added to
    // the plan for the record.
    if (after.raw != before.raw)
        plan.changes.push_back(rom->RecordChange(index, before.raw, after.raw, false));
    // Stays empty when no description was typed, so the loops and the count below need no case of
    // their own.
    DescriptionWrites description;
    if (typed) {
        // No value means the present description can't be made out. The command then stops as a
        // whole, so field changes given beside it are not written either.
        const std::optional<std::string> old = DescriptionUtf8(*rom, index);
        if (!old)
            throw CliError("the description cannot be written: " +
                           UnknownDescriptionText(rom->Descriptions()) + ". Nothing was written.");
        description = PlanDescriptionWrites(*rom, {{index, label, *old, *typed, descriptionBytes}},
                                            options.has("--in-place"), true);
        // Field and description changes join the same plan and go out in a single Write. Moving
        // the elements out does not shorten description.changes, so its empty() still tells
        // further down whether the description changed.
        for (EntryChange& c : description.changes)
            plan.changes.push_back(std::move(c));
    }
    // With --json the warnings are part of the printed object, so they are not sent to standard
    // error as well.
    if (!json)
        for (const std::string& warning : description.warnings)
            Warn(ctx, "warning: " + warning);
    // An empty plan skips the write altogether; romWritten then stays false and the summary says
    // that nothing was written.
    if (!plan.changes.empty())
        HoldingSignals(ctx, "the ROM was written", "the change was complete, so all of it is in the ROM",
                       [&] {
                           const WriteOutcome written = rom->Write(plan);
                           // Set as soon as Write returns and before the warnings are printed, so
                           // that a failure from here on is reported as one that came after the
                           // ROM was written.
                           ctx.romWritten = true;
                           WarnLines(ctx, written.warning);
                       });
    std::vector<std::string> lines;
    for (const std::string& line : changes)
        lines.push_back(label + ": " + line);
    for (const std::string& line : description.lines)
        lines.push_back(line);
    // The description counts as one field however many separate changes it takes: a new power and
    // a new description make "2 fields changed."
    const std::size_t count = changes.size() + (description.changes.empty() ? 0 : 1);
    const std::string summary =
        count == 0 ? label + ": no change; nothing written."
                   : std::to_string(count) + (count == 1 ? " field" : " fields") + " changed.";
    if (json) {
        // Builds a JSON array of strings; an empty list gives "[]", so all the keys are present
        // even when nothing changed.
        const auto list = [](const std::vector<std::string>& items) {
            std::string text = "[";
            for (std::size_t k = 0; k < items.size(); ++k)
                text += (k ? ", " : "") + JsonQuote(items[k]);
            return text + "]";
        };
        ctx.out += "{\"index\": " + std::to_string(index) + ", \"changes\": " + list(lines) +
                   ", \"summary\": " + JsonQuote(summary) + ", \"warnings\": " + list(description.warnings) +
                   "}\n";
        return;
    }
    // One line each, whatever the attack's name holds (a line break is shown as \r\n, as list shows it).
    for (const std::string& line : lines)
        ctx.out += EscapedText(line) + "\n";
    ctx.out += EscapedText(summary) + "\n";
}

// The index and the new name are checked before the ROM is opened. The old name is read before the
// write, because the printed line shows both.
void Rename(const Args& args, Context& ctx)
{
    const Options options(
        args, {{"--profiles", true}, {"--tables", true}, {"--force", false}, {"--no-history", false}});
    ExpectPositional(options, 3, "ROM, INDEX or NAME");
    const int index = ParseAttackIndex(options.positional()[1]);
    const std::string& typed = options.positional()[2];
    // Comes before Utf8Length and BuildNameRun, which both work on the text as UTF-8.
    if (!IsValidUtf8(typed)) throw CliError("the new name is not valid UTF-8.");
    try {
        CheckRenamable(index);
    } catch (const EditorError& e) {
        throw CliError(std::string(e.what()) + " (attack 0, \"No Attack\", has no name entry to rename)");
    }
    // Counts characters, not bytes, since the limit in the message below is given in characters.
    // It is taken outside the try so that the handler can use it.
    const std::size_t length = Utf8Length(typed);
    std::string run;
    try {
        run = BuildNameRun(typed);
    } catch (const EditorError& e) {
        // Only the refusal of the name as such gets the hint about its length; other messages pass
        // through unchanged. The string_view makes this a comparison of the text and not of
        // pointers.
        if (std::string_view(e.what()) != kBadNameRefusal) throw CliError(e.what());
        throw CliError(std::string(e.what()) + " (a name has 1 to " + std::to_string(kMaxNameLength) +
                       " characters; this one has " + std::to_string(length) + ")");
    }
    const std::unique_ptr<RomSession> rom =
        OpenCommandRom(ctx, options, options.positional()[0], Access::Write);
    const std::string old = rom->NamesUtf8()[static_cast<std::size_t>(index)];
    // The whole entry is written, so that no byte of the old name stays behind the new one; it
    // must still hold what was read, or another program renamed it meanwhile.
    HoldingSignals(ctx, "the ROM was written", "the change was complete, so all of it is in the ROM", [&] {
        // Unlike Set, this does not look for a difference first: giving an attack the name it
        // already has still goes through Write. run holds hex digits, hence HexToBytes.
        const WriteOutcome written =
            rom->Write({"rename", {rom->NameChange(index, HexToBytes(run), true)}, false});
        ctx.romWritten = true;
        WarnLines(ctx, written.warning);
    });
    // The label is escaped for the terminal, while JsonQuote puts both names in quotes, so that
    // blanks at either end of a name can be seen.
    ctx.out +=
        EscapedText(AttackLabel(index, old)) + ": name " + JsonQuote(old) + " -> " + JsonQuote(typed) + "\n";
}

} // namespace orvandel::cli
