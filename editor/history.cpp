// A ROM's undo history: its JSON Lines file, reading it back with torn and damaged lines told
// apart, the locked append that keeps it within its bounds, and the replay behind undo and redo.
#include "history.h"

#include "readwhole.h"
#include "saveloadmodul.h"
#include "statefolder.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace orvandel {
namespace {

using nlohmann::json;

std::string Reason(int err)
{
    return std::strerror(err);
}

// The error code comes in as a value because building the message may itself change errno. The
// word in what has to complete "could not be ...", such as "opened" or "synced". Since this does
// not return, callers need no error path after it.
[[noreturn]] void Fail(const std::string& what, const std::string& path, int err)
{
    throw HistoryError("the history file '" + path + "' could not be " + what + ": " + Reason(err));
}

// "a/b.jsonl" gives "a", "/b.jsonl" gives "/", and a bare "b.jsonl" gives ".", so the result can
// be opened as a directory in each case.
std::string FolderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Takes exactly the 20 characters of a form like "2024-03-05T10:20:30Z". The %n is not counted
// among the six conversions; it records how far the scan got, so a missing Z or a field that is
// too short is caught by consumed.
std::optional<std::time_t> ParseIsoTime(const std::string& text)
{
    std::tm utc{};
    int consumed = 0;
    if (text.size() != 20 ||
        std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2dZ%n", &utc.tm_year, &utc.tm_mon, &utc.tm_mday,
                    &utc.tm_hour, &utc.tm_min, &utc.tm_sec, &consumed) != 6 ||
        consumed != 20)
        return std::nullopt;
    // struct tm counts years from 1900 and months from 0, so 2024-03 becomes 124 and 2. timegm
    // then reads the fields as UTC, whatever the local time zone is.
    utc.tm_year -= 1900;
    utc.tm_mon -= 1;
    return ::timegm(&utc);
}

// Entries with these commands carry an "of" number that names the entry they act on. The encoder
// and both readers ask here, so they agree on when that member is present.
bool IsUndoOrRedo(const std::string& command)
{
    return command == kUndoCommand || command == kRedoCommand;
}

// The member of an object, of the type asked for; nothing when it is missing or of another type.
const json* Member(const json& object, const char* key, json::value_t type)
{
    const auto it = object.find(key);
    if (it == object.end()) return nullptr;
    if (type == json::value_t::number_unsigned) return it->is_number_unsigned() ? &*it : nullptr;
    return it->type() == type ? &*it : nullptr;
}

// An undo writes the runs back together: they must not overlap.
bool Overlap(const std::vector<JournalRun>& runs)
{
    // Pointers are sorted rather than the runs, so the entry keeps its runs in the order they were
    // written.
    std::vector<const JournalRun*> sorted;
    sorted.reserve(runs.size());
    for (const JournalRun& run : runs)
        sorted.push_back(&run);
    std::sort(sorted.begin(), sorted.end(),
              [](const auto* a, const auto* b) { return a->offset < b->offset; });
    // Once sorted by offset, comparing neighbours is enough. Runs that merely touch are allowed: 4
    // bytes at offset 10 end at 14, so a next run at 14 passes and one at 13 overlaps.
    for (std::size_t i = 1; i < sorted.size(); ++i)
        if (sorted[i - 1]->offset + static_cast<std::int64_t>(sorted[i - 1]->before.size()) >
            sorted[i]->offset)
            return true;
    return false;
}

// Both readers hold to these two bounds. They keep every accepted number well inside a signed
// 64-bit integer, so the casts lose nothing and adding a run's length to its offset in Overlap
// does not overflow.
constexpr std::uint64_t kMaxNumber = 1ULL << 53;
constexpr std::uint64_t kMaxOffset = 1ULL << 40;

