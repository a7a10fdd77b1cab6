// Attack descriptions on the command line: how they print, where --description takes its text,
// and the write of one description as set and import report it.
#pragma once

#include "commands.h"
#include "romsession.h"

#include <optional>
#include <string>
#include <vector>

namespace orvandel::cli {

// The description of an attack as UTF-8 (CR LF between lines; empty for attack 0), or nothing
// when the ROM has no description table. Throws RomError.
[[nodiscard]] std::optional<std::string> DescriptionUtf8(RomSession& rom, int index);

// What show prints after the record: "description:" and the lines indented, or why there is none.
[[nodiscard]] std::string DescriptionBlock(RomSession& rom, int index);

// "&H61C524 (6407460), key offset, 2 references" or "unknown (no description table found: ...)".
[[nodiscard]] std::string DescriptionTableText(RomSession& rom);

// The text of --description or --description-file (a file, or - for standard input, one
// trailing line break dropped); nothing when neither is given. Throws UsageError for both,
// CliError for a file that cannot be read or text that is not UTF-8.
[[nodiscard]] std::optional<std::string> TypedDescription(const class Options& options, Context& ctx);

// The bytes of a typed description, refused as names are (CliError), attack 0 refused too.
[[nodiscard]] std::string DescriptionBytes(int index, const std::string& typedUtf8);

// The changes that write planned descriptions, the lines that report them and the line guidance.
struct DescriptionWrites {
    std::vector<EntryChange> changes;
    std::vector<std::string> lines;    // "attack 5 (Pound): description "..." -> "..."" and notes
    std::size_t notes = 0;             // of those lines, the ones that only say where it went
    std::vector<std::string> warnings; // line guidance, prefixed with the attack
    std::vector<DescriptionPlan> plans;
};

struct TypedChange {
    int index = 0;
    std::string label;   // AttackLabel
    std::string oldUtf8; // as shown now
    std::string typedUtf8;
    std::string bytes; // DescriptionBytes
};

// Plans every change on the file as it is now (one pass), refusing (CliError, nothing written)
// when any does not fit anywhere. Throws CliError when the ROM has no description table.
// offerInPlace: the command takes --in-place, and its messages may say so.
[[nodiscard]] DescriptionWrites PlanDescriptionWrites(RomSession& rom, const std::vector<TypedChange>& typed,
                                                      bool inPlace, bool offerInPlace);

} // namespace orvandel::cli
