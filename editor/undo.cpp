// Undo and redo through the session's checked write, and the words of a write in attack terms.
#include "undo.h"

#include "descriptions.h"
#include "recordmodel.h"
#include "rename.h"
#include "romsession.h"
#include "textmodule.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

namespace orvandel {
namespace {

// Journal runs, each an offset with the bytes before and after, are turned here into words about
// attacks and into the write that undoes or redoes them. PlaceOf maps a file offset to a record or
// name entry and EntryAt maps back; the wording and the undo both rest on that pair. UndoNewest
// locks the history, picks an entry, sorts its runs by table entry, compares them with the disk,
// and only then hands a plan to the session's write. The lock is held across all of these steps,
// and a refusal before the write leaves the ROM as it was.
constexpr const char* kArrow = " \xE2\x86\x92 "; // " → "
constexpr int kPaddingByte = 9;

// The field of a record byte: its key, or nothing for the padding bytes 9..11.
const FieldInfo* FieldAt(int byte)
{
    for (const FieldInfo& info : Fields())
        if (FieldByteIndex(info.field) == byte) return &info;
    // Callers take null to mean a padding byte.
    return nullptr;
}

// A field's value in one byte, as the record model reads it (priority is signed).
int ValueOf(const FieldInfo& info, char byte)
{
    // The byte is put into an otherwise zero record and parsed, so the signedness rules stay in
    // the record model alone; the zeros don't matter, as just this one field is read back.
    std::string raw(static_cast<std::size_t>(kRecordSize), '\0');
    raw[static_cast<std::size_t>(FieldByteIndex(info.field))] = byte;
    return FieldValue(ParseFullRecord(raw), info.field);
}

std::string OffsetWords(std::int64_t offset)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(offset));
    return text;
}

std::string HexByte(char byte)
{
    // Plain char may be signed, so without the cast a byte of 0x80 or more could arrive as a
    // negative number.
    return "0x" + CharToHex(static_cast<unsigned char>(byte));
}

std::string NameText(const std::string& entry)
{
    return DisplayToUtf8(NameOfEntry(entry));
}

// Bytes over a copy of base, from a run that may start before or reach past it.
std::string Overlay(std::string base, std::int64_t baseAt, std::int64_t runAt, const std::string& bytes)
{
    // With base at 100 and 4 bytes long, a run of 4 bytes at 98 has its first two bytes skipped,
    // and its last two land on base[0] and base[1].
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::int64_t at = runAt + static_cast<std::int64_t>(i) - baseAt;
        if (at >= 0 && at < static_cast<std::int64_t>(base.size()))
            base[static_cast<std::size_t>(at)] = bytes[i];
    }
    return base;
}

std::int64_t EntryAt(const TablePlace& place, const TableOffsets& tables)
{
    // Records start at attack 0 but names at attack 1, hence the subtraction. The place must be a
    // record or a name, since any other kind would be taken for a name.
    return place.kind == TablePlace::Kind::Record
               ? tables.dataOffset + std::int64_t{kRecordSize} * place.attack
               : tables.nameOffset + std::int64_t{kNameEntrySize} * (place.attack - 1);
}

// What a write changed in one attack.
struct AttackChange {
    std::optional<std::pair<std::string, std::string>> name; // entry before, entry after
    std::map<int, std::pair<char, char>> bytes;              // record byte: before, after
    bool description = false;
};

std::map<int, AttackChange> ChangesByAttack(const std::vector<JournalRun>& runs, const TableOffsets& tables,
                                            const std::function<std::string(int)>& nameEntryAfter)
{
    std::map<int, AttackChange> changes;
    for (const JournalRun& run : runs)
        for (std::size_t i = 0; i < run.after.size(); ++i) {
            const TablePlace place = PlaceOf(run.offset + static_cast<std::int64_t>(i), tables);
            // A run may carry bytes that did not change; those are left out, so no field is
            // reported as going from a value to itself.
            if (place.kind == TablePlace::Kind::Record && run.before[i] != run.after[i])
                changes[place.attack].bytes[place.byte] = {run.before[i], run.after[i]};
            // Built once per attack, at the first name byte met. All runs are laid over the entry,
            // not just the current one, because one rename may be split into several runs; the old
            // name would otherwise come out half new.
            if (place.kind == TablePlace::Kind::Name && !changes[place.attack].name) {
                const std::string after = nameEntryAfter(place.attack);
                std::string before = after;
                for (const JournalRun& r : runs)
                    before = Overlay(before, EntryAt(place, tables), r.offset, r.before);
                changes[place.attack].name = {before, after};
            }
        }
    return changes;
}

