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
// other control character is shown escaped (\n, \r, \t, \x1B), so that no name or path in it
// can move the cursor or recolour the terminal.
[[nodiscard]] std::string OneLine(std::string_view message);

// What to tell the user of a failure: the message of the program's own errors, and for anything
// else (no memory, an internal fault) a sentence of the program's own, never the raw text; each
// says whether the ROM had been written before it.
[[nodiscard]] std::string FailureMessage(const std::exception_ptr& failure, bool romWritten);

// The folder of the running executable, links followed; the program folder by default.
[[nodiscard]] std::string ExecutableFolder(const char* argv0);

} // namespace orvandel::cli
