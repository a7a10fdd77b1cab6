// An open ROM: the one load that takes every check from one descriptor and asks its questions
// through a small interface, the state of the ROM it opened, and the one checked write path
// every change goes through.
#pragma once

#include "descriptions.h"
#include "editorerror.h"
#include "history.h"
#include "locator.h"
#include "recordmodel.h"
#include "romjournal.h"
#include "romopen.h"
#include "saveloadmodul.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvandel {

class DescriptorSource;

// Which tables a load uses: the profile's (the locator's when the user takes them instead), the
// profile's when trusted and else the locator's without asking, or offsets given by hand.
struct TablesChoice {
    enum class Mode { Profile, Auto, Given };
    Mode mode = Mode::Profile;
    TableOffsets given; // Given: the name offset (attack 1) and the data offset
};

enum class TablesFrom { Profile, Located, Given };

// A question a load asks before it goes on, in the words of both front-ends: the window asks
// the text, the tool answers from its options and says the refusal or the warning.
struct LoadQuestion {
    enum class Kind {
        UseFoundTables,     // the locator found the tables elsewhere, or for a game without a profile
        KeepProfileTables,  // those were not taken: the profile's, which the game does not point at
        TablesNotPointedAt, // names that look right, nothing points at them, nothing found elsewhere
        NamesLookWrong,     // the names at the offsets in use do not look right
    };
    Kind kind = Kind::NamesLookWrong;
    std::string text; // the question (display text), for a front-end that asks
    bool yesByDefault = false;
    std::string refusal; // what a writing command says when it does not go on
    std::string warning; // what goes on says instead of asking; empty when said already
};

// What a load asks and tells. Answering false stops the load with LoadDeclined.
class LoadQuestions {
public:
    virtual ~LoadQuestions() = default;
    [[nodiscard]] virtual bool Ask(const LoadQuestion& question) = 0;
    // Something the user must hear before the load goes on: what an interrupted import's
    // journal did.
    virtual void Notice(const std::string& text) = 0;
};

// The load stopped on a question answered No. The message is the question's refusal.
class LoadDeclined : public EditorError {
public:
    LoadDeclined(LoadQuestion::Kind kind, const std::string& refusal) : EditorError(refusal), kind_(kind) {}
    [[nodiscard]] LoadQuestion::Kind kind() const noexcept { return kind_; }

private:
    LoadQuestion::Kind kind_;
};

// No tables for this game: no profile, and none found, or those found were not taken. The
// message says why, titled "Offset error".
class NoOffsetsError : public EditorError {
public:
    NoOffsetsError(const std::string& message, bool foundDeclined)
        : EditorError(message, kOffsetErrorTitle), foundDeclined_(foundDeclined)
    {
    }
    // The locator had found tables, and the answer was not to take them.
    [[nodiscard]] bool foundDeclined() const noexcept { return foundDeclined_; }

private:
    bool foundDeclined_;
};

// One change of a ROM, as the user asked for it: a record or a name entry, the bytes it held
// when it was read (what the write expects on disk) and the bytes it is to hold.
struct EntryChange {
    // Description: a run of a description write (the table entry, the old text, or the free
    // space the new text goes into), at the offset below, as PlanDescriptionWrite decided.
    enum class What { Record, Name, Description };
    What what = What::Record;
    int attack = 0;
    std::int64_t at = -1; // Description: where the run lies
    std::string before;   // the whole record (12 bytes) or name entry (13 bytes), as read
    std::string after;    // as long as before
    // True: the whole entry must still hold before (it is what the user saw and edited); false:
    // only its changed bytes, so that another program's change of the others stays.
    bool expectWhole = false;
    // True: the whole entry is written (a name, so that nothing of the old one stays); false:
    // only the bytes that change.
    bool writeWhole = false;
};

// What a write changes, and what the user did to ask for it.
struct ChangePlan {
    std::string action; // "save", "rename", "set", "import"...
    std::vector<EntryChange> changes;
    // Through the rollback journal, so that many runs land whole or not at all.
    bool journalled = false;
};

// What a write's history entry says beyond its action and runs.
struct HistoryNote {
    std::string subject;         // the file an import read
    std::int64_t of = 0;         // an undo or redo: the entry it takes back or puts back
    HistoryFile* held = nullptr; // the history's lock, when the caller holds it already
};

