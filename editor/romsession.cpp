// The load of a ROM from one descriptor, with its questions, and the one checked write path.
#include "romsession.h"

#include "cinifile.h"
#include "rename.h"
#include "romsource.h"
#include "signalhold.h"
#include "textmodule.h"
#include "undo.h"

#include <cstdio>
#include <ctime>
#include <set>

namespace orvandel {
namespace {

// A game code as the user can read it, whatever bytes the header holds.
std::string Printable(std::string_view bytes)
{
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F && c != '\\') {
            out.push_back(c);
        } else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02X", b);
            out += esc;
        }
    }
    return out;
}

// "'a'", "'a' or 'b'": the folders searched for a profile.
std::string NoProfileFolders(const std::vector<std::string>& folders)
{
    std::string text;
    for (std::size_t i = 0; i < folders.size(); ++i)
        text += (i == 0 ? "'" : i + 1 == folders.size() ? " or '" : ", '") + folders[i] + "'";
    return text;
}

// The first line of the locator's answer: why it found nothing.
std::string Headline(const LocateResult& located)
{
    return located.message.substr(0, located.message.find('\n'));
}

// Why the profile's tables are not trusted, for a probe that does not trust them.
std::string UntrustedReason(const RomProbe& probe)
{
    if (probe.fileSize > kMaxRomSize)
        return "the file is " + std::to_string(probe.fileSize) +
               " bytes, too large to be a GameBoy Advance ROM (at most 32 MiB), so the game's pointers "
               "to the attack tables at the offsets of the profile '" +
               probe.profilePath + "' were not counted";
    if (!probe.namesLookRight)
        return "the attack names at the offsets of the profile '" + probe.profilePath + "' do not look right";
    return "the game does not point at the attack tables at the offsets of the profile '" +
           probe.profilePath + "' (" + std::to_string(probe.nameReferences) +
           " aligned words point at the names and " + std::to_string(probe.dataReferences) +
           " at the records; " + std::to_string(kMinReferences) + " each are needed)";
}

// Why there are no tables to open, and what the locator saw.
std::string NoOffsetsText(const RomProbe& probe, const std::vector<std::string>& profileFolders,
                          const std::optional<LocateResult>& located, bool other, bool automatic)
{
    const bool validCode = IsValidGameCode(probe.header.gameCode);
    const std::string why = validCode ? "there is no profile " + probe.header.gameCode + ".ini in " +
                                            NoProfileFolders(profileFolders)
                                      : "it is not four capital letters or digits";
    std::string hint;
    if (other)
        hint = "; attack tables were found in this ROM (" + FoundTablesText(located->offsets) +
               "): --tables auto opens it with them";
    else if (automatic && located)
        hint = "; the locator found no attack tables either: " + Headline(*located);
    return std::string(kNoOffsetsMessage) + " (game code '" + Printable(probe.header.gameCode) + "': " + why +
           hint + ")";
}

// "&H31978A"
std::string Hex(std::int64_t offset)
{
    return "&H" + EvenHex(static_cast<std::uint32_t>(offset));
}

// The window's question when the game's code points at neither of the profile's tables and the
// locator found no others.
std::string NotPointedAtQuestion(const TableOffsets& offsets)
{
    return "The game's code does not point at the attack tables that the profile names (" +
           Hex(offsets.nameOffset) + " and " + Hex(offsets.dataOffset) +
           "), and no other tables were found. Edits there may never reach the game. Open it anyway?";
}

// What --tables NAME:DATA stands for, said with every doubt about offsets given by hand: a name
// table's start given for NAME shifts every name by one.
std::string GivenNameHint(const std::string& attackOne)
{
    return "NAME is attack 1's entry (the name table's start plus 13), as in profiles; attack 1 there reads "
           "'" +
           DisplayToUtf8(attackOne) + "'";
}

// The times of a file as a later write may compare them: none while its last change is so recent
// that another change in the same tick of the file system's clock would leave them as they are.
std::optional<FileTimes> SettledTimes(const FileTimes& times)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t ageNs = (std::int64_t{now.tv_sec} - times.changedSeconds) * 1000000000 +
                               (std::int64_t{now.tv_nsec} - times.changedNanoseconds);
    constexpr std::int64_t kTickNs = 50'000'000; // well above any coarse clock's tick
    if (ageNs < kTickNs) return std::nullopt;
    return times;
}

} // namespace

