// export and import: the whole table to a file, and the differences of a file back into the ROM.
#include "cli.h"
#include "clierror.h"
#include "commands.h"
#include "descriptioncli.h"
#include "editorerror.h"
#include "heldwrite.h"
#include "json.h"
#include "options.h"
#include "readwhole.h"
#include "rename.h"
#include "romjournal.h"
#include "tablefile.h"
#include "textmodule.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <istream>
#include <iterator>
#include <ostream>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvandel::cli {
namespace {

std::string Reason()
{
    return std::strerror(errno);
}

// A whole table is about 100 KB; a file far beyond that is no table (or /dev/zero), and reading
// it would only fill the memory.
constexpr std::size_t kMaxTableFile = 16u << 20;

[[noreturn]] void TooLarge(const std::string& path)
{
    throw CliError("'" + path + "' is larger than " + std::to_string(kMaxTableFile >> 20) +
                   " MiB; no exported table is. Nothing was written.");
}

std::string ReadWholeFile(const std::string& path, std::istream& in)
{
    if (path == "-") {
        std::string text;
        char buffer[65536];
        while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
            text.append(buffer, static_cast<std::size_t>(in.gcount()));
            if (text.size() > kMaxTableFile) TooLarge("standard input");
        }
        if (in.bad()) throw CliError("standard input could not be read.");
        return text;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw CliError("the file '" + path + "' could not be opened: " + Reason() + ".");
    WholeRead read = ReadToEnd(fd, kMaxTableFile);
    ::close(fd);
    if (read.error != 0)
        throw CliError("the file '" + path + "' could not be read: " + std::strerror(read.error) + ".");
    if (read.tooLarge) TooLarge(path);
    return std::move(read.bytes);
}

[[noreturn]] void CannotWrite(const std::string& path, const std::string& why)
{
    throw CliError("the file '" + path + "' could not be written: " + why + ".");
}

// The system's reason for a failed write; for a file size limit (`ulimit -f`) also the limit,
// which is the cause to mend.
std::string WriteReason(int err)
{
    std::string why = std::strerror(err);
    struct rlimit limit {};
    if (err == EFBIG && ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        why += " (this process may write files of at most " + std::to_string(limit.rlim_cur) +
               " bytes: its file size limit, ulimit -f)";
    return why;
}

void WriteAll(int fd, std::string_view text, const std::function<void(const std::string&)>& fail)
{
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(WriteReason(errno));
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

// The file a path leads to, every symbolic link followed as shell redirection follows it; the
// last one may name a file that does not exist yet.
std::string FollowLinks(const std::string& path)
{
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
        if (n < 0) CannotWrite(path, Reason());
        target.resize(static_cast<std::size_t>(n));
        if (target.empty() || target.front() != '/') {
            const auto slash = at.find_last_of('/');
            if (slash != std::string::npos) target = at.substr(0, slash + 1) + target;
        }
        at = target;
    }
    CannotWrite(path, std::strerror(ELOOP));
}

// A device, a named pipe or a socket is written into, as the shell's redirection would: never
// replaced by a regular file.
void WriteInto(const std::string& shown, const std::string& target, std::string_view text)
{
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) CannotWrite(shown, Reason());
    WriteAll(fd, text, [&](const std::string& why) {
        ::close(fd);
        CannotWrite(shown, why);
    });
    if (::close(fd) != 0) CannotWrite(shown, Reason());
}

// A regular file (or none yet) is replaced in one piece: a temporary file beside it, renamed over
// it once complete, so that a failure leaves whatever was there before. The replacement keeps
// the old file's permission bits, and its owner and group where we may give them (as root).
void ReplaceWhole(const std::string& shown, const std::string& target, std::string_view text,
                  const struct stat* old)
{
    const auto slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    // A short name of its own, so that it fits beside a name of any legal length.
    std::random_device entropy;
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, ".orvandel-%08x.tmp", static_cast<unsigned>(entropy()));
        temp = folder + "/" + name;
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    // Whatever fails before the rename, the file there before is as it was.
    const std::string left = old != nullptr ? "; it was left as it was" : "";
    if (fd < 0) CannotWrite(shown, Reason() + left);
    const auto fail = [&](const std::string& why) {
        ::close(fd);
        ::unlink(temp.c_str());
        CannotWrite(shown, why + left);
    };
    if (old != nullptr) {
        // Owner first: giving a file away clears its set-user-ID bits, which the mode then restores.
        if (::geteuid() == 0 && ::fchown(fd, old->st_uid, old->st_gid) != 0) fail(Reason());
        if (::fchmod(fd, old->st_mode & 07777) != 0) fail(Reason());
    }
    WriteAll(fd, text, fail);
    if (::fsync(fd) != 0) fail(WriteReason(errno));
    if (::close(fd) != 0) {
        const std::string why = WriteReason(errno);
        ::unlink(temp.c_str());
        CannotWrite(shown, why + left);
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const std::string why = Reason();
        ::unlink(temp.c_str());
        CannotWrite(shown, why + left);
    }
    // The rename itself reaches the disk with the folder.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || ::fsync(dir) != 0) {
        const std::string why = Reason();
        if (dir >= 0) ::close(dir);
        throw CliError("the file '" + shown +
                       "' was written, but its folder could not be flushed to disk: " + why + ".");
    }
    ::close(dir);
}

