// The details dialog's rules without a display: what each field offers, the bytes an edit gives,
// the title, finding an attack by part of its name, and the table line a copy holds.
#include "attackdetails.h"
#include "editorerror.h"
#include "tableline.h"

#include <gtest/gtest.h>

using namespace orvandel;

namespace {

// Callers build the bytes with an explicit length of 12. A record may contain zero bytes, and a
// string made from the bare literal would end at the first of them.
Record RecordOf(std::string bytes)
{
    return ParseFullRecord(bytes);
}

// Fields that are not listed keep the state a fresh DetailsEdit gives them, which ApplyDetailsEdit
// takes as untouched: Edit({}) gives back the record as it was read.
DetailsEdit Edit(std::initializer_list<std::pair<Field, int>> values)
{
    DetailsEdit edit;
    for (const auto& [field, value] : values)
        edit.values[static_cast<std::size_t>(field)] = value;
    return edit;
}

// effect 1, power 80, type 0, accuracy 100, PP 35, chance 30, target 0, priority 0, flags 0x33,
// padding 7B DE 27.
const std::string kRead("\x01\x50\x00\x64\x23\x1E\x00\x00\x33\x7B\xDE\x27", 12);

} // namespace

TEST(AttackDetails, OfferedRangesWidenOnlyToTakeInTheStoredValue)
{
    struct Case {
        Field field;
        int stored;
        int min, max;
    };
    // The usual ranges are 0 to 99 for PP, 0 to 100 for the chance, -8 to 7 for the priority and 0
    // to 255 for power and effect. A stored value outside moves only the end it lies beyond:
    // priority -128 gives -128 to 7, priority 100 gives -8 to 100.
    const Case cases[] = {
        {Field::Power, 80, 0, 255},   {Field::PP, 35, 0, 99},           {Field::PP, 120, 0, 120},
        {Field::Chance, 30, 0, 100},  {Field::Chance, 255, 0, 255},     {Field::Priority, 0, -8, 7},
        {Field::Priority, 7, -8, 7},  {Field::Priority, -128, -128, 7}, {Field::Priority, 100, -8, 100},
        {Field::Effect, 250, 0, 255},
    };
    for (const Case& c : cases) {
        const OfferedRange r = OfferedRangeOf(c.field, c.stored);
        EXPECT_EQ(r.min, c.min) << InfoOf(c.field).key << " " << c.stored;
        EXPECT_EQ(r.max, c.max) << InfoOf(c.field).key << " " << c.stored;
    }
}

