// make-sample-rom [--force] [--game-code CODE] [--move-tables keep|wipe] [--full] FILE: writes the
// synthetic sample ROM for trying the editor.
// Exit status: 0 written, 1 the file could not be written (or exists), 2 wrong usage.
#include "samplerom.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Exit statuses. fail and usage print their message and hand back the matching status, so callers
// can end with one return statement.
constexpr int kWritten = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

constexpr const char* kUsageText =
    "Usage: make-sample-rom [--force] [--game-code CODE] [--move-tables keep|wipe] [--full] FILE\n"
    "Writes a 16 MiB synthetic ROM image shaped like Pokemon Emerald (USA), game code BPEE,\n"
    "with made-up attack names, records and descriptions, code that points at the three\n"
    "tables, and 256 KiB of free space (FF) at its end, for trying the editor.\n"
    "  -f, --force             overwrite FILE if it exists\n"
    "      --game-code CODE    write CODE (four of A-Z and 0-9) as the game code, for example one\n"
    "                          that has no profile\n"
    "      --move-tables keep  copy the tables to &HF00000, &HF01400 and &HF02500 (descriptions)\n"
    "                          and point the code there, as a hack does; the old copies stay\n"
    "                          where the profile says (the description texts stay in place)\n"
    "      --move-tables wipe  the same, with the old copies filled with zeros\n"
    "      --full              no free space: zeros to the end instead of FF\n"
    "  -h, --help              show this text\n";

int fail(const std::string& message)
{
    std::fprintf(stderr, "make-sample-rom: %s\n", message.c_str());
    return kFailed;
}

// Prints the whole option list after the message, on stderr; --help sends the same text to stdout
// and counts as success.
int usage(const std::string& message)
{
    std::fprintf(stderr, "make-sample-rom: %s\n%s", message.c_str(), kUsageText);
    return kUsage;
}

// Reads errno as it stands now, so call it straight after the failing call: a later close or
// unlink may overwrite the value.
std::string systemReason()
{
    return std::strerror(errno);
}

// Writes all of bytes to fd, carrying on after short writes and interruptions.
bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // write may accept fewer bytes than asked, so drop what was taken and loop with the rest.
        // The view carries its length, so the zero bytes that fill much of the image don't end it
        // early.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A new file is created only if none exists; with force the image goes to a temporary file
// beside the target first and is renamed over it, so a failure leaves the old file alone.
int writeImage(const std::string& path, bool force, const std::string& image)
{
    std::string written = path;
    int fd = -1;
    if (force) {
        // mkstemp replaces the six X in place, so from here on written holds the temporary file's
        // real name. Keeping it in the target's directory keeps both on one file system, which
        // rename needs.
        written = path + ".XXXXXX";
        fd = ::mkstemp(written.data());
        if (fd < 0) return fail("cannot create a file beside " + path + ": " + systemReason());
        // umask can be read only by setting it, hence the second call that puts it back. mkstemp
        // creates the file with owner-only access; this gives it the mode an ordinary new file
        // would have, for example 0644 with a mask of 022.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (::fchmod(fd, 0666 & ~mask) != 0) {
            const std::string reason = systemReason();
            ::close(fd);
            ::unlink(written.c_str());
            return fail("cannot set the permissions of " + written + ": " + reason);
        }
    } else {
        // O_EXCL makes the existence check and the creation one step, so a file that appears in
        // between is reported, not overwritten.
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) return fail(path + " already exists; use --force to overwrite it");
            return fail("cannot create " + path + ": " + systemReason());
        }
    }

    const bool ok = writeAll(fd, image);
    // Saved before close, which may change errno.
    const std::string writeReason = ok ? std::string() : systemReason();
    // close can report a write error that write itself did not, so its result counts as part of
    // writing.
    const bool closed = ::close(fd) == 0;
    if (!ok || !closed) {
        // When the writing went well, the failure came from close and errno still belongs to it.
        // Without force, written equals path, so the unlink removes the incomplete file just
        // created.
        const std::string reason = ok ? systemReason() : writeReason;
        ::unlink(written.c_str());
        return fail("cannot write " + path + ": " + reason);
    }
    // The target changes only here, after the complete image is written and closed.
    if (force && ::rename(written.c_str(), path.c_str()) != 0) {
        const std::string reason = systemReason();
        ::unlink(written.c_str());
        return fail("cannot replace " + path + ": " + reason);
    }
    return kWritten;
}

} // namespace

