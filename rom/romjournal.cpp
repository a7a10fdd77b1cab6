// The import's rollback journal: its file format, the all-or-nothing write that keeps one while
// the ROM changes, and the recovery that puts the old bytes back from one found later.
#include "romjournal.h"

#include "romwording.h"
#include "signalhold.h"
#include "statefolder.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace orvandel {
namespace {

using romwording::OffsetText;
using romwording::Quoted;
using romwording::SystemReason;

// Format 1, all numbers little-endian:
//   "ORVJRNL\n", version (4), the file's whole length (8), the ROM's size (8), the game code's
//   length (1) and its four bytes (zero-padded), the revision byte (1), the run count (4); per
//   run its offset (8), its length (4), the old bytes, the new bytes; then the CRC-32 of
//   everything before it (4) and "JRNLEND\n". Every version ends with the checksum and the end
//   marker, so that a finished journal of any version is told from a torn one.
constexpr std::string_view kMagic{"ORVJRNL\n", 8};
constexpr std::string_view kEndMarker{"JRNLEND\n", 8};
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kVersionAt = 8;
constexpr std::size_t kLengthAt = 12;
constexpr std::size_t kIdentityAt = 20;
constexpr std::size_t kHeadSize = 20 + 8 + 1 + 4 + 1 + 4;
constexpr std::size_t kRunHeadSize = 8 + 4;
constexpr std::size_t kTailSize = 4 + kEndMarker.size();
constexpr std::size_t kGameCodeSize = 4;

void PutLe(std::string& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>(static_cast<std::uint8_t>(value >> (8 * i))));
}

std::uint64_t GetLe(std::string_view in, std::size_t at, int bytes) noexcept
{
    std::uint64_t value = 0;
    for (int i = bytes; i-- > 0;)
        value = (value << 8) | static_cast<std::uint8_t>(in[at + static_cast<std::size_t>(i)]);
    return value;
}

std::array<std::uint32_t, 256> MakeCrcTable() noexcept
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

// Runs sorted by offset do not overlap when each ends before the next begins.
bool Disjoint(std::vector<const JournalRun*> runs) noexcept
{
    std::sort(runs.begin(), runs.end(),
              [](const JournalRun* a, const JournalRun* b) { return a->offset < b->offset; });
    for (std::size_t i = 1; i < runs.size(); ++i)
        if (runs[i - 1]->offset + static_cast<std::int64_t>(runs[i - 1]->before.size()) > runs[i]->offset)
            return false;
    return true;
}

std::string FolderOf(const std::string& path)
{
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

// The folder's entry list made durable: a journal created or deleted is only certain to stay so
// after this. Returns 0 or the errno. File systems that cannot sync a folder say EINVAL; there
// is nothing more to be done on those.
int SyncFolder(const std::string& path)
{
    const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int err = 0;
    if (::fsync(fd) != 0 && errno != EINVAL) err = errno;
    ::close(fd);
    return err;
}

// Deletes the journal and syncs its folder. Returns "" or the reason it could not be deleted.
std::string DeleteJournal(const std::string& journalPath)
{
    if (::unlink(journalPath.c_str()) != 0 && errno != ENOENT) return SystemReason(errno);
    return "";
}

std::string NotPlainFile(const std::string& journalPath)
{
    return Quoted(journalPath) +
           " lies where the journal of an interrupted import is kept, but it is not a plain file (a link, "
           "a folder, a pipe or a device): it was left alone and the ROM was not read. Move it away and "
           "try again.";
}

// A journal of a ROM is never larger than the ROM's bytes twice over plus its marks; anything
// larger is no journal of ours and is not read into memory.
std::int64_t LargestJournal(std::int64_t romSize)
{
    return 2 * romSize + (std::int64_t{1} << 20);
}

// Creates the journal beside the ROM and makes it and its folder durable; gives what the file
// system says of it (for the index). On any failure nothing is left behind and RomError says
// that nothing was written.
struct stat CreateJournal(const std::string& journalPath, std::string_view bytes)
{
    const auto fail = [&](const std::string& why) {
        return RomError("The journal " + Quoted(journalPath) +
                        " could not be written beside the ROM: " + why +
                        ". An import keeps the old bytes there until it is complete; nothing was written.");
    };
    const int fd = ::open(journalPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int err = errno;
        if (err == EEXIST)
            throw RomError("A journal " + Quoted(journalPath) +
                           " already lies beside the ROM (an import was interrupted just now); nothing was "
                           "written. Run the command again: it puts back the old bytes first.");
        throw fail(SystemReason(err));
    }
    const auto abandon = [&](int err) {
        ::close(fd);
        ::unlink(journalPath.c_str());
        return fail(SystemReason(err));
    };
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw abandon(errno);
        if (n == 0) throw abandon(EIO);
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) throw abandon(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw abandon(errno);
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(journalPath.c_str());
        throw fail(SystemReason(err));
    }
    if (const int err = SyncFolder(journalPath); err != 0) {
        ::unlink(journalPath.c_str());
        throw fail("its folder could not be flushed to disk: " + SystemReason(err));
    }
    return st;
}