// Whether a session's writes go into the ROM's history, where it lies, and the program named in
// each entry ("window" or "cli"). The state folder is needed by undo and redo even when the
// writes are not recorded.
struct HistorySettings {
    bool enabled = false;
    std::string stateFolder;
    std::string program;
};

// What a write did, once it is synced: every run with its old and new bytes.
struct WrittenChange {
    std::string action;
    std::string romPath;
    std::vector<JournalRun> runs;
};

struct WriteOutcome {
    std::vector<JournalRun> runs; // empty: there was nothing to write, and nothing was
    std::string warning;          // for the user, when the change is in but something is not quite
};

class RomSession {
public:
    // Opens the ROM at path: puts back what an interrupted import's journal holds (told through
    // questions.Notice), then opens the file once and takes from that one descriptor the
    // identity, the header, the profile found in profileFolders, the trust check, the locator
    // and the name check, asking the questions these raise. After each question the path must
    // still name that file, unchanged (its identity, and its times: not written in place), or
    // the load stops (RomReplacedError, or the RomError of a file that is gone). Throws LoadDeclined,
    // NoOffsetsError, EditorError and RomError.
    [[nodiscard]] static std::unique_ptr<RomSession> Open(const std::string& path,
                                                          const std::vector<std::string>& profileFolders,
                                                          const TablesChoice& tables,
                                                          LoadQuestions& questions);
    ~RomSession();
    RomSession(const RomSession&) = delete;
    RomSession& operator=(const RomSession&) = delete;

    [[nodiscard]] const std::string& path() const noexcept { return rom_.romPath(); }
    // The byte layer, its identity set: every write through it checks it writes this file.
    [[nodiscard]] const SaveLoadModul& rom() const noexcept { return rom_; }
    [[nodiscard]] const RomIdentity& identity() const noexcept { return identity_; }
    [[nodiscard]] const RomHeader& header() const noexcept { return header_; }
    [[nodiscard]] std::int64_t fileSize() const noexcept { return identity_.size; }
    [[nodiscard]] const std::string& profilePath() const noexcept { return profilePath_; }
    [[nodiscard]] bool hasProfile() const noexcept { return hasProfile_; }
    [[nodiscard]] const TableOffsets& offsets() const noexcept { return offsets_; }
    [[nodiscard]] TablesFrom tablesFrom() const noexcept { return tablesFrom_; }
    [[nodiscard]] bool namesLookRight() const noexcept { return namesLookRight_; }
    [[nodiscard]] const OffsetTable& nameOffsets() const noexcept { return nameOffsets_; }
    [[nodiscard]] const OffsetTable& dataOffsets() const noexcept { return dataOffsets_; }

    // The display names (Latin-1) of attacks 1..354. The first call reads them through the
    // load's descriptor and then closes it; later calls give the same names. Throws RomError.
    [[nodiscard]] const std::vector<std::string>& Names();
    // The same as UTF-8, attack 0 ("No Attack") first.
    [[nodiscard]] std::vector<std::string> NamesUtf8();

    // The locator's answer for the file: through the load's descriptor while it is open (the
    // file every check was made on), else on the file at the path. Throws RomError.
    [[nodiscard]] LocateResult Locate() const;

    // The record of an attack (0..354) as the file holds it now. Throws RomError.
    [[nodiscard]] Record ReadRecord(int attack) const;
    // All 355 records in one read. Throws RomError.
    [[nodiscard]] std::vector<Record> ReadRecords() const;
    // An attack's (1..354) name entry as last read or written by this session.
    [[nodiscard]] std::string NameEntry(int attack) const;
    // Reads an attack's name entry afresh, and gives its display name. Throws RomError.
    std::string RereadName(int attack);

    // The changes for a record (the 12 bytes read, and the bytes it is to hold) and for a name
    // entry (its new bytes, expected over the entry as last read).
    [[nodiscard]] EntryChange RecordChange(int attack, const std::string& before, const std::string& after,
                                           bool expectWhole) const;
    [[nodiscard]] EntryChange NameChange(int attack, const std::string& entry, bool whole) const;