std::vector<std::string> FieldWords(const AttackChange& change)
{
    std::vector<std::string> words;
    bool padding = false;
    // The map is ordered by byte, so the words follow the record's layout whatever the order of
    // the runs. Changed padding bytes share a single word.
    for (const auto& [byte, values] : change.bytes) {
        if (const FieldInfo* info = FieldAt(byte)) {
            words.push_back(std::string(info->key) + " " + std::to_string(ValueOf(*info, values.first)) +
                            kArrow + std::to_string(ValueOf(*info, values.second)));
        } else if (!padding) {
            padding = true;
            words.push_back("padding");
        }
    }
    return words;
}

std::string LabelOf(int attack, const AttackChange& change,
                    const std::function<std::string(int)>& nameEntryAfter)
{
    // Attack 0 has no entry in the name table, so nameEntryAfter must not be asked for it.
    if (attack == 0) return "0 " + std::string(kNoAttack);
    // The old name is preferred, so that a plain rename reads as number, old name, arrow, new
    // name.
    const std::string entry = change.name ? change.name->first : nameEntryAfter(attack);
    return std::to_string(attack) + " " + NameText(entry);
}

} // namespace

TablePlace PlaceOf(std::int64_t offset, const TableOffsets& tables) noexcept
{
    TablePlace place;
    // The byte at dataOffset + kRecordSize + 2 is attack 1, byte 2. An offset before the table
    // gives a negative difference and is turned away by the range test before any division.
    const std::int64_t inData = offset - tables.dataOffset;
    if (inData >= 0 && inData < std::int64_t{kAttackEntries} * kRecordSize) {
        place.kind = TablePlace::Kind::Record;
        place.attack = static_cast<int>(inData / kRecordSize);
        place.byte = static_cast<int>(inData % kRecordSize);
        return place;
    }
    const std::int64_t inNames = offset - tables.nameOffset;
    if (inNames >= 0 && inNames < std::int64_t{kAttackCount} * kNameEntrySize) {
        place.kind = TablePlace::Kind::Name;
        // The first name entry is attack 1's, so nameOffset itself maps to attack 1, byte 0.
        place.attack = static_cast<int>(inNames / kNameEntrySize) + 1;
        place.byte = static_cast<int>(inNames % kNameEntrySize);
    }
    return place;
}

std::string DescribeWrite(std::string_view action, std::string_view subject,
                          const std::vector<JournalRun>& runs, const TableOffsets& tables,
                          const std::function<std::string(int)>& nameEntryAfter,
                          const std::set<int>& described)
{
    std::map<int, AttackChange> changes = ChangesByAttack(runs, tables, nameEntryAfter);
    // Indexing adds an attack that has no run in the tables, so a change to a description alone is
    // still listed and counted.
    for (const int attack : described)
        changes[attack].description = true;
    std::string what(action);
    if (!subject.empty()) what += " " + std::string(subject);
    // An import may touch many attacks, so it is given as counts. Two changed fields, a new name
    // and a new description in one attack read "1 attack, 4 fields"; changed padding adds one
    // more, however many of its bytes differ.
    if (action == "import") {
        std::size_t fields = 0;
        for (const auto& [attack, change] : changes)
            fields += FieldWords(change).size() + (change.name ? 1 : 0) + (change.description ? 1 : 0);
        return what + ": " + std::to_string(changes.size()) +
               (changes.size() == 1 ? " attack, " : " attacks, ") + std::to_string(fields) +
               (fields == 1 ? " field" : " fields");
    }
    std::string parts;
    for (const auto& [attack, change] : changes) {
        std::vector<std::string> words = FieldWords(change);
        if (change.description) words.push_back("description");
        std::string part = LabelOf(attack, change, nameEntryAfter);
        // A rename alone takes the short form, since the label already shows the old name. With
        // other changes beside it, the rename becomes the first item of the list after the colon.
        if (change.name && words.empty()) {
            part += kArrow + NameText(change.name->second);
        } else {
            if (change.name)
                words.insert(words.begin(),
                             "name " + NameText(change.name->first) + kArrow + NameText(change.name->second));
            part += ":";
            for (std::size_t i = 0; i < words.size(); ++i)
                part += (i == 0 ? " " : ", ") + words[i];
        }
        parts += (parts.empty() ? "" : "; ") + part;
    }
    // With no change to name, the action and subject stand alone, without a trailing space.
    return parts.empty() ? what : what + " " + parts;
}