void WriteWholeFile(Context& ctx, const std::string& path, std::string_view text)
{
    const std::string target = FollowLinks(path);
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) CannotWrite(path, Reason());
    if (exists && S_ISDIR(st.st_mode)) throw CliError("'" + path + "' is a folder; nothing was written.");
    if (!exists || S_ISREG(st.st_mode)) {
        // A signal meanwhile would leave the temporary file behind: it waits for the rename. (Not
        // for a device or a pipe below, which may wait for a reader as long as it likes.)
        HoldingSignals(ctx, "'" + path + "' was written", "it was complete, so the file is whole",
                       [&] { ReplaceWhole(path, target, text, exists ? &st : nullptr); });
    } else {
        WriteInto(path, target, text);
    }
}

bool SameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

// Every attack, with its description when the ROM has a description table.
std::vector<TableRow> ReadRows(RomSession& rom)
{
    const std::vector<std::string> names = rom.NamesUtf8();
    const std::vector<Record> records = rom.ReadRecords();
    const bool descriptions = rom.Descriptions().found();
    std::vector<TableRow> rows;
    rows.reserve(kAttackEntries);
    for (int i = 0; i < kAttackEntries; ++i)
        rows.push_back({i, names[static_cast<std::size_t>(i)], records[static_cast<std::size_t>(i)],
                        descriptions ? DescriptionUtf8(rom, i) : std::nullopt});
    return rows;
}

// A description as the codec reads it back: every line break CR LF, however it was typed.
std::string CrLfBreaks(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += "\r\n";
        else
            out += text[i];
    }
    return out;
}

// The value an entry gives a field, checked against its *_name where both are given; nothing
// when it gives neither.
std::optional<int> EntryValue(const ImportEntry& entry, const FieldInfo& info, const SettingsLists& lists)
{
    const auto k = static_cast<std::size_t>(info.field);
    const std::string where =
        "line " + std::to_string(entry.line) + ", attack " + std::to_string(entry.index) + ": ";
    if (entry.values[k]) {
        const int v = static_cast<int>(*entry.values[k]);
        if (entry.names[k])
            if (const std::string why = NameDisagreement(info, *entry.names[k], v, lists); !why.empty())
                throw CliError(where + why);
        return v;
    }
    if (entry.names[k]) {
        try {
            return ResolveFieldValue(info, *entry.names[k], lists);
        } catch (const EditorError& e) {
            throw CliError(where + e.what());
        }
    }
    return std::nullopt;
}

} // namespace

