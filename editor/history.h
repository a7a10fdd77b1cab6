// The undo history of a ROM: one JSON Lines file per ROM in the user's state folder, found by
// the file's identity, with one entry per write (its runs' old and new bytes and what the user
// did), and the rules that decide what an undo or a redo takes back or puts back.
#pragma once

#include "editorerror.h"
#include "romjournal.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvandel {

// A history that cannot be read or written. The message says why, for the user.
class HistoryError : public EditorError {
public:
    using EditorError::EditorError;
};

inline constexpr std::size_t kHistoryMaxEntries = 1000;
inline constexpr std::int64_t kHistoryMaxBytes = std::int64_t{8} << 20;

// How much a ROM's history keeps: the newest entries up to both bounds, dropping the oldest whole.
struct HistoryLimits {
    std::size_t maxEntries = kHistoryMaxEntries;
    std::int64_t maxBytes = kHistoryMaxBytes;
};

inline constexpr const char* kUndoCommand = "undo";
inline constexpr const char* kRedoCommand = "redo";

struct HistoryEntry {
    std::int64_t number = 0;      // #n: one above the newest entry the file held, never reused
    std::time_t when = 0;         // UTC seconds
    std::string program;          // "window" or "cli"
    std::string command;          // "save", "rename", "set", "import", "undo", "redo"
    std::string what;             // what the user did, in attack terms (UTF-8)
    std::int64_t of = 0;          // undo and redo: the number of the entry taken back or put back
    std::vector<JournalRun> runs; // before: the old bytes, after: the new bytes
    // The attack tables the write went through (name entry of attack 1, record 0); -1 when not
    // known. A run outside them was a description's.
    std::int64_t nameTable = -1;
    std::int64_t dataTable = -1;
    friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;
};

// <stateFolder>/history/<device>-<inode>.jsonl: every name of one file finds the same history.
// Throws HistoryError for an empty state folder (no HOME to put it in).
[[nodiscard]] std::string HistoryPath(const std::string& stateFolder, const RomIdentity& identity);

// One line of the file, without its line end. The time is written as ISO 8601 in UTC.
[[nodiscard]] std::string EncodeHistoryEntry(const HistoryEntry& entry);

// The entry of a line, or why the line is no entry. Total.
struct DecodedHistoryLine {
    std::optional<HistoryEntry> entry;
    std::string fault; // when there is no entry
};
[[nodiscard]] DecodedHistoryLine DecodeHistoryLine(std::string_view line) noexcept;

// A history as its file holds it. A last line without its line end that is no entry was torn
// by a crash while it was appended, and is left out without a word. Any other line that is no
// entry is damage: what lies before it cannot be trusted, so undo and redo stop there.
struct HistoryLog {
    std::vector<HistoryEntry> entries; // oldest first, every line that is an entry
    std::size_t firstUsable = 0;       // entries before this index lie before the newest damage
    std::size_t damagedLine = 0;       // the newest damaged line (1 is the first); 0 for none
    std::string damage;                // why that line is no entry
    bool tornTail = false;
};

[[nodiscard]] HistoryLog ParseHistory(std::string_view text);

// The history at path; no file is an empty one. Throws HistoryError when it cannot be read.
[[nodiscard]] HistoryLog ReadHistory(const std::string& path);

// What stands after every entry: the numbers of the writes whose change is in the ROM, the next
// undo at the back, and of those undone that a redo can put back, the next redo at the back. A
// write drops every undone one (the redo branch); an undo or redo that does not take the entry
// at the back of its stack changes nothing (it refers to entries lost to damage or to the bounds).
struct HistoryState {
    std::vector<std::int64_t> done;
    std::vector<std::int64_t> undone;
};
[[nodiscard]] HistoryState Replay(const HistoryLog& log);

// The entry of that number. Nothing when the log no longer holds it.
[[nodiscard]] const HistoryEntry* FindEntry(const HistoryLog& log, std::int64_t number) noexcept;

// The entry the next undo takes back (redo: puts back). Throws EditorError saying that there is
// nothing to undo (redo), and where damage stopped the history when it did.
[[nodiscard]] const HistoryEntry& NextUndo(const HistoryLog& log, const HistoryState& state);
[[nodiscard]] const HistoryEntry& NextRedo(const HistoryLog& log, const HistoryState& state);

// The runs that take an entry back: its new bytes expected on disk, its old bytes written.
[[nodiscard]] std::vector<JournalRun> UndoRuns(const HistoryEntry& entry);

// "undo of #12", "redo of #12".
[[nodiscard]] std::string UndoWhat(std::string_view command, std::int64_t of);

// The history file of one ROM, opened and locked for as long as this lives, so that an undo's
// reading, deciding, writing and adding happen as one against other programs. Made (with its
// folder, mode 0700) when missing.
class HistoryFile {
public:
    // Throws HistoryError when the folder or file cannot be made, opened or locked in time.
    [[nodiscard]] static HistoryFile Lock(const std::string& path);
    HistoryFile(HistoryFile&& other) noexcept;
    HistoryFile& operator=(HistoryFile&&) = delete;
    HistoryFile(const HistoryFile&) = delete;
    HistoryFile& operator=(const HistoryFile&) = delete;
    ~HistoryFile();

    // Throws HistoryError.
    [[nodiscard]] HistoryLog Read() const;

    // Appends entry as the newest (its number one above the newest in the file; a torn last
    // line is cut off first), not synced. When the bounds are passed, the oldest whole entries are
    // dropped by writing the rest to a temporary file, synced and renamed over the old one. Returns the
    // number given. Throws HistoryError.
    std::int64_t Append(HistoryEntry entry, const HistoryLimits& limits = {});

    [[nodiscard]] const std::string& path() const noexcept { return path_; }

private:
    HistoryFile(int fd, std::string path) noexcept : fd_(fd), path_(std::move(path)) {}
    [[nodiscard]] std::string ReadAll() const;

    int fd_ = -1;
    std::string path_;
};

// Appends through a lock of its own (see HistoryFile::Append).
std::int64_t AppendHistory(const std::string& path, HistoryEntry entry, const HistoryLimits& limits = {});

// The user's line when a write stood but its entry could not be added: "<done> was written; it
// could not be added to the history: <reason>".
[[nodiscard]] std::string HistoryNotAddedMessage(std::string_view done, std::string_view reason);

} // namespace orvandel
