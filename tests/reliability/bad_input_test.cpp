// The catalogue of broken inputs the editor meets in real use: settings lists, program folders,
// files that are no ROM, game codes that would point outside the profile folder, damaged
// profiles, tables past the end of the file, odd names in the ROM and names typed for renaming.
// Each row states what the user is told (exact text, title and icon where the window has a fixed
// text, the key words otherwise) and proves that no byte anywhere in the program folder changed,
// except the name entry of a rename that is accepted.
#include "windowharness.h"

#include <functional>
#include <sys/stat.h>

namespace {

using reliability::Describe;
using reliability::ScriptedDialogs;
using reliability::SnapshotDiff;
using reliability::TakeSnapshot;
using testsupport::NameEntryAt;
using testsupport::Put;
using testsupport::WriteFile;
using Icon = Dialogs::Icon;
namespace fs = std::filesystem;

// The program folder, the fixture game already written into it (ROM and profile), and the path
// that "&Load ROM" will be given.
struct Bench : reliability::WindowHarness {
    // Rewrite, Rom and Name keep this equal to the file at romPath, so a test can change a copy of
    // it to get the bytes it expects on disk.
    std::string image;
    // Set to romPath before a row's arrange runs; a row that wants something else loaded puts its
    // own path here, and just the Load stage reads it.
    std::string loadPath;

