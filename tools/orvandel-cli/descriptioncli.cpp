// Attack descriptions on the command line: printing, the typed text, and planning the writes.
#include "descriptioncli.h"

#include "clierror.h"
#include "editorerror.h"
#include "json.h"
#include "options.h"
#include "saveloadmodul.h"
#include "textmodule.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <istream>
#include <unistd.h>

namespace orvandel::cli {
namespace {

// No description is anywhere near this; a larger file is not one.
constexpr std::size_t kMaxDescriptionFile = 64 * 1024;

// Collects the input in pieces of at most 4096 bytes and stops once the text passes 65536 bytes,
// so an endless pipe or device is given up at 69632 bytes at the latest. Exactly 65536 bytes are
// still accepted. A final line break counts towards the limit, because it is dropped only after
// the size check.
std::string ReadDescriptionFile(const std::string& path, Context& ctx)
{
    std::string text;
    char buffer[4096];
    if (path == "-") {
        // The last piece is usually shorter than the buffer, and read() then reports failure
        // although it delivered bytes. Without the gcount() test the end of the text would be
        // lost. The next read delivers nothing and ends the loop.
        while (ctx.in.read(buffer, sizeof buffer) || ctx.in.gcount() > 0) {
            text.append(buffer, static_cast<std::size_t>(ctx.in.gcount()));
            if (text.size() > kMaxDescriptionFile) break;
        }
        if (ctx.in.bad()) throw CliError("standard input could not be read; nothing was written.");
    } else {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            throw CliError("the file '" + path + "' could not be opened: " + std::strerror(errno) +
                           "; nothing was written.");
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            // A signal that arrives before any byte was read makes read() fail with EINTR. That is
            // no fault of the file, so the same read is tried again.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                // The reason is taken before close(), which may set errno itself.
                const std::string why = std::strerror(errno);
                ::close(fd);
                throw CliError("the file '" + path + "' could not be read: " + why +
                               "; nothing was written.");
            }
            if (n == 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
            if (text.size() > kMaxDescriptionFile) break;
        }
        ::close(fd);
    }
    // Both loops only break at the limit, so this one check refuses an oversized text from either
    // source.
    if (text.size() > kMaxDescriptionFile)
        throw CliError("the description file '" + path + "' is larger than " +
                       std::to_string(kMaxDescriptionFile / 1024) +
                       " KiB; no description is. Nothing was written.");
    // The line end an editor leaves after the last line is no part of the text.
    if (text.ends_with("\r\n"))
        text.resize(text.size() - 2);
    else if (text.ends_with("\n"))
        text.pop_back();
    return text;
}

// The offset is narrowed to 32 bits before it is printed, so at must not be negative or need more
// than that.
std::string Hex(std::int64_t at)
{
    return "&H" + EvenHex(static_cast<std::uint32_t>(at));
}

} // namespace

std::optional<std::string> DescriptionUtf8(RomSession& rom, int index)
{
    // No table gives nothing rather than an empty string, so a caller can tell a ROM without
    // descriptions from an attack whose description is empty.
    if (!rom.Descriptions().found()) return std::nullopt;
    return DisplayToUtf8(rom.Description(index));
}

std::string DescriptionBlock(RomSession& rom, int index)
{
    // Attack 0 is answered before the table is looked up, so its line is the same whether or not
    // the ROM has a table.
    if (index == 0) return "description: none (attack 0 has no description)\n";
    const DescriptionTable& table = rom.Descriptions();
    if (!table.found()) return "description: " + UnknownDescriptionText(table) + "\n";
    std::string block = "description:\n";
    // The text is split while still in the game's form, and each line is then converted by itself
    // and indented by two spaces.
    for (const std::string& line : DescriptionLines(rom.Description(index)))
        block += "  " + DisplayToUtf8(line) + "\n";
    return block;
}

std::string DescriptionTableText(RomSession& rom)
{
    const DescriptionTable& table = rom.Descriptions();
    if (!table.found()) return UnknownDescriptionText(table);
    // Opening only looks for the first word pointing at the profile's table; here all count.
    const int references = table.source == DescriptionSource::Profile
                               ? CountPointersTo(rom.rom(), table.table)
                               : table.references;
    return OffsetText(table.table) +
           (table.source == DescriptionSource::Profile ? ", key " + table.key
                                                       : std::string(", found by the locator")) +
           ", " + std::to_string(references) + (references == 1 ? " reference" : " references");
}