// A line in exactly the shape EncodeHistoryEntry writes, read without building a JSON tree (a
// full history is megabytes of hex, read on every undo and every showing of the menu). It
// gives an entry only where the reading through the JSON library would give the same one;
// anything else (another shape, an escape it does not take, a value that reading refuses)
// gives nothing, and that reading decides, and says why.
class OwnLine {
public:
    explicit OwnLine(std::string_view line) noexcept : text_(line) {}

    // Consumes the line from left to right, in the encoder's member order. The position is not
    // rewound after a failure, so an OwnLine is good for one Read, and any mismatch ends it at
    // once.
    std::optional<HistoryEntry> Read()
    {
        HistoryEntry entry;
        std::uint64_t n = 0;
        std::string when;
        if (!Take("{\"n\":") || !Number(n) || n == 0 || n > kMaxNumber || !Take(",\"when\":") ||
            !String(when) || !Take(",\"program\":") || !String(entry.program) || !Take(",\"command\":") ||
            !String(entry.command) || entry.command.empty())
            return std::nullopt;
        const auto time = ParseIsoTime(when);
        if (!time) return std::nullopt;
        entry.number = static_cast<std::int64_t>(n);
        entry.when = *time;
        if (IsUndoOrRedo(entry.command)) {
            std::uint64_t of = 0;
            // An undo or redo must point back to an earlier entry: with n = 7, an "of" of 1 to 6
            // is accepted, while 0 and 7 are not.
            if (!Take(",\"of\":") || !Number(of) || of == 0 || of >= n) return std::nullopt;
            entry.of = static_cast<std::int64_t>(of);
        }
        // The tables are optional, but once the opening text has matched, both numbers must
        // follow. Without them the entry keeps the default values of its two table fields.
        if (Take(",\"tables\":[")) {
            std::uint64_t names = 0;
            std::uint64_t data = 0;
            if (!Number(names) || !Take(",") || !Number(data) || !Take("]") || names > kMaxOffset ||
                data > kMaxOffset)
                return std::nullopt;
            entry.nameTable = static_cast<std::int64_t>(names);
            entry.dataTable = static_cast<std::int64_t>(data);
        }
        if (!Take(",\"what\":") || !String(entry.what) || !Take(",\"runs\":[")) return std::nullopt;
        // The first pass runs unconditionally, so an empty runs array fails here and is left to
        // DecodeFault, which reports it.
        do {
            std::uint64_t offset = 0;
            std::string_view before;
            std::string_view after;
            // The hex is held as views into the line until the lengths have been compared. Equal
            // lengths matter because an undo puts the old bytes back exactly over the new ones.
            if (!Take("{\"offset\":") || !Number(offset) || offset > kMaxOffset || !Take(",\"old\":") ||
                !Hex(before) || !Take(",\"new\":") || !Hex(after) || !Take("}") ||
                before.size() != after.size() || before.size() % 2 != 0)
                return std::nullopt;
            entry.runs.push_back({static_cast<std::int64_t>(offset), HexToBytes(before), HexToBytes(after)});
        } while (Take(","));
        // Anything after the closing brace, even a space, sends the line to the JSON reading.
        if (!Take("]}") || at_ != text_.size() || Overlap(entry.runs)) return std::nullopt;
        return entry;
    }

private:
    // The position moves only on a match, which is what lets Read probe for the optional tables
    // and for the comma between runs.
    bool Take(std::string_view literal) noexcept
    {
        if (text_.substr(at_, literal.size()) != literal) return false;
        at_ += literal.size();
        return true;
    }
    // A JSON number as the encoder writes one: digits, no sign, no leading zero.
    bool Number(std::uint64_t& value) noexcept
    {
        const std::size_t start = at_;
        value = 0;
        // At most 16 digits are gathered, which cannot overflow 64 bits and still covers
        // kMaxNumber, itself 16 digits long. A 17th digit is left unread and makes the check below
        // fail, so a longer number is refused rather than cut short.
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9' && at_ - start < 16)
            value = value * 10 + static_cast<std::uint64_t>(text_[at_++] - '0');
        const std::size_t digits = at_ - start;
        return digits > 0 && !(digits > 1 && text_[start] == '0') &&
               !(at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9');
    }
    // A string of printable ASCII is taken as it stands; one with an escape or any other byte
    // is read by the JSON library, which checks its escapes and its UTF-8.
    bool String(std::string& value)
    {
        if (!Take("\"")) return false;
        const std::size_t start = at_;
        bool plain = true;
        for (; at_ < text_.size() && text_[at_] != '"'; ++at_) {
            const auto c = static_cast<unsigned char>(text_[at_]);
            if (c == '\\') {
                plain = false;
                ++at_; // the escaped character, a quote among them
            } else if (c < 0x20 || c >= 0x7F) {
                plain = false;
            }
        }
        // No closing quote was found. A backslash as the last character leaves the position one
        // past the end, where substr would throw inside the noexcept Take, so Read has to stop on
        // this result.
        if (at_ >= text_.size()) return false;
        // The token includes both quotes, which the JSON library needs to see a string. For "undo"
        // at the start of the text, start is 1 and the closing quote is at 5, giving 6 characters
        // from position 0.
        const std::string_view token = text_.substr(start - 1, at_ - start + 2);
        ++at_;
        if (plain) {
            value.assign(token.substr(1, token.size() - 2));
            return true;
        }
        // With exceptions turned off, a bad escape or bad UTF-8 gives a discarded value, which is
        // not a string, so it is refused on the next line.
        const json parsed = json::parse(token.begin(), token.end(), nullptr, false);
        if (!parsed.is_string()) return false;
        value = parsed.get<std::string>();
        return true;
    }
    bool Hex(std::string_view& digits) noexcept
    {
        if (!Take("\"")) return false;
        const std::size_t start = at_;
        const std::size_t end = text_.find('"', at_);
        if (end == std::string_view::npos) return false;
        digits = text_.substr(start, end - start);
        at_ = end + 1;
        return IsHexText(digits);
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

// Returns the reason the line is refused, or an empty string when the entry is complete. The entry
// is filled in along the way and may be half set after a fault, so the caller must use it only
// when the result is empty. Members may come in any order here, and unknown ones are ignored.
std::string DecodeFault(std::string_view line, HistoryEntry& entry)
{
    const json doc = json::parse(line.begin(), line.end(), nullptr, false);
    if (doc.is_discarded()) return "it is not JSON";
    if (!doc.is_object()) return "it is not a JSON object";
    // The JSON library gives a negative number or a fraction another type than number_unsigned, so
    // asking for that type refuses both before the range is checked.
    const json* n = Member(doc, "n", json::value_t::number_unsigned);
    if (n == nullptr || n->get<std::uint64_t>() == 0 || n->get<std::uint64_t>() > kMaxNumber)
        return "it has no entry number";
    entry.number = static_cast<std::int64_t>(n->get<std::uint64_t>());
    const json* when = Member(doc, "when", json::value_t::string);
    const auto time = when ? ParseIsoTime(when->get<std::string>()) : std::nullopt;
    if (!time) return "it has no time";
    entry.when = *time;
    for (const auto& [key, field] : {std::pair{"program", &entry.program},
                                     std::pair{"command", &entry.command}, std::pair{"what", &entry.what}}) {
        const json* value = Member(doc, key, json::value_t::string);
        if (value == nullptr) return std::string("it has no ") + key;
        *field = value->get<std::string>();
    }
    if (entry.command.empty()) return "it has no command";
    if (IsUndoOrRedo(entry.command)) {
        const json* of = Member(doc, "of", json::value_t::number_unsigned);
        if (of == nullptr || of->get<std::uint64_t>() == 0 ||
            of->get<std::uint64_t>() >= n->get<std::uint64_t>())
            return "its " + entry.command + " names no earlier entry";
        entry.of = static_cast<std::int64_t>(of->get<std::uint64_t>());
    }
    // Missing tables are accepted, but tables of the wrong shape make the whole line a fault
    // instead of being passed over.
    if (const auto tables = doc.find("tables"); tables != doc.end()) {
        if (!tables->is_array() || tables->size() != 2 || !(*tables)[0].is_number_unsigned() ||
            !(*tables)[1].is_number_unsigned() || (*tables)[0].get<std::uint64_t>() > kMaxOffset ||
            (*tables)[1].get<std::uint64_t>() > kMaxOffset)
            return "its tables are not two offsets";
        entry.nameTable = static_cast<std::int64_t>((*tables)[0].get<std::uint64_t>());
        entry.dataTable = static_cast<std::int64_t>((*tables)[1].get<std::uint64_t>());
    }
    const json* runs = Member(doc, "runs", json::value_t::array);
    if (runs == nullptr || runs->empty()) return "it has no runs";
    for (const json& run : *runs) {
        if (!run.is_object()) return "a run is not an object";
        const json* offset = Member(run, "offset", json::value_t::number_unsigned);
        const json* before = Member(run, "old", json::value_t::string);
        const json* after = Member(run, "new", json::value_t::string);
        if (offset == nullptr || before == nullptr || after == nullptr ||
            offset->get<std::uint64_t>() > kMaxOffset)
            return "a run lacks its offset, old or new bytes";
        const std::string oldHex = before->get<std::string>();
        const std::string newHex = after->get<std::string>();
        if (oldHex.empty() || oldHex.size() % 2 != 0 || oldHex.size() != newHex.size() ||
            !IsHexText(oldHex) || !IsHexText(newHex))
            return "a run's old and new bytes are not hex digits of one length";
        entry.runs.push_back({static_cast<std::int64_t>(offset->get<std::uint64_t>()), HexToBytes(oldHex),
                              HexToBytes(newHex)});
    }
    if (Overlap(entry.runs)) return "its runs overlap";
    return {};
}

// The byte positions at which each whole line of text starts, and where the complete lines end.
struct Lines {
    std::vector<std::size_t> starts; // of the complete lines
    std::size_t completeEnd = 0;     // just after the last line end
};

// Cuts only at line ends and leaves any remainder to the caller. For "a\nbb\nc" the starts are 0
// and 2 and completeEnd is 5, so "c" is the unfinished tail. With no line end at all, starts is
// empty and completeEnd is 0.
Lines SplitLines(std::string_view text)
{
    Lines lines;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find('\n', at)) != std::string_view::npos; at = end + 1)
        lines.starts.push_back(at);
    lines.completeEnd = at;
    return lines;
}

// How long HistoryFile::Lock goes on trying while another holder has the file, before it gives up
// with an error.
constexpr auto kLockPatienceHistory = std::chrono::milliseconds(2000);

} // namespace