RomSession::~RomSession() = default;

std::unique_ptr<RomSession> RomSession::Open(const std::string& path,
                                             const std::vector<std::string>& profileFolders,
                                             const TablesChoice& tables, LoadQuestions& questions)
{
    // A journal left by an interrupted import puts the ROM back before anything reads it.
    const JournalOutcome journal = RecoverJournal(path);
    if (journal.kind != JournalOutcome::Kind::None) questions.Notice(journal.message);
    std::unique_ptr<RomSession> session(new RomSession);
    session->rom_.setRomPath(path);
    session->Load(profileFolders, tables, questions);
    return session;
}

bool RomSession::AskChecked(LoadQuestions& questions, const LoadQuestion& question) const
{
    const bool yes = questions.Ask(question);
    // A question hands control out: whatever is read or written from here on must still be the
    // file every check was made on.
    if (!(SaveLoadModul(path()).ReadIdentity() == identity_)) throw RomReplacedError();
    // The same file written in place meanwhile (a copy over it keeps its identity): its times,
    // through the load's descriptor, tell that the checks made so far were made on other bytes.
    if (source_ && !(source_->Times() == openedTimes_)) throw RomReplacedError();
    return yes;
}

void RomSession::Load(const std::vector<std::string>& profileFolders, const TablesChoice& tables,
                      LoadQuestions& questions)
{
    CheckIsRomFile(path());
    source_ = std::make_unique<DescriptorSource>(path());
    const RomSource& file = *source_;
    identity_ = source_->Identity();
    openedTimes_ = source_->Times();
    times_ = SettledTimes(openedTimes_);

    RomProbe probe;
    bool namesTold = false; // a warning has already said that the names do not look right
    if (tables.mode == TablesChoice::Mode::Given) {
        probe.header = ReadRomHeader(file);
        probe.profilePath = FindProfile(profileFolders, probe.header.gameCode);
        probe.hasProfile = !probe.profilePath.empty();
        probe.offsets = tables.given;
        ProbeTables(file, probe);
        tablesFrom_ = TablesFrom::Given;
        // The same trust as a profile's: intact names that nothing points at are not the game's.
        // What the locator finds is kept either way, for the check before a later write.
        const std::optional<LocateResult> located =
            probe.trusted ? std::nullopt : std::optional<LocateResult>(file.Locate());
        if (located && located->found()) locatedAtLoad_ = located->offsets;
        if (located && probe.namesLookRight) {
            const std::string what =
                "the game's code does not point at the attack tables at the offsets given with --tables (" +
                std::to_string(probe.nameReferences) + " aligned words point at the name table's start " +
                Hex(std::int64_t{probe.offsets.nameOffset} - kNameEntrySize) + " and " +
                std::to_string(probe.dataReferences) + " at the records; " + std::to_string(kMinReferences) +
                " each are needed); " + GivenNameHint(ReadAttackName(file, probe.offsets.nameOffset)) +
                (located->found() ? "; the locator found " + FoundTablesText(located->offsets) +
                                        " (--tables auto opens them)"
                                  : "") +
                ". Edits there may never reach the game";
            LoadQuestion q;
            q.kind = LoadQuestion::Kind::TablesNotPointedAt;
            q.text = NotPointedAtQuestion(probe.offsets);
            q.refusal = what + "; nothing was written (--force writes there anyway).";
            q.warning = what + ".";
            if (!AskChecked(questions, q)) throw LoadDeclined(q.kind, q.refusal);
        }
    } else {
        cInifile reader;
        probe = ProbeRom(file, profileFolders, reader);
        const std::optional<LocateResult> located = LocateUnlessTrusted(file, probe);
        if (located && located->found()) locatedAtLoad_ = located->offsets;
        const bool other = located && FoundOtherTables(*located, probe);
        bool useLocated = false;
        if (other) {
            LoadQuestion q;
            q.kind = LoadQuestion::Kind::UseFoundTables;
            q.text = probe.hasProfile ? OtherTablesQuestion(located->offsets)
                                      : TablesWithoutProfileQuestion(located->offsets);
            q.yesByDefault = true;
            useLocated = AskChecked(questions, q);
        }
        if (!probe.hasProfile && !useLocated)
            throw NoOffsetsError(
                NoOffsetsText(probe, profileFolders, located, other, tables.mode == TablesChoice::Mode::Auto),
                other);
        if (useLocated) {
            UseFoundTables(file, probe, located->offsets);
            tablesFrom_ = TablesFrom::Located;
        } else if (other) {
            // The profile's tables, though the game uses others.
            const std::string what = UntrustedReason(probe) +
                                     ", but attack tables were found at other offsets (" +
                                     FoundTablesText(located->offsets) + ")";
            LoadQuestion q;
            q.kind = LoadQuestion::Kind::KeepProfileTables;
            q.refusal = what + ". Nothing was written: --tables auto writes into the tables found, "
                               "--force into the profile's.";
            q.warning = what + "; these are the profile's (--tables auto uses the ones found).";
            if (!AskChecked(questions, q)) throw LoadDeclined(q.kind, q.refusal);
            namesTold = !probe.namesLookRight;
        } else if (!probe.trusted && probe.namesLookRight) {
            // Names that look right but that nothing points at, and nothing else found: a copy the
            // game may no longer read.
            const std::string what =
                UntrustedReason(probe) +
                (located->verdict == LocateVerdict::TooLarge
                     ? ", nor were other tables looked for."
                     : ", and the locator found no others: " + Headline(*located)) +
                " Edits there may never reach the game; 'orvandel-cli locate' tells more.";
            LoadQuestion q;
            q.kind = LoadQuestion::Kind::TablesNotPointedAt;
            q.text = NotPointedAtQuestion(probe.offsets);
            q.refusal = what + " Nothing was written (--force writes into the profile's tables).";
            q.warning = what;
            if (!AskChecked(questions, q)) throw LoadDeclined(q.kind, q.refusal);
        }
    }
    header_ = probe.header;
    hasProfile_ = probe.hasProfile;
    profilePath_ = probe.profilePath;
    offsets_ = probe.offsets;
    namesLookRight_ = probe.namesLookRight;
    trustedAtLoad_ = probe.trusted;
    if (!namesLookRight_) {
        const std::string what =
            tablesFrom_ == TablesFrom::Given
                ? std::string("the attack names at the offsets given with --tables do not look right")
                : "the attack names at the offsets of the profile '" + profilePath_ +
                      "' do not look right; the profile may not fit this revision of the game, "
                      "or the ROM is modified";
        LoadQuestion q;
        q.kind = LoadQuestion::Kind::NamesLookWrong;
        q.text = kNamesLookWrongQuestion;
        q.refusal = what + ". Writing could damage the ROM, so nothing was written (--force writes anyway).";
        if (tablesFrom_ == TablesFrom::Given) {
            const std::string hint =
                " " + GivenNameHint(ReadAttackName(file, probe.offsets.nameOffset)) + ".";
            q.refusal += hint;
            if (!namesTold) q.warning = what + "." + hint;
        } else if (!namesTold) {
            q.warning = what + ".";
        }
        if (!AskChecked(questions, q)) throw LoadDeclined(q.kind, q.refusal);
    }
    if (hasProfile_) {
        cInifile reader;
        descriptionKey_ = ReadProfileDescriptionOffset(reader, profilePath_, header_.revision,
                                                       ProfileShownName(profileFolders, profilePath_));
    }
    nameTable_ = ReadNameTable(file, offsets_.nameOffset);
    nameOffsets_ = NameOffsetTable(offsets_.nameOffset);
    dataOffsets_ = DataOffsetTable(offsets_.dataOffset);
    // Every later write checks that it writes into this file.
    rom_.setIdentity(identity_);
}