// An index entry: the journal file's own identity key, a line end, and its absolute path. The
// key tells the journal noted from another file made later at the same path.
struct IndexEntry {
    std::string journalKey;
    std::string journalPath;
};

std::string KeyOf(const struct stat& st)
{
    return IdentityKey(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino));
}

// The entry at indexPath; nothing when there is none or it is not one of ours. Never throws:
// an index that cannot be read hides no journal beside the name it was left through.
std::optional<IndexEntry> ReadIndex(const std::string& indexPath) noexcept
{
    if (indexPath.empty()) return std::nullopt;
    const int fd = ::open(indexPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // A key and a path: never more than this. A fixed buffer, so that nothing here can throw.
    char text[64 + PATH_MAX + 1];
    std::size_t got = 0;
    while (got < sizeof text) {
        const ssize_t n = ::read(fd, text + got, sizeof text - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    const std::string_view entry(text, got);
    const auto nl = entry.find('\n');
    if (nl == std::string_view::npos || nl == 0 || nl + 2 > entry.size() || entry[nl + 1] != '/')
        return std::nullopt;
    try {
        return IndexEntry{std::string(entry.substr(0, nl)), std::string(entry.substr(nl + 1))};
    } catch (...) {
        return std::nullopt;
    }
}

// Notes the journal in the index for the ROM's file, durably (a temporary entry renamed over,
// then its folder synced), so that a power cut cannot lose the note while the journal stays.
// Throws RomError saying that nothing was written.
void WriteIndex(const std::string& indexPath, const std::string& journalPath, const struct stat& journal)
{
    const auto fail = [&](const std::string& why) {
        return RomError("The journal " + Quoted(journalPath) + " could not be noted in the state folder " +
                        Quoted(FolderOf(indexPath)) + ": " + why +
                        ". Every name of the ROM finds an interrupted import's journal through that note; "
                        "nothing was written.");
    };
    if (indexPath.empty()) throw fail("neither XDG_STATE_HOME nor HOME is set");
    try {
        MakeStateFolder(FolderOf(indexPath));
    } catch (const RomError& e) {
        throw fail(e.what());
    }
    // Absolute, so that a command started in any folder finds the journal.
    std::error_code ec;
    const std::string absolute = std::filesystem::absolute(std::filesystem::path(journalPath), ec).string();
    if (ec || absolute.empty() || absolute.front() != '/')
        throw fail("the journal's folder could not be named from the root folder");
    const std::string text = KeyOf(journal) + "\n" + absolute;
    const std::string temp = indexPath + ".new";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw fail(SystemReason(errno));
    const auto abandon = [&](int err) {
        ::close(fd);
        ::unlink(temp.c_str());
        return fail(SystemReason(err));
    };
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw abandon(errno);
        if (n == 0) throw abandon(EIO);
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) throw abandon(errno);
    if (::close(fd) != 0 || ::rename(temp.c_str(), indexPath.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        throw fail(SystemReason(err));
    }
    if (const int err = SyncFolder(indexPath); err != 0) {
        ::unlink(indexPath.c_str());
        throw fail("its folder could not be flushed to disk: " + SystemReason(err));
    }
}

// Forgets the note. Only under the ROM's lock, which every import holds while its note stands.
// A note that stays behind names a journal that is gone, and is passed over.
void DeleteIndex(const std::string& indexPath) noexcept
{
    if (!indexPath.empty()) ::unlink(indexPath.c_str());
}

// Whether the index notes the journal file jst, found at journalPath, for a file other than the one
// whose key is ours: an import into that file left it, and the file has since been renamed or moved
// away (its note finds the journal through its new name) or replaced by the one opened here. Only a
// note naming this very journal file at this very path counts. Never throws.
bool NotedForAnotherFile(const std::string& journalPath, const struct stat& jst,
                         const std::string& ours) noexcept
{
    try {
        const std::string state = UserStateFolder();
        if (state.empty()) return false;
        const std::filesystem::path folder = std::filesystem::path(state) / "journals";
        const std::string key = KeyOf(jst);
        std::error_code ec;
        for (auto it = std::filesystem::directory_iterator(folder, ec);
             !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name == ours || name.ends_with(".new")) continue;
            const auto entry = ReadIndex(it->path().string());
            if (entry && entry->journalKey == key && entry->journalPath == journalPath) return true;
        }
    } catch (...) {
    }
    return false;
}

std::string Count(std::size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Puts back the old bytes of the first `count` runs, syncs, and deletes the journal; then throws
// the failure that made it needed, followed by what became of the undoing.
[[noreturn]] void Undo(const std::string& failure, RomFile& rom, const std::vector<const JournalRun*>& runs,
                       std::size_t count, const std::string& undone, const std::string& journalPath,
                       const std::string& indexPath)
{
    try {
        for (std::size_t k = count; k-- > 0;)
            rom.Write(runs[k]->offset, runs[k]->before);
        rom.Sync();
    } catch (const std::exception& e) {
        throw JournalKeptError(failure + " Putting back the old bytes failed too (" + std::string(e.what()) +
                               "); the ROM is partly changed, and its journal " + Quoted(journalPath) +
                               " was kept: the next orvandel-cli command on this ROM, or loading it in "
                               "Orvandel, puts the old bytes back.");
    }
    if (const std::string why = DeleteJournal(journalPath); !why.empty())
        throw RomError(failure + undone + "; the journal " + Quoted(journalPath) + " could not be deleted (" +
                       why + ") and is deleted when the ROM is next opened.");
    (void)SyncFolder(journalPath);
    DeleteIndex(indexPath);
    throw RomError(failure + undone + ".");
}

} // namespace

std::string JournalPath(const std::string& romPath)
{
    // Beside the file itself, links followed: a ROM reached through a link (from an emulator's
    // folder, say) and through its own name must find the same journal.
    if (!romPath.empty())
        if (char* real = ::realpath(romPath.c_str(), nullptr)) {
            std::string path = real;
            std::free(real);
            return path + kJournalSuffix;
        }
    return romPath + kJournalSuffix;
}

std::string JournalIndexPath(std::uint64_t device, std::uint64_t inode)
{
    const std::string state = UserStateFolder();
    if (state.empty()) return "";
    return state + "/journals/" + IdentityKey(device, inode);
}

std::vector<std::string> PendingJournals(const std::string& romPath, std::uint64_t device,
                                         std::uint64_t inode)
{
    std::vector<std::pair<std::string, struct stat>> found;
    struct stat st {};
    if (!romPath.empty()) {
        const std::string beside = JournalPath(romPath);
        if (::lstat(beside.c_str(), &st) == 0) found.emplace_back(beside, st);
    }
    if (device != 0 || inode != 0)
        if (const auto entry = ReadIndex(JournalIndexPath(device, inode)))
            if (::lstat(entry->journalPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                KeyOf(st) == entry->journalKey) {
                // Beside this very name too, through a bind mount or a linked folder: once.
                bool known = false;
                for (const auto& f : found)
                    known = known || (f.second.st_dev == st.st_dev && f.second.st_ino == st.st_ino);
                if (!known) found.emplace_back(entry->journalPath, st);
            }
    // The newest first: an import left through a second name ran on top of the first one's bytes.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        const timespec& x = a.second.st_mtim;
        const timespec& y = b.second.st_mtim;
        return x.tv_sec != y.tv_sec ? x.tv_sec > y.tv_sec : x.tv_nsec > y.tv_nsec;
    });
    std::vector<std::string> paths;
    for (auto& f : found)
        paths.push_back(std::move(f.first));
    return paths;
}

void RefusePendingJournal(const RomFile& rom)
{
    struct stat st {};
    if (::fstat(rom.fd(), &st) != 0) {
        const int err = errno;
        throw RomError("The ROM file " + Quoted(rom.path()) + " could not be examined: " + SystemReason(err) +
                       ": nothing was written.");
    }
    const std::vector<std::string> pending = PendingJournals(
        rom.path(), static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino));
    if (pending.empty()) return;
    const std::string& journal = pending.front();
    struct stat jst {};
    if (::lstat(journal.c_str(), &jst) == 0 && !S_ISREG(jst.st_mode))
        throw RomError(Quoted(journal) +
                       " lies where the journal of an import is kept, but it is not a plain file (a link, a "
                       "folder, a pipe or a device): nothing was written. Move it away and try again.");
    throw RomError("An import into the ROM file " + Quoted(rom.path()) +
                   " was interrupted, and its journal " + Quoted(journal) +
                   " still holds the old bytes it is to put back: nothing was written, as the journal would "
                   "undo it. Open the ROM again (run the command again, or load it again in the window): "
                   "the old bytes are put back first.");
}