// The name is built from the ROM's device and inode, not its path. A ROM renamed within its file
// system therefore keeps its history, and another file put at the same path gets a different one.
std::string HistoryPath(const std::string& stateFolder, const RomIdentity& identity)
{
    if (stateFolder.empty())
        throw HistoryError(
            "there is no state folder for the history: neither XDG_STATE_HOME nor HOME is set");
    return stateFolder + "/history/" + IdentityKey(identity.device, identity.inode) + ".jsonl";
}

// The member order and spacing here are what OwnLine matches literally. If the shape changes in
// one place only, lines still load through DecodeFault as long as the members are the same, but
// lose the quick reading.
std::string EncodeHistoryEntry(const HistoryEntry& entry)
{
    // Members in a fixed order, so that a person reading the file finds the same shape on every line.
    std::string runs = "[";
    // The text starts as "[", of length 1, so a length above 1 means a run has already been
    // written and a comma is due.
    for (const JournalRun& run : entry.runs)
        runs += std::string(runs.size() > 1 ? "," : "") + "{\"offset\":" + std::to_string(run.offset) +
                ",\"old\":\"" + BytesToHex(run.before) + "\",\"new\":\"" + BytesToHex(run.after) + "\"}";
    runs += "]";
    // Dumping through the library escapes quotes and line ends, which keeps an entry on one line,
    // as SplitLines requires. The replace handler puts a substitute character in place of invalid
    // UTF-8; without it, dump would throw and the entry would not be recorded.
    std::string line =
        "{\"n\":" + std::to_string(entry.number) + ",\"when\":" + json(IsoTimeText(entry.when)).dump() +
        ",\"program\":" + json(entry.program).dump(-1, ' ', false, json::error_handler_t::replace) +
        ",\"command\":" + json(entry.command).dump(-1, ' ', false, json::error_handler_t::replace);
    if (IsUndoOrRedo(entry.command)) line += ",\"of\":" + std::to_string(entry.of);
    // A negative offset in either field means there are no tables to record, and the member is
    // left out.
    if (entry.nameTable >= 0 && entry.dataTable >= 0)
        line +=
            ",\"tables\":[" + std::to_string(entry.nameTable) + "," + std::to_string(entry.dataTable) + "]";
    line += ",\"what\":" + json(entry.what).dump(-1, ' ', false, json::error_handler_t::replace) +
            ",\"runs\":" + runs + "}";
    return line;
}

