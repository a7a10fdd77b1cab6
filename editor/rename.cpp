// Renaming an attack: refusals and the name entry's bytes.
#include "rename.h"

#include "editorerror.h"
#include "saveloadmodul.h"
#include "textmodule.h"

#include <utility>
#include <vector>

namespace orvandel {
namespace {

constexpr std::size_t kEntrySize = kMaxNameLength + 1;
constexpr const char* kReplacementCharacter = "\xEF\xBF\xBD";

// Characters the game shows that are typed otherwise: the male and female signs and the ellipsis.
constexpr std::pair<const char*, const char*> kTypedSpellings[] = {
    {"\xE2\x99\x82", "[m]"},
    {"\xE2\x99\x80", "[f]"},
    {"\xE2\x80\xA6", "[...]"},
};

// One typed character (UTF-8) as a message shows it: itself, its code point where it would not be
// seen (a control character), or the replacement character for a broken sequence.
std::string Shown(const std::string& piece)
{
    const auto lead = static_cast<unsigned char>(piece.front());
    const std::size_t length = lead < 0x80                    ? 1
                               : lead >= 0xC2 && lead <= 0xDF ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    if (length != piece.size()) return kReplacementCharacter;
    const unsigned cp = length == 1   ? lead
                        : length == 2 ? ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(piece[1]) & 0x3Fu)
                                      : 0x800;
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        return std::string("U+00") + kDigits[cp >> 4] + kDigits[cp & 0xF];
    }
    return piece;
}

// typed[i] is the UTF-8 of display character i.
std::string BuildRun(const std::string& display, const std::vector<std::string>& typed)
{
    if (display.empty() || typed.size() > kMaxNameLength) throw EditorError(kBadNameRefusal);
    const CheckedEncoding encoded = EncodeTextChecked(display);
    if (!encoded.unknown.empty()) throw EditorError(UnshowableMessage(display, typed, encoded.unknown));
    std::string bytes = HexToBytes(encoded.hex);
    // A line feed or an escape for FF would end the name early in the game, and in our own list.
    if (bytes.find('\xFF') != std::string::npos) throw EditorError(kTerminatorInName);
    // An introducer (FC, FD) takes the byte after it as its parameter, so one left last would
    // swallow the end mark FF.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b != 0xFC && b != 0xFD) continue;
        if (i + 1 == bytes.size()) throw EditorError(kEscapeAtNameEnd);
        ++i; // the parameter is never an introducer itself
    }
    // The encoder gives one byte for at most each character; should that ever fail, the run would
    // reach into the next attack's name, so refuse rather than write. A name gives one byte at least.
    if (bytes.empty() || bytes.size() > typed.size()) throw EditorError(kBadNameRefusal);
    bytes.push_back('\xFF');
    bytes.resize(kEntrySize, '\0');
    return BytesToHex(bytes);
}

} // namespace

std::string UnshowableMessage(std::string_view display, const std::vector<std::string>& typed,
                              std::string_view unknown)
{
    // Named as typed, each once, in the order they appear.
    std::vector<std::string> named;
    for (std::size_t i = 0; i < display.size() && i < typed.size(); ++i) {
        if (unknown.find(display[i]) == std::string_view::npos) continue;
        const std::string shown = Shown(typed[i]);
        bool seen = false;
        for (const std::string& n : named)
            seen = seen || n == shown;
        if (!seen) named.push_back(shown);
    }
    std::string message = kUnshowableCharacters;
    std::string spellings;
    for (std::size_t i = 0; i < named.size(); ++i) {
        message += (i ? " " : "") + named[i];
        // The game has these three, under spellings of its own that nobody guesses.
        for (const auto& [character, spelling] : kTypedSpellings)
            if (named[i] == character)
                spellings +=
                    std::string(spellings.empty() ? " (" : ", ") + "type " + character + " as " + spelling;
    }
    if (!spellings.empty()) message += spellings + ")";
    return message;
}

std::vector<std::string> TypedCharactersOf(std::string_view display)
{
    std::vector<std::string> typed;
    for (const char c : display)
        typed.push_back(c == '\x01' ? std::string(kReplacementCharacter)
                                    : DisplayToUtf8(std::string_view(&c, 1)));
    return typed;
}

void CheckRenamable(int attackIndex)
{
    if (attackIndex <= 0) throw EditorError(kNoAttackRefusal);
}

std::string BuildNameRun(std::string_view typedUtf8)
{
    const std::vector<std::string> typed = Utf8Characters(typedUtf8);
    return BuildRun(Utf8ToDisplay(typedUtf8), typed);
}

std::string BuildNameRun(std::string_view displayName, std::size_t charCount)
{
    if (displayName.empty() || charCount == 0 || charCount > kMaxNameLength)
        throw EditorError(kBadNameRefusal);
    return BuildRun(std::string(displayName), TypedCharactersOf(displayName));
}

std::string NameChangedMessage(int attackIndex)
{
    return "The name of attack " + std::to_string(attackIndex) +
           " changed on disk since the ROM was loaded (another program may have written it): nothing was "
           "written. Select the attack again to see what it holds now.";
}

std::string NameOfEntry(std::string_view entryBytes)
{
    return DecodeText(entryBytes.substr(0, entryBytes.find('\xFF')), 0);
}

} // namespace orvandel
