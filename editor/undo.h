// Undo and redo of a ROM's writes through the one checked write path, and the attack terms a
// write is told in: what it did, and what changed on disk since when an undo must refuse.
#pragma once

#include "history.h"
#include "romjournal.h"
#include "romopen.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orvandel {

class RomSession;

// Where a ROM offset lies in the attack tables.
struct TablePlace {
    enum class Kind { Record, Name, Outside };
    Kind kind = Kind::Outside;
    int attack = 0; // the attack whose record (0..354) or name entry (1..354) holds it
    int byte = 0;   // the byte of that record or entry
};
[[nodiscard]] TablePlace PlaceOf(std::int64_t offset, const TableOffsets& tables) noexcept;

// What a write did, in attack terms (UTF-8): "set 33 Thunderbolt: power 95 → 90, pp 15 → 10",
// "rename 33 Thunderbolt → Zap", "import moves.csv: 100 attacks, 212 fields". nameEntryAfter
// gives an attack's (1..354) 13-byte name entry as the write left it; the names before come
// from it and the runs' old bytes.
// described are the attacks whose description the write changed (its bytes lie outside the tables).
[[nodiscard]] std::string DescribeWrite(std::string_view action, std::string_view subject,
                                        const std::vector<JournalRun>& runs, const TableOffsets& tables,
                                        const std::function<std::string(int)>& nameEntryAfter,
                                        const std::set<int>& described = {});

// The first attack a write touched (the one to show after it is undone); nothing when it
// touched none of the tables.
[[nodiscard]] std::optional<int> FirstAttackOf(const std::vector<JournalRun>& runs,
                                               const TableOffsets& tables);

// What an undo or redo did.
struct UndoOutcome {
    std::int64_t of = 0;          // the entry taken back or put back
    std::string what;             // that entry's words
    std::optional<int> attack;    // the first attack it touched
    std::vector<JournalRun> runs; // as this undo or redo wrote them
    std::string warning;          // when the change is in but something is not quite (the history among them)
};

// Takes back the newest write of the ROM's history that stands (redo: puts back the newest
// undone one), under the history's lock: each run's old bytes are written only while the ROM
// holds exactly the bytes the write left there (redo: the undo); several runs through the
// journal. Throws EditorError, with nothing written, when there is nothing to undo, when a run
// lies outside the tables in use, and when a byte changed since, naming the attack and the
// field ("attack 33's power is 80 on disk, not the 90 this change wrote; nothing was undone");
// HistoryError when the history cannot be read or locked; RomError as every write does.
UndoOutcome UndoNewest(RomSession& session, bool redo);

} // namespace orvandel