// The result holds either an entry or a fault. The quick reading is tried first, and its refusal
// is not yet a fault: only DecodeFault decides that. Exceptions become a fault as well, so one bad
// line does not stop the reading of the rest.
DecodedHistoryLine DecodeHistoryLine(std::string_view line) noexcept
{
    DecodedHistoryLine decoded;
    try {
        if (std::optional<HistoryEntry> own = OwnLine(line).Read()) {
            decoded.entry = std::move(own);
            return decoded;
        }
        HistoryEntry entry;
        decoded.fault = DecodeFault(line, entry);
        if (decoded.fault.empty()) decoded.entry = std::move(entry);
    } catch (const std::exception&) {
        decoded.fault = "it could not be read";
    }
    return decoded;
}

HistoryLog ParseHistory(std::string_view text)
{
    HistoryLog log;
    const Lines lines = SplitLines(text);
    const auto take = [&log](std::string_view line, std::size_t number, bool last) {
        DecodedHistoryLine decoded = DecodeHistoryLine(line);
        if (decoded.entry) {
            log.entries.push_back(std::move(*decoded.entry));
        } else if (last) {
            // A bad tail without its line end is taken for an append that was cut short. It hides
            // nothing before it, so firstUsable stays where it is.
            log.tornTail = true;
        } else {
            log.damagedLine = number;
            log.damage = decoded.fault;
            log.firstUsable = log.entries.size();
        }
    };
    for (std::size_t i = 0; i < lines.starts.size(); ++i) {
        // The next start lies just after this line's end, so subtracting 1 leaves the line end
        // out. A blank line gives empty text, which is not JSON and counts as damage.
        const std::size_t end = (i + 1 < lines.starts.size() ? lines.starts[i + 1] : lines.completeEnd) - 1;
        take(text.substr(lines.starts[i], end - lines.starts[i]), i + 1, false);
    }
    // A tail that decodes as a whole entry is used like any other, though its line end is missing.
    if (lines.completeEnd < text.size()) take(text.substr(lines.completeEnd), lines.starts.size() + 1, true);
    return log;
}

