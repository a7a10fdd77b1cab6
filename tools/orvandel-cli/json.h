// The JSON the tool reads and writes, through nlohmann-json: a strict reader for the table
// import and the codec's --json mode, and the string quoting of export and the reports. Strict
// on purpose: a file the tool cannot read exactly is refused rather than guessed at.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orvandel::cli {

// Malformed JSON; the message names the line and what was expected there.
class JsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct JsonMember;

struct JsonValue {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    std::string text; // a string's UTF-8 contents, or a number exactly as written
    std::vector<JsonValue> items;
    std::vector<JsonMember> members; // in file order, keys unique
    int line = 1;                    // where the value starts
};

struct JsonMember {
    std::string first; // the key
    JsonValue second;
};

// One JSON document, surrounded by nothing but white space (a UTF-8 byte order mark is
// allowed). Strings must be valid UTF-8, objects may not repeat a key, and nesting is limited.
// Throws JsonError.
[[nodiscard]] JsonValue ParseJson(std::string_view document);

// text as a JSON string literal: quotes, backslashes and control characters escaped, the rest
// (valid UTF-8 expected) as it is.
[[nodiscard]] std::string JsonQuote(std::string_view text);

// True when text is well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
[[nodiscard]] bool IsValidUtf8(std::string_view text) noexcept;

// Where the first byte lies that is not part of well-formed UTF-8; text.size() when there is none.
[[nodiscard]] std::size_t FirstInvalidUtf8(std::string_view text) noexcept;

} // namespace orvandel::cli
