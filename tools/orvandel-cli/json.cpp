// The strict JSON reader and string quoting.
#include "json.h"

#include <cstdint>
#include <tuple>

namespace orvandel::cli {
namespace {

// Deep enough for any file the tool writes, shallow enough that a hostile file cannot exhaust
// the stack.
constexpr int kMaxDepth = 32;

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    JsonValue Document()
    {
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
        SkipBlanks();
        JsonValue v = Value(0);
        SkipBlanks();
        if (pos_ != text_.size()) Fail("unexpected text after the end of the document");
        return v;
    }

private:
    [[noreturn]] void Fail(const std::string& what) const
    {
        throw JsonError("JSON line " + std::to_string(line_) + ": " + what + ".");
    }

    void SkipBlanks()
    {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '\n')
                ++line_;
            else if (c != ' ' && c != '\t' && c != '\r')
                break;
            ++pos_;
        }
    }

    bool Next(char c)
    {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    JsonValue Value(int depth)
    {
        if (depth > kMaxDepth) Fail("nesting is too deep");
        if (pos_ >= text_.size()) Fail("a value was expected, the text ended");
        JsonValue v;
        v.line = line_;
        const char c = text_[pos_];
        if (c == '{') {
            v.kind = JsonValue::Kind::Object;
            ++pos_;
            SkipBlanks();
            if (Next('}')) return v;
            for (;;) {
                SkipBlanks();
                if (pos_ >= text_.size() || text_[pos_] != '"') Fail("a member name in quotes was expected");
                std::string key = String();
                for (const auto& m : v.members)
                    if (m.first == key) Fail("the member \"" + key + "\" appears twice");
                SkipBlanks();
                if (!Next(':')) Fail("':' was expected after a member name");
                SkipBlanks();
                JsonValue member = Value(depth + 1);
                v.members.push_back({std::move(key), std::move(member)});
                SkipBlanks();
                if (Next('}')) return v;
                if (!Next(',')) Fail("',' or '}' was expected");
            }
        }
        if (c == '[') {
            v.kind = JsonValue::Kind::Array;
            ++pos_;
            SkipBlanks();
            if (Next(']')) return v;
            for (;;) {
                SkipBlanks();
                v.items.push_back(Value(depth + 1));
                SkipBlanks();
                if (Next(']')) return v;
                if (!Next(',')) Fail("',' or ']' was expected");
            }
        }
        if (c == '"') {
            v.kind = JsonValue::Kind::String;
            v.text = String();
            return v;
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            v.kind = JsonValue::Kind::Number;
            v.text = Number();
            return v;
        }
        for (const auto& [word, kind, value] : {std::tuple{"true", JsonValue::Kind::Bool, true},
                                                std::tuple{"false", JsonValue::Kind::Bool, false},
                                                std::tuple{"null", JsonValue::Kind::Null, false}}) {
            const std::string_view w(word);
            if (text_.substr(pos_, w.size()) == w) {
                pos_ += w.size();
                v.kind = kind;
                v.boolean = value;
                return v;
            }
        }
        Fail("a value was expected");
    }

    std::string Number()
    {
        const std::size_t start = pos_;
        const auto digits = [this] {
            const std::size_t from = pos_;
            while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9')
                ++pos_;
            return pos_ - from;
        };
        Next('-');
        if (Next('0')) {
            if (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9')
                Fail("a number may not have leading zeros");
        } else if (digits() == 0) {
            Fail("digits were expected in a number");
        }
        if (Next('.') && digits() == 0) Fail("digits were expected after a decimal point");
        if (Next('e') || Next('E')) {
            if (!Next('+')) Next('-');
            if (digits() == 0) Fail("digits were expected in an exponent");
        }
        return std::string(text_.substr(start, pos_ - start));
    }

    unsigned Hex4()
    {
        if (pos_ + 4 > text_.size()) Fail("four hex digits were expected after \\u");
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[pos_++];
            int d = -1;
            if (c >= '0' && c <= '9') d = c - '0';
            if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            if (d < 0) Fail("four hex digits were expected after \\u");
            v = v * 16 + static_cast<unsigned>(d);
        }
        return v;
    }

    static void AppendUtf8(std::string& out, char32_t cp)
    {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }

    std::string String()
    {
        ++pos_; // the opening quote
        std::string out;
        const std::size_t start = pos_;
        for (;;) {
            if (pos_ >= text_.size()) Fail("a string has no closing quote");
            const char c = text_[pos_++];
            if (c == '"') break;
            if (static_cast<unsigned char>(c) < 0x20) Fail("a string holds a raw control character");
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (pos_ >= text_.size()) Fail("a string has no closing quote");
            const char e = text_[pos_++];
            switch (e) {
            case '"':
                out.push_back('"');
                break;
            case '\\':
                out.push_back('\\');
                break;
            case '/':
                out.push_back('/');
                break;
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'u': {
                char32_t cp = Hex4();
                if (cp >= 0xDC00 && cp <= 0xDFFF) Fail("a \\u escape is a lone low surrogate");
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (!(Next('\\') && Next('u'))) Fail("a high surrogate is not followed by a low one");
                    const char32_t low = Hex4();
                    if (low < 0xDC00 || low > 0xDFFF) Fail("a high surrogate is not followed by a low one");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                AppendUtf8(out, cp);
                break;
            }
            default:
                Fail(std::string("the escape \\") + e + " is not JSON");
            }
        }
        if (!IsValidUtf8(text_.substr(start, pos_ - 1 - start))) Fail("a string is not valid UTF-8");
        return out;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

} // namespace

JsonValue ParseJson(std::string_view document)
{
    return Reader(document).Document();
}

std::string JsonQuote(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (b < 0x20 || b == 0x7F) {
                out += "\\u00";
                out.push_back(kHex[b >> 4]);
                out.push_back(kHex[b & 15]);
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
    return out;
}

bool IsValidUtf8(std::string_view text) noexcept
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
            return false;
        }
        if (i + static_cast<std::size_t>(extra) >= text.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

} // namespace orvandel::cli