// Reads without taking the lock, so it can meet an append in progress, whose unfinished line then
// shows up as a torn tail.
HistoryLog ReadHistory(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A ROM that has no history file yet has an empty history, which is not an error.
        if (errno == ENOENT) return {};
        Fail("opened", path, errno);
    }
    const WholeRead read = ReadToEnd(fd, std::string().max_size());
    ::close(fd);
    if (read.error != 0) Fail("read", path, read.error);
    return ParseHistory(read.bytes);
}

// Rebuilds the two stacks of entry numbers from the log. Edits 1 and 2, then an undo of 2, leave
// done = {1} and undone = {2}; a further edit 4 gives done = {1, 4} and empties undone, since a
// redo of 2 would no longer fit the bytes.
HistoryState Replay(const HistoryLog& log)
{
    HistoryState state;
    for (std::size_t i = log.firstUsable; i < log.entries.size(); ++i) {
        const HistoryEntry& e = log.entries[i];
        if (e.command == kUndoCommand) {
            // An undo counts only if it names the entry on top. One whose target was dropped by
            // Append's trimming, or lies before damage, finds no match and changes nothing.
            if (!state.done.empty() && state.done.back() == e.of) {
                state.done.pop_back();
                state.undone.push_back(e.of);
            }
        } else if (e.command == kRedoCommand) {
            if (!state.undone.empty() && state.undone.back() == e.of) {
                state.undone.pop_back();
                state.done.push_back(e.of);
            }
        } else {
            state.done.push_back(e.number);
            state.undone.clear();
        }
    }
    return state;
}