TEST(AttackDetails, AnEditChangesOnlyItsFieldsBytesAndKeepsTheRest)
{
    const Record read = RecordOf(kRead);
    struct Case {
        const char* what;
        DetailsEdit edit;
        std::string bytes;
    };
    // Whole records are compared, so a change to a neighbouring byte fails too. Priority is a
    // signed byte: -8 is stored as 256 - 8 = 248, or 0xF8. Flags 0xC1 over a stored 0x33 gives
    // 0x01, since only the low six bits are taken from the edit.
    const Case cases[] = {
        {"nothing touched", Edit({}), kRead},
        {"power", Edit({{Field::Power, 255}}),
         std::string("\x01\xFF\x00\x64\x23\x1E\x00\x00\x33\x7B\xDE\x27", 12)},
        {"priority -8", Edit({{Field::Priority, -8}}),
         std::string("\x01\x50\x00\x64\x23\x1E\x00\xF8\x33\x7B\xDE\x27", 12)},
        {"chance and target", Edit({{Field::Chance, 100}, {Field::Target, 4}}),
         std::string("\x01\x50\x00\x64\x23\x64\x04\x00\x33\x7B\xDE\x27", 12)},
        // Only the six named bits are the dialog's: 0xC0 asked for, 0x00 given, the unnamed bits
        // as read (none here) stay.
        {"flags", Edit({{Field::Flags, 0xC1}}),
         std::string("\x01\x50\x00\x64\x23\x1E\x00\x00\x01\x7B\xDE\x27", 12)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ApplyDetailsEdit(read, c.edit), c.bytes) << c.what;

    // The unnamed bits as read stay set whatever the edit says of them.
    const Record high = RecordOf(std::string("\x01\x50\x00\x64\x23\x1E\x00\x00\xC0\x7B\xDE\x27", 12));
    // Byte 8 holds the flags. The stored 0xC0 keeps its two upper bits and the edit supplies the
    // low six, so 0xC0 and 0x04 make 0xC4.
    EXPECT_EQ(static_cast<unsigned char>(ApplyDetailsEdit(high, Edit({{Field::Flags, 0x04}}))[8]), 0xC4);
}

TEST(AttackDetails, AValueOutsideWhatTheDialogOffersIsRefused)
{
    const Record read = RecordOf(kRead);
    // PP 120, chance 200, priority -128: stored outside what the dialog offers.
    const Record odd = RecordOf(std::string("\x01\x50\x00\x64\x78\xC8\x00\x80\x00\x00\x00\x00", 12));
    // The record is held by reference, so both records must outlive the table of cases.
    struct Case {
        const Record& read;
        DetailsEdit edit;
        std::string message;
    };
    // The widened range is not enough to accept a value. With 120 stored the control spans 0 to
    // 120, yet 110 is refused, because only 0 to 99 and the stored 120 itself are valid. The
    // message mentions the stored value only when it lies outside the usual range.
    const Case cases[] = {
        {read, Edit({{Field::PP, 100}}), "The pp must be from 0 to 99, not 100. Nothing was saved."},
        {read, Edit({{Field::Chance, 101}}), "The chance must be from 0 to 100, not 101. Nothing was saved."},
        {read, Edit({{Field::Priority, 8}}), "The priority must be from -8 to 7, not 8. Nothing was saved."},
        {read, Edit({{Field::Power, 256}}), "The power must be from 0 to 255, not 256. Nothing was saved."},
        // Between the range and an odd stored value lies nothing the dialog offers.
        {odd, Edit({{Field::PP, 110}}),
         "The pp must be from 0 to 99, or 120 as stored, not 110. Nothing was saved."},
        {odd, Edit({{Field::Chance, 150}}),
         "The chance must be from 0 to 100, or 200 as stored, not 150. Nothing was saved."},
        {odd, Edit({{Field::Priority, -100}}),
         "The priority must be from -8 to 7, or -128 as stored, not -100. Nothing was saved."},
    };
    for (const Case& c : cases) {
        try {
            (void)ApplyDetailsEdit(c.read, c.edit);
            // Reached only when the call returned without throwing. The message of the case then
            // tells which refusal did not happen.
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const EditorError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // A stored value outside them may be kept, or moved back inside.
    EXPECT_EQ(ApplyDetailsEdit(odd, Edit({{Field::PP, 120}, {Field::Chance, 200}, {Field::Priority, -128}})),
              odd.raw);
    // Once a value inside the usual range is chosen it is taken like any other, so an odd stored
    // PP of 120 can be brought down to 99.
    EXPECT_EQ(static_cast<unsigned char>(ApplyDetailsEdit(odd, Edit({{Field::PP, 99}}))[4]), 99);
}

TEST(AttackDetails, AControlMovedOffWhatIsOfferedComesToRestAtTheNearerEnd)
{
    struct Case {
        Field field;
        int stored, wanted, rest;
    };
    // This closes the gap between the widened range and what ApplyDetailsEdit accepts. One step
    // down from a stored 120 asks for 119, which is not valid, and comes to rest at 99. From -128,
    // one step up asks for -127 and rests at -8. The stored value and values inside the usual
    // range stay as asked.
    const Case cases[] = {
        {Field::PP, 120, 120, 120},    {Field::PP, 120, 119, 99},         {Field::PP, 120, 110, 99},
        {Field::PP, 120, 50, 50},      {Field::PP, 35, 99, 99},           {Field::Chance, 200, 199, 100},
        {Field::Chance, 30, 0, 0},     {Field::Priority, -128, -127, -8}, {Field::Priority, -128, -128, -128},
        {Field::Priority, 100, 99, 7}, {Field::Priority, 0, -8, -8},      {Field::Power, 80, 255, 255},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NearestOffered(c.field, c.stored, c.wanted), c.rest)
            << InfoOf(c.field).key << " stored " << c.stored << " wanted " << c.wanted;
}

TEST(AttackDetails, TitleNamesIndexAndName)
{
    // The three escaped bytes are an em dash in UTF-8, so the title is UTF-8 text.
    EXPECT_EQ(DetailsTitle(5, "Pound"), "Attack 5 \xE2\x80\x94 Pound");
    EXPECT_EQ(DetailsTitle(0, "No Attack"), "Attack 0 \xE2\x80\x94 No Attack");
}

TEST(FindAttackByName, NextMatchIgnoringCaseFromTheSelectionRoundToItself)
{
    // The names are Latin-1, one byte per character: \xE9 is a lower-case e with an acute accent,
    // and \xC9 its capital.
    const std::vector<std::string> names = {"No Attack",   "Pound",         "Karate Chop",
                                            "Double Slap", "Pok\xE9 Punch", "Thunder Punch"};
    struct Case {
        int from;
        const char* part;
        std::optional<int> found;
    };
    // The search begins one past the selection, wraps at the end and tries the selection last.
    // From 4, "PUNCH" gives 5; from 5 it wraps and gives 4; from 3, "double" comes back to 3. An
    // empty search text finds nothing instead of matching everything.
    const Case cases[] = {
        {0, "punch", 4},           {4, "PUNCH", 5},       {5, "punch", 4}, // round past the end
        {3, "double", 3},                                                  // ends with the selection itself
        {0, "POK\xC9", 4},                                                 // Latin-1's letters in either case
        {-1, "no att", 0},                                                 // no selection: from the start
        {2, "kick", std::nullopt}, {2, "", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindAttack(names, c.from, c.part), c.found) << c.from << " " << c.part;
    EXPECT_EQ(NotFoundMessage("kick"), "No attack's name contains \"kick\".");
}

TEST(TableLine, ACopiedLineHasTheExportsHeaderAndQuotesWhatItMust)
{
    // The first list names the effects and the second the targets. Effect 1 therefore reads Sleep
    // and target 0 reads Foe in the line below.
    SettingsLists lists{{"Hit", "Sleep"}, {"Foe", "Self"}};
    const TableRow row{5, "Po, \"und\"", RecordOf(kRead)};
    EXPECT_EQ(CsvHeaderLine(), "index,name,effect,effect_name,power,type,type_name,accuracy,pp,chance,target,"
                               "target_name,priority,flags,padding");
    // The name holds a comma and quotes, so it is quoted as a whole and its own quotes are
    // doubled. Flags are written in decimal, 0x33 as 51, and the three padding bytes as hex
    // digits.
    EXPECT_EQ(CsvLine(row, lists), "5,\"Po, \"\"und\"\"\",1,Sleep,80,0,Normal,100,35,30,0,Foe,0,51,7BDE27");
}

TEST(AttackDetails, DescriptionGuidanceCountsLinesAndWarnsWithoutRefusing)
{
    const LineGuidance emerald{2, 29, "Ruby, Sapphire and Emerald"};
    // The first line of guidance is the count, and the warnings follow it. CR LF and a lone LF
    // both end a line, so the second text has 3 lines, of which "Three" with 5 characters is the
    // longest. Being over a limit only adds a warning, while text that cannot be encoded gives the
    // reason alone.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"Hits hard.", {"1 of 2 lines; the longest has 10 of 29 characters."}},
        {"One\r\nTwo\nThree",
         {"3 of 2 lines; the longest has 5 of 29 characters.",
          "The description has 3 lines; the descriptions of Ruby, Sapphire and Emerald have 2."}},
        {std::string(30, 'a'),
         {"1 of 2 lines; the longest has 30 of 29 characters.",
          "Line 1 has 30 characters; the longest line of the descriptions of Ruby, Sapphire and Emerald has "
          "29 "
          "(the font is proportional, so this is a guide, not a limit)."}},
        // Text the game cannot hold: why, and nothing else.
        {"Ends[&HFF]", {kTerminatorInDescription}},
    };
    for (const auto& [typed, lines] : cases)
        EXPECT_EQ(DescriptionGuidance(typed, emerald), lines) << typed;
}