const std::vector<std::string>& RomSession::Names()
{
    if (!names_) {
        if (source_) {
            names_ = ReadAttackNames(*source_, nameOffsets_);
            if (ChecksByLocator() && wholeCopy_.empty()) wholeCopy_ = source_->TakeWhole();
            source_->Close();
            source_.reset();
        } else {
            names_ = ReadAttackNames(rom_, nameOffsets_);
        }
    }
    return *names_;
}

std::vector<std::string> RomSession::NamesUtf8()
{
    std::vector<std::string> names;
    names.reserve(kAttackEntries);
    names.emplace_back(kNoAttack);
    for (const std::string& name : Names())
        names.push_back(DisplayToUtf8(name));
    return names;
}

LocateResult RomSession::Locate() const
{
    return source_ ? source_->Locate() : LocateTables(rom_);
}

Record RomSession::ReadRecord(int attack) const
{
    return ParseFullRecord(rom_.ReadBytes(dataOffsets_[static_cast<std::size_t>(attack)], kRecordSize));
}

std::vector<Record> RomSession::ReadRecords() const
{
    // The whole data table in one read; the records are then cut from it.
    const std::string table = rom_.ReadBytes(offsets_.dataOffset, std::int64_t{kAttackEntries} * kRecordSize);
    std::vector<Record> records;
    records.reserve(kAttackEntries);
    for (int i = 0; i < kAttackEntries; ++i)
        records.push_back(ParseFullRecord(
            std::string_view(table).substr(static_cast<std::size_t>(i) * kRecordSize, kRecordSize)));
    return records;
}

