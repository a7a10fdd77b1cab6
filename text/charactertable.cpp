// The character tables as built-in data. They are written here in UTF-8 so they read like the
// screen, and turned into Latin-1 display forms at compile time; a form that is not Latin-1 or
// too long, or a clash in the encoding table, stops the build.
#include "charactertable.h"

#include <array>
#include <cstddef>
#include <iterator>

namespace orvandel {
namespace {

// The longest display form is "[...]".
constexpr std::size_t kMaxFormLength = 5;

struct Form {
    std::array<char, kMaxFormLength> chars{};
    std::uint8_t size = 0;
    bool assigned = false;
};

using DecodingTable = std::array<Form, 256>;

constexpr unsigned char Byte(char c) noexcept
{
    return static_cast<unsigned char>(c);
}

consteval Form FormFromUtf8(const char* utf8)
{
    Form form;
    if (utf8 == nullptr) return form;
    form.assigned = true;
    for (std::size_t i = 0; utf8[i] != '\0';) {
        const unsigned char lead = Byte(utf8[i]);
        unsigned codePoint = 0;
        if (lead < 0x80) {
            codePoint = lead;
            i += 1;
        } else if ((lead & 0xE0) == 0xC0 && (Byte(utf8[i + 1]) & 0xC0) == 0x80) {
            codePoint = ((lead & 0x1Fu) << 6) | (Byte(utf8[i + 1]) & 0x3Fu);
            i += 2;
        } else {
            throw "a display form holds a character outside Latin-1";
        }
        if (codePoint < 0x80 && lead >= 0x80) throw "overlong UTF-8 in a display form";
        if (form.size == kMaxFormLength) throw "a display form is longer than five characters";
        form.chars[form.size++] = static_cast<char>(codePoint);
    }
    if (form.size == 0) throw "an assigned display form is empty";
    return form;
}

consteval DecodingTable BuildDecodingTable(const char* const (&source)[256])
{
    DecodingTable table{};
    for (std::size_t code = 0; code < 256; ++code)
        table[code] = FormFromUtf8(source[code]);
    return table;
}

// clang-format off

// Code to display form; {} leaves a code unassigned. Row = high hex digit of the code.
constexpr const char* kLatinSource[] = {
    /* 0_ */ " ",     "À",  "Á",  "Â",  "Ç",   "È",   "É",   "Ê",  "Ë",   "Ì",   {},       "Î",          "Ï",   "Ò",   "Ó",    "Ô",
    /* 1_ */ "Æ",     "Ù",  "Ú",  "Û",  "Ñ",   "ß",   "à",   "á",  {},    "ç",   "è",      "é",          "ê",   "ë",   "ì",    {},
    /* 2_ */ "î",     "ï",  "ò",  "ó",  "ô",   "æ",   "ù",   "ú",  "û",   "ñ",   "º",      "ª",          "·",   "&",   "+",    {},
    /* 3_ */ {},      {},   {},   {},   "[Lv]", "=",  ";",   {},   {},    {},    {},       {},           {},    {},    {},     {},
    /* 4_ */ {},      {},   {},   {},   {},    {},    {},    {},   {},    {},    {},       {},           {},    {},    {},     {},
    /* 5_ */ {},      "¿",  "¡",  "[PK]", "[MN]", "[PO]", "[Ke]", "[BL]", "[OC]", "[K]", "Í",  "%",          "(",   ")",   {},     {},
    /* 6_ */ {},      {},   {},   {},   {},    {},    {},    {},   "â",   {},    {},       {},           {},    {},    {},     "í",
    /* 7_ */ {},      {},   {},   {},   {},    {},    {},    {},   {},    "[U]", "[D]",    "[L]",        "[R]", {},    {},     {},
    /* 8_ */ {},      {},   {},   {},   {},    {},    {},    {},   {},    {},    {},       {},           {},    {},    {},     {},
    /* 9_ */ {},      {},   {},   {},   {},    {},    {},    {},   {},    {},    {},       {},           {},    {},    {},     {},
    /* A_ */ {},      "0",  "1",  "2",  "3",   "4",   "5",   "6",  "7",   "8",   "9",      "!",          "?",   ".",   "-",    "·",
    /* B_ */ "[...]", "\"", "\"", "'",  "'",   "[m]", "[f]", "$",  ",",   "[x]", "/",      "A",          "B",   "C",   "D",    "E",
    /* C_ */ "F",     "G",  "H",  "I",  "J",   "K",   "L",   "M",  "N",   "O",   "P",      "Q",          "R",   "S",   "T",    "U",
    /* D_ */ "V",     "W",  "X",  "Y",  "Z",   "a",   "b",   "c",  "d",   "e",   "f",      "g",          "h",   "i",   "j",    "k",
    /* E_ */ "l",     "m",  "n",  "o",  "p",   "q",   "r",   "s",  "t",   "u",   "v",      "w",          "x",   "y",   "z",    "[>]",
    /* F_ */ ":",     "Ä",  "Ö",  "Ü",  "ä",   "ö",   "ü",   "[u]", "[d]", "[l]", "\r\n",  "\r\n\r\n",   "\\c", "\\v", "\r\n", "\\x",
};

// Kana in romanised form: 0x01-0x50 lower case (hiragana), 0x51-0xA0 upper case (katakana).
constexpr const char* kJapaneseSource[] = {
    /* 0_ */ " ",   "a",   "i",   "u",   "e",   "o",   "ka",  "ki",  "ku",  "ke",  "ko",   "sa",       "shi", "su",  "se",   "so",
    /* 1_ */ "ta",  "chi", "tsu", "te",  "to",  "na",  "ni",  "nu",  "ne",  "no",  "ha",   "hi",       "fu",  "he",  "ho",   "ma",
    /* 2_ */ "mi",  "mu",  "me",  "mo",  "ya",  "yu",  "yo",  "ra",  "ri",  "ru",  "re",   "ro",       "wa",  "wo",  "n",    "a",
    /* 3_ */ "i",   "u",   "e",   "o",   "ya",  "yu",  "yo",  "ga",  "gi",  "gu",  "ge",   "go",       "za",  "ji",  "zu",   "ze",
    /* 4_ */ "zo",  "da",  "di",  "du",  "de",  "do",  "ba",  "bi",  "bu",  "be",  "bo",   "pa",       "pi",  "pu",  "pe",   "po",
    /* 5_ */ "tsu", "A",   "I",   "U",   "E",   "O",   "KA",  "KI",  "KU",  "KE",  "KO",   "SA",       "SHI", "SU",  "SE",   "SO",
    /* 6_ */ "TA",  "CHI", "TSU", "TE",  "TO",  "NA",  "NI",  "NU",  "NE",  "NO",  "HA",   "HI",       "FU",  "HE",  "HO",   "MA",
    /* 7_ */ "MI",  "MU",  "ME",  "MO",  "YA",  "YU",  "YO",  "RA",  "RI",  "RU",  "RE",   "RO",       "WA",  "WO",  "N",    "a",
    /* 8_ */ "i",   "u",   "e",   "o",   "YA",  "YU",  "YO",  "GA",  "GI",  "GU",  "GE",   "GO",       "ZA",  "ZI",  "ZU",   "ZE",
    /* 9_ */ "ZO",  "DA",  "DI",  "DU",  "DE",  "DO",  "BA",  "BI",  "BU",  "BE",  "BO",   "PA",       "PI",  "PU",  "PE",   "PO",
    /* A_ */ "TSU", "0",   "1",   "2",   "3",   "4",   "5",   "6",   "7",   "8",   "9",    "!",        "?",   ".",   "-",    "·",
    /* B_ */ "···", "[",   "]",   "[",   "]",   "[m]", "[f]", "$",   ".",   "[x]", "/",    "A",        "B",   "C",   "D",    "E",
    /* C_ */ "F",   "G",   "H",   "I",   "J",   "K",   "L",   "M",   "N",   "O",   "P",    "Q",        "R",   "S",   "T",    "U",
    /* D_ */ "V",   "W",   "X",   "Y",   "Z",   "a",   "b",   "c",   "d",   "e",   "f",    "g",        "h",   "i",   "j",    "k",
    /* E_ */ "l",   "m",   "n",   "o",   "p",   "q",   "r",   "s",   "t",   "u",   "v",    "w",        "x",   "y",   "z",    "[>]",
    /* F_ */ ":",   "Ä",   "Ö",   "Ü",   "ä",   "ö",   "ü",   "[u]", "[d]", "[l]", "\r\n", "\r\n\r\n", "\\c", "\\v", "\r\n", "\\x",
};

// clang-format on

static_assert(std::size(kLatinSource) == 256, "the Latin table needs one cell for every code");
static_assert(std::size(kJapaneseSource) == 256, "the Japanese table needs one cell for every code");

constexpr DecodingTable kLatin = BuildDecodingTable(kLatinSource);
constexpr DecodingTable kJapanese = BuildDecodingTable(kJapaneseSource);

consteval int AssignedCount(const DecodingTable& table)
{
    int count = 0;
    for (const Form& form : table)
        count += form.assigned ? 1 : 0;
    return count;
}

static_assert(AssignedCount(kLatin) == 161, "the Latin table assigns 161 codes");
static_assert(AssignedCount(kJapanese) == 256, "the Japanese table assigns every code");

struct TokenEntry {
    std::string_view text;
    std::uint8_t code;
};

// Multi-character entries of the encoding table. "[.]" and the bracketed quotes are spellings
// the decoder never writes but users type.
constexpr TokenEntry kTokens[] = {
    {"[Lv]", 0x34}, {"[PK]", 0x53}, {"[MN]", 0x54}, {"[PO]", 0x55}, {"[Ke]", 0x56}, {"[BL]", 0x57},
    {"[OC]", 0x58}, {"[K]", 0x59},  {"[U]", 0x79},  {"[D]", 0x7A},  {"[L]", 0x7B},  {"[R]", 0x7C},
    {"[.]", 0xB0},  {"[\"]", 0xB1}, {"[']", 0xB3},  {"[m]", 0xB5},  {"[f]", 0xB6},  {"[x]", 0xB9},
    {"[>]", 0xEF},  {"[u]", 0xF7},  {"[d]", 0xF8},  {"[l]", 0xF9},  {"\\c", 0xFC},  {"\\v", 0xFD},
};

struct CharacterEntry {
    char character;
    std::uint8_t code;
};

// Single characters whose code is not simply "the one Latin code that shows it": the shared
// forms get one fixed code each, and a lone line feed stands for the terminator byte.
constexpr CharacterEntry kCharacterChoices[] = {
    {'\xB7', 0xAF}, // middle dot, also shown by 0x2C
    {'\'', 0xB4},   // also shown by 0xB3, which is typed as "[']"
    {'"', 0xB1},    // also 0xB2; the encoder's quote state picks between them
    {'\n', 0xFF},
};

using CharacterCodes = std::array<std::int16_t, 256>; // -1: no entry

// Every other single character of the Latin table encodes to its own code.
consteval CharacterCodes BuildCharacterCodes()
{
    CharacterCodes codes{};
    codes.fill(-1);
    std::array<bool, 256> chosen{};
    for (const CharacterEntry& entry : kCharacterChoices) {
        codes[Byte(entry.character)] = entry.code;
        chosen[Byte(entry.character)] = true;
    }
    for (std::size_t code = 0; code < 256; ++code) {
        const Form& form = kLatin[code];
        if (!form.assigned || form.size != 1) continue;
        const unsigned char c = Byte(form.chars[0]);
        if (chosen[c]) continue;
        if (codes[c] != -1) throw "two Latin codes show one character and none of them is chosen";
        codes[c] = static_cast<std::int16_t>(code);
    }
    return codes;
}

constexpr CharacterCodes kCharacterCodes = BuildCharacterCodes();

} // namespace

std::optional<std::string_view> DisplayFormOf(CharacterTable table, std::uint8_t code) noexcept
{
    const Form& form = (table == CharacterTable::Latin ? kLatin : kJapanese)[code];
    if (!form.assigned) return std::nullopt;
    return std::string_view(form.chars.data(), form.size);
}

std::optional<std::uint8_t> EncodingCodeOf(std::string_view text) noexcept
{
    if (text.size() == 1) {
        const std::int16_t code = kCharacterCodes[Byte(text.front())];
        if (code < 0) return std::nullopt;
        return static_cast<std::uint8_t>(code);
    }
    for (const TokenEntry& token : kTokens)
        if (token.text == text) return token.code;
    return std::nullopt;
}

} // namespace orvandel