std::uint32_t Crc32(std::string_view bytes) noexcept
{
    static const std::array<std::uint32_t, 256> table = MakeCrcTable();
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char ch : bytes)
        c = table[(c ^ static_cast<std::uint8_t>(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::string EncodeJournal(const Journal& journal)
{
    std::string out(kMagic);
    PutLe(out, kVersion, 4);
    PutLe(out, 0, 8); // the length, filled in below
    PutLe(out, static_cast<std::uint64_t>(journal.romSize), 8);
    const std::string code = journal.gameCode.substr(0, kGameCodeSize);
    PutLe(out, code.size(), 1);
    out += code;
    out.append(kGameCodeSize - code.size(), '\0');
    PutLe(out, journal.revision, 1);
    PutLe(out, journal.runs.size(), 4);
    for (const JournalRun& run : journal.runs) {
        PutLe(out, static_cast<std::uint64_t>(run.offset), 8);
        PutLe(out, run.before.size(), 4);
        out += run.before;
        out += run.after;
    }
    const std::size_t length = out.size() + kTailSize;
    for (int i = 0; i < 8; ++i)
        out[kLengthAt + static_cast<std::size_t>(i)] =
            static_cast<char>(static_cast<std::uint8_t>(length >> (8 * i)));
    PutLe(out, Crc32(out), 4);
    out += kEndMarker;
    return out;
}

DecodedJournal DecodeJournal(std::string_view bytes) noexcept
{
    DecodedJournal decoded;
    if (bytes.size() < kHeadSize + kTailSize || bytes.substr(0, kMagic.size()) != kMagic ||
        GetLe(bytes, kLengthAt, 8) != bytes.size() ||
        bytes.substr(bytes.size() - kEndMarker.size()) != kEndMarker)
        return decoded;
    const std::size_t crcAt = bytes.size() - kTailSize;
    if (GetLe(bytes, crcAt, 4) != Crc32(bytes.substr(0, crcAt))) return decoded;
    if (GetLe(bytes, kVersionAt, 4) != kVersion) {
        decoded.state = DecodedJournal::State::OtherVersion;
        return decoded;
    }
    try {
        Journal j;
        std::size_t at = kIdentityAt;
        const std::uint64_t romSize = GetLe(bytes, at, 8);
        at += 8;
        const auto codeLength = static_cast<std::size_t>(GetLe(bytes, at, 1));
        at += 1;
        if (romSize > static_cast<std::uint64_t>(INT64_MAX) || codeLength > kGameCodeSize) return decoded;
        j.romSize = static_cast<std::int64_t>(romSize);
        j.gameCode = std::string(bytes.substr(at, codeLength));
        // The padding is zero, so that a journal has one form only.
        if (bytes.substr(at + codeLength, kGameCodeSize - codeLength).find_first_not_of('\0') !=
            std::string_view::npos)
            return decoded;
        at += kGameCodeSize;
        j.revision = static_cast<std::uint8_t>(GetLe(bytes, at, 1));
        at += 1;
        const std::uint64_t runCount = GetLe(bytes, at, 4);
        at += 4;
        std::vector<const JournalRun*> order;
        for (std::uint64_t r = 0; r < runCount; ++r) {
            if (crcAt - at < kRunHeadSize) return decoded;
            const std::uint64_t offset = GetLe(bytes, at, 8);
            const std::uint64_t length = GetLe(bytes, at + 8, 4);
            at += kRunHeadSize;
            if (length == 0 || (crcAt - at) / 2 < length || offset > romSize || length > romSize - offset)
                return decoded;
            const auto n = static_cast<std::size_t>(length);
            j.runs.push_back({static_cast<std::int64_t>(offset), std::string(bytes.substr(at, n)),
                              std::string(bytes.substr(at + n, n))});
            at += 2 * n;
        }
        if (at != crcAt) return decoded;
        for (const JournalRun& run : j.runs)
            order.push_back(&run);
        if (!Disjoint(order)) return decoded;
        decoded.journal = std::move(j);
        decoded.state = DecodedJournal::State::Complete;
    } catch (...) {
        // Only the allocation of the runs can throw; a journal this program cannot hold in memory
        // is not one it wrote.
        decoded = {};
    }
    return decoded;
}

namespace {

// Uses the journal at journalPath on the ROM, which is open for writing and locked.
JournalOutcome RecoverOne(RomFile& rom, const std::string& romPath, const std::string& journalPath)
{
    const int fd = ::open(journalPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT) return {};
        if (err == ELOOP) throw RomError(NotPlainFile(journalPath));
        throw RomError("The journal " + Quoted(journalPath) + " beside the ROM could not be opened: " +
                       SystemReason(err) + "; it was left alone and the ROM was not read.");
    }
    std::string bytes;
    struct stat jst {};
    {
        const bool plain = ::fstat(fd, &jst) == 0 && S_ISREG(jst.st_mode);
        const bool fits = plain && jst.st_size <= LargestJournal(rom.size());
        int err = 0;
        if (fits) {
            bytes.resize(static_cast<std::size_t>(jst.st_size));
            std::size_t got = 0;
            while (got < bytes.size()) {
                const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) err = errno;
                if (n <= 0) break;
                got += static_cast<std::size_t>(n);
            }
            bytes.resize(got);
        }
        ::close(fd);
        if (!plain) throw RomError(NotPlainFile(journalPath));
        if (!fits)
            throw RomError("The journal " + Quoted(journalPath) +
                           " beside the ROM is far larger than any journal of it can be, so it is not one: "
                           "it was left alone and the ROM was not read. Move it away and try again.");
        if (err != 0)
            throw RomError("The journal " + Quoted(journalPath) + " beside the ROM could not be read: " +
                           SystemReason(err) + "; it was left alone and the ROM was not read.");
    }

    const DecodedJournal decoded = DecodeJournal(bytes);
    if (decoded.state == DecodedJournal::State::OtherVersion)
        throw RomError(
            "The journal " + Quoted(journalPath) +
            " beside the ROM was written by another version of Orvandel and cannot be used by this "
            "one: it was left alone and the ROM was not changed. Open the ROM with the version "
            "that wrote it.");
    if (decoded.state == DecodedJournal::State::Incomplete) {
        if (const std::string why = DeleteJournal(journalPath); !why.empty())
            throw RomError("The journal " + Quoted(journalPath) +
                           " beside the ROM is incomplete or damaged, and it could not be deleted: " + why +
                           ". The ROM was left as it is.");
        (void)SyncFolder(journalPath);
        return {JournalOutcome::Kind::Discarded,
                "The journal " + Quoted(journalPath) +
                    " was incomplete or damaged and was deleted; the ROM was left as it is (an import "
                    "writes to the ROM only once its journal is complete)."};
    }

    // Left beside this name by an import into another file that has since been renamed or moved
    // away, with this one put in its place: its old bytes are that file's, and using the journal
    // up here would leave that file half imported for good. (An incomplete one, deleted above,
    // never let that import write anything.)
    struct stat romSt {};
    if (::fstat(rom.fd(), &romSt) == 0 && NotedForAnotherFile(journalPath, jst, KeyOf(romSt)))
        throw RomError("The journal " + Quoted(journalPath) +
                       " beside the ROM was left by an interrupted import into another file, which has been "
                       "renamed or moved since and this one put in its place: it was left alone and the ROM "
                       "was not changed. Open that file first (under its new name it finds the journal and "
                       "puts its old bytes back); if that file is gone, delete the journal.");

    const Journal& journal = decoded.journal;
    const auto mismatch = [&](const std::string& why) {
        return RomError("The journal " + Quoted(journalPath) +
                        " beside the ROM does not belong to it as it is now (" + why +
                        "): it was left alone and the ROM was not changed. If the ROM was replaced or "
                        "changed on purpose, delete the journal; otherwise put back the ROM it belongs to.");
    };
    const RomIdentity id = rom.Identity();
    if (id.size != journal.romSize || id.gameCode != journal.gameCode || id.revision != journal.revision)
        throw mismatch("the ROM's size, game code or revision differ from the journal's");
    std::vector<std::string> now;
    std::size_t changed = 0;
    for (const JournalRun& run : journal.runs) {
        now.push_back(rom.Read(run.offset, static_cast<std::int64_t>(run.before.size())));
        const std::string& bytesNow = now.back();
        for (std::size_t i = 0; i < bytesNow.size(); ++i) {
            if (bytesNow[i] != run.before[i] && bytesNow[i] != run.after[i])
                throw RomError(
                    "The ROM was changed after the interrupted import; nothing was written; the journal is "
                    "kept at " +
                    Quoted(journalPath) + ". The byte at offset " +
                    OffsetText(run.offset + static_cast<std::int64_t>(i)) +
                    " is neither the one before nor the one after the import, so putting back its old bytes "
                    "would undo that later change. The journal was left alone: if the ROM was changed on "
                    "purpose, delete it.");
            if (bytesNow[i] != run.before[i]) ++changed;
        }
    }
    try {
        for (std::size_t k = journal.runs.size(); k-- > 0;)
            if (now[k] != journal.runs[k].before) rom.Write(journal.runs[k].offset, journal.runs[k].before);
        if (changed > 0) rom.Sync();
    } catch (const std::exception& e) {
        throw RomError("Putting back the old bytes from the journal " + Quoted(journalPath) +
                       " failed: " + e.what() + " The journal was kept, so that the next try can finish it.");
    }
    if (const std::string why = DeleteJournal(journalPath); !why.empty())
        throw RomError("The old bytes were put back into the ROM from the journal " + Quoted(journalPath) +
                       ", but the journal could not be deleted: " + why + ".");
    (void)SyncFolder(journalPath);
    // The ROM is synced; its descriptor closes with the lock when rom goes out of scope.
    const std::string what = "An import into the ROM file " + Quoted(romPath) + " had been interrupted";
    if (changed == 0)
        return {JournalOutcome::Kind::Restored, what + " before it changed anything; its journal " +
                                                    Quoted(journalPath) +
                                                    " was deleted. The ROM is as it was before that import."};
    return {JournalOutcome::Kind::Restored,
            what + ": " + Count(changed, "byte it had changed was", "bytes it had changed were") +
                " put back from its journal " + Quoted(journalPath) +
                ", which was deleted. The ROM is as it was before that import."};
}

} // namespace

JournalOutcome RecoverJournal(const std::string& romPath)
{
    if (romPath.empty()) return {};
    const std::string beside = JournalPath(romPath);
    struct stat st {};
    if (::lstat(beside.c_str(), &st) != 0) {
        const int err = errno;
        // No journal, or a path under which none can lie (then the ROM cannot be opened either,
        // and opening it says why).
        if (err != ENOENT && err != ENOTDIR && err != ENAMETOOLONG)
            throw RomError("The journal " + Quoted(beside) +
                           " beside the ROM could not be examined: " + SystemReason(err) + ".");
    } else if (!S_ISREG(st.st_mode)) {
        throw RomError(NotPlainFile(beside));
    }
    // The journal may have been left through another name of the file: the index knows.
    struct stat romSt {};
    if (::stat(romPath.c_str(), &romSt) != 0) romSt = {};
    const std::vector<std::string> seen = PendingJournals(romPath, static_cast<std::uint64_t>(romSt.st_dev),
                                                          static_cast<std::uint64_t>(romSt.st_ino));
    if (seen.empty()) return {};

    std::optional<RomFile> opened;
    try {
        opened.emplace(RomFile::OpenForWrite(romPath));
    } catch (const RomError& e) {
        throw RomError(e.what() + std::string(" The journal ") + Quoted(seen.front()) +
                       " of an interrupted import is kept until the ROM can be written again.");
    }
    RomFile& rom = *opened;
    // Under the lock an import that is still running has finished and taken its journal away;
    // what is left now was left by one that was interrupted.
    rom.LockExclusive();
    const RomIdentity id = rom.Identity();
    const std::string indexPath = JournalIndexPath(id.device, id.inode);
    const std::vector<std::string> pending = PendingJournals(romPath, id.device, id.inode);
    // Putting back is a change of many runs as well: it is not cut in half either.
    const SignalHold hold;
    JournalOutcome outcome;
    for (const std::string& journalPath : pending) {
        const JournalOutcome one = RecoverOne(rom, romPath, journalPath);
        if (one.kind == JournalOutcome::Kind::None) continue;
        if (outcome.kind != JournalOutcome::Kind::Restored) outcome.kind = one.kind;
        // One line for each journal: the window shows them as lines, the tool as messages.
        outcome.message += (outcome.message.empty() ? "" : "\n") + one.message;
    }
    // Every journal of the file is used up: a note left is stale.
    DeleteIndex(indexPath);
    return outcome;
}

std::string WriteAllOrNothing(const std::string& romPath, const std::optional<RomIdentity>& expected,
                              const std::vector<JournalRun>& runs, const WriteHooks& hooks)
{
    std::vector<const JournalRun*> changes;
    for (const JournalRun& run : runs) {
        if (run.before.size() != run.after.size() || run.offset < 0)
            throw RomError(
                "A change whose old and new bytes differ in length was refused; nothing was written.");
        if (run.before != run.after) changes.push_back(&run);
    }
    if (changes.empty()) return "";
    if (!Disjoint(changes)) throw RomError("A change whose runs overlap was refused; nothing was written.");

    RomFile rom = RomFile::OpenForWrite(romPath);
    rom.LockExclusive();
    if (expected) rom.CheckIdentity(*expected);
    // A journal left through any name of the file would later put back bytes under ours.
    RefusePendingJournal(rom);
    if (hooks.beforeWrite) hooks.beforeWrite(rom);
    const RomIdentity id = rom.Identity();
    Journal journal{id.size, id.gameCode, id.revision, {}};
    for (const JournalRun* run : changes) {
        rom.CheckRange(run->offset, static_cast<std::int64_t>(run->after.size()));
        rom.Expect({run->offset, run->before});
        journal.runs.push_back(*run);
    }
    const std::string journalPath = JournalPath(romPath);
    const std::string indexPath = JournalIndexPath(id.device, id.inode);
    // From the journal's creation until it is deleted again the terminal's signals wait: they
    // would leave the change half done until the next command puts it back.
    const SignalHold hold;
    const struct stat journalFile = CreateJournal(journalPath, EncodeJournal(journal));
    try {
        WriteIndex(indexPath, journalPath, journalFile);
    } catch (...) {
        // Nothing of the ROM was written yet: the journal goes, and with it any trace.
        ::unlink(journalPath.c_str());
        (void)SyncFolder(journalPath);
        throw;
    }

    // From here on the journal stands for the old bytes until it is deleted.
    std::size_t done = 0;
    try {
        for (; done < changes.size(); ++done)
            rom.Write(changes[done]->offset, changes[done]->after);
        rom.Sync();
    } catch (const std::exception& e) {
        const std::string undone = done == 0 ? " Nothing of the change remains in the ROM"
                                   : done == 1
                                       ? " The 1 write before it was undone"
                                       : " The " + std::to_string(done) + " writes before it were undone";
        // The failed run is put back too: its own undo may not have managed it.
        Undo(e.what(), rom, changes, std::min(done + 1, changes.size()), undone, journalPath, indexPath);
    }
    // Deleting the journal is what makes the change stand; until it is gone the old bytes win.
    if (const std::string why = DeleteJournal(journalPath); !why.empty())
        Undo("The journal " + Quoted(journalPath) + " could not be deleted after the writes (" + why +
                 "), so the change could not be completed.",
             rom, changes, changes.size(), " All of its writes were undone", journalPath, indexPath);
    DeleteIndex(indexPath);
    if (hooks.afterSync) hooks.afterSync(rom);
    if (const int err = SyncFolder(journalPath); err != 0)
        return "the change was written, but the folder of the ROM could not be flushed to disk after its "
               "journal " +
               Quoted(journalPath) + " was deleted (" + SystemReason(err) +
               "); should the power fail before the system writes it, the next start puts the old bytes "
               "back.";
    return "";
}

} // namespace orvandel