std::string RomSession::NameEntry(int attack) const
{
    return nameTable_.substr(static_cast<std::size_t>(attack - 1) * kNameEntrySize, kNameEntrySize);
}

std::string RomSession::RereadName(int attack)
{
    const std::int32_t at = nameOffsets_[static_cast<std::size_t>(attack)];
    const std::string entry = rom_.ReadBytes(at, kNameEntrySize);
    std::string name = ReadAttackName(rom_, at);
    nameTable_.replace(static_cast<std::size_t>(attack - 1) * kNameEntrySize, kNameEntrySize, entry);
    if (names_) (*names_)[static_cast<std::size_t>(attack - 1)] = name;
    return name;
}

bool RomSession::ChecksByLocator() const noexcept
{
    return tablesFrom_ == TablesFrom::Located || !trustedAtLoad_;
}

void RomSession::CheckTablesStill(const RomFile& file) const
{
    const std::int64_t size = file.size();
    // The locator's answer needs the whole file, in one read; a file larger than any ROM has no
    // tables it would find, and is not read whole. The copy is read into the memory of the last
    // one (the load's, while the load's source still holds it).
    const bool readWhole = size <= kMaxRomSize && ChecksByLocator();
    if (readWhole && wholeCopy_.empty() && source_) wholeCopy_ = source_->TakeWhole();
    if (readWhole)
        file.ReadInto(0, size, wholeCopy_);
    else
        wholeCopy_.clear();
    const std::string& whole = wholeCopy_;
    const auto located = [&]() -> std::optional<TableOffsets> {
        if (!readWhole) return std::nullopt;
        const LocateResult r = LocateTablesIn(whole);
        return r.found() ? std::optional<TableOffsets>(r.offsets) : std::nullopt;
    };
    const auto samePair = [](const std::optional<TableOffsets>& a, const std::optional<TableOffsets>& b) {
        return a.has_value() == b.has_value() &&
               (!a || (a->nameOffset == b->nameOffset && a->dataOffset == b->dataOffset));
    };
    bool still = false;
    if (tablesFrom_ == TablesFrom::Located) {
        still = samePair(located(), offsets_);
    } else {
        // The trust rule of the load: names that look right, and the game's code pointing at both
        // tables; counted in the copy when the file was read whole for the locator, else in
        // pieces that stay in the cache, so that the check reads the file once.
        const bool namesRight =
            offsets_.nameOffset + std::int64_t{kAttackCount} * kNameEntrySize <= size &&
            NameTableLooksRight(file.Read(offsets_.nameOffset, std::int64_t{kAttackCount} * kNameEntrySize));
        const std::int64_t names = std::int64_t{offsets_.nameOffset} - kNameEntrySize;
        const auto read = [&file](std::int64_t at, std::int64_t count) {
            return file.Read(at, std::min(count, file.size() - at));
        };
        const auto references = readWhole ? CountReferencesIn(whole, names, offsets_.dataOffset)
                                          : CountReferences(size, read, names, offsets_.dataOffset);
        const bool trusted = namesRight && references[0] >= kMinReferences && references[1] >= kMinReferences;
        // Trusted tables stay trusted; tables opened in doubt stay what they were, and the
        // locator still finds what it found then.
        still = trustedAtLoad_
                    ? trusted
                    : trusted || (namesRight == namesLookRight_ && samePair(located(), locatedAtLoad_));
    }
    if (!still) throw RomReplacedError();
}

EntryChange RomSession::RecordChange(int attack, const std::string& before, const std::string& after,
                                     bool expectWhole) const
{
    EntryChange c;
    c.what = EntryChange::What::Record;
    c.attack = attack;
    c.before = before;
    c.after = after;
    c.expectWhole = expectWhole;
    return c;
}

