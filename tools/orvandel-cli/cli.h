// orvandel-cli as a function: the command line in, standard streams and the program folder
// injected, the exit status out. main() only hands over the real ones.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace orvandel::cli {

// args without the program name. Everything meant for standard output is collected and written
// in one piece once the command has succeeded, so a failed command prints only its error.
int RunCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
           const std::string& programDir);

// The folder of the running executable, links followed; the program folder by default.
[[nodiscard]] std::string ExecutableFolder(const char* argv0);

} // namespace orvandel::cli
