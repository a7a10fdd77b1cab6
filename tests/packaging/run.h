// Running a command line through the shell and collecting its exit status and both streams, and
// what the built orvandel-cli's help lists.
#pragma once

#include <string>
#include <vector>

namespace packagingtest {

struct Outcome {
    int status = -1; // the exit status, or -1 when the command did not exit normally
    std::string out;
    std::string err;
};

Outcome Shell(const std::string& command);

// One word for the shell, whatever it holds.
[[nodiscard]] std::string Quote(const std::string& word);

// The lines of a text, without their line ends.
[[nodiscard]] std::vector<std::string> Lines(const std::string& text);

// The commands of `orvandel-cli --help`, in its order.
[[nodiscard]] std::vector<std::string> CliCommands();
// The options (words starting with - or --) that the help text of one command names; with an
// empty command, those of the main help.
[[nodiscard]] std::vector<std::string> CliOptions(const std::string& command);

} // namespace packagingtest