std::optional<int> FirstAttackOf(const std::vector<JournalRun>& runs, const TableOffsets& tables)
{
    // The lowest attack number, not the first in run order; it stays empty when every byte lies
    // outside the record and name tables.
    std::optional<int> first;
    for (const JournalRun& run : runs)
        for (std::size_t i = 0; i < run.after.size(); ++i)
            if (const TablePlace place = PlaceOf(run.offset + static_cast<std::int64_t>(i), tables);
                place.kind != TablePlace::Kind::Outside && (!first || place.attack < *first))
                first = place.attack;
    return first;
}

namespace {

// The refusal for the first byte of a run that the disk no longer holds as expected.
std::string ChangedSinceMessage(const JournalRun& run, const std::string& onDisk, RomSession& session,
                                bool redo, std::int64_t of)
{
    const TableOffsets& tables = session.offsets();
    // An undo expects the bytes the entry wrote, while a redo expects those its undo put back, so
    // the message has to blame a different write in each case.
    const std::string expectedBy =
        redo ? "the undo of #" + std::to_string(of) + " left" : "this change wrote";
    const std::string nothing = redo ? "; nothing was redone." : "; nothing was undone.";
    for (std::size_t i = 0; i < run.before.size(); ++i) {
        // Only the first differing byte is reported.
        if (onDisk[i] == run.before[i]) continue;
        const std::int64_t at = run.offset + static_cast<std::int64_t>(i);
        const TablePlace place = PlaceOf(at, tables);
        if (place.kind == TablePlace::Kind::Name) {
            const std::int64_t entryAt = EntryAt(place, tables);
            // The whole entry is read, as the run may cover a few letters only and the message
            // shows full names. The expected name is the same entry with the run's bytes laid over
            // it.
            const std::string disk = session.rom().ReadBytes(entryAt, kNameEntrySize);
            const std::string expected = Overlay(disk, entryAt, run.offset, run.before);
            return "attack " + std::to_string(place.attack) + "'s name is \"" + NameText(disk) +
                   "\" on disk, not the \"" + NameText(expected) + "\" " + expectedBy + nothing;
        }
        if (place.kind == TablePlace::Kind::Record) {
            const std::string who = "attack " + std::to_string(place.attack) + "'s ";
            if (const FieldInfo* info = FieldAt(place.byte))
                return who + info->key + " is " + std::to_string(ValueOf(*info, onDisk[i])) +
                       " on disk, not the " + std::to_string(ValueOf(*info, run.before[i])) + " " +
                       expectedBy + nothing;
            // Padding is numbered from 1, so record byte 10 is shown as padding byte 2.
            return who + "padding byte " + std::to_string(place.byte - kPaddingByte + 1) + " is " +
                   HexByte(onDisk[i]) + " on disk, not the " + HexByte(run.before[i]) + " " + expectedBy +
                   nothing;
        }
        return "the byte at " + OffsetWords(at) + " is " + HexByte(onDisk[i]) + " on disk, not the " +
               HexByte(run.before[i]) + " " + expectedBy + nothing;
    }
    // Reached when the bytes match after all; UndoNewest tests for this empty answer before it
    // throws.
    return {};
}

} // namespace