    // Builds the ROM afresh from romLayout. A row that changes romLayout must call this
    // afterwards, or image and the files keep the old layout.
    void Rewrite()
    {
        image = testsupport::MakeRom(romLayout);
        WriteGame(image);
    }
    // Replaces the ROM alone. The profile stays as Rewrite left it, so a refusal comes from the
    // ROM's bytes and not from a missing profile.
    void Rom(const std::string& bytes)
    {
        image = bytes;
        WriteFile(romPath, bytes);
    }
    void Profile(std::string_view text) const { folder.WriteProfile(romLayout.gameCode, text); }
    // Overwrites the start of one name entry and leaves the entry's other bytes as they were. A
    // plain literal passed here ends at its first 00, so bytes that contain 00 need a string with
    // an explicit length.
    void Name(int attack, std::string_view bytes)
    {
        Put(image, NameEntryAt(romLayout, attack), bytes);
        WriteFile(romPath, image);
    }
};

// How far the test drives the window before it looks at the result. Rename and Save first load the
// untouched fixture and demand that this succeeds without a message.
enum class Stage { StartUp, Load, Rename, Save };

// One message box as the test expects it. The defaults fit an ordinary error, so a row names a
// title or icon just where it differs.
struct Said {
    std::string text; // the exact text, or with `words` the pieces it must contain
    bool words = false;
    QString title = "Orvandel";
    Icon icon = Icon::Error;
};

Said Exact(std::string text, QString title = "Orvandel")
{
    return {std::move(text), false, std::move(title), Icon::Error};
}
// For texts that hold something the row cannot know, such as the full path of the program folder.
// The "|" stands where that part would be.
Said Words(std::string text, QString title = "Orvandel")
{
    return {std::move(text), true, std::move(title), Icon::Error};
}
// Several pieces in one text, separated by "|".
std::vector<std::string> Pieces(const std::string& text)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // With "The settings file '|Effects.dat' could not be read" this gives two pieces, "The
    // settings file '" and "Effects.dat' could not be read", and the folder path between them is
    // left open.
    for (std::size_t bar = text.find('|'); bar != std::string::npos; bar = text.find('|', start)) {
        pieces.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
    // The rest after the last bar is added even when there was no bar, so a text without one comes
    // back as a single piece.
    pieces.push_back(text.substr(start));
    return pieces;
}

const char kNoOffsets[] = "No offsets for this game found.";
const char kChill[] = "Chill...It's just a n00b...";
// Compared word for word with the question's text in the rows that set asksFirst.
const char kNamesLookWrong[] =
    "The attack names at the offsets of this game's profile do not look right. The profile may not fit "
    "this revision of the game, or the ROM is modified. Saving could damage the ROM. Open it anyway?";

// The profile name is fixed here and in the two helpers below, so they fit rows that keep the
// fixture's game code BPEE.
std::string NoValue(const char* section)
{
    return std::string("The game profile 'BPEE.ini', section [") + section +
           "], has no value for the key 'offset'.";
}
std::string NotANumber(const char* section, const std::string& value)
{
    return std::string("The game profile 'BPEE.ini', section [") + section + "], holds '" + value +
           "', which is not a whole number from 0 up (decimal, or &H and hex digits).";
}
// The caller's `where` must begin with "name table at" or "data table at" and may end with
// kBeyond32MiB, because it is set in the middle of the sentence.
std::string Placed(const char* section, const std::string& where)
{
    return std::string("The game profile 'BPEE.ini', section [") + section + "], puts the attack " + where +
           ". The profile is damaged or not for this game.";
}
const char kBeyond32MiB[] = ", outside the ROM file (no GameBoy Advance ROM is larger than 32 MiB)";
// The first value places the names, the second the records. Both go in as given, without any
// check, so that malformed numbers reach the profile reader unchanged.
std::string WithOffsets(const std::string& nameValue, const std::string& dataValue)
{
    return "[Nameoffset]\r\noffset=" + nameValue + "\r\n[Dataoffset]\r\noffset=" + dataValue + "\r\n";
}

// Every member has a default, so that each row names only what it is about.
struct BadInput {
    // Becomes part of the GoogleTest test name, so it must be unique and made of letters, digits
    // or underscores.
    std::string name{};
    Stage stage = Stage::Load;
    // Runs once the fixture game is written but before the first snapshot and before the window
    // starts, so the damage it does is not counted as a change made by the program.
    std::function<void(Bench&)> arrange{};
    // The messages in the order they must appear. An empty list means that no message may be
    // shown.
    std::vector<Said> said{};
    bool ends = false;     // the program ends (start-up refused, or a game without profile)
    QString typed{};       // Rename: the answer to the input box
    int row = 4;           // Rename: the attack double-clicked
    // Left empty it means that the rename must be refused: no byte may change and the list must
    // still show the fixture's name.
    std::string written{}; // Rename: the bytes an accepted name writes at the entry
    std::function<void(const Bench&)> check{}; // what the window shows, where that is the point
    bool asksFirst = false;                    // Load: the names look wrong; the user answers No
    // Runs after the load and the click on attack 4, and before the snapshot that the save is
    // measured against.
    std::function<void(Bench&)> edit{};        // Save: what the user does to the fields of attack 4 first
};

// GoogleTest finds this by argument lookup and prints the row's name; without it a failure would
// dump the raw bytes of the struct.
void PrintTo(const BadInput& c, std::ostream* os)
{
    *os << c.name;
}

// The whole 13-byte entry a rename writes: the name's bytes, FF, 00 to the end.
std::string Entry(std::string_view bytes)
{
    // For BB D6 the result is BB D6 FF and ten 00 bytes. The name may have at most 12 bytes, since
    // the resize would cut off the FF of a longer one.
    std::string run(bytes);
    run += '\xFF';
    run.resize(13, '\0');
    return run;
}

std::vector<QString> Entries(const QComboBox* box)
{
    std::vector<QString> entries;
    for (int i = 0; i < box->count(); ++i)
        entries.push_back(box->itemText(i));
    return entries;
}

// A game code written into a copy of the fixture ROM, with a profile at the place that code
// would name if it were joined to the profile folder unchecked.
std::function<void(Bench&)> GameCode(std::string code, std::string profileAt)
{
    // The strings are captured by value because the function object outlives this call; it is run
    // much later, from the test body.
    return [code, profileAt](Bench& b) {
        std::string image = b.image;
        // The four-character game code of a GameBoy Advance header stands at bytes 172 to 175.
        Put(image, 172, code);
        b.Rom(image);
        // profileAt is relative to the program folder, not to ini: the code "../x" joined to ini
        // would lead to x.ini beside that folder.
        const fs::path target = fs::path(b.folder.path()) / profileAt;
        fs::create_directories(target.parent_path());
        // The planted profile is a valid one. If the code were used unchecked the load would
        // succeed, and the row would fail because the expected refusal is missing.
        WriteFile(target.string(), testsupport::ProfileText(b.romLayout));
    };
}

std::function<void(Bench&)> Profile(std::string text)
{
    return [text](Bench& b) { b.Profile(text); };
}

std::function<void(Bench&)> SettingsList(std::string file, std::string bytes)
{
    return [file, bytes](Bench& b) { WriteFile(b.folder.file(file), bytes); };
}

std::function<void(Bench&)> Nothing()
{
    // The test calls arrange without asking whether it is set, and an empty std::function throws
    // when called, so rows with nothing to prepare pass this.
    return [](Bench&) {};
}

// Row numbers equal attack numbers. The count of 355 is row 0, which is no attack, and the 354
// attacks.
std::function<void(const Bench&)> ListShows(int row, QString text)
{
    return [row, text](const Bench& b) {
        EXPECT_EQ(b.form->List1->item(row)->text(), text);
        EXPECT_EQ(b.form->List1->count(), 355);
    };
}

std::vector<BadInput> Catalogue()
{
    std::vector<BadInput> rows;
    // The helpers below fill in what the rows of one group have in common. They hold `rows` by
    // reference and so are of use inside this function alone.
    const auto startUp = [&](std::string name, std::function<void(Bench&)> arrange, std::vector<Said> said,
                             bool ends, std::function<void(const Bench&)> check = {}) {
        rows.push_back({.name = std::move(name),
                        .stage = Stage::StartUp,
                        .arrange = std::move(arrange),
                        .said = std::move(said),
                        .ends = ends,
                        .check = std::move(check)});
    };
    const auto load = [&](std::string name, std::function<void(Bench&)> arrange, std::vector<Said> said,
                          bool ends = false, std::function<void(const Bench&)> check = {}) {
        rows.push_back({.name = std::move(name),
                        .stage = Stage::Load,
                        .arrange = std::move(arrange),
                        .said = std::move(said),
                        .ends = ends,
                        .check = std::move(check)});
    };
    // `written` stays empty, so besides the message the test also checks that the file and the
    // name in the list are unchanged.
    const auto refuseName = [&](std::string name, const char* typed, int row = 4) {
        rows.push_back({.name = std::move(name),
                        .stage = Stage::Rename,
                        .arrange = Nothing(),
                        .said = {Exact(kChill)},
                        .typed = QString::fromUtf8(typed),
                        .row = row});
    };
    // A broken escape is no escape: its characters are written one by one, and the list shows
    // what the bytes written show.
    const auto literalName = [&](std::string name, const char* typed, std::string_view bytes,
                                 const char* listed) {
        rows.push_back({.name = std::move(name),
                        .stage = Stage::Rename,
                        .arrange = Nothing(),
                        .said = {{"Name was saved.", false, "Orvandel", Icon::Information}},
                        .typed = QString::fromUtf8(typed),
                        .written = Entry(bytes),
                        .check = ListShows(4, QString::fromUtf8(listed))});
    };
    // A name the game would not show as typed: refused, saying why, with nothing written.
    const auto unshowableName = [&](std::string name, const char* typed, const char* said) {
        // Here too `written` stays empty. These names are short enough, and the refusal comes from
        // what they contain.
        rows.push_back({.name = std::move(name),
                        .stage = Stage::Rename,
                        .arrange = Nothing(),
                        .said = {Exact(said)},
                        .typed = QString::fromUtf8(typed)});
    };
    // A save whose fields give no record: nothing is written.
    const auto refuseSave = [&](std::string name, std::function<void(Bench&)> arrange,
                                std::function<void(Bench&)> edit, std::string said) {
        rows.push_back({.name = std::move(name),
                        .stage = Stage::Save,
                        .arrange = std::move(arrange),
                        .said = {Exact(std::move(said))},
                        .edit = std::move(edit)});
    };

    // ---- Start-up: settings lists and the profile folder
    startUp(
        "EffectsListMissing", [](Bench& b) { fs::remove(b.folder.file("Effects.dat")); },
        {Exact("Settings file 'Effects.dat' not found.\r\nPlease re-download.")}, true);
    startUp(
        "TargetsListMissing", [](Bench& b) { fs::remove(b.folder.file("Targets.dat")); },
        {Exact("Settings file 'Targets.dat' not found.\r\nPlease re-download.")}, true);
    // Both lists are reported, effects first, although the first one missing is reason enough to
    // stop; the program still ends just once.
    startUp(
        "BothListsMissing",
        [](Bench& b) {
            fs::remove(b.folder.file("Effects.dat"));
            fs::remove(b.folder.file("Targets.dat"));
        },
        {Exact("Settings file 'Effects.dat' not found.\r\nPlease re-download."),
         Exact("Settings file 'Targets.dat' not found.\r\nPlease re-download.")},
        true);
    startUp(
        "SettingsListIsAFolder",
        [](Bench& b) {
            fs::remove(b.folder.file("Effects.dat"));
            fs::create_directory(b.folder.file("Effects.dat"));
        },
        {Words("The settings file '|Effects.dat' could not be read: Is a directory.")}, true);
    // Opening a pipe for reading waits until something writes to it, which never happens here. The
    // kind of file must be known before a blocking open, or the program and this test would hang.
    startUp(
        "SettingsListIsANamedPipe",
        [](Bench& b) {
            fs::remove(b.folder.file("Targets.dat"));
            ::mkfifo(b.folder.file("Targets.dat").c_str(), 0644);
        },
        {Words("The settings file '|Targets.dat' could not be read: it is not a plain file.")}, true);
    startUp(
        "ProfileFolderIsADanglingLink",
        [](Bench& b) {
            fs::remove_all(b.folder.file("ini"));
            // The link leads nowhere, so a check that follows it finds no folder, while creating
            // one fails because the name is taken. That is why the text speaks of creating and of
            // "File exists" at once.
            fs::create_symlink("moved-away", b.folder.file("ini"));
        },
        {Words("The profile folder '|ini' could not be created: File exists.")}, true);
    // CR, LF and CR LF each end a line. LF followed by CR is two ends, which gives the empty entry
    // between "d" and "e", and the line end after "e" adds no further entry.
    startUp("SettingsListWithEveryLineEnd", SettingsList("Effects.dat", "a\rb\nc\r\nd\n\re\r\n"), {}, false,
            [](const Bench& b) {
                EXPECT_EQ(Entries(b.form->cmbEffect), (std::vector<QString>{"a", "b", "c", "d", "", "e"}));
            });
    // Bytes above 7F are read as Latin-1, one character each: E9 is é, and A0, FF and 80 become
    // U+00A0, ÿ and U+0080. The leading no-break space must not be trimmed.
    startUp("SettingsListWithBytesAbove7F", SettingsList("Targets.dat", "Cible \xE9\r\n\xA0\xFF\x80\r\n"), {},
            false, [](const Bench& b) {
                EXPECT_EQ(
                    Entries(b.form->cmbTarget),
                    (std::vector<QString>{QString::fromUtf8("Cible é"), QString::fromUtf8("\u00A0ÿ\u0080")}));
            });
    // The length 10 is given because the literal would otherwise stop at the 00. The row also
    // shows that a last line without a line end still counts as an entry.
    startUp("SettingsListWithANulByte", SettingsList("Effects.dat", std::string("Eff\0ect\r\nB", 10)), {},
            false, [](const Bench& b) {
                EXPECT_EQ(Entries(b.form->cmbEffect),
                          (std::vector<QString>{QString("Eff") + QChar(0) + "ect", "B"}));
            });
    // A list that is present but empty is accepted: the program starts and the box simply has no
    // entries.
    startUp("EmptySettingsList", SettingsList("Effects.dat", ""), {}, false,
            [](const Bench& b) { EXPECT_EQ(b.form->cmbEffect->count(), 0); });
    startUp(
        "SettingsListOver1MiB",
        [](Bench& b) {
            // One byte over the limit, 1048577 in all.
            WriteFile(b.folder.file("Targets.dat"), std::string((std::size_t{1} << 20) + 1, 'x'));
        },
        {Words("The settings file '|Targets.dat' is damaged: it is larger than 1 MiB, which no settings list "
               "is.")},
        true);

    // ---- Files that are no ROM, and game codes that must not name a profile
    load("EmptyFile", [](Bench& b) { b.Rom(""); },
         {Words("is too short to be a GameBoy Advance ROM (0 bytes).|game.gba")});
    // One byte too few to hold the game code whole, since that takes up bytes 172 to 175.
    load("ShorterThanTheHeader", [](Bench& b) { b.Rom(std::string(175, '\xBB')); },
         {Words("is too short to be a GameBoy Advance ROM (175 bytes).")});
    // Long enough to pass the length check, so the text is taken for a ROM whose game code has no
    // profile. The line has 35 bytes, so bytes 172 to 175 are ".", CR, LF and "D".
    load(
        "TextFileChosenAsROM",
        [](Bench& b) {
            std::string text;
            while (text.size() < 2000)
                text += "Dear diary, today I edited a ROM.\r\n";
            b.Rom(text);
        },
        {Exact(kNoOffsets, "Offset error")}, true);
    load("FolderChosenAsROM",
         [](Bench& b) {
             b.loadPath = b.folder.file("roms");
             fs::create_directory(b.loadPath);
         },
         {Words("roms' is not a ROM file")});
    load("GameCodeClimbingOutOfTheProfileFolder", GameCode("../x", "x.ini"),
         {Exact(kNoOffsets, "Offset error")}, true);
    // The slash would make A a folder inside ini. The second dot in the planted name is the one
    // that begins ".ini".
    load("GameCodeWithASlash", GameCode("A/B.", "ini/A/B..ini"), {Exact(kNoOffsets, "Offset error")}, true);
    // Cut at its first 00 the code would be empty and the profile name would be just ".ini", which
    // is the file planted here.
    load("GameCodeOfNulBytes", GameCode(std::string(4, '\0'), "ini/.ini"),
         {Exact(kNoOffsets, "Offset error")}, true);
    load("GameCodeWithAControlByte", GameCode("BP\x01E", "ini/BP\x01E.ini"),
         {Exact(kNoOffsets, "Offset error")}, true);
    // The file holds a valid profile text, but nothing can be opened below a plain file, so the
    // outcome is the same as for a missing profile.
    load(
        "ProfileFolderIsAFile",
        [](Bench& b) {
            fs::remove_all(b.folder.file("ini"));
            WriteFile(b.folder.file("ini"), testsupport::ProfileText(b.romLayout));
        },
        {Exact(kNoOffsets, "Offset error")}, true);

    load("NamedPipeChosenAsROM",
         [](Bench& b) {
             b.loadPath = b.folder.file("pipe.gba");
             ::mkfifo(b.loadPath.c_str(), 0644);
         },
         {Words("pipe.gba' is not a ROM file (it is a folder, a pipe or a device).")});
    // This device never comes to an end, so a reader that took it for a file and read on to the
    // end would never finish.
    load("DeviceChosenAsROM", [](Bench& b) { b.loadPath = "/dev/zero"; },
         {Words("'/dev/zero' is not a ROM file (it is a folder, a pipe or a device).")});

    // ---- Damaged profiles
    load("ProfileIsANamedPipe",
         [](Bench& b) {
             fs::remove(b.folder.profile("BPEE"));
             ::mkfifo(b.folder.profile("BPEE").c_str(), 0644);
         },
         {Exact("The game profile 'BPEE.ini' is not a plain file.", "Offset error")});
    // The link exists but its target does not, so this counts as no profile and the program ends.
    load(
        "ProfileIsADanglingLink",
        [](Bench& b) {
            fs::remove(b.folder.profile("BPEE"));
            fs::create_symlink("BPEE-old.ini", b.folder.profile("BPEE"));
        },
        {Exact(kNoOffsets, "Offset error")}, true);
    // Everything after the equals sign belongs to the value. A comment behind a number is not
    // stripped, and the message quotes it with the rest.
    load("OffsetWithAnInlineComment", Profile(WithOffsets("&H1000 ; names", "12288")),
         {Exact(NotANumber("Nameoffset", "&H1000 ; names"), "Offset error")});
    load("ProfileIsAFolder",
         [](Bench& b) {
             fs::remove(b.folder.profile("BPEE"));
             fs::create_directory(b.folder.profile("BPEE"));
         },
         {Exact("The game profile 'BPEE.ini' is not a plain file.", "Offset error")});
    load("ProfileWithoutNameoffset", Profile("[Dataoffset]\r\noffset=12288\r\n"),
         {Exact(NoValue("Nameoffset"), "Offset error")});
    load("ProfileWithoutDataoffset", Profile("[Nameoffset]\r\noffset=&H1000\r\n"),
         {Exact(NoValue("Dataoffset"), "Offset error")});
    load("ProfileWithAMisspelledKey",
         Profile("[Nameoffset]\r\nofset=&H1000\r\n[Dataoffset]\r\noffset=12288\r\n"),
         {Exact(NoValue("Nameoffset"), "Offset error")});
    // Both values are missing, but one message is expected: the name offset is looked at first and
    // its failure ends the load.
    load("EmptyProfile", Profile(""), {Exact(NoValue("Nameoffset"), "Offset error")});
    load("ProfileOfRandomBytes", Profile(testsupport::PatternBytes(300, 5)),
         {Exact(NoValue("Nameoffset"), "Offset error")});
    load("OffsetInCNotation", Profile(WithOffsets("0x1000", "12288")),
         {Exact(NotANumber("Nameoffset", "0x1000"), "Offset error")});
    load("OffsetWithTrailingLetters", Profile(WithOffsets("4096abc", "12288")),
         {Exact(NotANumber("Nameoffset", "4096abc"), "Offset error")});
    load("NegativeOffset", Profile(WithOffsets("4096", "-12")),
         {Exact(NotANumber("Dataoffset", "-12"), "Offset error")});
    load("OffsetWithAFraction", Profile(WithOffsets("4096.5", "12288")),
         {Exact(NotANumber("Nameoffset", "4096.5"), "Offset error")});
    load("OffsetOfTheHexPrefixAlone", Profile(WithOffsets("&H", "12288")),
         {Exact(NotANumber("Nameoffset", "&H"), "Offset error")});
    // Too large for 32 bits, where it would wrap round to a smaller and perhaps plausible offset.
    // The message therefore gives a bound and no address.
    load("OffsetBeyond32BitsInDecimal", Profile(WithOffsets("4096", "99999999999")),
         {Exact(Placed("Dataoffset", std::string("data table at 2 GiB or beyond") + kBeyond32MiB),
                "Offset error")});
    // 2147483648, one more than a signed 32-bit number can hold. It must be reported as too far
    // and not turn negative.
    load("OffsetBeyond31BitsInHex", Profile(WithOffsets("&H80000000", "12288")),
         {Exact(Placed("Nameoffset", std::string("name table at 2 GiB or beyond") + kBeyond32MiB),
                "Offset error")});
    // Valid by the format, but longer than the reader's buffer: read cut it would be "&H" and
    // zeros and "31", which puts the names into the header.
    load("OffsetLongerThanTheReadBuffer",
         Profile(WithOffsets("&H" + std::string(250, '0') + "31C898", "12288")),
         {Exact("The game profile 'BPEE.ini', section [Nameoffset], holds a value too long to be read whole "
                "(254 characters or more). The profile is damaged.",
                "Offset error")});
    // The range covers 355 entries of 13 bytes and starts one entry before the offset: 189 - 13 =
    // 176 (&HB0), and 176 + 4615 - 1 = 4790 (&H12B6).
    load("NameTableInsideTheHeader", Profile(WithOffsets("&HBD", "12288")),
         {Exact(Placed("Nameoffset",
                       "name table at &HB0 to &H12B6, inside the ROM header (its first 192 bytes)"),
                "Offset error")});
    // The data offset is itself the start of the table, with no entry before it: 172 (&HAC) + 355
    // * 12 - 1 = 4431 (&H114F).
    load("DataTableInsideTheHeader", Profile(WithOffsets("&H1000", "&HAC")),
         {Exact(Placed("Dataoffset",
                       "data table at &HAC to &H114F, inside the ROM header (its first 192 bytes)"),
                "Offset error")});
    // The start still lies below 32 MiB (&H2000000), and it is the end that goes over: &H1FFF000 +
    // 4260 - 1 = &H20000A3. So the whole range has to be checked, not just the offset.
    load("DataTableEndingBeyond32MiB", Profile(WithOffsets("&H1000", "&H1FFF000")),
         {Exact(Placed("Dataoffset", std::string("data table at &H01FFF000 to &H020000A3") + kBeyond32MiB),
                "Offset error")});
    load("ProfileOver1MiB",
         [](Bench& b) {
             std::string text = testsupport::ProfileText(b.romLayout);
             // The valid profile stays at the front and the padding is comment characters, so the
             // size is the one thing that can be refused.
             text.resize((std::size_t{1} << 20) + 1, ';');
             b.Profile(text);
         },
         {Exact("The game profile 'BPEE.ini' is damaged: it is 1048577 bytes long, and a profile is never "
                "over 1 MiB.",
                "Offset error")});
    // The bar stands where byte E9 is quoted, so the row does not fix how that byte is shown.
    load("OffsetWithAByteAbove7F", Profile(WithOffsets("&H1000\xE9", "12288")),
         {Words("section [Nameoffset], holds '&H1000|', which is not a whole number from 0 up",
                "Offset error")});

    // Profiles written by other editors: odd, but they say what they mean, so they load.
    load("ProfileWithLineFeedsOnly", Profile("[Nameoffset]\noffset=&H1000\n[Dataoffset]\noffset=12288\n"), {},
         false, ListShows(5, "Move 5"));
    // The three bytes of the mark come right before the first section header and must not keep
    // that section from being found.
    load("ProfileWithAByteOrderMark",
         Profile("\xEF\xBB\xBF[Nameoffset]\r\noffset=&H1000\r\n[Dataoffset]\r\noffset=12288\r\n"), {}, false,
         ListShows(5, "Move 5"));
    // The hex prefix is accepted in lower case, and blanks around the key and the value are
    // ignored.
    load("ProfileWithBlanksAndLowerCaseHex",
         Profile("[Nameoffset]\r\n  offset =  &h1000  \r\n[Dataoffset]\r\noffset= 12288\r\n"), {}, false,
         ListShows(5, "Move 5"));
    // A pair of double or single quotes around a value is taken off before the number is read.
    load("ProfileWithQuotedValues", Profile(WithOffsets("\"&H1000\"", "'12288'")), {}, false,
         ListShows(5, "Move 5"));
    // The key also stands in [Other], which comes first. Taking the 1 from there would put the
    // name table into the header.
    load("ProfileWithCommentsAndOtherSections",
         Profile("; Emerald\r\n[Other]\r\noffset=1\r\n\r\n[Nameoffset]\r\noffset=&H1000\r\n[Dataoffset]\r\n"
                 "offset=12288\r\n"),
         {}, false, ListShows(5, "Move 5"));

    // ---- Tables that do not lie inside the file
    load("NameTableAtTheLargestOffset", Profile(WithOffsets("2147483647", "12288")),
         {Exact(Placed("Nameoffset", std::string("name table at &H7FFFFFF2 to &H800011F8") + kBeyond32MiB),
                "Offset error")});
    load("NameTableOneBytePastTheEnd",
         [](Bench& b) {
             // The name table's 354 entries take 4602 bytes from 4096 on, so the last one is byte
             // 8697, while a file of 8697 bytes ends at byte 8696.
             b.romLayout.size = b.romLayout.nameOffset + 354 * 13 - 1;
             // At its usual place, 12288, the data table would lie past the end of the shortened
             // file as well. From 512 its 4260 bytes end at 4771, which leaves the name table as
             // the one that does not fit.
             b.romLayout.dataOffset = 0x200;
             b.Rewrite();
         },
         {Exact("The attack name table (&H1000 to &H21F9) does not lie inside the ROM file (8697 bytes).")});
    load("DataTableOneBytePastTheEnd",
         [](Bench& b) {
             // 32768 - 4260 + 1 = 28509 (&H6F5D), so the last record ends at byte 32768, one past
             // the last byte of the file.
             b.romLayout.dataOffset = static_cast<std::int32_t>(b.romLayout.size - 355 * 12 + 1);
             b.Rewrite();
         },
         {Exact("The attack data table (&H6F5D to &H8000) does not lie inside the ROM file (32768 bytes).")});
    // 1 MiB is a possible place in a GameBoy Advance ROM, so the profile itself passes; the
    // refusal comes from comparing the table with the real file size.
    load("DataTableBeyondTheFile", Profile(WithOffsets("&H1000", "&H100000")),
         {Words("The attack data table (&H100000 to |) does not lie inside the ROM file (32768 bytes).")});
    rows.push_back({.name = "NamesThatDoNotLookRightAndTheUserSaysNo",
                    .stage = Stage::Load,
                    .arrange =
                        [](Bench& b) {
                            // Twenty entries are spoiled because the question is about the table
                            // as a whole; the rows below show that a single odd name loads without
                            // being asked about.
                            for (int i = 1; i <= 20; ++i)
                                b.Name(i, std::string("\xBB\xFF\x42", 3));
                        },
                    .asksFirst = true});

    // ---- Odd names stored in the ROM: they load and show as the codec reads them
    load(
        "NameEndingInAnEscapeIntroducer", [](Bench& b) { b.Name(7, "\xBB\xFC\xFF"); }, {}, false,
        ListShows(7, "A\\c"));
    // The second FD is the parameter of the first, so it shows as [&HFD] and not as another \v. BB
    // after it is an ordinary A again.
    load(
        "NameWithTwoEscapeIntroducers", [](Bench& b) { b.Name(8, "\xFD\xFD\xBB\xFF"); }, {}, false,
        ListShows(8, "\\v[&HFD]A"));
    // Codes without a character show as hex escapes, so no byte of the name is hidden from the
    // user.
    load(
        "NameWithUnassignedCodes", [](Bench& b) { b.Name(9, "\x0A\x3F\xFF"); }, {}, false,
        ListShows(9, "[&H0A][&H3F]"));
    // An entry that begins with FF is an empty name. The row stays in the list with an empty text,
    // so the numbers of the attacks after it do not shift.
    load(
        "NameThatIsOnlyTheTerminator", [](Bench& b) { b.Name(10, "\xFF"); }, {}, false, ListShows(10, ""));

    // ---- Names typed for renaming
    refuseName("NameOfThirteenLetters", "ABCDEFGHIJKLM");
    // An entry has 13 bytes and one of them is needed for the end mark FF, so 12 is the longest
    // name.
    refuseName("NameOfFifteenLetters", "ABCDEFGHIJKLMNO");
    // The length is judged before the characters are, so the answer is about the length although
    // the game has no Ω either.
    refuseName("ThirteenCharactersOutsideLatin1", "ΩΩΩΩΩΩΩΩΩΩΩΩΩ");
    // The limit counts characters as typed, 4 + 4 + 4 + 1 = 13, however few bytes the tokens would
    // write.
    refuseName("ThirteenCharactersOfTokens", "[PK][MN][Lv]X");
    // The line end is not trimmed before counting: 12 letters, CR and LF make 14 characters.
    refuseName("TwelveCharactersAndALineEnd", "ABCDEFGHIJKL\r\n");
    // A cancelled box gives an empty text, which gets the same answer as a name that is too long.
    refuseName("CancelledInputBox", "");
    // Row 0 is no attack, so the refusal must come without the input box being shown.
    rows.push_back({.name = "RenamingNoAttack",
                    .stage = Stage::Rename,
                    .arrange = Nothing(),
                    .said = {Exact("n00b...")},
                    .row = 0});
    // At the end of the text the escape counts without its bracket and with one digit, so 4 is
    // written as the byte 04.
    literalName("HexEscapeCutShortAtTheEnd", "[&H4", "\x04", "\xC3\x87"); // 04 shows as Ç
    // After two digits the next character is taken as the closing bracket whatever it is, so the x
    // is used up and byte 41 alone is written. It has no character and is listed as an escape.
    literalName("HexEscapeWithoutItsBracket", "[&H41x", "\x41", "[&H41]");
    unshowableName("EscapeIntroducerAtTheEnd", "AB\\v",
                   "A name cannot end in \\c or \\v (FC or FD): the game would take the name's end mark as "
                   "the escape's parameter and read on past the name.");
    // FD is allowed here because its parameter follows inside the name. The list reads FD 01 back
    // as [PLAYER], so it differs from what was typed.
    literalName("EscapeIntroducerWithItsParameter", "AB\\v[&H01]", "\xBB\xBC\xFD\x01", "AB[PLAYER]");
    // An escape may name a byte that has a character: BB is written as such and is listed as A.
    literalName("HexEscapeOfAnotherCharacter", "[&HBB]b", "\xBB\xD6", "Ab");
    // A broken escape's brackets and backslashes are characters the game lacks.
    unshowableName("HexEscapeWithANonHexDigit", "[&HG1]", "The game cannot show these characters: [ ]");
    unshowableName("HexEscapeWithOneDigit", "[&H1]", "The game cannot show these characters: [ ]");
    unshowableName("HexEscapeWithoutDigits", "[&H]", "The game cannot show these characters: [ ]");
    // The H of an escape in a name must be a capital, unlike the &h of a profile, which may be in
    // either case.
    unshowableName("HexEscapeWithLowerCaseH", "[&h41]", "The game cannot show these characters: [ ]");
    unshowableName("BackslashBeforeANonEscape", "\\q", "The game cannot show these characters: \\");
    // The message lists the characters that cannot be shown and no others. The letters are fine,
    // so just the bracket is named.
    unshowableName("NamedEscapeWithoutItsBracket", "[PLAYER", "The game cannot show these characters: [");
    unshowableName("NamedEscapeInLowerCase", "[player]", "The game cannot show these characters: [ ]");
    unshowableName("TokenCutShort", "[Lv", "The game cannot show these characters: [");
    unshowableName("NamedEscapeMisspelled", "[POKeBLOCK]", "The game cannot show these characters: [ ]");
    // The message puts a blank between the characters it lists, so its blank does not mean that
    // the typed blank was refused.
    unshowableName("CharactersOutsideTheGamesSet", "\xE2\x98\x85 \xCE\xA9",
                   "The game cannot show these characters: \xE2\x98\x85 \xCE\xA9");
    // The literal is split because a hex escape takes in every hex digit that follows: "\xAC5"
    // would be one oversized escape. The 5 and the blanks can be shown and are not listed.
    unshowableName("CharactersOutsideLatin1AndInIt",
                   "\xE2\x82\xAC"
                   "5 \xC2\xA4 *",
                   "The game cannot show these characters: \xE2\x82\xAC \xC2\xA4 *");
    // A carriage return would be invisible in the message, so it is named by its code point.
    unshowableName("ALoneCarriageReturn", "A\rB", "The game cannot show these characters: U+000D");
    unshowableName(
        "ALineFeedInside", "A\nB",
        "A name cannot hold a line feed or [&HFF]: the game takes that byte (FF) as the end of the name.");
    // Written as typed, the name would stop after AB and the game would never show the CD.
    unshowableName(
        "AnEscapeForTheTerminator", "AB[&HFF]CD",
        "A name cannot hold a line feed or [&HFF]: the game takes that byte (FF) as the end of the name.");

    // ---- Fields that give no record byte
    refuseSave(
        "EffectListLongerThanAByte",
        [](Bench& b) {
            // The list is read at start-up, so it has to be written in arrange. Index 299 does not
            // fit in a byte: cut to 8 bits it would be stored as 299 - 256 = 43, another effect.
            std::string lines;
            for (int i = 0; i < 300; ++i)
                lines += "Effect " + std::to_string(i) + "\r\n";
            WriteFile(b.folder.file("Effects.dat"), lines);
        },
        [](Bench& b) { b.form->cmbEffect->setCurrentIndex(299); },
        "Entry 299 does not fit in one byte; choose an effect among the first 256. Nothing was saved.");
    // Setting the text of the line edit does not move the box's current index, so a save that
    // looked at the index alone would quietly write the effect selected before.
    refuseSave(
        "EffectTypedThatIsNoEntry", Nothing(),
        [](Bench& b) { b.form->cmbEffect->lineEdit()->setText("Effect 99"); },
        "Choose an effect from the list.");
    // The typed text must match an entry exactly, capitals included.
    refuseSave(
        "TypeInLowerCase", Nothing(), [](Bench& b) { b.form->cmbType->lineEdit()->setText("fire"); },
        "Choose a type from the list.");
    refuseSave(
        "TargetCleared", Nothing(), [](Bench& b) { b.form->cmbTarget->lineEdit()->clear(); },
        "Choose a target from the list.");
    // The digits in front must not be taken as 12 while the rest is dropped; the whole field has
    // to be a number.
    refuseSave(
        "PowerWithLetters", Nothing(), [](Bench& b) { Bench::Type(b.form->txtPower, "12abc"); },
        "Power must be a number from 0 to 255. Nothing was saved.");
    refuseSave(
        "AccuracyEmpty", Nothing(), [](Bench& b) { Bench::Type(b.form->txtAcc, ""); },
        "Accuracy must be a number from 0 to 255. Nothing was saved.");
    // As a floating-point text this would be 1000, but an exponent is not accepted as a way to
    // write PP.
    refuseSave(
        "PPWithAnExponent", Nothing(), [](Bench& b) { Bench::Type(b.form->txtPP, "1e3"); },
        "PP must be a number from 0 to 99. Nothing was saved.");
    refuseSave(
        "PPAsASignAlone", Nothing(), [](Bench& b) { Bench::Type(b.form->txtPP, "-"); },
        "PP must be a number from 0 to 99. Nothing was saved.");
    return rows;
}

class BadInputs : public testing::TestWithParam<BadInput> {
protected:
    // GoogleTest builds a new fixture object for each row, so every row has its own bench and what
    // one row damages cannot reach the next.
    Bench bench;
};

// The order matters: fixture, then the row's damage, snapshot, the user's actions, and last the
// checks of messages, window and files.
TEST_P(BadInputs, ToldClearlyAndNothingChanged)
{
    const BadInput& c = GetParam();
    Bench& b = bench;
    b.Rewrite();
    // Set before arrange, so that a row can replace it.
    b.loadPath = b.romPath;
    c.arrange(b);

    // Taken before the window starts, so that in the StartUp and Load rows anything written during
    // start-up counts as a change too.
    auto before = TakeSnapshot(b.folder.path());
    bool started = true;
    switch (c.stage) {
    case Stage::StartUp:
        started = b.Start();
        break;
    case Stage::Load:
        ASSERT_TRUE(b.Start());
        // The answer has to be queued beforehand, because the question is asked while Load is
        // still running.
        if (c.asksFirst) b.dialogs.yesNo.push_back(false);
        b.Load(b.loadPath);
        break;
    case Stage::Save:
        ASSERT_TRUE(b.Start());
        b.Load();
        // The load must be clean, or the messages compared further down would not come from the
        // step under test.
        ASSERT_TRUE(b.form->romOpen() && b.dialogs.messages.empty()) << Describe(b.dialogs.messages);
        b.ClickRow(4);
        c.edit(b);
        // Taken again right before the save, so that the comparison covers the save alone.
        before = TakeSnapshot(b.folder.path());
        b.Save();
        break;
    case Stage::Rename:
        ASSERT_TRUE(b.Start());
        b.Load();
        ASSERT_TRUE(b.form->romOpen() && b.dialogs.messages.empty()) << Describe(b.dialogs.messages);
        b.ClickRow(c.row);
        before = TakeSnapshot(b.folder.path());
        // No answer is queued for row 0, where the input box must not appear.
        if (c.row != 0) b.dialogs.inputAnswers.push_back(c.typed);
        b.DoubleClickRow(c.row);
        EXPECT_EQ(b.dialogs.inputs.size(), c.row == 0 ? 0u : 1u) << "the input box is shown once, if at all";
        break;
    }

    // What the user is told.
    ASSERT_EQ(b.dialogs.messages.size(), c.said.size()) << Describe(b.dialogs.messages);
    // The assertion above has stopped the test if the counts differ, so the index is valid for
    // both lists.
    for (std::size_t i = 0; i < c.said.size(); ++i) {
        const ScriptedDialogs::Message& m = b.dialogs.messages[i];
        const Said& s = c.said[i];
        if (s.words) {
            // Each piece is looked for by itself in the whole text; their order is not checked.
            for (const std::string& piece : Pieces(s.text))
                EXPECT_TRUE(m.text.contains(QString::fromStdString(piece)))
                    << "\"" << piece << "\" missing from: " << m.text.toStdString();
        } else {
            EXPECT_EQ(m.text.toStdString(), s.text);
        }
        EXPECT_EQ(m.title, s.title);
        EXPECT_EQ(m.icon, s.icon);
    }
    if (c.asksFirst) {
        ASSERT_EQ(b.dialogs.questions.size(), 1u);
        EXPECT_EQ(b.dialogs.questions[0].text, kNamesLookWrong);
    } else {
        EXPECT_TRUE(b.dialogs.questions.empty());
    }
    // The program must ask to end exactly once, with exit code 1, or not at all.
    EXPECT_EQ(b.dialogs.endedWith, c.ends ? std::vector<int>{1} : std::vector<int>{});

    // The state the window is left in.
    const bool refused = !c.said.empty() || c.asksFirst;
    if (c.stage == Stage::StartUp) {
        EXPECT_EQ(started, !c.ends);
    }
    // A refused load must leave an empty window: no open ROM, locked fields and an empty list, so
    // nothing can be saved by accident. A No to the question counts as refused as well, though it
    // brings no message.
    if (c.stage == Stage::Load && refused) {
        EXPECT_FALSE(b.form->romOpen());
        EXPECT_TRUE(b.EditControlsEnabled(false));
        EXPECT_EQ(b.form->List1->count(), 0);
        if (c.ends) {
            EXPECT_FALSE(b.form->isVisible());
        }
    }
    if (c.stage == Stage::Load && !refused) {
        EXPECT_TRUE(b.form->romOpen());
    }
    // The list must not show a name that was never written. Accepted renames are checked through
    // the row's own check instead.
    if (c.stage == Stage::Rename && c.written.empty() && c.row != 0) {
        EXPECT_EQ(b.form->List1->item(c.row)->text(), testsupport::FixtureName(c.row).c_str());
    }
    if (c.check) c.check(b);

    // Not a byte changed, anywhere, except the name entry of an accepted rename.
    const auto after = TakeSnapshot(b.folder.path());
    auto expected = before;
    // The entry is put into the earlier snapshot, and the whole folder is then compared with that,
    // so a rename that touches one byte beyond its 13 fails.
    if (!c.written.empty()) Put(expected["game.gba"].content, NameEntryAt(b.romLayout, c.row), c.written);
    EXPECT_TRUE(after == expected) << SnapshotDiff(expected, after);
}

// The catalogue supplies one test per row, and the row's name is the last part of the test's name.
INSTANTIATE_TEST_SUITE_P(Catalogue, BadInputs, testing::ValuesIn(Catalogue()),
                         [](const testing::TestParamInfo<BadInput>& info) { return info.param.name; });

} // namespace

