// history, undo, redo and diff: a ROM's writes seen and taken back, and two ROMs compared.
#include "cli.h"
#include "clierror.h"
#include "commands.h"
#include "editorerror.h"
#include "heldwrite.h"
#include "history.h"
#include "json.h"
#include "options.h"
#include "readwhole.h"
#include "romdiff.h"
#include "statefolder.h"
#include "undo.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <ctime>
#include <limits>

namespace orvandel::cli {
namespace {

// A count given on the command line: a whole number from 1 up.
std::size_t CountOf(const std::string& text, const char* what)
{
    // Zero, negative numbers and text that is no number are refused here, so the conversion below
    // cannot turn a negative into a huge count. A leading plus is refused even where the number
    // itself would parse.
    const auto number = ParseInteger(text);
    if (!number || *number < 1 || text[0] == '+')
        throw UsageError(std::string(what) + " is a whole number from 1 up, not '" + text + "'");
    return static_cast<std::size_t>(*number);
}

bool Contains(const std::vector<std::int64_t>& numbers, std::int64_t n)
{
    return std::find(numbers.begin(), numbers.end(), n) != numbers.end();
}

// Goes back or forward one write at a time, each step with its own signal hold and its own line of
// output. A run that stops early has therefore reported exactly the steps that are in the ROM.
void UndoOrRedo(const Args& args, Context& ctx, bool redo)
{
    const Options options(
        args, {{"--profiles", true}, {"--tables", true}, {"--force", false}, {"--no-history", false}});
    if (options.positional().empty()) throw UsageError("missing ROM");
    if (options.positional().size() > 2)
        throw UsageError("unexpected argument '" + options.positional()[2] + "'");
    const std::size_t count = options.positional().size() == 2 ? CountOf(options.positional()[1], "N") : 1;
    const std::unique_ptr<RomSession> rom =
        OpenCommandRom(ctx, options, options.positional()[0], Access::Write);
    const char* verb = redo ? "redid" : "undid";
    // HoldingSignals sets ctx.signalled when a signal came during a step that succeeded. That step
    // is still reported, and no further one begins: with N = 5 and a signal during step 2, steps 1
    // and 2 are done and 3 to 5 are not started.
    for (std::size_t done = 0; done < count && ctx.signalled == 0; ++done) {
        // Declared outside the lambda, which returns nothing, so that the report below can read
        // it.
        UndoOutcome outcome;
        try {
            HoldingSignals(ctx, "the ROM was written",
                           std::string("the ") + (redo ? "redo" : "undo") +
                               " was complete, so all of it is in the ROM",
                           [&] {
                               outcome = UndoNewest(*rom, redo);
                               // Reached only when UndoNewest returned. For failures that leave
                               // the ROM written, HoldingSignals sets the flag itself.
                               ctx.romWritten = true;
                           });
        } catch (const EditorError& e) {
            // Nothing was undone by this command yet, so the failure is passed on whole. From the
            // second step on it becomes a warning, and the lines of the earlier steps are kept.
            if (done == 0) throw;
            // What went back before stays, and is reported; the refusal ends the command with 1.
            Warn(ctx, e.what());
            ctx.status = kExitFailed;
            break;
        }
        ctx.out += std::string(verb) + " #" + std::to_string(outcome.of) + ": " + outcome.what + "\n";
        WarnLines(ctx, outcome.warning);
    }
}

// Both ROMs opened and compared; the status says whether they differ.
void Compare(const Options& options, Context& ctx)
{
    const SettingsLists lists = ReadLists(SettingsListFoldersOf(ctx, options));
    // Each ROM through its own tables: the profile's where the game points at them, else the
    // ones the locator finds, so that a hack that moved its tables compares with its base.
    TablesChoice tables;
    tables.mode = TablesChoice::Mode::Auto;
    // Element 0 is ROM A and element 1 is ROM B, and every pair printed below keeps that order.
    std::unique_ptr<RomSession> roms[2];
    for (int i = 0; i < 2; ++i) {
        roms[i] = OpenCommandRom(ctx, options, options.positional()[static_cast<std::size_t>(i)],
                                 Access::Read, tables);
    }
    if (roms[0]->header().gameCode != roms[1]->header().gameCode)
        throw UsageError("'" + options.positional()[0] + "' is game " + roms[0]->header().gameCode +
                         " and '" + options.positional()[1] + "' is game " + roms[1]->header().gameCode +
                         "; diff compares two ROMs of one game");
    // Holds only attacks that differ, so an empty list means the ROMs compare equal. Both the
    // "equal" member and the exit status rest on that.
    const std::vector<AttackDifference> differences = DiffAttacks(*roms[0], *roms[1]);
    if (options.has("--json")) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const AttackDifference& d : differences) {
            nlohmann::ordered_json item = {{"index", d.attack}, {"name", d.nameA}};
            // name_b appears only when the names differ; a reader of the JSON takes its absence as
            // the same name in both.
            if (d.nameA != d.nameB) item["name_b"] = d.nameB;
            nlohmann::ordered_json fields = nlohmann::ordered_json::object();
            // Only differing fields are entered, each as an array [a, b]: a value of 40 in A and
            // 50 in B gives [40, 50]. When just the names differ, "fields" is an empty object.
            for (const FieldInfo& info : Fields())
                if (const int a = FieldValue(d.recordA, info.field), b = FieldValue(d.recordB, info.field);
                    a != b)
                    fields[info.key] = {a, b};
            // The padding is compared apart from the loop over Fields() and shown as hex text
            // rather than as numbers.
            if (d.recordA.padding() != d.recordB.padding())
                fields["padding"] = {BytesToHex(d.recordA.padding()), BytesToHex(d.recordB.padding())};
            // Both descriptions are dereferenced here and in the text output, so
            // descriptionsDiffer() has to stay false when either ROM has none.
            if (d.descriptionsDiffer()) fields["description"] = {*d.descriptionA, *d.descriptionB};
            item["fields"] = std::move(fields);
            list.push_back(std::move(item));
        }
        const nlohmann::ordered_json doc = {{"a", options.positional()[0]},
                                            {"b", options.positional()[1]},
                                            {"game_code", roms[0]->header().gameCode},
                                            {"equal", differences.empty()},
                                            {"differences", list}};
        // The replace handler puts U+FFFD where a string is not valid UTF-8, as a file name may
        // be. The library's default would throw and lose the whole report.
        ctx.out += doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    } else {
        for (const AttackDifference& d : differences) {
            // Every line of an attack is labelled with its name in ROM A, also when ROM B calls it
            // something else.
            const std::string label = AttackLabel(d.attack, d.nameA);
            if (d.nameA != d.nameB)
                ctx.out +=
                    OneLine(label + ": name " + JsonQuote(d.nameA) + " -> " + JsonQuote(d.nameB)) + "\n";
            for (const std::string& line : RecordChangeLines(d.recordA, d.recordB, lists))
                ctx.out += OneLine(label + ": " + line) + "\n";
            if (d.descriptionsDiffer())
                ctx.out += OneLine(label + ": description " + JsonQuote(*d.descriptionA) + " -> " +
                                   JsonQuote(*d.descriptionB)) +
                           "\n";
        }
        // Counts attacks, not lines: one attack with a new name and two changed fields is still
        // one. Equal ROMs print nothing in this form, and only the status tells.
        if (!differences.empty())
            ctx.out += std::to_string(differences.size()) +
                       (differences.size() == 1 ? " attack differs.\n" : " attacks differ.\n");
    }
    ctx.status = differences.empty() ? kExitOk : kExitFailed;
}

} // namespace

