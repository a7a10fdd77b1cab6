// decode and encode: the game text codec on its own, for one argument or a batch of lines.
#include "clierror.h"
#include "commands.h"
#include "json.h"
#include "options.h"
#include "saveloadmodul.h"
#include "textmodule.h"

#include <istream>
#include <optional>

namespace orvandel::cli {
namespace {

// Each line of standard input, read in one piece, in turn: LF ends a line, a last line without
// one is still a line, and a line end after the last line adds none. No list of them is made:
// 16 MiB of line feeds would make one of hundreds of MiB.
template <typename OnLine> void ForEachLine(std::string_view text, OnLine onLine)
{
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            onLine(text.substr(start));
            break;
        }
        onLine(text.substr(start, end - start));
        start = end + 1;
    }
}

std::string_view DropCr(std::string_view line)
{
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// Read in pieces, and given up on once it is larger than any batch can be (decode < /dev/zero
// must not fill the memory).
std::string ReadInput(Context& ctx)
{
    std::string text;
    char buffer[65536];
    while (ctx.in.read(buffer, sizeof buffer) || ctx.in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(ctx.in.gcount()));
        if (text.size() > kMaxInputBytes)
            throw CliError("standard input is larger than " + std::to_string(kMaxInputBytes >> 20) +
                           " MiB; give a batch in smaller pieces. Nothing was printed.");
    }
    if (ctx.in.bad()) throw CliError("standard input could not be read.");
    return text;
}

// The input a message quotes: whole when short, else its start and its length, so that a
// message about a huge line stays one readable line. Cut between UTF-8 characters.
std::string Quote(std::string_view input)
{
    constexpr std::size_t kShown = 60;
    if (input.size() <= kShown) return "'" + std::string(input) + "'";
    std::size_t cut = kShown;
    while (cut > 0 && (static_cast<unsigned char>(input[cut]) & 0xC0) == 0x80)
        --cut;
    return "'" + std::string(input.substr(0, cut)) + "...' (" + std::to_string(input.size()) + " bytes)";
}

std::string DecodeOne(std::string_view hex, bool japanese, bool json)
{
    if (!hex.empty() && !IsHexText(hex)) throw CliError(Quote(hex) + " is not hex digits.");
    if (hex.size() % 2 != 0) throw CliError(Quote(hex) + " has an odd number of hex digits.");
    const std::string text = DisplayToUtf8(DecodeText(HexToBytes(hex), japanese ? 1 : 0));
    return json ? JsonQuote(text) : text;
}

std::string EncodeOne(std::string_view input, bool json)
{
    std::string text;
    if (json) {
        // Only the string is kept: a line of a million numbers makes no tree of them.
        struct StringOnly final : JsonEvents {
            void Value(JsonValue::Kind kind, bool, std::string& value, int) override
            {
                if (depth == 0 && kind == JsonValue::Kind::String) string = std::move(value);
            }
            void Key(std::string&, int) override {}
            void Open(JsonValue::Kind, int) override { ++depth, ++containers; }
            void Close() override { --depth; }
            int depth = 0;
            int containers = 0;
            std::optional<std::string> string;
        } reader;
        try {
            ParseJsonEvents(input, reader);
        } catch (const JsonError& e) {
            throw CliError(Quote(input) + " is not a JSON string (" + e.what() + ")");
        }
        if (!reader.string || reader.containers != 0) throw CliError(Quote(input) + " is not a JSON string.");
        text = std::move(*reader.string);
    } else {
        if (!IsValidUtf8(input)) throw CliError("the text is not valid UTF-8.");
        text = std::string(input);
    }
    return EncodeText(Utf8ToDisplay(text));
}

// One result for the argument, or one line of results for each line of standard input. The
// whole batch is converted before anything is printed, so a bad line prints nothing.
template <typename Convert> void Run(const Options& options, Context& ctx, bool dropCr, Convert convert)
{
    if (options.positional().size() > 1)
        throw UsageError("unexpected argument '" + options.positional()[1] + "'");
    if (options.positional().size() == 1) {
        ctx.out += convert(options.positional()[0]);
        ctx.out += '\n';
        return;
    }
    const std::string input = ReadInput(ctx);
    std::size_t lineNumber = 0;
    ForEachLine(input, [&](std::string_view line) {
        ++lineNumber;
        if (dropCr) line = DropCr(line);
        try {
            ctx.out += convert(line);
        } catch (const CliError& e) {
            throw CliError("line " + std::to_string(lineNumber) + ": " + e.what() + " Nothing was printed.");
        }
        ctx.out += '\n';
    });
}

} // namespace

void Decode(const Args& args, Context& ctx)
{
    const Options options(args, {{"--japanese", false}, {"--json", false}});
    const bool japanese = options.has("--japanese");
    const bool json = options.has("--json");
    Run(options, ctx, true, [&](std::string_view hex) { return DecodeOne(hex, japanese, json); });
}

void Encode(const Args& args, Context& ctx)
{
    const Options options(args, {{"--json", false}});
    const bool json = options.has("--json");
    Run(options, ctx, true, [&](std::string_view line) {
        // An empty line is the empty text in either mode.
        if (line.empty()) return std::string();
        return EncodeOne(line, json);
    });
}

} // namespace orvandel::cli