namespace {

// A number just above zero, written with more decimals than a double can hold, is no number too
// large: the field keeps it and a save writes 0.
TEST(NumberFields, ATinyFractionStaysAndSavesAsZero)
{
    Bench b;
    b.Rewrite();
    ASSERT_TRUE(b.Start());
    b.Load();
    b.ClickRow(4);
    // The value is 10 to the power of -401, while the smallest double is about 4.9e-324. A
    // conversion gives 0 and may report a range error, which must not be taken for a number that
    // is too large.
    const QString tiny = "0." + QString(400, '0') + "1";
    b.form->txtPower->setText(tiny); // pasted
    // The field must not shorten or reject the text, although it is 403 characters long.
    EXPECT_EQ(b.form->txtPower->text(), tiny);
    b.Save();
    EXPECT_EQ(Describe(b.dialogs.messages), "  [Orvandel, icon 0] Saved!\n");
    std::string expected = b.image;
    // The power is the second byte of an attack's record, hence the 1 added to the start of the
    // record.
    const auto power = static_cast<std::size_t>(testsupport::RecordAt(b.romLayout, 4) + 1);
    // The other fields were not touched, so writing the record back must change this byte alone;
    // the comparison below covers the whole file.
    Put(expected, static_cast<std::int64_t>(power), std::string(1, '\0'));
    const std::string now = testsupport::ReadFile(b.romPath);
    EXPECT_TRUE(now == expected) << "power byte saved as " << int(static_cast<unsigned char>(now.at(power)));
}

} // namespace
