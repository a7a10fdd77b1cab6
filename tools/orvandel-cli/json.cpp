// The JSON reader and string quoting, both through nlohmann-json: its parser checks the
// grammar, the escapes and the UTF-8 of strings; this file adds what the tool is strict about
// beyond the grammar (no repeated keys, bounded nesting) and the line of every value.
#include "json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>

namespace orvandel::cli {
namespace {

// Deep enough for any file the tool writes, shallow enough that a hostile file cannot make a
// tree the stack has to walk.
constexpr int kMaxDepth = 32;

// Where the library's parser has read to: it reads one byte at a time through this iterator.
struct Progress {
    std::size_t read = 0; // bytes read
    int lineEnds = 0;     // line feeds among them
};

class TrackingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    TrackingIterator(const char* at, Progress* progress) : at_(at), progress_(progress) {}
    reference operator*() const { return *at_; }
    TrackingIterator& operator++()
    {
        if (*at_ == '\n') ++progress_->lineEnds;
        ++at_;
        ++progress_->read;
        return *this;
    }
    TrackingIterator operator++(int)
    {
        TrackingIterator before = *this;
        ++*this;
        return before;
    }
    friend bool operator!=(const TrackingIterator& a, const TrackingIterator& b) { return a.at_ != b.at_; }

private:
    const char* at_;
    Progress* progress_;
};

// A short, printable excerpt of the token the parser stopped in: its end, where the fault is.
std::string Excerpt(const std::string& token)
{
    constexpr std::size_t kKeep = 24;
    std::size_t from = token.size() > kKeep ? token.size() - kKeep : 0;
    while (from > 0 && from < token.size() && (static_cast<unsigned char>(token[from]) & 0xC0) == 0x80)
        ++from;
    std::string tail = token.substr(from);
    if (!IsValidUtf8(tail)) {
        std::string shown;
        static constexpr char kHex[] = "0123456789ABCDEF";
        for (const char c : tail) {
            const auto b = static_cast<unsigned char>(c);
            if (b < 0x80) {
                shown.push_back(c);
            } else {
                shown += "\\x";
                shown.push_back(kHex[b >> 4]);
                shown.push_back(kHex[b & 15]);
            }
        }
        tail = std::move(shown);
    }
    return (from > 0 ? "..." : "") + tail;
}

// The library's explanation without its own prefix and position (the line is said in front),
// and with the token it names cut short.
std::string Explanation(const std::string& what, const std::string& token)
{
    std::string text = what;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find("] ");
        if (close != std::string::npos) text.erase(0, close + 2);
    }
    if (text.rfind("parse error", 0) == 0) {
        const auto colon = text.find(": ");
        if (colon != std::string::npos) text.erase(0, colon + 2);
    }
    const std::string quoted = "last read: '" + token + "'";
    const auto at = text.find(quoted);
    if (at != std::string::npos) text.replace(at, quoted.size(), "last read: '" + Excerpt(token) + "'");
    return text;
}

using Json = nlohmann::json;

// The members of one object by key, to find a repeated key in constant time: an open-addressing
// table of member indexes (the members themselves hold the keys), kept at most half full.
class KeyTable {
public:
    // Records member index of members; false when an earlier member has the same key.
    bool Insert(const std::vector<JsonMember>& members, std::size_t index)
    {
        if ((count_ + 1) * 2 > slots_.size()) Grow(members);
        const std::string& key = members[index].first;
        for (std::size_t s = Hash(key) & (slots_.size() - 1);; s = (s + 1) & (slots_.size() - 1)) {
            if (slots_[s] == 0) {
                slots_[s] = static_cast<std::uint32_t>(index + 1);
                ++count_;
                return true;
            }
            if (members[slots_[s] - 1].first == key) return false;
        }
    }

private:
    static std::size_t Hash(const std::string& key) { return std::hash<std::string>{}(key); }

    void Grow(const std::vector<JsonMember>& members)
    {
        std::vector<std::uint32_t> old(slots_.empty() ? 8 : slots_.size() * 2, 0);
        old.swap(slots_);
        for (const std::uint32_t entry : old) {
            if (entry == 0) continue;
            std::size_t s = Hash(members[entry - 1].first) & (slots_.size() - 1);
            while (slots_[s] != 0)
                s = (s + 1) & (slots_.size() - 1);
            slots_[s] = entry;
        }
    }

    std::vector<std::uint32_t> slots_; // member index + 1; 0 is free
    std::size_t count_ = 0;
};

// The library's events as the tool's: each value with the line it starts on, nesting bounded
// before a handler sees it, and the first fault of the grammar as a JsonError naming its line.
class EventForwarder {
public:
    EventForwarder(std::string_view text, const Progress& progress, JsonEvents& events)
        : text_(text), progress_(progress), events_(events)
    {
    }

