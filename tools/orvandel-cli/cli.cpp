// Dispatching a command line to its command, the help texts, and turning failures into one
// line on standard error and an exit status.
#include "cli.h"

#include "clierror.h"
#include "commands.h"
#include "csv.h"
#include "editorerror.h"
#include "json.h"
#include "saveloadmodul.h"

#include <new>

#include <filesystem>
#include <istream>
#include <ostream>
#include <string_view>

namespace orvandel::cli {
namespace {

// The overview goes to standard output with status kExitOk when asked for, and to standard error
// with kExitUsage after an empty command line or a bad help topic; a mistyped command gets one
// line pointing here instead. Nothing ties this list to kCommands, so a command that is added,
// renamed or given new options there has to be changed here by hand as well.
constexpr const char* kMainHelp =
    "Usage: orvandel-cli COMMAND [ARGUMENTS] [OPTIONS]\n"
    "Reads and edits the attack tables of GameBoy Advance Pokemon ROM images by the rules of\n"
    "the Orvandel window, for scripts, batch edits and text conversion.\n"
    "\n"
    "Commands:\n"
    "  info ROM                      game code, revision, profile, table offsets, name check,\n"
    "                                the locator's verdict, the description table\n"
    "  locate ROM [--json]           finds the attack tables by the game's pointers to them\n"
    "  list ROM                      the 355 attacks, one 'index<TAB>name' line each\n"
    "  show ROM ATTACK [--json]      every byte of one attack record and its description, by\n"
    "                                name; ATTACK is its index or its name\n"
    "  set ROM INDEX --FIELD VALUE...\n"
    "                                writes the given fields of one record; FIELD is effect,\n"
    "                                power, type, accuracy, pp, chance, target, priority, flags\n"
    "                                or description\n"
    "  rename ROM INDEX NAME         gives an attack a new name of 1 to 12 characters\n"
    "  export ROM [--format json|csv] [-o FILE]\n"
    "                                the whole table, every attack with its name, fields and\n"
    "                                description\n"
    "  import ROM FILE [--dry-run]   writes the differences of an exported (or edited) table\n"
    "  history ROM [--json] [-n N]   the ROM's writes, newest first, in attack terms\n"
    "  undo ROM [N]                  takes back the newest N writes (1 by default)\n"
    "  redo ROM [N]                  puts back the newest N writes undone\n"
    "  diff A B [--json]             the attacks whose name, record or description differs\n"
    "                                between two ROMs\n"
    "  decode [--japanese] [--json] [HEX]\n"
    "                                game bytes to display text; without HEX, one per input line\n"
    "  encode [--json] [TEXT]        display text to game bytes; without TEXT, one per input line\n"
    "  help [COMMAND]                this text, or the text of one command\n"
    "\n"
    "A game's profile <GAMECODE>.ini is looked for as the window does: first in the user's\n"
    "folder $XDG_DATA_HOME/orvandel/ini (~/.local/share/orvandel/ini when XDG_DATA_HOME is unset\n"
    "or not an absolute path), then in ini/ of the folder of this executable, which also holds\n"
    "Effects.dat and Targets.dat. Every ROM command but history takes --profiles DIR: DIR stands\n"
    "in for the program folder, and its ini/ is then the only place profiles are looked for.\n"
    "Nothing is ever written to any of these.\n"
    "A ROM is opened as the window opens it: a game without a profile, a bad profile value or\n"
    "tables outside the file are refused. When the name table does not look right, reading\n"
    "commands warn and writing commands (set, rename, import, undo, redo) refuse unless --force\n"
    "is given.\n"
    "The profile's tables are trusted when their names look right and the game points at both\n"
    "(8 or more aligned words each); when they are not, whether the locator finds tables\n"
    "elsewhere or none, reading commands warn and writing commands refuse unless --force is\n"
    "given. Every command that opens a ROM but locate, diff and history (each finds its tables\n"
    "as its text says) takes --tables:\n"
    "  --tables profile    the profile's offsets, as described above (the default)\n"
    "  --tables auto       the profile's offsets when trusted, else the tables the locator\n"
    "                      finds (also for a game without a profile); when it finds none,\n"
    "                      writing commands refuse unless --force is given, reading ones warn\n"
    "  --tables NAME:DATA  these offsets, checked and trusted as a profile's values: NAME is\n"
    "                      attack 1's entry (the name table's start plus 13), DATA the record\n"
    "                      of attack 0; decimal, 0x or &H and hex digits\n"
    "An import that was interrupted is undone first, from its journal beside the ROM, whatever\n"
    "name of the file it ran through (a hard link, a link, a bind mount: the user's state folder\n"
    "$XDG_STATE_HOME/orvandel/journals notes where each journal lies), and standard error says so;\n"
    "a journal that does not belong to the ROM, or whose bytes the ROM no longer holds (it was\n"
    "changed after the interrupted import), refuses it, and nothing is written over it.\n"
    "Every write (set, rename, import, undo, redo, and the window's) goes into the ROM's history,\n"
    "$XDG_STATE_HOME/orvandel/history/ (~/.local/state/orvandel/history/ when XDG_STATE_HOME is\n"
    "unset or not an absolute path), one file per ROM found by its device and inode, so every\n"
    "name of the file finds it; the newest 1,000 writes or 8 MiB are kept. --no-history leaves a\n"
    "write out. When the history cannot be written, the write stands and standard error says so.\n"
    "\n"
    "A write checks that the ROM is still the file that was read and holds the bytes read; it\n"
    "waits up to 2 seconds for another program writing the ROM, then refuses.\n"
    "\n"
    "Exit status: 0 done; 1 refused or failed, with one line on standard error and nothing\n"
    "written (diff: the ROMs differ; undo N and redo N: those taken back before the refusal\n"
    "stay, and are printed); 2 wrong usage (diff: also ROMs of two games, a ROM it cannot read\n"
    "or a report it cannot write); 4 the ROM was written but the report of what changed could\n"
    "not be (standard output failed), or a failed import could not be undone at once (its journal\n"
    "undoes it at the next command), or a failed write left bytes in the ROM that could not be\n"
    "put back, or the disk failed to flush or close it after the write (the message says which);\n"
    "128 plus a signal's number: a write (set, rename, import, undo, redo, export -o) that\n"
    "SIGINT, SIGTERM or SIGHUP interrupted, completed before the tool ended; the signal waits\n"
    "until the write is\n"
    "complete, and standard error says so. A reader that went away (SIGPIPE) or a file size limit\n"
    "(SIGXFSZ) does not end the tool: the write fails and the status says what was written.\n"
    "'orvandel-cli COMMAND --help' describes one command; 'orvandel-cli --version' prints the\n"
    "version.\n";

// HelpOf appends this to the text of the commands that take --profiles, so those texts name the
// option in their usage line but do not explain it. It is joined without a separator, which is why
// each text in kCommands has to end with a line break.
constexpr const char* kRomOptions =
    "  --profiles DIR  the folder with ini/, Effects.dat and Targets.dat (default: the user's\n"
    "                  profile folder, then the program folder)\n";
// Follows kRomOptions in the help of the commands that take --tables; HelpOf decides which ones by
// name.
constexpr const char* kTablesOption =
    "  --tables profile|auto|NAME:DATA\n"
    "                  the profile's tables (default); the profile's when the game points at them,\n"
    "                  else the ones the locator finds; or these two offsets ('orvandel-cli --help')\n";

// The word help is handled by RunCli itself and has no row in kCommands, so FindCommand cannot
// supply its text. This one is printed for 'help help', 'help --help' and 'help -h'.
constexpr const char* kHelpHelp =
    "Usage: orvandel-cli help [COMMAND]\n"
    "Prints the overview of the commands, their options and exit statuses, or with COMMAND the\n"
    "text of that command, the same as 'orvandel-cli COMMAND --help'.\n";

// One row of the command table. RunCli picks the row by name and then either prints its help or
// calls its function, so a new command needs a row here and, if its options differ from the usual
// ones, a change in HelpOf.
struct CommandDef {
    // Compared with the typed word exactly, letter case included.
    std::string_view name;
    // Receives the arguments behind the command name and returns nothing: the report, the exit
    // status, whether the ROM was written and a signal held back all travel in the Context, and a
    // refusal or failure is thrown. A UsageError leads to the usage status, anything else to a
    // failure message.
    void (*run)(const Args&, Context&);
    // Only the command's own part of the help; HelpOf adds the shared options behind it.
    const char* help;
};

// The table lives as long as the program, so the pointers FindCommand hands out stay valid. Its
// order has no effect on the lookup as long as the names differ.
const CommandDef kCommands[] = {
    {"info", Info,
     "Usage: orvandel-cli info ROM [--tables T] [--profiles DIR]\n"
     "Prints the game code, the revision byte, the profile used with the key each offset came\n"
     "from (offset, or rev<N> for the ROM's revision), both table offsets, whether the name\n"
     "table looks right, the locator's verdict (see locate), and the description table: its\n"
     "offset, the profile key or the locator it came from and the aligned words pointing at it,\n"
     "or unknown and why.\n"},
    {"locate", Locate,
     "Usage: orvandel-cli locate ROM [--json] [--profiles DIR]\n"
     "Finds the attack tables by the game's own pointers to them: every 4-byte-aligned word that\n"
     "holds an address inside the ROM (0x08000000 up) counts as a reference, and every position\n"
     "referenced 8 or more times is judged as a name table and as a data table. Found when exactly\n"
     "one of each passes; several are never chosen between. Prints the name offset and the data\n"
     "offset as info does and --tables takes them (the name offset is attack 1's entry, the name\n"
     "table's start plus 13), then each table's start as other tools give it, with the evidence:\n"
     "the references to each table, the well-formed entries and records (attack 0's are not\n"
     "judged), whether the header words at 0x148 and 0x1CC point at the tables, and whether the\n"
     "profile's offsets agree. --json prints the same as one JSON object (name_table_start and\n"
     "data_table_start beside name_offset and data_offset). An import interrupted on the ROM is\n"
     "put back first, as by every command that opens a ROM.\n"
     "The description table is looked for too: 354 aligned words in a row, each pointing at a\n"
     "text that ends with FF within 512 bytes and holds only codes of the game's character set,\n"
     "whose start an aligned word points at, and only one such place; printed with its references\n"
     "and whether the profile's [Descriptionoffset] agrees (JSON: description_table, or null and\n"
     "description_table_problem).\n"
     "Exit status 1 when no tables or more than one were found, with the candidates and why\n"
     "each failed on standard error. A file larger than 32 MiB is refused.\n"},
    {"list", List,
     "Usage: orvandel-cli list ROM [--tables T] [--profiles DIR]\n"
     "Prints 355 lines 'index<TAB>name', index 0 being \"No Attack\"; names are display text in\n"
     "UTF-8, one line each: a line break in a name is shown as \\r\\n, other control characters\n"
     "as \\t, \\x1B and the like (export --format json gives names exactly).\n"},
    {"show", Show,
     "Usage: orvandel-cli show ROM ATTACK [--json] [--tables T] [--profiles DIR]\n"
     "ATTACK is the attack's index (0..354; decimal, 0x or &H and hex digits) or its name as list\n"
     "prints it: exactly, or in any letter case when only one attack has it so; a name that\n"
     "several attacks have is refused, naming them.\n"
     "Prints the record of that attack, one 'field: value' line each: effect, power,\n"
     "type, accuracy, pp, chance (byte 5), target, priority (byte 7, signed), flags (byte 8),\n"
     "with the list names of effect, type and target, then the 12 bytes in hex, then the\n"
     "description indented, its lines broken where the game breaks them (unknown, and why, when\n"
     "the ROM has no description table). --json prints the attack as one JSON object with the\n"
     "members of its export entry.\n"},
    {"set", Set,
     "Usage: orvandel-cli set ROM INDEX FIELD... [--in-place] [--json] [--no-history] [--force]\n"
     "       [--tables T] [--profiles DIR]\n"
     "Writes the given fields of the record of attack INDEX and nothing else: only the bytes that\n"
     "change, and only while they still hold what was read, so that a change another program\n"
     "made meanwhile is never undone. Fields:\n"
     "  --effect N|NAME   0..255, or an entry of Effects.dat\n"
     "  --power N         0..255\n"
     "  --type N|NAME     0..255, or one of the 18 type names (Normal ... Dark)\n"
     "  --accuracy N      0..255\n"
     "  --pp N            0..99\n"
     "  --chance N        0..255 (byte 5, the effect chance)\n"
     "  --target N|NAME   0..255, or an entry of Targets.dat\n"
     "  --priority N      -128..127 (byte 7)\n"
     "  --flags N         0..255 (byte 8)\n"
     "  --description TEXT         the attack's description (UTF-8 display text; a line break\n"
     "                             typed as LF or CR LF is the game's line break FE)\n"
     "  --description-file FILE    the same from a file, or - for standard input; one trailing\n"
     "                             line break is dropped\n"
     "A description is written in place when it fits in the old text's bytes and nothing else\n"
     "points at or into them (the rest of those bytes become FF); else into the free space, the\n"
     "run of FF at the end of the file from the first 4-aligned offset at least 16 bytes after\n"
     "its last byte that is not FF, and only the pointer changes: the old text is never\n"
     "overwritten. --in-place writes a shared text in place all the same, so that the other\n"
     "places show the new text too. Without room, it is refused, nothing written. More lines\n"
     "or longer lines than the game's own descriptions use are warned of on standard error\n"
     "(--json: a warnings list); the write still happens.\n"
     "N is decimal or 0x and hex digits. A name matches exactly, or in any letter case when only\n"
     "one entry matches so. A value out of range is refused, never clamped. Prints each change;\n"
     "a field given its current value is no change. SIGINT, SIGTERM and SIGHUP wait until every\n"
     "changed byte is written; the tool then says so and exits with 128 plus the signal's number.\n"},
    {"rename", Rename,
     "Usage: orvandel-cli rename ROM INDEX NAME [--no-history] [--force] [--tables T]\n"
     "       [--profiles DIR]\n"
     "Writes NAME (UTF-8 display text, 1 to 12 characters, tokens such as [Lv] counted\n"
     "character by character) into the name entry of attack INDEX, as the window does: the\n"
     "encoded name, FF, then 00 up to the entry's end. Attack 0 cannot be renamed.\n"
     "Put '--' before a NAME that starts with '-'. SIGINT, SIGTERM and SIGHUP wait until the\n"
     "whole entry is written, as for set. The game's male and female signs and its ellipsis\n"
     "are typed [m], [f] and [...].\n"},
    {"export", Export,
     "Usage: orvandel-cli export ROM [--format json|csv] [-o FILE] [--tables T] [--profiles DIR]\n"
     "Writes the whole table, one entry per attack: index, name, effect, effect_name, power,\n"
     "type, type_name, accuracy, pp, chance, target, target_name, priority, flags, padding\n"
     "(bytes 9..11 in hex) and, when the ROM has a description table, description (line breaks\n"
     "as CR LF; empty for attack 0). JSON is the default. -o FILE replaces a file in one piece (a\n"
     "temporary file beside it renamed over it, keeping its permissions); a device or a named\n"
     "pipe is written into, and a link writes the file it points to. Without -o, or with '-',\n"
     "the table goes to standard output. A file that cannot be written whole (a full disk, a\n"
     "file size limit) is refused and the old file left as it was; SIGINT, SIGTERM and SIGHUP\n"
     "wait until the file is replaced.\n"},
    {"import", Import,
     "Usage: orvandel-cli import ROM FILE [--dry-run] [--no-history] [--force] [--tables T]\n"
     "       [--profiles DIR]\n"
     "Reads a table in the export's JSON or CSV form (told apart by its first character; '-'\n"
     "reads standard input) and writes what differs from the ROM: the changed bytes of each\n"
     "record, each changed name as rename writes it, each changed description as set writes it\n"
     "(the description column may be left out). Prints every change and their count.\n"
     "An entry needs its index; every other field may be left out (an empty CSV cell is left\n"
     "out) and is then not changed. The *_name fields are checked against their numbers, or\n"
     "stand in for a number that is left out. The whole file is checked before anything is\n"
     "written; any fault refuses it whole. The import lands whole or not at all: the old bytes\n"
     "are first kept in ROM.orvandel-journal beside the ROM (its folder must be writable) and\n"
     "noted in the user's state folder, and an import that fails, or is stopped by a crash, a kill\n"
     "or a power cut, is undone, at the latest by the next command that opens the ROM through any\n"
     "of its names. SIGINT, SIGTERM and SIGHUP wait until the import is\n"
     "complete; the tool then says so and exits with 128 plus the signal's number (130, 143, 129).\n"
     "CSV is read as spreadsheets save it: the header's separator (comma, semicolon or tab) for\n"
     "every row, CR LF, LF or CR line ends, a UTF-8 byte order mark; rows of empty cells are\n"
     "skipped, padding may lack its leading zeros (0 is 000000), and names match in any letter\n"
     "case when only one entry matches so.\n"
     "  --dry-run   print the changes, write nothing\n"},
    {"history", History,
     "Usage: orvandel-cli history ROM [--json] [-n N]\n"
     "Prints the ROM's history, newest first: each write's number, the local time, the program\n"
     "that made it (window or cli) and what it did in attack terms (\"set 33 Thunderbolt: power\n"
     "95 \u2192 90\", \"rename 33 Thunderbolt \u2192 Zap\", \"import moves.csv: 100 attacks, 212 fields\",\n"
     "\"undo of #12\"), marked (undone) while an undo has taken it back.\n"
     "  --json   one JSON array, with every run's offset and its old and new bytes in hex\n"
     "  -n N     only the newest N entries\n"},
    {"undo", Undo,
     "Usage: orvandel-cli undo ROM [N] [--no-history] [--force] [--tables T] [--profiles DIR]\n"
     "Takes back the newest N writes of the ROM's history not yet undone (1 by default), newest\n"
     "first, whichever program made them. Each write's old bytes go back only while the ROM holds\n"
     "exactly the bytes it wrote: when another program changed one since, nothing is written and\n"
     "the message names the attack and the field, with exit status 1. Several runs go through the\n"
     "journal beside the ROM, as an import does, so an undo lands whole or not at all; each undo is\n"
     "a write like any other, and goes into the history itself (\"undo of #12\").\n"
     "  --no-history   leave the undo out of the history; the history then still shows the\n"
    "                 write as it stood before, so the next undo takes that write up again\n"
    "                 and refuses it\n"},
    {"redo", Redo,
     "Usage: orvandel-cli redo ROM [N] [--no-history] [--force] [--tables T] [--profiles DIR]\n"
     "Puts back the newest N writes undone (1 by default), under the same check as undo. A new\n"
     "write after undos drops what could have been redone.\n"
     "  --no-history   leave the redo out of the history; the history then still shows the\n"
    "                 write as it stood before, so the next redo takes that write up again\n"
    "                 and refuses it\n"},
    {"diff", Diff,
     "Usage: orvandel-cli diff A B [--json] [--profiles DIR]\n"
     "Compares two ROMs of one game in attack terms: each attack whose name, record or\n"
     "description (where both ROMs have a description table) differs, field by field as set\n"
     "prints them, with the raw bytes of the padding (bytes 9..11). Each\n"
     "ROM's tables come from its profile when the game points at them, else from the locator, so\n"
     "a hack that moved its tables compares right with its base. Exit status 0 when they are\n"
     "equal, 1 when they differ, 2 on wrong usage, ROMs of two games, a ROM that cannot be read\n"
     "or a report that cannot be written (as diff and cmp, so that a script never takes trouble\n"
     "for a difference).\n"
     "  --json   one JSON object with every difference\n"},
    {"decode", Decode,
     "Usage: orvandel-cli decode [--japanese] [--json] [HEX]\n"
     "Turns game bytes (hex digits, either case) into display text in UTF-8 with the Latin\n"
     "table, or the Japanese one with --japanese. Without HEX, reads one hex text per line from\n"
     "standard input and prints one result per line, in input order; an empty line is the empty\n"
     "input. --json prints each result as a JSON string, so that line breaks and quotes are\n"
     "unambiguous. Any bad line refuses the whole input, and nothing is printed.\n"},
    {"encode", Encode,
     "Usage: orvandel-cli encode [--json] [TEXT]\n"
     "Turns display text (UTF-8; tokens, escapes, CR LF line breaks) into game bytes, printed as\n"
     "upper-case hex. Without TEXT, reads one text per line from standard input (a CR before\n"
     "the line's LF is dropped) and prints one result per line; an empty line gives an empty\n"
     "line. With --json, TEXT and every input line are JSON strings (an empty line is still the\n"
     "empty text). Characters the game lacks encode to 00, as in the window.\n"},
};

// Returns the row for an exact name, or null when there is none, which callers have to test before
// use. 'set' is found, while 'Set' and 'se' are not: there is no abbreviation and no case folding.
const CommandDef* FindCommand(std::string_view name)
{
    for (const CommandDef& c : kCommands)
        if (c.name == name) return &c;
    return nullptr;
}

// Looks for a help request anywhere among a command's arguments, so that 'set game.gba 5 --help'
// shows the help although no field is given.
bool WantsHelp(const Args& args)
{
    for (const std::string& a : args) {
        // Everything behind '--' is plain text. With 'rename ROM 5 -- --help' the scan ends here,
        // and the command gets '--help' as the new name instead of the help being printed.
        if (a == "--") return false;
        if (a == "--help" || a == "-h") return true;
    }
    return false;
}

// Builds the full help of one command from its own text and the shared option texts. The choice
// goes by name and by exclusion: a new command is described as taking --profiles and --tables
// unless it is listed here.
std::string HelpOf(const CommandDef& c)
{
    std::string text = c.help;
    // decode and encode work on text and open no ROM, and history takes neither --profiles nor
    // --tables.
    const bool rom = c.name != "decode" && c.name != "encode" && c.name != "history";
    if (rom) text += kRomOptions;
    // locate and diff find the tables their own way, so they get the --profiles text without the
    // --tables one.
    if (rom && c.name != "locate" && c.name != "diff") text += kTablesOption;
    return text;
}

// Prints the message and hands back the failure status, so that a caller can report and return in
// one step. RunCli puts another status in its place when the ROM had already been written.
int Fail(std::ostream& err, std::string_view message)
{
    PrintMessages(err, message);
    return kExitFailed;
}

} // namespace

// Splits the text at kMessageBreak and gives each piece its own line with the program's name in
// front. Text without a break is one line, and even an empty text prints the bare prefix.
// JoinMessages and MessagesOfLines build texts in this form.
void PrintMessages(std::ostream& err, std::string_view messages)
{
    for (std::size_t start = 0;;) {
        // For the last piece end is npos, and end - start is then larger than what remains; substr
        // cuts the length to the end of the text, so the last piece needs no case of its own.
        const std::size_t end = messages.find(kMessageBreak, start);
        // Escaping comes after the split and for each piece alone, so a line break inside a file
        // name or a ROM's text cannot start a line that lacks the prefix.
        err << "orvandel-cli: " << OneLine(messages.substr(start, end - start)) << '\n';
        if (end == std::string_view::npos) break;
        // Steps over exactly one character, so kMessageBreak has to stay a single char. When the
        // text ends with a break, start equals its length, which substr still accepts, and an
        // empty last message is printed.
        start = end + 1;
    }
    err.flush();
}

namespace {

// The length of the well-formed UTF-8 sequence at text[i] (no overlong forms, surrogates or
// values above U+10FFFF); 0 when the byte there starts none.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t i)
{
    // Plain char may be signed, and a byte such as 0xC3 would then be negative and pass for ASCII
    // in the comparison with 0x80.
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xBF; // the allowed range of the second byte
    if (b < 0x80) return 1;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII. They end
    // in the last branch, as do the continuation bytes 0x80..0xBF and everything from 0xF5 up.
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        // E0 A0 80 is U+0800, the first value that needs three bytes; a second byte below A0 would
        // be an overlong form.
        if (b == 0xE0) low = 0xA0;
        // ED 9F BF is U+D7FF, the last value before the surrogates, which would start at ED A0 80.
        if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        // F0 90 80 80 is U+10000, the first value that needs four bytes; anything lower is
        // overlong.
        if (b == 0xF0) low = 0x90;
        // F4 8F BF BF is U+10FFFF, the last code point there is.
        if (b == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as malformed. The test has to come before
    // the loop, which reads up to text[i + length - 1].
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto c = static_cast<unsigned char>(text[i + k]);
        // Only the second byte has the narrowed range; the third and fourth may be anything in
        // 80..BF. For C3 28 the 28 lies below 80, so the result is 0 and the caller treats C3 as a
        // stray byte.
        if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return 0;
    }
    return length;
}

// Turns any bytes into printable, well-formed UTF-8 without line breaks. The flag only decides
// whether a CR LF pair becomes a blank or the visible \r\n. A backslash passes through as it is,
// so text that was escaped once comes out unchanged when it is escaped again; messages rely on
// that, since MessagesOfLines and PrintMessages both escape the same text.
std::string Escape(std::string_view text, bool crLfAsBlank)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Writes one byte as \x and two upper-case digits, the high half first: 0x1B gives \x1B.
    const auto hex = [&out](unsigned char c) {
        out += "\\x";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The pair has to be tested before the single characters, or it would be split into a lone
        // CR and a lone LF and could not become one blank.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += crLfAsBlank ? " " : "\\r\\n";
            // Skips the LF, which would otherwise be written a second time as \n in the next
            // round.
            ++i;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            // The remaining control characters, ESC and DEL among them, which a terminal could act
            // on instead of showing.
            hex(c);
        } else if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (const std::size_t length = Utf8SequenceAt(text, i); length == 0) {
            // Only the one bad byte is consumed, so the text behind it is still read normally: the
            // bytes C3 41 give \xC3A, not a lost letter A.
            hex(c);
        } else if (c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            // U+0080..U+009F: terminals take U+009B for the start of a control sequence.
            hex(c);
            // Both bytes of the character are shown, so U+009B appears as \xC2\x9B. Reading text[i
            // + 1] is within bounds because a sequence starting with C2 has just been found to be
            // two bytes long.
            hex(static_cast<unsigned char>(text[i + 1]));
            ++i;
        } else {
            out.append(text.substr(i, length));
            // The loop adds one more: a three-byte sequence at 4 sets i to 6 here, and the next
            // round starts at 7.
            i += length - 1;
        }
    }
    return out;
}

} // namespace

