// The commands of orvandel-cli and what they share: the context they run in and their help.
#pragma once

#include "openrom.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvandel::cli {

struct Context {
    std::istream& in;
    std::ostream& err;       // warnings go out at once; errors are the dispatcher's
    std::string programDir;  // where ini/, Effects.dat and Targets.dat are looked for
    std::string out;         // standard output, written when the command succeeds
    bool romWritten = false; // set once a write into the ROM has gone through
    int signalled = 0;       // a signal held back while the ROM was written; the exit status says it
    int status = 0;          // the exit status of a command that succeeded: diff's 1 for "they differ"
};

using Args = std::vector<std::string>;

// The most a command reads from standard input or a table file: a whole exported table is about
// 100 KB, and a batch of texts for decode or encode of that size is already a very large one.
inline constexpr std::size_t kMaxInputBytes = std::size_t{16} << 20;

void Info(const Args& args, Context& ctx);
void Locate(const Args& args, Context& ctx);
void List(const Args& args, Context& ctx);
void Show(const Args& args, Context& ctx);
void Set(const Args& args, Context& ctx);
void Rename(const Args& args, Context& ctx);
void Export(const Args& args, Context& ctx);
void Import(const Args& args, Context& ctx);
void History(const Args& args, Context& ctx);
void Undo(const Args& args, Context& ctx);
void Redo(const Args& args, Context& ctx);
void Diff(const Args& args, Context& ctx);
void Decode(const Args& args, Context& ctx);
void Encode(const Args& args, Context& ctx);

// The attack index of an argument: decimal 0..354. Throws CliError.
[[nodiscard]] int ParseAttackIndex(const std::string& text);

// The attack an argument of show names by number: decimal, 0x or &H and hex digits, 0..354.
// Nothing for any other text, which names it by name. Throws CliError for a number past 354.
[[nodiscard]] std::optional<int> AttackNumber(const std::string& text);

// The attack of that name (UTF-8, as list shows it): the one of exactly that name, else the one
// that has it in another letter case. Throws CliError naming the candidates when there are
// several, or saying there is none.
[[nodiscard]] int AttackByName(const std::string& text, const std::vector<std::string>& names);

// A warning on standard error at once, unless it is empty.
void Warn(Context& ctx, const std::string& warning);
// Each line of a warning of several lines as its own warning.
void WarnLines(Context& ctx, const std::string& warning);

// The program folder after --profiles, if given.
[[nodiscard]] std::string ProgramDirOf(const Context& ctx, const class Options& options);

// The tables chosen with --tables (the profile's without it). Throws UsageError.
[[nodiscard]] TablesChoice TablesOf(const class Options& options);

// Writes of the session go into the ROM's history (as the tool's), unless --no-history is given.
void UseHistory(RomSession& rom, const class Options& options);

// The command's ROM at path, opened with the profile folders of --profiles and the tables of
// --tables (or the tables given), its warnings said at once. For a write, --force answers what
// the load would ask and the writes go into the history as UseHistory says.
[[nodiscard]] std::unique_ptr<RomSession> OpenCommandRom(Context& ctx, const class Options& options,
                                                         const std::string& path, Access access);
[[nodiscard]] std::unique_ptr<RomSession> OpenCommandRom(Context& ctx, const class Options& options,
                                                         const std::string& path, Access access,
                                                         const TablesChoice& tables);

// "&H1000 (4096)"
[[nodiscard]] std::string OffsetText(std::int64_t offset);

// The folders a profile is looked for in: the window's search (the user's folder, then the
// program folder's ini/), or only DIR/ini when --profiles DIR is given, so that a script gets
// the profiles it names and none of the user's.
[[nodiscard]] std::vector<std::string> ProfileFoldersOf(const Context& ctx, const class Options& options);

// The folders Effects.dat and Targets.dat are looked for in, likewise: the user's data folder,
// then the program folder, or only DIR with --profiles DIR.
[[nodiscard]] std::vector<std::string> SettingsListFoldersOf(const Context& ctx,
                                                             const class Options& options);

} // namespace orvandel::cli