void Export(const Args& args, Context& ctx)
{
    const Options options(
        args, {{"--profiles", true}, {"--tables", true}, {"--format", true}, {"--output", true, "-o"}});
    if (options.positional().empty()) throw UsageError("missing ROM");
    if (options.positional().size() > 1)
        throw UsageError("unexpected argument '" + options.positional()[1] + "'");
    const std::string format = options.value("--format").value_or("json");
    if (format != "json" && format != "csv")
        throw UsageError("--format is json or csv, not '" + format + "'");
    const std::string& romPath = options.positional()[0];
    const std::string output = options.value("--output").value_or("-");
    if (output.empty()) throw UsageError("-o needs a file name");
    if (output != "-" && SameFile(output, romPath))
        throw CliError("the output file '" + output + "' is the ROM itself; nothing was written.");
    const SettingsLists lists = ReadLists(SettingsListFoldersOf(ctx, options));
    const std::unique_ptr<RomSession> rom = OpenCommandRom(ctx, options, romPath, Access::Read);
    // Without a description table the column is left out.
    const std::vector<TableRow> rows = ReadRows(*rom);
    const std::string text = WriteTable(format == "csv" ? TableFormat::Csv : TableFormat::Json,
                                        rom->header().gameCode, rom->header().revision, rows, lists);
    if (output == "-")
        ctx.out += text;
    else
        WriteWholeFile(ctx, output, text);
}

