// The whole 12-byte attack record as named fields with their ranges, the names the settings
// lists give their values, and the words a change of a record is told in.
#pragma once

#include "attackrecord.h"
#include "romopen.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvandel {

// The 18 type names, in value order, as text.
[[nodiscard]] const std::vector<std::string>& TypeNames();

struct SettingsLists {
    std::vector<std::string> effects; // 8-bit text, as the files hold it
    std::vector<std::string> targets;
};

// Effects.dat and Targets.dat, each from the first of folders that holds it (SettingsListFolders).
// Throws EditorError naming a missing one and the folders looked in, or a damaged one by its path.
[[nodiscard]] SettingsLists ReadLists(const std::vector<std::string>& folders);

// The record fields by name, in record order. The window edits six of them; chance is the byte
// the window keeps hidden, priority and flags lie behind the window's seven bytes.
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

// Throws EditorError unless raw12 is 12 bytes.
[[nodiscard]] Record ParseFullRecord(std::string_view raw12);

[[nodiscard]] int FieldValue(const Record& record, Field field);
// Throws EditorError, changing nothing, when value lies outside the field's range.
void SetFieldValue(Record& record, Field field, int value);
void SetPadding(Record& record, std::string_view bytes3);

// The byte of the record a field lives in.
[[nodiscard]] int FieldByteIndex(Field field);

// A whole number: decimal with an optional sign, or 0x and hex digits. Nothing for other text.
[[nodiscard]] std::optional<long long> ParseInteger(std::string_view text) noexcept;

// The value a field's text stands for: a whole number in the field's range, or for the effect,
// type and target an entry name of its list (UTF-8): the first entry of exactly that text, else
// the one text of the list that matches in another letter case. Several such texts are refused,
// naming them. Throws EditorError.
[[nodiscard]] int ResolveFieldValue(const FieldInfo& info, std::string_view text, const SettingsLists& lists);

// Letter case left out of a UTF-8 text, as names are matched in any letter case.
[[nodiscard]] std::string FoldCase(std::string_view utf8);

// Empty when text (UTF-8), given beside the value of a list field, means that value's entry:
// exactly the name the value shows, or a name that ResolveFieldValue takes to an entry of that
// same text. Otherwise why not, naming both, or the candidates of a name in another letter case
// that several entries match.
[[nodiscard]] std::string NameDisagreement(const FieldInfo& info, std::string_view text, int value,
                                           const SettingsLists& lists);

// The name a list field's value shows: its entry (UTF-8), or the window's text for a value
// the list has no entry for.
[[nodiscard]] std::string ChoiceName(const FieldInfo& info, int value, const SettingsLists& lists);

// "5", or "5 Fire" for a list field.
[[nodiscard]] std::string DescribeValue(const FieldInfo& info, int value, const SettingsLists& lists);

// The lines describing what changes between two records, one per field: "power 40 -> 90".
[[nodiscard]] std::vector<std::string> RecordChangeLines(const Record& before, const Record& after,
                                                         const SettingsLists& lists);

// The attacks a name (UTF-8) stands for among names (UTF-8, attack 0 first), by the rule of
// every name: those of exactly that name, else those that have it in another letter case.
// exact says which rule gave them; one attack is a match, none or several are not.
struct AttackNameMatch {
    std::vector<int> attacks;
    bool exact = false;
};
[[nodiscard]] AttackNameMatch MatchAttackName(std::string_view text, const std::vector<std::string>& names);

// "attack 5 (Pound)"
[[nodiscard]] std::string AttackLabel(int index, std::string_view utf8Name);

} // namespace orvandel