    bool null() { return Scalar(JsonValue::Kind::Null, false, std::string()); }
    bool boolean(bool value) { return Scalar(JsonValue::Kind::Bool, value, std::string()); }
    bool number_integer(Json::number_integer_t value) { return Number(std::to_string(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return Number(std::to_string(value)); }
    bool number_float(Json::number_float_t, const Json::string_t& written) { return Number(written); }
    bool string(Json::string_t& value)
    {
        events_.Value(JsonValue::Kind::String, false, value, Line());
        return true;
    }
    bool binary(Json::binary_t&) { return Fail(Line(), "binary values are not JSON"); }
    bool start_object(std::size_t) { return Open(JsonValue::Kind::Object); }
    bool key(Json::string_t& name)
    {
        events_.Key(name, Line());
        return true;
    }
    bool end_object() { return Close(); }
    bool start_array(std::size_t) { return Open(JsonValue::Kind::Array); }
    bool end_array() { return Close(); }
    bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& e)
    {
        // position counts the byte the parser stopped at (the end of the text counts as one).
        const std::size_t before = std::min(position > 0 ? position - 1 : 0, text_.size());
        int line = 1;
        for (std::size_t i = 0; i < before; ++i)
            if (text_[i] == '\n') ++line;
        return Fail(line, Explanation(e.what(), token));
    }

    void Finish() const
    {
        if (!error_.empty()) throw JsonError(error_);
    }

private:
    // The line of the last byte read: the token just read ends there (a number is followed by
    // one byte more, which is on the number's line unless it is a line feed).
    [[nodiscard]] int Line() const
    {
        const bool lastIsLineEnd = progress_.read > 0 && text_[progress_.read - 1] == '\n';
        return 1 + progress_.lineEnds - (lastIsLineEnd ? 1 : 0);
    }

    bool Fail(int line, const std::string& what)
    {
        if (error_.empty()) error_ = JsonFault(line, what).what();
        return false;
    }

    bool Scalar(JsonValue::Kind kind, bool value, std::string text)
    {
        events_.Value(kind, value, text, Line());
        return true;
    }

    bool Number(std::string written) { return Scalar(JsonValue::Kind::Number, false, std::move(written)); }

    bool Open(JsonValue::Kind kind)
    {
        if (depth_ > kMaxDepth) return Fail(Line(), "nesting is too deep");
        ++depth_;
        events_.Open(kind, Line());
        return true;
    }

    bool Close()
    {
        --depth_;
        events_.Close();
        return true;
    }

    std::string_view text_;
    const Progress& progress_;
    JsonEvents& events_;
    int depth_ = 0; // the arrays and objects not yet closed
    std::string error_;
};

// Builds the tool's tree from the events. Nesting is bounded before the tree gets deep, so
// neither building nor destroying it recurses far.
class TreeBuilder final : public JsonEvents {
public:
    void Value(JsonValue::Kind kind, bool boolean, std::string& text, int line) override
    {
        JsonValue& v = Add(kind, line);
        v.boolean = boolean;
        v.text = std::move(text);
    }
    void Key(std::string& name, int line) override
    {
        // The member goes in at once, its value to follow; the table finds it by its index.
        JsonValue& object = *open_.back();
        object.members.push_back({std::move(name), JsonValue{}});
        if (!keys_.back().Insert(object.members, object.members.size() - 1))
            throw JsonFault(line, "the member \"" + object.members.back().first + "\" appears twice");
    }
    void Open(JsonValue::Kind kind, int line) override
    {
        // The parent gets no other child while this one is open, so the pointer stays good.
        open_.push_back(&Add(kind, line));
        if (kind == JsonValue::Kind::Object) keys_.emplace_back();
    }
    void Close() override
    {
        if (open_.back()->kind == JsonValue::Kind::Object) keys_.pop_back();
        open_.pop_back();
    }

    JsonValue Take() { return std::move(root_); }

private:
    JsonValue& Add(JsonValue::Kind kind, int line)
    {
        JsonValue* v = &root_;
        if (!open_.empty()) {
            JsonValue& parent = *open_.back();
            if (parent.kind == JsonValue::Kind::Array) {
                v = &parent.items.emplace_back();
            } else {
                v = &parent.members.back().second; // made by Key()
            }
        }
        v->kind = kind;
        v->line = line;
        return *v;
    }

    JsonValue root_;
    std::vector<JsonValue*> open_; // the arrays and objects not yet closed
    std::vector<KeyTable> keys_;   // the keys of each open object
};

// The library's quoting of one piece of text that holds no backspace, form feed or DEL.
void AppendQuoted(std::string& out, std::string_view piece)
{
    const std::string quoted = Json(std::string(piece)).dump(-1, ' ', false, Json::error_handler_t::replace);
    out.append(quoted, 1, quoted.size() - 2);
}

} // namespace

JsonError JsonFault(int line, const std::string& what)
{
    return JsonError("JSON line " + std::to_string(line) + ": " + what + ".");
}

void ParseJsonEvents(std::string_view document, JsonEvents& events)
{
    Progress progress;
    EventForwarder forwarder(document, progress, events);
    const char* begin = document.data();
    (void)Json::sax_parse(TrackingIterator(begin, &progress),
                          TrackingIterator(begin + document.size(), &progress), &forwarder,
                          nlohmann::json::input_format_t::json, true, false);
    forwarder.Finish();
}

JsonValue ParseJson(std::string_view document)
{
    TreeBuilder builder;
    ParseJsonEvents(document, builder);
    return builder.Take();
}

std::string JsonQuote(std::string_view text)
{
    // Backspace, form feed and DEL keep the \u form this tool has always written, so that a
    // file exported before reads the same, byte for byte; the rest is the library's.
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\b' && c != '\f' && c != '\x7F') continue;
        AppendQuoted(out, text.substr(start, i - start));
        out += c == '\b' ? "\\u0008" : c == '\f' ? "\\u000c" : "\\u007f";
        start = i + 1;
    }
    AppendQuoted(out, text.substr(start));
    out.push_back('"');
    return out;
}

bool IsValidUtf8(std::string_view text) noexcept
{
    return FirstInvalidUtf8(text) == text.size();
}

std::size_t FirstInvalidUtf8(std::string_view text) noexcept
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        int extra = 0;
        char32_t cp = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            extra = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
            cp = b & 0x07;
        } else {
            return i;
        }
        if (i + static_cast<std::size_t>(extra) >= text.size()) return i;
        for (int k = 1; k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((c & 0xC0) != 0x80) return i;
            cp = (cp << 6) | (c & 0x3F);
        }
        if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return i;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return text.size();
}

} // namespace orvandel::cli