void Import(const Args& args, Context& ctx)
{
    const Options options(args, {{"--profiles", true},
                                 {"--tables", true},
                                 {"--dry-run", false},
                                 {"--force", false},
                                 {"--no-history", false}});
    if (options.positional().size() < 2) throw UsageError("missing ROM or FILE");
    if (options.positional().size() > 2)
        throw UsageError("unexpected argument '" + options.positional()[2] + "'");
    const std::string& romPath = options.positional()[0];
    const std::string& tablePath = options.positional()[1];
    const bool dryRun = options.has("--dry-run");
    const SettingsLists lists = ReadLists(SettingsListFoldersOf(ctx, options));

    const std::string text = ReadWholeFile(tablePath, ctx.in);
    ImportFile file;
    try {
        file = ReadTable(text);
    } catch (const CliError& e) {
        throw CliError(tablePath + ", " + e.what() + " Nothing was written.");
    }

    const std::unique_ptr<RomSession> rom =
        OpenCommandRom(ctx, options, romPath, dryRun ? Access::Read : Access::Write);
    const std::string& gameCode = rom->header().gameCode;
    if (file.gameCode && *file.gameCode != gameCode)
        Warn(ctx, "warning: the table was exported from game " + *file.gameCode + ", the ROM is " + gameCode +
                      ".");

    // Everything is planned, and every value checked, before the first write.
    const std::vector<TableRow> rows = ReadRows(*rom);
    std::vector<std::string> lines;
    ChangePlan plan{"import", {}, true};
    std::vector<TypedChange> descriptions;
    std::size_t notes = 0; // lines that say where a description went, not changes
    for (const ImportEntry& entry : file.entries) {
        const TableRow& row = rows[static_cast<std::size_t>(entry.index)];
        const std::string label = AttackLabel(entry.index, row.name);
        const std::string where = tablePath + ", line " + std::to_string(entry.line) + ", attack " +
                                  std::to_string(entry.index) + ": ";
        try {
            if (entry.name && *entry.name != row.name) {
                try {
                    CheckRenamable(entry.index);
                } catch (const EditorError& e) {
                    throw CliError(std::string(e.what()) + " (attack 0 is always \"No Attack\")");
                }
                const std::size_t length = Utf8Length(*entry.name);
                std::string run;
                try {
                    run = HexToBytes(BuildNameRun(*entry.name));
                } catch (const EditorError& e) {
                    if (std::string_view(e.what()) != kBadNameRefusal) throw CliError(e.what());
                    throw CliError(std::string(e.what()) + " (a name has 1 to " +
                                   std::to_string(kMaxNameLength) + " characters; " + JsonQuote(*entry.name) +
                                   " has " + std::to_string(length) + ")");
                }
                if (rom->NameEntry(entry.index) != run) {
                    plan.changes.push_back(rom->NameChange(entry.index, run, false));
                    lines.push_back(label + ": name " + JsonQuote(row.name) + " -> " +
                                    JsonQuote(*entry.name));
                }
            }
            Record after = row.record;
            for (const FieldInfo& info : Fields())
                if (const auto v = EntryValue(entry, info, lists);
                    v && *v != FieldValue(row.record, info.field))
                    SetFieldValue(after, info.field, *v);
            if (entry.padding) SetPadding(after, *entry.padding);
            for (const std::string& line : RecordChangeLines(row.record, after, lists))
                lines.push_back(label + ": " + line);
            if (after.raw != row.record.raw)
                plan.changes.push_back(rom->RecordChange(entry.index, row.record.raw, after.raw, false));
            // A description the ROM already shows (its line breaks typed either way) is no change.
            if (entry.description &&
                (!row.description || CrLfBreaks(*entry.description) != *row.description)) {
                if (!row.description)
                    throw CliError("the file gives a description, but " +
                                   UnknownDescriptionText(rom->Descriptions()) + ".");
                descriptions.push_back({entry.index, label, *row.description, *entry.description,
                                        DescriptionBytes(entry.index, *entry.description)});
            }
        } catch (const std::exception& e) {
            if (dynamic_cast<const CliError*>(&e) == nullptr &&
                dynamic_cast<const EditorError*>(&e) == nullptr)
                throw;
            std::string what = e.what();
            // A refusal that ends without a full stop (the characters a name cannot hold) gets one,
            // so that the sentence after it reads as one.
            if (!what.empty() && what.back() != '.') what += '.';
            // Messages that already name their line only need the file in front.
            throw CliError((what.rfind("line ", 0) == 0 ? tablePath + ", " + what : where + what) +
                           " Nothing was written.");
        }
    }

    if (!descriptions.empty()) {
        // All of them planned in one pass over the file, the free space handed out in file order.
        DescriptionWrites written;
        try {
            written = PlanDescriptionWrites(*rom, descriptions, false, false);
        } catch (const CliError& e) {
            throw CliError(tablePath + ", " + e.what() +
                           (std::string_view(e.what()).ends_with("written.") ? "" : " Nothing was written."));
        }
        for (EntryChange& c : written.changes)
            plan.changes.push_back(std::move(c));
        for (const std::string& line : written.lines)
            lines.push_back(line);
        notes = written.notes;
        for (const std::string& w : written.warnings)
            Warn(ctx, "warning: " + w);
    }

    if (!dryRun && !plan.changes.empty()) {
        // All or nothing: the journal beside the ROM holds the old bytes until every run is in.
        // An interrupt meanwhile waits until the ROM is whole again, then is reported.
        HoldingSignals(ctx, "the ROM was written", "the import was complete, so all of it is in the ROM",
                       [&] {
                           HistoryNote note;
                           note.subject = tablePath == "-" ? "standard input" : tablePath;
                           const std::string warning = rom->Write(plan, note).warning;
                           ctx.romWritten = true;
                           WarnLines(ctx, warning);
                       });
    }
    // One line each, whatever an attack's name holds, as list shows it.
    for (const std::string& line : lines)
        ctx.out += EscapedText(line) + "\n";
    const std::size_t changes = lines.size() - notes;
    const std::string count = std::to_string(changes) + (changes == 1 ? " change" : " changes");
    if (dryRun)
        ctx.out += count + "; dry run, nothing written.\n";
    else
        ctx.out += lines.empty() ? "0 changes; nothing written.\n" : count + " written.\n";
}

} // namespace orvandel::cli
