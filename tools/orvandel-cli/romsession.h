// A ROM opened under the window's rules (game code, profile and revision key, table checks,
// name check), the settings lists, and the full 12-byte record with the fields the tool edits.
#pragma once

#include "attackrecord.h"
#include "romopen.h"
#include "saveloadmodul.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvandel::cli {

// The 18 type names, in value order, as text.
[[nodiscard]] const std::vector<std::string>& TypeNames();

struct SettingsLists {
    std::vector<std::string> effects; // 8-bit text, as the files hold it
    std::vector<std::string> targets;
};

// Effects.dat and Targets.dat, each from the first of folders that holds it. Throws CliError
// naming a missing one and the folders looked in.
[[nodiscard]] SettingsLists ReadLists(const std::vector<std::string>& folders);

enum class Access { Read, Write };

// Which tables a ROM command uses (--tables): the profile's (the default); the profile's when
// the game points at them, else the ones the locator finds (auto); or offsets given by hand.
struct TablesChoice {
    enum class Mode { Profile, Auto, Given };
    Mode mode = Mode::Profile;
    TableOffsets given; // Given: the name offset (attack 1) and the data offset
};

// The value of --tables: profile, auto, or NAME:DATA with each offset decimal, 0x or &H and hex
// digits, from 0 to 2147483647. No value is the profile. Throws UsageError.
[[nodiscard]] TablesChoice ParseTablesOption(const std::optional<std::string>& value);

enum class TablesFrom { Profile, Located, Given };

struct OpenedRom {
    SaveLoadModul rom;
    std::int64_t fileSize = 0;
    RomHeader header;
    std::string profilePath;
    TableOffsets offsets;
    bool namesLookRight = true;
    bool hasProfile = true;
    TablesFrom tablesFrom = TablesFrom::Profile;
    OffsetTable nameOffsets{};
    OffsetTable dataOffsets{};
};

// Opens the ROM as the window does, with the tables that tables chooses; the profile is looked
// for in profileFolders. A name table that does not look right is refused for writing unless
// force is set; so are, with the profile's tables, tables the game does not point at when the
// locator found others, and with auto, untrusted profile tables when it found none. Otherwise
// warning receives the text to show. Throws CliError, or EditorError and RomError as the
// library does.
[[nodiscard]] OpenedRom OpenRom(const std::string& romPath, const std::vector<std::string>& profileFolders,
                                Access access, bool force, std::string& warning, const TablesChoice& tables = {});

// The record fields the tool names, in record order. The window edits six of them; chance is
// the byte the window keeps hidden, priority and flags lie behind the window's seven bytes.
enum class Field { Effect, Power, Type, Accuracy, PP, Chance, Target, Priority, Flags };
enum class FieldList { None, Effects, Types, Targets };

struct FieldInfo {
    Field field;
    const char* key; // the option, JSON member and CSV column name
    int min;
    int max;
    FieldList list;
};

[[nodiscard]] const std::array<FieldInfo, 9>& Fields();
[[nodiscard]] const FieldInfo& InfoOf(Field field);

// One attack record: its 12 bytes, and the window's fields as the window reads them from those.
struct Record {
    std::string raw;
    AttackRecord fields;
    [[nodiscard]] std::string padding() const { return raw.substr(9, 3); } // bytes 9..11
};

[[nodiscard]] Record ParseFullRecord(std::string_view raw12);
[[nodiscard]] Record ReadRecord(const OpenedRom& rom, int index);

[[nodiscard]] int FieldValue(const Record& record, Field field);
// value must lie in the field's range.
void SetFieldValue(Record& record, Field field, int value);
void SetPadding(Record& record, std::string_view bytes3);

// The byte of the record a field lives in.
[[nodiscard]] int FieldByteIndex(Field field);

// A whole number: decimal with an optional sign, or 0x and hex digits. Nothing for other text.
[[nodiscard]] std::optional<long long> ParseInteger(std::string_view text) noexcept;

// The value a field option or cell stands for: a whole number in the field's range, or for the
// effect, type and target an entry name of its list (UTF-8): the first entry of exactly that
// text, else the one text of the list that matches in another letter case. Several such texts
// are refused, naming them. Throws CliError.
[[nodiscard]] int ResolveFieldValue(const FieldInfo& info, std::string_view text, const SettingsLists& lists);

// True when text (UTF-8) is the name value shows in a list field, in any letter case.
[[nodiscard]] bool NameIsValue(const FieldInfo& info, std::string_view text, int value,
                               const SettingsLists& lists);

// The name a list field's value shows: its entry (UTF-8), or the window's text for a value
// the list has no entry for.
[[nodiscard]] std::string ChoiceName(const FieldInfo& info, int value, const SettingsLists& lists);

// "5", or "5 Fire" for a list field.
[[nodiscard]] std::string DescribeValue(const FieldInfo& info, int value, const SettingsLists& lists);

// The lines describing what changes between two records, one per field: "power 40 -> 90".
[[nodiscard]] std::vector<std::string> RecordChangeLines(const Record& before, const Record& after,
                                                         const SettingsLists& lists);

// "attack 5 (Pound)"
[[nodiscard]] std::string AttackLabel(int index, std::string_view utf8Name);

// The display names of attacks 0..354 (UTF-8), "No Attack" first.
[[nodiscard]] std::vector<std::string> ReadNames(const OpenedRom& rom);

} // namespace orvandel::cli
