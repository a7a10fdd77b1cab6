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

// A JSON document as it is read, value by value, for a reader that keeps only what it needs of a
// large one. Each value comes with the line it starts on; a handler may throw (a JsonError from
// JsonFault to stop as malformed JSON does).
class JsonEvents {
public:
    virtual ~JsonEvents() = default;
    // A null, boolean, number (text as written) or string (its UTF-8 contents).
    virtual void Value(JsonValue::Kind kind, bool boolean, std::string& text, int line) = 0;
    // The key of the next member of the object open last; its value follows.
    virtual void Key(std::string& name, int line) = 0;
    virtual void Open(JsonValue::Kind kind, int line) = 0; // an array or an object
    virtual void Close() = 0;
};

// The refusal of a document at a line: "JSON line N: what."
[[nodiscard]] JsonError JsonFault(int line, const std::string& what);

// Reads one JSON document as ParseJson does and hands its values to events, without making a
// tree. Throws JsonError at the first fault of the grammar, of its UTF-8 or of nesting deeper
// than the limit, whatever events has seen.
void ParseJsonEvents(std::string_view document, JsonEvents& events);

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