const HistoryEntry* FindEntry(const HistoryLog& log, std::int64_t number) noexcept
{
    for (const HistoryEntry& e : log.entries)
        if (e.number == number) return &e;
    return nullptr;
}

namespace {

// The result refers into the log, so the log must outlive it. With nothing left on the stack the
// refusal is an EditorError, meant for the user, and it names the damaged line if there is one,
// because the damage may be why the stack is empty.
const HistoryEntry& NextOf(const HistoryLog& log, const std::vector<std::int64_t>& stack, const char* verb)
{
    const HistoryEntry* entry = stack.empty() ? nullptr : FindEntry(log, stack.back());
    if (entry != nullptr) return *entry;
    std::string message = std::string("There is nothing to ") + verb + " in the history of this ROM.";
    if (log.damagedLine != 0)
        message = std::string("There is nothing more to ") + verb + ": line " +
                  std::to_string(log.damagedLine) + " of the history of this ROM is damaged (" + log.damage +
                  "), and nothing before it can be trusted.";
    throw EditorError(message);
}

} // namespace

const HistoryEntry& NextUndo(const HistoryLog& log, const HistoryState& state)
{
    return NextOf(log, state.done, "undo");
}

const HistoryEntry& NextRedo(const HistoryLog& log, const HistoryState& state)
{
    return NextOf(log, state.undone, "redo");
}

// Swaps old and new in each run, so that a run of 01 to 02 at offset 16 becomes 02 to 01 at 16.
// The runs of a decoded entry do not overlap, so the order they are written in does not matter.
std::vector<JournalRun> UndoRuns(const HistoryEntry& entry)
{
    std::vector<JournalRun> runs;
    runs.reserve(entry.runs.size());
    for (const JournalRun& run : entry.runs)
        runs.push_back({run.offset, run.after, run.before});
    return runs;
}

// For example, "undo" and 7 give "undo of #7".
std::string UndoWhat(std::string_view command, std::int64_t of)
{
    return std::string(command) + " of #" + std::to_string(of);
}

// Opens and locks the file, creating it and its folder if needed, and hands both over in a
// HistoryFile. The file is opened anew on each try, because the name may point to another file by
// then.
HistoryFile HistoryFile::Lock(const std::string& path)
{
    try {
        MakeStateFolder(FolderOf(path));
    } catch (const RomError& e) {
        throw HistoryError(e.what());
    }
    const auto deadline = std::chrono::steady_clock::now() + kLockPatienceHistory;
    for (;;) {
        // O_NOFOLLOW makes the open fail if the name itself is a symbolic link, and 0600 gives a
        // newly created file to its owner alone.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) Fail("opened", path, errno);
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            const int err = errno;
            ::close(fd);
            Fail("opened", path, err);
        }
        if (!S_ISREG(st.st_mode)) {
            ::close(fd);
            throw HistoryError("the history file '" + path + "' is not a plain file");
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // A rewrite may have renamed another file over this name while we waited: lock that one.
            struct stat now {};
            // The lock belongs to the opened file, not to its name. Append may have renamed a new
            // file over the path meanwhile, and writing to the old one would lose the entry, so
            // device and inode must still match.
            if (::stat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino)
                return HistoryFile(fd, path);
            ::close(fd);
            continue;
        }
        const int err = errno;
        ::close(fd);
        // A lock held elsewhere or an interrupting signal leads to another try; any other error is
        // final.
        if (err != EWOULDBLOCK && err != EINTR) Fail("locked", path, err);
        if (std::chrono::steady_clock::now() >= deadline)
            throw HistoryError("the history file '" + path + "' is being written by another program");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

HistoryFile::HistoryFile(HistoryFile&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_))
{
    // Only one object may own the descriptor. Otherwise the destructor of the moved-from object
    // would close it and release the lock the new owner relies on.
    other.fd_ = -1;
}