// The form for messages: a CR LF pair becomes a blank so that a wrapped sentence reads on, while a
// lone CR or LF is still shown as an escape.
std::string OneLine(std::string_view message)
{
    return Escape(message, true);
}

// The form for values whose line breaks matter: CR LF stays visible as \r\n, where OneLine would
// make it look like an ordinary blank.
std::string EscapedText(std::string_view text)
{
    return Escape(text, false);
}

// Puts a second message behind the first for PrintMessages to print on its own line. The first is
// taken as it is, because it may already hold several joined messages; the second is made into a
// single line. To chain three, pass the joined pair as the first argument.
std::string JoinMessages(std::string_view first, std::string_view second)
{
    return std::string(first) + kMessageBreak + OneLine(second);
}

// Turns text with one message per line into the form PrintMessages splits. The cut at LF has to
// come before OneLine, which would otherwise turn every LF into a visible \n and leave one long
// message.
std::string MessagesOfLines(std::string_view lines)
{
    std::string messages;
    for (std::size_t start = 0;;) {
        const std::size_t end = lines.find('\n', start);
        // start is 0 only in the first round, since later rounds begin at 1 or more. Testing it
        // instead of messages.empty() keeps an empty first line: a text that begins with LF still
        // gives an empty message and then the next one.
        if (start != 0) messages += kMessageBreak;
        messages += OneLine(lines.substr(start, end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return messages;
}

// Rethrows the stored exception to choose the wording by its type, and always returns a text,
// since the last handler takes whatever the others do not. The pointer must not be null. The
// caller says whether the ROM was written, because most exception types do not tell, and the user
// has to know whether the file changed.
std::string FailureMessage(const std::exception_ptr& failure, bool romWritten)
{
    // Starts with a blank so that it can follow a finished sentence directly, and is empty when
    // there is nothing to add.
    const std::string after = romWritten ? " The ROM had been written before this." : "";
    try {
        std::rethrow_exception(failure);
    } catch (const EditorError& e) {
        // Where the window shows its own title (the offset errors), say it too.
        const std::string title = e.title() == kProgramTitle ? "" : e.title() + ": ";
        return title + e.what() + after;
    } catch (const CliError& e) {
        return e.message() + after;
    } catch (const RomWrittenError& e) {
        // It says itself what the ROM holds.
        return e.what();
    } catch (const RomError& e) {
        return e.what() + after;
    } catch (const std::bad_alloc&) {
        // Here and in the last handler the text is fixed, because the exception's own wording
        // would mean nothing to a user. The sentence is completed by one of two endings, so it
        // tells in either case whether the ROM was written.
        return "there was not enough memory to finish the command" +
               std::string(romWritten ? "; the ROM had been written before this." : "; nothing was written.");
    } catch (...) {
        return "the command stopped on an internal error" +
               std::string(romWritten ? "; the ROM had been written before this." : "; nothing was written.");
    }
}

// Takes a command line from its words to the exit status. The version and help requests are
// answered first, then the command is looked up and run. Its report collects in ctx.out and
// reaches standard output only after the command has returned, so a command that throws prints no
// half report there, and a failure to print can be told apart from a failure to do the work.
int RunCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
           const std::string& programDir)
{
    // Has to stay ahead of args.front(), which is undefined on an empty vector.
    if (args.empty()) {
        err << "orvandel-cli: no command given\n" << kMainHelp;
        return kExitUsage;
    }
    const std::string& name = args.front();
    const Args rest(args.begin() + 1, args.end());
    // Counts only when it stands alone; '--version x' falls through to the lookup and is refused
    // as an unknown command.
    if (name == "--version" && rest.empty()) {
        out << "orvandel-cli " << ORVANDEL_VERSION << '\n';
        out.flush();
        return kExitOk;
    }
    // Only the word help looks at what follows it. After --help or -h further words are ignored
    // and the overview is printed.
    if (name == "--help" || name == "-h" || name == "help") {
        // Tested before the lookup below, which would refuse these three words as unknown
        // commands.
        if (name == "help" && rest.size() == 1 &&
            (rest.front() == "--help" || rest.front() == "-h" || rest.front() == "help")) {
            out << kHelpHelp;
        } else if (name == "help" && !rest.empty()) {
            const CommandDef* c = FindCommand(rest.front());
            if (c == nullptr || rest.size() > 1) {
                // The word comes straight from the command line and may hold control characters,
                // so it is escaped before it is echoed.
                err << "orvandel-cli: help: no command '" << OneLine(rest.front()) << "'\n" << kMainHelp;
                return kExitUsage;
            }
            out << HelpOf(*c);
        } else {
            out << kMainHelp;
        }
        out.flush();
        return kExitOk;
    }
    // From here on the name is either one of the table's own or refused, which is why the later
    // messages can print it without escaping.
    const CommandDef* command = FindCommand(name);
    if (command == nullptr) {
        err << "orvandel-cli: unknown command '" << OneLine(name) << "'; 'orvandel-cli --help' lists them\n";
        return kExitUsage;
    }
    // Decided before the command runs, so asking for help opens no ROM and complains about no
    // missing argument.
    if (WantsHelp(rest)) {
        out << HelpOf(*command);
        out.flush();
        return kExitOk;
    }
    // Declared outside the try block because its romWritten, signalled and status are read after
    // the command has returned or thrown. Warnings can go to err while the command runs; the
    // report waits in ctx.out.
    Context ctx{in, err, programDir, {}};
    try {
        command->run(rest, ctx);
    } catch (const UsageError& e) {
        // This branch does not look at ctx.romWritten, so a command may throw UsageError only
        // before it writes anything; thrown later, the status would hide the change to the ROM.
        err << "orvandel-cli " << name << ": " << OneLine(e.what()) << "\nTry 'orvandel-cli " << name
            << " --help'.\n";
        return kExitUsage;
    } catch (...) {
        // Kept as a pointer because the exception is examined twice, here for its effect on the
        // status and in FailureMessage for its wording.
        const std::exception_ptr failure = std::current_exception();
        // Starts from what the command noted in the context; a RomWrittenError sets it as well,
        // even if the command had not yet raised the flag.
        bool written = ctx.romWritten;
        try {
            std::rethrow_exception(failure);
        } catch (const RomWrittenError&) {
            written = true; // the status must not promise that nothing was written
        } catch (...) {
        }
        // The message is printed in either case, but the failure status it returns is used only
        // when the ROM is untouched. Otherwise a script would take the status to mean that nothing
        // was written.
        const int status = Fail(err, FailureMessage(failure, written));
        return written ? kExitWrittenUnreported : status;
    }
    try {
        // Written by length and not as a C string, so a zero byte in the report would not cut it
        // short.
        out.write(ctx.out.data(), static_cast<std::streamsize>(ctx.out.size()));
        // A full disk or closed pipe may show only when the buffer is emptied, so the flush has to
        // come before the stream is tested and the status chosen.
        out.flush();
    } catch (...) {
        out.setstate(std::ios::badbit);
    }
    if (!out) {
        // The same output failure means two things: without a write the command can simply be run
        // again, while after a write the ROM has changed and the user must be told so.
        if (!ctx.romWritten) {
            Fail(err, "standard output could not be written.");
            // For diff, 1 would tell a script that the ROMs differ: trouble is 2, as diff gives.
            return name == "diff" ? kExitUsage : kExitFailed;
        }
        Fail(err, "the ROM was written, but standard output could not be written, so the report of "
                  "what changed is lost.");
        return kExitWrittenUnreported;
    }
    // A signal held back until the import was complete ends the tool as the signal would have
    // (128 plus its number), so that a script that was interrupted stops.
    if (ctx.signalled != 0) return 128 + ctx.signalled;
    // The status the command chose itself, such as the one diff gives for ROMs that differ. It is
    // reached only when the report got out and no signal was held back; both of those take
    // precedence.
    return ctx.status;
}

// Finds the folder the program lies in, without a trailing slash. On Linux /proc/self/exe leads to
// the running executable itself, even when it was started through PATH or a symbolic link. Where
// that cannot be read, argv0 is used, which may be null.
std::string ExecutableFolder(const char* argv0)
{
    // The overloads that take an error code report trouble in it instead of throwing, so a system
    // without /proc simply moves on to the fallback.
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && !self.empty()) return self.parent_path().string();
    // Completes a relative argv0 from the current folder: './orvandel-cli' started in /opt/x gives
    // /opt/x/./orvandel-cli and then the folder /opt/x/. without its last part. Symbolic links are
    // not followed here, so a link gives the folder of the link.
    const std::filesystem::path fallback = std::filesystem::absolute(argv0 ? argv0 : ".", ec);
    // If even the current folder cannot be determined, the relative '.' is returned, so the caller
    // gets a usable path in every case.
    return ec ? std::string(".") : fallback.parent_path().string();
}

} // namespace orvandel::cli