    // The description table and its texts: the profile's [Descriptionoffset] when the game
    // points at it, else the locator's, or none and why. The first call reads them (through
    // the load's descriptor while it is open); later calls give the same until a write changes
    // a description. Throws RomError.
    [[nodiscard]] const DescriptionTable& Descriptions();
    // The description of an attack (1..354) as display text (Latin-1); empty for attack 0.
    // The table must have been found.
    [[nodiscard]] std::string Description(int attack);
    // Where each new text would go, on the file as it is now (see PlanDescriptionWrites).
    // Throws EditorError when there is no description table, RomError.
    [[nodiscard]] std::vector<DescriptionPlan> PlanDescriptions(const std::vector<DescriptionChange>& changes,
                                                                bool inPlace);
    // The changes that write a planned description (nothing for one unchanged or refused).
    [[nodiscard]] std::vector<EntryChange> DescriptionChanges(const DescriptionPlan& plan) const;

    // The one checked write: every change kept inside its record or entry, the bytes expected
    // checked on the descriptor written through, under the ROM's lock, only the changed bytes
    // (or whole names) written, synced once; through the journal when the plan says so. When the
    // file's modification or change time is not what this session last saw (someone wrote it,
    // in place perhaps), the tables in use are checked again on that descriptor first, in one
    // read of the file: still the game's, or the write is refused (RomReplacedError). Then the
    // session's name entries and times follow what was written, and the observer hears of it.
    // Throws RomError (RomChangedError, RomReplacedError, RomBusyError, RomWrittenError and
    // JournalKeptError among them) and EditorError for a change that does not fit its entry.
    // When the history is enabled, an entry for the write is appended once the ROM is synced;
    // when it cannot be, the outcome's warning says so and the write stands. SIGINT, SIGTERM
    // and SIGHUP are held back for the whole of it (SignalHold), so that a signal cannot end the
    // program between the ROM's change and its history entry.
    WriteOutcome Write(const ChangePlan& plan, const HistoryNote& note = {});

    void setHistory(HistorySettings settings) { history_ = std::move(settings); }
    [[nodiscard]] const HistorySettings& history() const noexcept { return history_; }

    // Told of every write once it is synced, with the runs it wrote.
    void setWriteObserver(std::function<void(const WrittenChange&)> observer)
    {
        observer_ = std::move(observer);
    }

private:
    RomSession() = default;
    void Load(const std::vector<std::string>& profileFolders, const TablesChoice& tables,
              LoadQuestions& questions);
    bool AskChecked(LoadQuestions& questions, const LoadQuestion& question) const;
    // Throws RomReplacedError unless the file open in file still holds the tables this session
    // writes as the game's.
    void CheckTablesStill(const RomFile& file) const;
    // Whether that check runs the locator, and so reads the file whole.
    [[nodiscard]] bool ChecksByLocator() const noexcept;
    void AddToHistory(const ChangePlan& plan, const HistoryNote& note, WriteOutcome& outcome) const;

    SaveLoadModul rom_;
    std::unique_ptr<DescriptorSource> source_; // the load's descriptor, until the names are read
    RomIdentity identity_;
    RomHeader header_;
    std::string profilePath_;
    bool hasProfile_ = false;
    TableOffsets offsets_;
    TablesFrom tablesFrom_ = TablesFrom::Profile;
    bool namesLookRight_ = false;
    bool trustedAtLoad_ = false;                // names right and the game pointing at both tables
    std::optional<TableOffsets> locatedAtLoad_; // the pair the locator found at load, when it ran
    // The memory the check before a write reads the whole file into, kept from the load's own
    // copy: pages already there make that read a copy, not 32 MiB of new pages (about 30 ms).
    mutable std::string wholeCopy_;
    // As last seen, at load or after our own write; none when the load saw a change so recent
    // that another in the same tick of the file system's clock could leave them as they are.
    std::optional<FileTimes> times_;
    FileTimes openedTimes_; // as the load's descriptor saw them when it was opened
    OffsetTable nameOffsets_{};
    OffsetTable dataOffsets_{};
    std::string nameTable_; // entries of attacks 1..354, as read at load and written since
    std::optional<std::vector<std::string>> names_;
    ProfileDescriptionOffset descriptionKey_;
    std::optional<DescriptionTable> descriptions_;
    std::function<void(const WrittenChange&)> observer_;
    HistorySettings history_;
};

} // namespace orvandel