// Both sources meet in the same UTF-8 check, so what is returned is valid UTF-8 whichever option
// gave it. An empty text is returned as an empty string, which is not the same as nothing: nothing
// means that neither option was given.
std::optional<std::string> TypedDescription(const Options& options, Context& ctx)
{
    const auto text = options.value("--description");
    const auto file = options.value("--description-file");
    if (text && file) throw UsageError("--description and --description-file cannot both be given");
    if (!text && !file) return std::nullopt;
    if (file && file->empty())
        throw UsageError("--description-file needs a file name, or - for standard input");
    std::string typed = text ? *text : ReadDescriptionFile(*file, ctx);
    if (!IsValidUtf8(typed)) throw CliError("the description is not valid UTF-8; nothing was written.");
    return typed;
}

std::string DescriptionBytes(int index, const std::string& typedUtf8)
{
    // Refused before encoding, so attack 0 gets this message even when the typed text could not be
    // encoded either.
    if (index == 0) throw CliError("attack 0 (\"No Attack\") has no description to change.");
    try {
        return EncodeDescription(typedUtf8);
    } catch (const EditorError& e) {
        throw CliError(e.what());
    }
}

// Only plans: the caller gets the changes and writes them. All descriptions are planned in one
// call, and a refusal at any of them throws away what was gathered for the ones before it, so a
// caller never holds half a set.
DescriptionWrites PlanDescriptionWrites(RomSession& rom, const std::vector<TypedChange>& typed, bool inPlace,
                                        bool offerInPlace)
{
    const DescriptionTable& table = rom.Descriptions();
    if (!table.found())
        throw CliError("the description cannot be written: " + UnknownDescriptionText(table) +
                       ". Nothing was written.");
    std::vector<DescriptionChange> changes;
    // The changes keep the order of typed, because the loop below pairs plans[k] with typed[k].
    for (const TypedChange& t : typed)
        changes.push_back({t.index, t.bytes});
    DescriptionWrites out;
    out.plans = rom.PlanDescriptions(changes, inPlace);
    const LineGuidance guidance = LineGuidanceFor(rom.header().gameCode);
    for (std::size_t k = 0; k < typed.size(); ++k) {
        const TypedChange& t = typed[k];
        const DescriptionPlan& plan = out.plans[k];
        // An unchanged description adds no line, warning or change, so the result can have plans
        // and yet no changes.
        if (plan.placement == DescriptionPlacement::Unchanged) continue;
        if (plan.placement == DescriptionPlacement::NoRoom) {
            // The hint at --in-place is given only when the new bytes are no longer than the old
            // ones, and only by a command that has the option.
            const bool fits = plan.newBytes.size() <= plan.oldBytes.size();
            throw CliError(t.label + ": " + plan.refusal +
                           (fits && offerInPlace
                                ? " (--in-place writes it there, and the other places show it too.)"
                                : ""));
        }
        for (const std::string& warning : LineWarnings(plan.newBytes, guidance))
            out.warnings.push_back(t.label + ": " + warning);
        // The new text as it reads back from the ROM, as show and diff print it: a line break
        // typed as LF is the game's CR LF there.
        out.lines.push_back(t.label + ": description " + JsonQuote(t.oldUtf8) + " -> " +
                            JsonQuote(DisplayToUtf8(DecodeText(plan.newBytes, 0))));
        if (plan.placement == DescriptionPlacement::Repointed) {
            // Must match the note lines pushed below: one for the new place, and one more when the
            // old text is shared. With one description changed in place and one repointed from a
            // shared text, lines holds 1 + 3 and notes is 2, so lines less notes gives the 2
            // descriptions changed.
            out.notes += plan.shared ? 2 : 1;
            if (plan.shared)
                out.lines.push_back(t.label + ": the old text is also pointed at from " +
                                    std::to_string(plan.otherPlaces.size()) +
                                    (plan.otherPlaces.size() == 1 ? " other place (" : " other places (") +
                                    PlacesText(plan.otherPlaces) + "); it keeps the old text" +
                                    (offerInPlace ? "; --in-place changes it there too" : ""));
            out.lines.push_back(t.label + ": the new text is at " + Hex(plan.newTextAt) +
                                " and only the pointer at " + Hex(plan.pointerAt) +
                                " changed; the old text stays at " + Hex(plan.oldTextAt));
        }
        for (EntryChange& c : rom.DescriptionChanges(plan))
            out.changes.push_back(std::move(c));
    }
    return out;
}

} // namespace orvandel::cli