// Gives each line of the text its own warning. An empty text gives none, and a line break at the
// end adds no empty warning: "a\nb" warns twice, and so does "a\nb\n".
void WarnLines(Context& ctx, const std::string& warning)
{
    std::size_t at = 0;
    for (std::size_t end; at < warning.size(); at = end + 1) {
        end = warning.find('\n', at);
        // The last line has no line break after it. Left at npos, end + 1 would wrap to 0 and the
        // loop would start over for ever.
        if (end == std::string::npos) end = warning.size();
        Warn(ctx, warning.substr(at, end - at));
    }
}

void UseHistory(RomSession& rom, const Options& options)
{
    // The folder has to be the one History() passes to HistoryPath, or the entries written here
    // would not be found there.
    rom.setHistory({!options.has("--no-history"), UserStateFolder(), "cli"});
}

void History(const Args& args, Context& ctx)
{
    const Options options(args, {{"--json", false}, {"-n", true}});
    if (options.positional().empty()) throw UsageError("missing ROM");
    if (options.positional().size() > 1)
        throw UsageError("unexpected argument '" + options.positional()[1] + "'");
    // Without -n the limit is the largest size_t, so the loop below ends at the oldest entry.
    const std::size_t newest =
        options.has("-n") ? CountOf(*options.value("-n"), "-n") : std::numeric_limits<std::size_t>::max();
    const std::string& romPath = options.positional()[0];
    // The ROM is opened for reading only to get its Identity(), from which the path of the log is
    // made. No session is opened, so this command needs no profiles or tables.
    const std::string path = HistoryPath(UserStateFolder(), RomFile::OpenForRead(romPath).Identity());
    const HistoryLog log = ReadHistory(path);
    // Damage is only a warning: the entries that could be read are still listed below.
    if (log.damagedLine != 0)
        Warn(ctx, "warning: line " + std::to_string(log.damagedLine) + " of the history '" + path +
                      "' is damaged (" + log.damage + "); undo and redo stop there.");
    // Replays the whole log, not just the entries that -n lets through, so the undone mark of an
    // entry does not depend on how many are shown.
    const HistoryState state = Replay(log);
    std::size_t shown = 0;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    // Runs from the newest entry back: with entries 1 to 5, -n 2 shows 5 and then 4.
    for (auto it = log.entries.rbegin(); it != log.entries.rend() && shown < newest; ++it, ++shown) {
        const HistoryEntry& e = *it;
        const bool undone = Contains(state.undone, e.number);
        if (options.has("--json")) {
            nlohmann::ordered_json runs = nlohmann::ordered_json::array();
            for (const JournalRun& run : e.runs)
                runs.push_back({{"offset", run.offset},
                                {"old", BytesToHex(run.before)},
                                {"new", BytesToHex(run.after)}});
            nlohmann::ordered_json item = {{"n", e.number},
                                           {"when", IsoTimeText(e.when)},
                                           {"local_time", LocalTimeText(e.when)},
                                           {"program", e.program},
                                           {"command", e.command},
                                           {"what", e.what},
                                           {"undone", undone},
                                           {"runs", runs}};
            // Left out when it is 0, so a script has to treat the member as optional.
            if (e.of != 0) item["of"] = e.of;
            list.push_back(std::move(item));
        } else {
            std::string program = e.program;
            // Pads short names to six characters to keep the columns in line; a longer name is
            // kept whole and pushes the rest to the right.
            program.resize(std::max<std::size_t>(program.size(), 6), ' ');
            ctx.out += OneLine("#" + std::to_string(e.number) + "  " + LocalTimeText(e.when) + "  " +
                               program + "  " + e.what + (undone ? " (undone)" : "")) +
                       "\n";
        }
    }
    // An empty history is told in words only in the text form. With --json the output is an empty
    // array, so a script can always parse it.
    if (!options.has("--json") && log.entries.empty()) ctx.out += "The history of this ROM is empty.\n";
    if (options.has("--json"))
        ctx.out += list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

void Undo(const Args& args, Context& ctx)
{
    UndoOrRedo(args, ctx, false);
}

void Redo(const Args& args, Context& ctx)
{
    UndoOrRedo(args, ctx, true);
}

void Diff(const Args& args, Context& ctx)
{
    const Options options(args, {{"--profiles", true}, {"--json", false}});
    if (options.positional().size() < 2) throw UsageError("missing ROM A or B");
    if (options.positional().size() > 2)
        throw UsageError("unexpected argument '" + options.positional()[2] + "'");
    try {
        Compare(options, ctx);
    } catch (const UsageError&) {
        // Has to stand before the catch-all, so that wrong arguments and ROMs of two different
        // games leave here as UsageError, as in the other commands.
        throw;
    } catch (...) {
        // A ROM that cannot be read is trouble, not a difference: a script reads 1 as "they
        // differ", so this is 2, as diff and cmp give. A diff writes no ROM.
        PrintMessages(ctx.err, FailureMessage(std::current_exception(), false));
        // Drops what Compare had already added, so that a comparison cut short is not printed as
        // if it were a result.
        ctx.out.clear();
        ctx.status = kExitUsage;
    }
}

} // namespace orvandel::cli
