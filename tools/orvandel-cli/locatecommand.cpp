// locate: the attack tables found by the game's pointers to them, as a profile gives them and
// as their starts, with the evidence, beside the profile's offsets when the game has a profile.
#include "cinifile.h"
#include "cli.h"
#include "clierror.h"
#include "commands.h"
#include "descriptions.h"
#include "editorerror.h"
#include "json.h"
#include "locator.h"
#include "options.h"
#include "romjournal.h"
#include "romopen.h"
#include "romsource.h"
#include "saveloadmodul.h"

#include <memory>

namespace orvandel::cli {
namespace {

// The profile's offsets for the ROM's game code, or why there are none.
struct ProfileSide {
    RomHeader header;
    std::string path;
    std::optional<TableOffsets> offsets;
    std::string problem; // no profile, or one that cannot be read
};

ProfileSide ReadProfileSide(const RomSource& rom, const std::vector<std::string>& profileFolders)
{
    ProfileSide side;
    side.header = ReadRomHeader(rom);
    const RomHeader& header = side.header;
    side.path = FindProfile(profileFolders, header.gameCode);
    if (side.path.empty()) {
        side.problem = "none for the game code " +
                       std::string(IsValidGameCode(header.gameCode) ? header.gameCode : "of this ROM");
        return side;
    }
    try {
        cInifile reader;
        side.offsets = ReadProfileOffsets(reader, side.path, header.revision,
                                          ProfileShownName(profileFolders, side.path));
    } catch (const EditorError& e) {
        side.problem = std::string("cannot be read: ") + e.what();
    }
    return side;
}

std::string HeaderWords(const LocateResult& r)
{
    if (r.headerPointsAtNames && r.headerPointsAtRecords)
        return "the word at 0x148 points at the name table, the word at 0x1CC at the data table";
    if (r.headerPointsAtNames)
        return "the word at 0x148 points at the name table, the word at 0x1CC does not";
    if (r.headerPointsAtRecords)
        return "the word at 0x1CC points at the data table, the word at 0x148 does not";
    return "the words at 0x148 and 0x1CC do not point at the tables";
}

// The locator's reasons on one line: the headline, then the candidates after it.
std::string OneLineReasons(const std::string& message)
{
    std::string line;
    std::size_t start = 0;
    for (int n = 0; start <= message.size(); ++n) {
        const std::size_t end = std::min(message.find('\n', start), message.size());
        std::string part = message.substr(start, end - start);
        while (!part.empty() && part.front() == ' ')
            part.erase(0, 1);
        line += (n == 0 ? "" : n <= 2 ? " " : "; ") + part;
        start = end + 1;
    }
    return line;
}

} // namespace

void Locate(const Args& args, Context& ctx)
{
    const Options options(args, {{"--profiles", true}, {"--json", false}});
    if (options.positional().empty()) throw UsageError("missing ROM");
    if (options.positional().size() > 1)
        throw UsageError("unexpected argument '" + options.positional()[1] + "'");
    const std::string& path = options.positional()[0];
    // An interrupted import is put back (or the ROM refused) before anything reads it, as
    // every command that opens a ROM does; what was put back is said also when locating fails,
    // on a line of its own before the failure's.
    const std::string recovered = MessagesOfLines(RecoverJournal(path).message);
    const auto withRecovered = [&recovered](const std::string& what) {
        return recovered.empty() ? what : JoinMessages(recovered, what);
    };
    // One descriptor for every look at the file, and one read of it for both locators, so that
    // the header, the tables and the description table all come from the same file.
    std::unique_ptr<DescriptorSource> rom;
    LocateResult r;
    ProfileSide profile;
    try {
        rom = std::make_unique<DescriptorSource>(path);
        profile = ReadProfileSide(*rom, ProfileFoldersOf(ctx, options));
        r = rom->Locate();
    } catch (const EditorError& e) {
        if (recovered.empty()) throw;
        // The window's own title leads the failure, as the dispatcher would have shown it.
        throw CliError(withRecovered((e.title() == kProgramTitle ? "" : e.title() + ": ") + e.what()));
    } catch (const std::exception& e) {
        if (recovered.empty()) throw;
        throw CliError(withRecovered(e.what()));
    }
    if (!r.found()) throw CliError(withRecovered(OneLineReasons(r.message)));
    Warn(ctx, recovered);

    const bool agrees = profile.offsets && r.agreesWith(*profile.offsets);
    // The description table by its own pointers, beside the profile's key for it.
    const DescriptionLocateResult descriptions = rom->LocateDescriptions();
    std::optional<std::int64_t> profileDescriptions;
    if (profile.offsets) {
        cInifile reader;
        const ProfileDescriptionOffset key =
            ReadProfileDescriptionOffset(reader, profile.path, profile.header.revision);
        if (key.present && key.problem.empty()) profileDescriptions = key.offset;
    }
    const auto descriptionsAgree = [&] {
        return profileDescriptions ? (*profileDescriptions == descriptions.table ? "agrees" : "differs")
                                   : "no key";
    };
    std::string& o = ctx.out;
    if (options.has("--json")) {
        const auto flag = [](bool b) { return b ? "true" : "false"; };
        o += "{\"name_offset\": " + std::to_string(r.offsets.nameOffset) +
             ", \"data_offset\": " + std::to_string(r.offsets.dataOffset) +
             ", \"name_table_start\": " + std::to_string(r.nameTableStart()) +
             ", \"data_table_start\": " + std::to_string(r.offsets.dataOffset) +
             ", \"name_references\": " + std::to_string(r.nameReferences) +
             ", \"data_references\": " + std::to_string(r.dataReferences) +
             ", \"well_formed_names\": " + std::to_string(r.wellFormedNames) +
             ", \"well_formed_records\": " + std::to_string(r.wellFormedRecords) +
             ", \"header_points_at_names\": " + flag(r.headerPointsAtNames) +
             ", \"header_points_at_records\": " + flag(r.headerPointsAtRecords) +
             ", \"candidates\": " + std::to_string(r.candidateCount) + ", \"description_table\": ";
        if (descriptions.found())
            o += "{\"offset\": " + std::to_string(descriptions.table) +
                 ", \"references\": " + std::to_string(descriptions.references) + ", \"profile\": " +
                 (profileDescriptions ? std::to_string(*profileDescriptions) : std::string("null")) + "}";
        else
            o += "null, \"description_table_problem\": " + JsonQuote(descriptions.message);
        o += ", \"profile\": ";
        if (profile.offsets)
            o += "{\"path\": " + JsonQuote(profile.path) +
                 ", \"name_offset\": " + std::to_string(profile.offsets->nameOffset) +
                 ", \"data_offset\": " + std::to_string(profile.offsets->dataOffset) +
                 ", \"agrees\": " + flag(agrees) + "}";
        else
            o += "null";
        o += "}\n";
        return;
    }
    o += "name offset: " + OffsetText(r.offsets.nameOffset) + "\n";
    o += "data offset: " + OffsetText(r.offsets.dataOffset) + "\n";
    // The starts as other tools name them: the name table begins with attack 0's entry, 13 bytes
    // before the name offset; the data table with attack 0's record, at the data offset.
    const auto hex = [](std::int64_t at) { return "&H" + EvenHex(static_cast<std::uint32_t>(at)); };
    o += "name table: " + hex(r.nameTableStart()) + " (attack 1's entry " + hex(r.offsets.nameOffset) +
         "), " + std::to_string(r.nameReferences) + " references, " + std::to_string(r.wellFormedNames) +
         " of 354 entries well formed\n";
    o += "data table: " + hex(r.offsets.dataOffset) + " (attack 0's record), " +
         std::to_string(r.dataReferences) + " references, " + std::to_string(r.wellFormedRecords) +
         " of 354 records well formed\n";
    o += "header: " + HeaderWords(r) + "\n";
    const std::string shownPath = EscapedText(profile.path);
    if (!profile.offsets)
        o += "profile: " + OneLine(profile.problem) + (profile.path.empty() ? "" : " (" + shownPath + ")") +
             "\n";
    else if (agrees)
        o += "profile: agrees (" + shownPath + ")\n";
    else
        o += "profile: differs, its offsets are " + OffsetText(profile.offsets->nameOffset) + " and " +
             OffsetText(profile.offsets->dataOffset) + " (" + shownPath + ")\n";
    if (descriptions.found())
        o += "description table: " + OffsetText(descriptions.table) + ", " +
             std::to_string(descriptions.references) + " references; profile: " + descriptionsAgree() + "\n";
    else
        o += "description table: none (" + descriptions.message + ")\n";
}

} // namespace orvandel::cli
