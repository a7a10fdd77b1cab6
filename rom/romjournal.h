// The rollback journal that makes a change of many runs (an import) land whole or not at all:
// the old bytes are kept beside the ROM, durably, before the first byte of the ROM changes, and
// a journal found later puts them back.
#pragma once

#include "romfile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvandel {

inline constexpr const char* kJournalSuffix = ".orvandel-journal";

// The ROM's path with ".orvandel-journal" added: the journal lies beside the ROM it belongs to.
// The path is the ROM file's own, links followed, so that a link to the file or to its folder
// finds the same journal (other names, hard links and bind mounts, find it through the index
// below); a path that cannot be resolved is taken as it is.
[[nodiscard]] std::string JournalPath(const std::string& romPath);

// Where the user's state folder notes, for the ROM file of this device and inode, the journal of
// an import that is writing it or was interrupted: <state folder>/journals/<device>-<inode>. So
// every name of the file (a hard link in another folder, a bind mount) finds a journal left
// through any other. Empty when there is no state folder.
[[nodiscard]] std::string JournalIndexPath(std::uint64_t device, std::uint64_t inode);

// The journals pending for the ROM file of this device and inode, reached at romPath: whatever
// lies at JournalPath(romPath), and the journal the index names when it is still the very file
// the index noted (left through another name of the ROM); each once, the newest first.
[[nodiscard]] std::vector<std::string> PendingJournals(const std::string& romPath, std::uint64_t device,
                                                       std::uint64_t inode);

// Throws RomError, saying that nothing was written, when a journal is pending for the file open
// in rom (an import through any of its names was interrupted): the journal, once used, would
// put back its old bytes over what is written now. Called under the ROM's lock.
void RefusePendingJournal(const RomFile& rom);

// One run of the change: where it lies, what it held before and what it holds after.
struct JournalRun {
    std::int64_t offset = 0;
    std::string before;
    std::string after; // as long as before
    friend bool operator==(const JournalRun&, const JournalRun&) = default;
};

// What a journal holds: the ROM it belongs to (size, game code, revision byte) and the runs.
struct Journal {
    std::int64_t romSize = 0;
    std::string gameCode; // up to four bytes, as the header holds them
    std::uint8_t revision = 0;
    std::vector<JournalRun> runs;
    friend bool operator==(const Journal&, const Journal&) = default;
};

// The journal as its file's bytes: a magic, the format version, the file's whole length, the
// ROM's identity, every run (offset, length, old bytes, new bytes), a CRC-32 of all of that and
// an end marker. Only a file that has all of them, exactly, is a complete journal.
[[nodiscard]] std::string EncodeJournal(const Journal& journal);

struct DecodedJournal {
    enum class State {
        Complete,     // every part present and the checksum right
        Incomplete,   // cut short or damaged: it was never finished, so the ROM was never written
        OtherVersion, // whole and intact by its own marks, but a format this program cannot read
    } state = State::Incomplete;
    Journal journal; // when Complete
};

// Reads a journal file's bytes. Total: any input gives one of the three states.
[[nodiscard]] DecodedJournal DecodeJournal(std::string_view bytes) noexcept;

// The CRC-32 (the one of zip and PNG) of the bytes.
[[nodiscard]] std::uint32_t Crc32(std::string_view bytes) noexcept;

struct JournalOutcome {
    enum class Kind { None, Restored, Discarded } kind = Kind::None;
    std::string message; // for the user, one sentence or two; empty for None
};

// Called before anything else reads a ROM. No journal (beside the ROM or named by the index for
// its file): None, and the ROM is not even opened. A complete journal that matches the ROM (size,
// game code, revision, and every byte of its runs holding its old or its new value) has its old
// bytes put back under the ROM's lock through one descriptor, synced once, and is deleted with
// its folder synced, and its index entry with it: Restored. An incomplete or damaged journal is
// deleted: Discarded. A journal that does not match the ROM (a byte of its runs that is neither:
// the ROM was changed after the interrupted import, and putting the old bytes back would undo
// that), one of another format version, or something at the journal's path that is no plain
// file is left alone, and RomError is thrown with a message naming it; so it is when the ROM
// cannot be locked or written. Two journals (left through two names) are taken newest first.
[[nodiscard]] JournalOutcome RecoverJournal(const std::string& romPath);

// A journalled write failed and putting back the old bytes failed too: the ROM is partly changed
// until the journal that was kept is used.
class JournalKeptError : public RomError {
public:
    using RomError::RomError;
};

// Writes every run's after bytes into the ROM, all or nothing: opens it for writing, takes its
// lock, checks its identity (when expected is given), that no journal is pending for the file and
// that every run still holds its before bytes, writes the journal beside it and syncs it and the
// folder, notes it in the index (synced), writes the runs through the same descriptor, syncs the
// ROM once, deletes the journal, syncs the folder and deletes the index entry. Runs must not
// overlap; a run whose before equals its after is left out.
// Throws RomError (RomReplacedError, RomChangedError, RomBusyError among them) when nothing was
// written. When a write fails after the journal was made, the bytes already written are put
// back from memory and the journal is deleted; if that fails too, the journal is kept (the next
// RecoverJournal finishes putting them back) and JournalKeptError says so.
// Returns a warning for the user when the change is complete but the folder could not be synced
// after the journal was deleted (a power cut then could bring the journal back, and with it the
// old bytes); empty otherwise.
// hooks run on the ROM's descriptor: beforeWrite after the identity check, afterSync once the
// change stands (its journal deleted).
std::string WriteAllOrNothing(const std::string& romPath, const std::optional<RomIdentity>& expected,
                              const std::vector<JournalRun>& runs, const WriteHooks& hooks = {});

} // namespace orvandel