EntryChange RomSession::NameChange(int attack, const std::string& entry, bool whole) const
{
    EntryChange c;
    c.what = EntryChange::What::Name;
    c.attack = attack;
    c.before = NameEntry(attack);
    c.after = entry;
    c.expectWhole = whole;
    c.writeWhole = whole;
    return c;
}

const DescriptionTable& RomSession::Descriptions()
{
    if (!descriptions_) {
        if (source_) {
            descriptions_ = OpenDescriptionTable(*source_, descriptionKey_);
        } else {
            const PathSource file(rom_);
            descriptions_ = OpenDescriptionTable(file, descriptionKey_);
        }
    }
    return *descriptions_;
}

std::string RomSession::Description(int attack)
{
    return DescriptionOf(Descriptions(), attack);
}

std::vector<DescriptionPlan> RomSession::PlanDescriptions(const std::vector<DescriptionChange>& changes,
                                                          bool inPlace)
{
    const DescriptionTable& table = Descriptions();
    if (!table.found())
        throw EditorError("The description cannot be written: " + UnknownDescriptionText(table) + ".");
    const ByteReader read = [this](std::int64_t offset, std::int64_t count) {
        return rom_.ReadBytes(offset, count, true);
    };
    return PlanDescriptionWrites(read, rom_.FileSize(), table.table, changes, inPlace);
}

std::vector<EntryChange> RomSession::DescriptionChanges(const DescriptionPlan& plan) const
{
    std::vector<EntryChange> changes;
    if (!plan.writes()) return changes;
    for (const ByteRun& e : plan.expected) {
        EntryChange c;
        c.what = EntryChange::What::Description;
        c.attack = plan.attack;
        c.at = e.offset;
        c.before = e.bytes;
        c.after = e.bytes;
        // Every run of the plan lies inside one of the runs it expects.
        for (const ByteRun& run : plan.runs)
            if (run.offset >= e.offset && run.offset + static_cast<std::int64_t>(run.bytes.size()) <=
                                              e.offset + static_cast<std::int64_t>(e.bytes.size()))
                c.after.replace(static_cast<std::size_t>(run.offset - e.offset), run.bytes.size(), run.bytes);
        c.expectWhole = true;
        changes.push_back(std::move(c));
    }
    return changes;
}

namespace {

// True when [at, at + size) overlaps [from, to).
bool Overlaps(std::int64_t at, std::int64_t size, std::int64_t from, std::int64_t to) noexcept
{
    return at < to && from < at + size;
}

} // namespace

void RomSession::AddToHistory(const ChangePlan& plan, const HistoryNote& note, WriteOutcome& outcome) const
{
    std::string done = "The change";
    try {
        HistoryEntry entry;
        entry.when = std::time(nullptr);
        entry.program = history_.program;
        entry.command = plan.action;
        entry.of = note.of;
        entry.runs = outcome.runs;
        entry.nameTable = offsets_.nameOffset;
        entry.dataTable = offsets_.dataOffset;
        std::set<int> described;
        for (const EntryChange& c : plan.changes)
            if (c.what == EntryChange::What::Description) described.insert(c.attack);
        entry.what = note.of != 0 ? UndoWhat(plan.action, note.of)
                                  : DescribeWrite(
                                        plan.action, note.subject, outcome.runs, offsets_,
                                        [this](int attack) { return NameEntry(attack); }, described);
        done += " (" + entry.what + ")";
        if (note.held != nullptr)
            note.held->Append(std::move(entry));
        else
            AppendHistory(HistoryPath(history_.stateFolder, identity_), std::move(entry));
    } catch (const std::exception& e) {
        // The ROM holds the change: say that it does, and that it cannot be taken back from here.
        outcome.warning +=
            (outcome.warning.empty() ? "" : "\n") + HistoryNotAddedMessage(done, UserMessage(e));
    }
}