HistoryFile::~HistoryFile()
{
    // Closing the descriptor is also what releases the lock.
    if (fd_ >= 0) ::close(fd_);
}

std::string HistoryFile::ReadAll() const
{
    std::string text;
    char buffer[65536];
    for (off_t at = 0;;) {
        // pread takes its position as an argument and leaves the descriptor's own alone, so each
        // call reads from the start of the file.
        const ssize_t n = ::pread(fd_, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fail("read", path_, errno);
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
    return text;
}

HistoryLog HistoryFile::Read() const
{
    return ParseHistory(ReadAll());
}

namespace {

// pwrite may write fewer bytes than asked, so the loop goes on from where it stopped until nothing
// is left.
void WriteAllAt(int fd, std::string_view bytes, off_t at, const std::string& path)
{
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fail("written", path, errno);
        bytes.remove_prefix(static_cast<std::size_t>(n));
        at += n;
    }
}

} // namespace

// Works on the text as it is under the lock, so no other holder's entry can slip in between
// choosing the number and writing the line. An entry that fits is added in place; one that exceeds
// a limit leads to a rewrite without the oldest lines. The number the caller put in the entry is
// replaced, and the new one is returned.
std::int64_t HistoryFile::Append(HistoryEntry entry, const HistoryLimits& limits)
{
    std::string text = ReadAll();
    Lines lines = SplitLines(text);
    // A last line without its end: kept when it is a whole entry (only its line end was lost),
    // else cut off, so that the new entry does not run on from it.
    if (lines.completeEnd < text.size()) {
        if (DecodeHistoryLine(std::string_view(text).substr(lines.completeEnd)).entry) {
            text.push_back('\n');
            lines = SplitLines(text);
        } else {
            text.resize(lines.completeEnd);
        }
    }
    // The number follows the newest line that is an entry.
    std::int64_t newest = 0;
    // Searches backwards and stops at the first line that decodes. Decoded numbers are at least 1,
    // so 0 can mean "not found yet". If the last lines are #5 and a damaged one, the new entry
    // becomes 6; with no readable line it becomes 1.
    for (std::size_t i = lines.starts.size(); i-- > 0 && newest == 0;) {
        const std::size_t end = (i + 1 < lines.starts.size() ? lines.starts[i + 1] : lines.completeEnd) - 1;
        if (const auto decoded =
                DecodeHistoryLine(std::string_view(text).substr(lines.starts[i], end - lines.starts[i]));
            decoded.entry)
            newest = decoded.entry->number;
    }
    entry.number = newest + 1;
    const std::string line = EncodeHistoryEntry(entry) + "\n";

    // Drop the oldest whole lines until the new one fits both bounds; the newest always stays.
    std::size_t keepFrom = 0;
    std::size_t count = lines.starts.size() + 1;
    // The size the file would have if it were kept from line i on, the new line included. For i
    // past the last line, only the new line counts.
    const auto bytesFrom = [&](std::size_t i) {
        const std::size_t start = i < lines.starts.size() ? lines.starts[i] : text.size();
        return static_cast<std::int64_t>(text.size() - start + line.size());
    };
    // With maxEntries 3 and three lines held, count starts at 4, so one line is dropped. The loop
    // ends when no old line is left, so a new entry larger than maxBytes by itself is still
    // written.
    while (keepFrom < lines.starts.size() &&
           (count > limits.maxEntries || bytesFrom(keepFrom) > limits.maxBytes)) {
        ++keepFrom;
        --count;
    }

    if (keepFrom == 0) {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) Fail("read", path_, errno);
        // The file is longer than the text only if a torn tail was cut off above. It has to go
        // from the file too, or its remains could stand after a shorter new line.
        if (static_cast<std::size_t>(st.st_size) > text.size() &&
            ::ftruncate(fd_, static_cast<off_t>(text.size())) != 0)
            Fail("written", path_, errno);
        // Only the ending of a kept last line and the new line are new bytes.
        const std::size_t from = std::min<std::size_t>(static_cast<std::size_t>(st.st_size), text.size());
        // Not synced: the ROM is, and an entry a power cut takes with it costs no byte of the ROM
        // (an undo checks the disk, and refuses what the history no longer matches). The whole
        // rewrite below is synced, since it replaces the entries that were there.
        WriteAllAt(fd_, text.substr(from) + line, static_cast<off_t>(from), path_);
        return entry.number;
    }

    // Rewritten whole beside itself and renamed over, so that a crash leaves the old file or the new.
    const std::string folder = FolderOf(path_);
    std::random_device entropy;
    std::string temp;
    int fd = -1;
    // O_EXCL refuses a name already in use, and only that case is worth another random name. Any
    // other error ends the loop with errno intact for the message below.
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        char name[40];
        std::snprintf(name, sizeof name, "/.history-%08x.tmp", static_cast<unsigned>(entropy()));
        temp = folder + name;
        fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) Fail("rewritten", path_, errno);
    // errno is saved first because close and unlink may overwrite it. Fail throws, so the steps
    // below run only after success, and until the rename the old history is still in place.
    const auto failTemp = [&](const char* what) {
        const int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        Fail(what, path_, err);
    };
    const std::string kept =
        (keepFrom < lines.starts.size() ? text.substr(lines.starts[keepFrom]) : std::string()) + line;
    try {
        WriteAllAt(fd, kept, 0, path_);
    } catch (const HistoryError&) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw;
    }
    // The contents must be on disk before the rename. Otherwise a power cut could leave the name
    // pointing to a file whose data never arrived.
    if (::fsync(fd) != 0) failTemp("synced");
    // The lock moves to the new file before anyone can open it by name.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) failTemp("locked");
    if (::rename(temp.c_str(), path_.c_str()) != 0) failTemp("rewritten");
    ::close(fd_);
    // The old descriptor is closed only after the rename, so a program waiting on the old file
    // then finds in Lock that the path leads elsewhere and tries again. From here on this object
    // holds the new file and its lock.
    fd_ = fd;
    // The rename is a change to the folder, so the folder needs its own sync to make it last
    // through a power cut.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || ::fsync(dir) != 0) {
        const int err = errno;
        if (dir >= 0) ::close(dir);
        throw HistoryError("the history folder '" + folder + "' could not be synced: " + Reason(err));
    }
    ::close(dir);
    return entry.number;
}

// The lock is held until file goes out of scope, after the append has finished or thrown.
std::int64_t AppendHistory(const std::string& path, HistoryEntry entry, const HistoryLimits& limits)
{
    HistoryFile file = HistoryFile::Lock(path);
    return file.Append(std::move(entry), limits);
}

// Says first that the write itself succeeded, so that a history failure is not taken for a failed
// edit.
std::string HistoryNotAddedMessage(std::string_view done, std::string_view reason)
{
    return std::string(done) + " was written; it could not be added to the history: " + std::string(reason);
}

} // namespace orvandel
