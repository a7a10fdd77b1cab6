// orvandel-cli as a function: the command line in, standard streams and the program folder
// injected, the exit status out. main() only hands over the real ones.
#pragma once

#include <exception>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace orvandel::cli {

// args without the program name. Everything meant for standard output is collected and written
// in one piece once the command has succeeded, so a failed command prints only its error.
int RunCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
           const std::string& programDir);

// A message as one line on a terminal: the library's CR LF line breaks become a blank, and any
// other control character is shown escaped (\n, \r, \t, \x1B, the C1 controls as their two
// bytes \xC2\x9B), as is every byte that is not part of well-formed UTF-8 (\xFF), so that no
// name or path in it can move the cursor, recolour the terminal or garble the line.
[[nodiscard]] std::string OneLine(std::string_view message);

// The same for a text that is not a message, a name in a listing: there CR LF is shown as \r\n,
// so that a line break in the name cannot pass for a blank.
[[nodiscard]] std::string EscapedText(std::string_view text);

// Messages in one string, for a failure or warning that must say what happened before it: each
// is shown on a line of its own. first is one or more messages already made one line and joined
// (by MessagesOfLines or JoinMessages); second is made one line here, which escapes any NUL in
// it, so that the only ones left are the breaks between the messages.
inline constexpr char kMessageBreak = '\0';
[[nodiscard]] std::string JoinMessages(std::string_view first, std::string_view second);

// Each line of lines as a message of its own, each made one line and joined with kMessageBreak.
[[nodiscard]] std::string MessagesOfLines(std::string_view lines);

// Each message of messages (see JoinMessages) as a line "orvandel-cli: ..." on err.
void PrintMessages(std::ostream& err, std::string_view messages);

// What to tell the user of a failure: the message of the program's own errors, and for anything
// else (no memory, an internal fault) a sentence of the program's own, never the raw text; each
// says whether the ROM had been written before it.
[[nodiscard]] std::string FailureMessage(const std::exception_ptr& failure, bool romWritten);

// The folder of the running executable, links followed; the program folder by default.
[[nodiscard]] std::string ExecutableFolder(const char* argv0);

} // namespace orvandel::cli