WriteOutcome RomSession::Write(const ChangePlan& plan, const HistoryNote& note)
{
    // The terminal's signals wait for the whole write: the ROM's change, what the session knows
    // of it and its history entry land together, so that nothing in the ROM is missing from its
    // history. Inside the tool's own hold this one leaves everything to that one.
    const SignalHold hold;
    std::vector<ByteRun> expected;
    std::vector<ByteRun> runs;
    WriteOutcome outcome;
    bool descriptions = false;
    for (const EntryChange& c : plan.changes) {
        const bool record = c.what == EntryChange::What::Record;
        const bool description = c.what == EntryChange::What::Description;
        const std::size_t size = description ? c.before.size() : record ? kRecordSize : kNameEntrySize;
        const int first = record ? 0 : 1;
        // A change reaches exactly its own record or entry, never a neighbour.
        if (c.attack < first || c.attack >= kAttackEntries || c.before.size() != size ||
            c.after.size() != size || size == 0)
            throw EditorError("A change of attack " + std::to_string(c.attack) +
                              " does not fit its entry; nothing was written.");
        if (description) {
            descriptions = true;
            // Its own table entry, or text outside every table: never another attack's entry,
            // name or record.
            const DescriptionTable& table = Descriptions();
            const auto n = static_cast<std::int64_t>(size);
            const std::int64_t entry = table.table + std::int64_t{4} * (c.attack - 1);
            const bool ownEntry = table.found() && c.at == entry && n == 4;
            const bool clear =
                table.found() && c.at >= kRomHeaderEnd && c.at + n <= fileSize() &&
                !Overlaps(c.at, n, table.table, table.table + kDescriptionTableBytes) &&
                !Overlaps(c.at, n, std::int64_t{offsets_.nameOffset} - kNameEntrySize,
                          std::int64_t{offsets_.nameOffset} + std::int64_t{kAttackCount} * kNameEntrySize) &&
                !Overlaps(c.at, n, offsets_.dataOffset,
                          std::int64_t{offsets_.dataOffset} + std::int64_t{kAttackEntries} * kRecordSize);
            if (!ownEntry && !clear)
                throw EditorError("A change of the description of attack " + std::to_string(c.attack) +
                                  " would reach outside its text or table entry; nothing was written.");
        }
        const std::int64_t at =
            description ? c.at : (record ? dataOffsets_ : nameOffsets_)[static_cast<std::size_t>(c.attack)];
        if (c.expectWhole)
            expected.push_back({at, c.before});
        else
            for (const ByteRun& old : ChangedRuns(at, c.after, c.before))
                expected.push_back(old);
        if (c.writeWhole) {
            runs.push_back({at, c.after});
            outcome.runs.push_back({at, c.before, c.after});
        } else {
            const std::vector<ByteRun> after = ChangedRuns(at, c.before, c.after);
            const std::vector<ByteRun> before = ChangedRuns(at, c.after, c.before);
            for (std::size_t i = 0; i < after.size(); ++i) {
                runs.push_back(after[i]);
                outcome.runs.push_back({after[i].offset, before[i].bytes, after[i].bytes});
            }
        }
    }
    // Nothing to write and nothing to check; a change the user saw whole is still checked, so that
    // saving it unchanged says whether the file still holds it.
    if (runs.empty() && (plan.journalled || expected.empty())) return outcome;
    WriteHooks hooks;
    hooks.beforeWrite = [this](const RomFile& file) {
        if (!times_ || !(file.Times() == *times_)) CheckTablesStill(file);
    };
    hooks.afterSync = [this](const RomFile& file) {
        // Our own write moves the times: seen on our descriptor under our lock, they are ours.
        // Unknown times only make the next write look again.
        try {
            times_ = file.Times();
        } catch (const RomError&) {
            times_.reset();
        }
    };
    if (plan.journalled)
        outcome.warning = WriteAllOrNothing(path(), rom_.identity(), outcome.runs, hooks);
    else
        rom_.WriteChecked(expected, runs, hooks);
    // What this session knows of the names follows what it wrote; the descriptions are read again.
    if (descriptions) descriptions_.reset();
    for (const EntryChange& c : plan.changes)
        if (c.what == EntryChange::What::Name) {
            nameTable_.replace(static_cast<std::size_t>(c.attack - 1) * kNameEntrySize, kNameEntrySize,
                               c.after);
            if (names_) (*names_)[static_cast<std::size_t>(c.attack - 1)] = NameOfEntry(c.after);
        }
    if (observer_ && !outcome.runs.empty()) observer_({plan.action, path(), outcome.runs});
    if (history_.enabled && !outcome.runs.empty()) AddToHistory(plan, note, outcome);
    return outcome;
}

} // namespace orvandel