int main(int argc, char** argv)
{
    bool force = false;
    bool optionsEnded = false;
    std::string path;
    samplerom::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // A lone "-" is too short to be an option and is taken as the file name; after "--"
        // everything is.
        if (!optionsEnded && arg.size() > 1 && arg.front() == '-') {
            // --name VALUE or --name=VALUE
            const auto value = [&](std::string_view name) -> std::optional<std::string> {
                // The separate form uses up the next argument by advancing the loop's i, even if
                // it starts with a dash. Nothing is returned when no argument follows.
                if (arg == name) {
                    if (i + 1 >= argc) return std::nullopt;
                    return std::string(argv[++i]);
                }
                // Skips the name and the equals sign: in --game-code=ABCD the name has 11
                // characters, so the value starts at index 12.
                return std::string(arg.substr(name.size() + 1));
            };
            // Requires the end or an equals sign after the name, so --game-codes is not taken for
            // --game-code. value relies on this check having passed.
            const auto is = [&arg](std::string_view name) {
                return arg == name || (arg.size() > name.size() && arg.substr(0, name.size()) == name &&
                                       arg[name.size()] == '=');
            };
            if (arg == "--")
                optionsEnded = true;
            else if (arg == "-f" || arg == "--force")
                force = true;
            else if (is("--game-code")) {
                const auto code = value("--game-code");
                if (!code) return usage("--game-code needs a game code");
                const bool valid = code->size() == 4 && std::all_of(code->begin(), code->end(), [](char c) {
                                       return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
                                   });
                if (!valid) return usage("the game code '" + *code + "' is not four of A-Z and 0-9");
                options.gameCode = *code;
            } else if (is("--move-tables")) {
                // A missing value compares unequal to both words and so ends in the same usage
                // error as a wrong one.
                const auto how = value("--move-tables");
                if (how == "keep")
                    options.tables = samplerom::Options::Tables::MovedKept;
                else if (how == "wipe")
                    options.tables = samplerom::Options::Tables::MovedWiped;
                else
                    return usage("--move-tables takes keep or wipe");
            } else if (arg == "--full") {
                options.full = true;
            } else if (arg == "-h" || arg == "--help") {
                // Ends at once: later arguments are not checked and no file is written.
                std::fputs(kUsageText, stdout);
                return kWritten;
            } else
                return usage("unknown option " + std::string(arg));
        } else if (path.empty()) {
            path = arg;
        } else {
            return usage("more than one FILE given");
        }
    }
    // Also catches an empty FILE argument, which leaves path empty.
    if (path.empty()) return usage("no FILE given");

    std::string image;
    try {
        // The image is complete in memory before any file is touched, so an exception from
        // building it leaves the disk as it was.
        image = samplerom::BuildImage(options);
    } catch (const std::exception& e) {
        return fail(std::string("cannot build the image: ") + e.what());
    }
    const int status = writeImage(path, force, image);
    if (status == kWritten)
        std::printf("Wrote %s: sample ROM, game code %s, %zu bytes%s%s.\n", path.c_str(),
                    options.gameCode.c_str(), image.size(),
                    options.tables == samplerom::Options::Tables::InPlace ? ""
                    : options.tables == samplerom::Options::Tables::MovedKept
                        ? ", tables moved to &HF00000, &HF01400 and &HF02500, old copies kept"
                        : ", tables moved to &HF00000, &HF01400 and &HF02500, old copies wiped",
                    options.full ? ", no free space" : "");
    return status;
}
