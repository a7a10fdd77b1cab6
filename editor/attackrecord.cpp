// The attack record's fields, the number-field clamp and the seven bytes of a save.
#include "attackrecord.h"

#include "editorerror.h"
#include "saveloadmodul.h"

#include <charconv>
#include <cmath>

namespace orvandel {

AttackRecord ParseRecord(std::string_view recordHex)
{
    // The length and the digits are checked together here, so the byte reads below can't run past
    // the text or meet anything but hex.
    if (recordHex.size() != 24 || !IsHexText(recordHex))
        throw RomError("The attack record '" + std::string(recordHex) + "' is not 12 bytes of hex text.");
    // Byte k is made of digits 2k and 2k+1, so the target, byte 6, comes from digits 12 and 13.
    const auto byte = [recordHex](int k) {
        return static_cast<std::uint8_t>(HexToLong(recordHex.substr(2 * k, 2)));
    };
    AttackRecord r;
    r.effect = byte(kEffectByte);
    r.power = byte(kPowerByte);
    r.type = byte(kTypeByte);
    r.accuracy = byte(kAccuracyByte);
    r.pp = byte(kPPByte);
    r.hidden = byte(kHiddenByte);
    r.target = byte(kTargetByte);
    return r;
}

std::optional<double> FieldNumber(std::string_view text) noexcept
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    // The sign is taken off by hand because from_chars does not accept a plus. One sign is
    // removed; a second one, or a blank after it, fails in the digit loop.
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Only digits with at most one point; from_chars alone would also take exponents, "inf", "nan".
    int digits = 0;
    int points = 0;
    for (const char c : text) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.')
            ++points;
        else
            return std::nullopt;
    }
    // Empty text, a lone sign and a lone point get through the loop without a digit and are turned
    // away here.
    if (digits == 0 || points > 1) return std::nullopt;
    double value = 0;
    const auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (ec == std::errc::result_out_of_range) {
        // Too many digits for a double: huge when the whole part is not zero, else a fraction
        // too small to hold, which is 0 for every use here.
        const std::string_view whole = text.substr(0, text.find('.'));
        // A 1 with 400 zeros becomes HUGE_VAL, which is above any upper limit, while 0 with a very
        // long run of zeros after the point becomes 0.
        value = whole.find_first_not_of('0') == std::string_view::npos ? 0.0 : HUGE_VAL;
    } else if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return negative ? -value : value;
}

std::string ClampFieldText(std::string_view text, int upper)
{
    std::string result(text);
    const auto value = FieldNumber(result);
    // The number is compared and not the text, so with an upper limit of 99 the text "150" becomes
    // "99" and "-3" becomes "0", while "099" and "12.5" stay as typed.
    if (value && *value > upper) result = std::to_string(upper);
    const auto after = FieldNumber(result);
    if (after && *after < 0) result.assign(1, '0');
    return result;
}

std::uint8_t FieldByte(std::string_view text, int upper, std::string_view fieldName)
{
    const auto value = FieldNumber(text);
    // nearbyint rounds half to even in the default rounding mode.
    const double rounded = value ? std::nearbyint(*value) : -1;
    // The range is checked after rounding: with an upper limit of 99, 99.4 is saved as 99, but
    // 99.5 rounds to 100 and is refused. A value of -0.5 rounds to zero and passes.
    if (!value || rounded < 0 || rounded > upper)
        throw EditorError(std::string(fieldName) + " must be a number from 0 to " + std::to_string(upper) +
                          ". Nothing was saved.");
    return static_cast<std::uint8_t>(rounded);
}

std::string UnlistedChoiceText(std::uint8_t value)
{
    // Built in place: g++ 12 at -O3 warns falsely (-Wrestrict) about "#" + to_string.
    std::string text = std::to_string(value);
    text.insert(text.begin(), '#');
    return text;
}

std::uint8_t ChooserByte(const ChooserState& chooser, std::string_view article)
{
    int index = -1;
    const int count = static_cast<int>(chooser.entries.size());
    // Entries may share a text, and then the current index alone tells which one was chosen. An
    // index whose entry has another text is ignored.
    if (chooser.currentIndex >= 0 && chooser.currentIndex < count &&
        chooser.entries[static_cast<std::size_t>(chooser.currentIndex)] == chooser.text) {
        index = chooser.currentIndex;
    } else {
        for (int i = 0; i < count && index < 0; ++i)
            if (chooser.entries[static_cast<std::size_t>(i)] == chooser.text) index = i;
    }
    if (index < 0) {
        // Tried after the list, so a real entry that reads "#200" wins over a stored, unlisted
        // 200.
        if (chooser.unlistedValue && chooser.text == UnlistedChoiceText(*chooser.unlistedValue))
            return *chooser.unlistedValue;
        throw EditorError("Choose " + std::string(article) + " from the list.");
    }
    if (index > kByteMax)
        throw EditorError("Entry " + std::to_string(index) + " does not fit in one byte; choose " +
                          std::string(article) + " among the first 256. Nothing was saved.");
    return static_cast<std::uint8_t>(index);
}

std::string NumberFieldText(std::uint8_t value)
{
    return std::to_string(value);
}

std::string BuildSaveRecord(const SaveFields& fields, std::string_view read)
{
    // A field left as it was shown is the byte it was shown from.
    const auto number = [read](const std::string& text, int byte, int upper, std::string_view name) {
        // Here read holds raw bytes, not the hex text that ParseRecord takes. With fewer than 7 of
        // them there is nothing to compare with, and the text goes through FieldByte.
        if (read.size() > static_cast<std::size_t>(kTargetByte)) {
            const auto was = static_cast<std::uint8_t>(read[static_cast<std::size_t>(byte)]);
            // The match is on the exact text: for a stored PP of 120, "120" gives the byte back,
            // while "120.0" counts as edited and is refused as above 99.
            if (text == NumberFieldText(was)) return was;
        }
        return FieldByte(text, upper, name);
    };
    // The order is that of bytes 0 to 6 in the record. Braced initializers run from left to right,
    // so the first bad field in this order is the one whose error the user sees.
    const std::uint8_t bytes[] = {
        ChooserByte(fields.effect, "an effect"),
        number(fields.power, kPowerByte, kByteMax, "Power"),
        ChooserByte(fields.type, "a type"),
        number(fields.accuracy, kAccuracyByte, kByteMax, "Accuracy"),
        number(fields.pp, kPPByte, kPPMax, "PP"),
        fields.hidden,
        ChooserByte(fields.target, "a target"),
    };
    std::string hex;
    for (const std::uint8_t b : bytes)
        hex += EvenHex(b);
    return hex;
}

std::string RecordChangedMessage(int attackIndex)
{
    return "Attack " + std::to_string(attackIndex) +
           " changed on disk since it was shown (another program may have written it): nothing was saved. "
           "Select it again to see what it holds now.";
}

} // namespace orvandel