UndoOutcome UndoNewest(RomSession& session, bool redo)
{
    const HistorySettings& settings = session.history();
    const char* nothing = redo ? "; nothing was redone." : "; nothing was undone.";
    const auto lock = [&]() {
        try {
            return HistoryFile::Lock(HistoryPath(settings.stateFolder, session.identity()));
        } catch (const HistoryError& e) {
            // A history that cannot be reached: said with what it means for this command.
            std::string why = e.what();
            // The full stop is dropped so that the "; nothing was ..." ending can follow on in one
            // sentence.
            if (!why.empty() && why.back() == '.') why.pop_back();
            throw HistoryError(why + nothing);
        }
    };
    // Taken before the log is read and passed on to the write below, so that the entry is chosen
    // and the write made under one hold of the history.
    HistoryFile file = lock();
    const HistoryLog log = file.Read();
    const HistoryState state = Replay(log);
    const HistoryEntry& entry = redo ? NextRedo(log, state) : NextUndo(log, state);
    // Each run: the bytes expected on disk (before) and the bytes to write (after).
    const std::vector<JournalRun> runs = redo ? entry.runs : UndoRuns(entry);

    // Every byte must lie in one record or name entry of the tables this ROM is open with, so
    // that the write stays inside what it means to change; bytes outside them were a
    // description's (its pointer or its text), when the entry says which tables it was written with.
    const TableOffsets& tables = session.offsets();
    // A negative offset means the entry doesn't say which tables it was written with. The
    // comparison is then skipped, but the entry may only touch bytes inside the attack tables.
    const bool tablesKnown = entry.nameTable >= 0 && entry.dataTable >= 0;
    if (tablesKnown && (entry.nameTable != tables.nameOffset || entry.dataTable != tables.dataOffset))
        throw EditorError("#" + std::to_string(entry.number) + " (" + entry.what +
                          ") was written through the attack tables at " + OffsetWords(entry.nameTable) +
                          " and " + OffsetWords(entry.dataTable) +
                          ", but this ROM is open with the ones at " + OffsetWords(tables.nameOffset) +
                          " and " + OffsetWords(tables.dataOffset) + nothing);
    // These share the first half of the map key with TablePlace::Kind, so they must differ from
    // its Record and Name values. The key order also puts pointers ahead of texts in the plan.
    constexpr int kDescriptionPointer = 3;
    constexpr int kDescriptionText = 4;
    std::map<std::pair<int, int>, std::vector<const JournalRun*>> byEntry; // (kind, attack or run)
    std::int64_t pointerTable = -1;
    int describedAttack = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const JournalRun& run = runs[i];
        const std::int64_t end = run.offset + static_cast<std::int64_t>(run.after.size());
        const TablePlace first = PlaceOf(run.offset, tables);
        const TablePlace last = PlaceOf(end - 1, tables);
        // Entries are unbroken stretches of bytes, so a run whose first and last byte share an
        // entry lies wholly inside it.
        if (first.kind != TablePlace::Kind::Outside && last.kind == first.kind &&
            last.attack == first.attack) {
            byEntry[{static_cast<int>(first.kind), first.attack}].push_back(&run);
            continue;
        }
        // Refuses a run that crosses from one entry to the next or over a table's edge, and any
        // outside byte when the entry's tables are unknown.
        if (!tablesKnown || first.kind != TablePlace::Kind::Outside || last.kind != TablePlace::Kind::Outside)
            throw EditorError("#" + std::to_string(entry.number) + " (" + entry.what +
                              ") changed bytes outside the attack tables this ROM is opened with" + nothing);
        const DescriptionTable& descriptions = session.Descriptions();
        const std::int64_t inTable = run.offset - descriptions.table;
        // A pointer run at table byte 6 may hold two bytes, 6 and 7; a third would fall in the
        // next pointer and be refused.
        if (descriptions.found() && inTable >= 0 && inTable < kDescriptionTableBytes) {
            // A pointer: it stays within its attack's 4-byte entry.
            if ((end - 1 - descriptions.table) / 4 != inTable / 4)
                throw EditorError("#" + std::to_string(entry.number) + " (" + entry.what +
                                  ") changed bytes across two description pointers" + nothing);
            pointerTable = descriptions.table;
            // The first pointer is attack 1's, so table byte 6 is in entry 1 and belongs to attack
            // 2. When several pointers changed, the last one met is kept.
            describedAttack = static_cast<int>(inTable / 4) + 1;
            byEntry[{kDescriptionPointer, describedAttack}].push_back(&run);
        } else {
            // Keyed by the run's own index, so each text run forms a change by itself and front()
            // below is its only run.
            byEntry[{kDescriptionText, static_cast<int>(i)}].push_back(&run);
        }
    }
    // The bytes on disk must be exactly what the entry left; the write checks them again under
    // the lock. One read of each attack table, not one a run; a description's bytes on their own.
    const std::string records =
        session.rom().ReadBytes(tables.dataOffset, std::int64_t{kAttackEntries} * kRecordSize);
    const std::string names =
        session.rom().ReadBytes(tables.nameOffset, std::int64_t{kAttackCount} * kNameEntrySize);
    // The table is chosen by the first byte alone, and substr would silently cut a range that ran
    // past its end. Callers therefore ask for ranges within a single entry, or wholly outside the
    // tables.
    const auto onDiskAt = [&](std::int64_t at, std::size_t count) {
        const TablePlace::Kind kind = PlaceOf(at, tables).kind;
        if (kind == TablePlace::Kind::Outside)
            return session.rom().ReadBytes(at, static_cast<std::int64_t>(count));
        const bool record = kind == TablePlace::Kind::Record;
        return (record ? records : names)
            .substr(static_cast<std::size_t>(at - (record ? tables.dataOffset : tables.nameOffset)), count);
    };
    // All runs are compared before the plan is built, so one mismatch refuses the whole undo, not
    // a part of it.
    for (const JournalRun& run : runs) {
        const std::string onDisk = onDiskAt(run.offset, run.before.size());
        if (onDisk != run.before)
            throw EditorError(ChangedSinceMessage(run, onDisk, session, redo, entry.number));
    }

    ChangePlan plan;
    plan.action = redo ? kRedoCommand : kUndoCommand;
    std::size_t runCount = 0;
    std::optional<int> firstAttack = FirstAttackOf(runs, tables);
    // The runs may touch descriptions alone, and FirstAttackOf doesn't see those; 0 here means
    // that no pointer changed either.
    if (!firstAttack && describedAttack != 0) firstAttack = describedAttack;
    for (const auto& [key, entryRuns] : byEntry) {
        EntryChange change;
        std::int64_t at = 0;
        std::size_t size = 0;
        if (key.first == kDescriptionPointer || key.first == kDescriptionText) {
            change.what = EntryChange::What::Description;
            // A text's attack only names it in messages: the one whose pointer changed with it.
            change.attack = key.first == kDescriptionPointer ? key.second : firstAttack.value_or(1);
            // Attack 3's pointer is at pointerTable + 8. All four of its bytes go into the change,
            // even if the run holds one of them.
            at = key.first == kDescriptionPointer ? pointerTable + std::int64_t{4} * (key.second - 1)
                                                  : entryRuns.front()->offset;
            size = key.first == kDescriptionPointer ? 4 : entryRuns.front()->after.size();
            change.at = at;
            change.expectWhole = true;
        } else {
            const bool record = key.first == static_cast<int>(TablePlace::Kind::Record);
            TablePlace place;
            place.kind = record ? TablePlace::Kind::Record : TablePlace::Kind::Name;
            place.attack = key.second;
            at = EntryAt(place, tables);
            size = record ? kRecordSize : kNameEntrySize;
            change.what = record ? EntryChange::What::Record : EntryChange::What::Name;
            change.attack = key.second;
        }
        // Runs may cover only part of an entry, so both images start from the disk's bytes and the
        // runs are laid over them one after another. Having passed the comparison above, before
        // comes out equal to current, and after differs only where a run writes.
        const std::string current = onDiskAt(at, size);
        change.before = current;
        change.after = current;
        for (const JournalRun* run : entryRuns) {
            change.before = Overlay(change.before, at, run->offset, run->before);
            change.after = Overlay(change.after, at, run->offset, run->after);
        }
        runCount += entryRuns.size();
        plan.changes.push_back(std::move(change));
    }
    // Counted in runs, not entries: two separate runs in one record also set this.
    plan.journalled = runCount > 1;
    UndoOutcome outcome;
    outcome.of = entry.number;
    outcome.what = entry.what;
    outcome.attack = firstAttack;
    try {
        HistoryNote note;
        note.of = entry.number;
        note.held = &file;
        WriteOutcome written = session.Write(plan, note);
        outcome.runs = std::move(written.runs);
        outcome.warning = std::move(written.warning);
    } catch (const RomChangedError& e) {
        // Another program wrote between the check above and the lock: say what it changed.
        for (const JournalRun& run : runs)
            if (e.offset() >= run.offset &&
                e.offset() < run.offset + static_cast<std::int64_t>(run.before.size())) {
                const std::string message = ChangedSinceMessage(
                    run, session.rom().ReadBytes(run.offset, static_cast<std::int64_t>(run.before.size())),
                    session, redo, entry.number);
                // The bytes are read afresh and may match again by now, which gives an empty
                // message; the session's own error then goes on unchanged, as it does when its
                // offset lies in none of the runs.
                if (!message.empty()) throw EditorError(message);
            }
        throw;
    }
    return outcome;
}

} // namespace orvandel
