// Running commands for the packaging tests.
#include "run.h"

#include "tempdir.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <stdexcept>

namespace packagingtest {

// popen hands back only standard output, so standard error goes through a file in a temporary
// directory. The redirection is appended to the end of the command: in a pipeline it covers the
// last program alone, whose exit status is also the one reported.
Outcome Shell(const std::string& command)
{
    const testsupport::TempDir dir;
    const std::string errFile = dir.file("stderr");
    Outcome o;
    FILE* pipe = ::popen((command + " 2>" + Quote(errFile)).c_str(), "r");
    if (pipe == nullptr) return o;
    char buffer[4096];
    // Read to the end before pclose, so that a command with more output than the pipe holds can
    // finish.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        o.out.append(buffer, n);
    const int status = ::pclose(pipe);
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Complete only now: pclose has waited for the shell to end.
    o.err = testsupport::ReadFile(errFile);
    return o;
}

std::string Quote(const std::string& word)
{
    std::string quoted = "'";
    // A single quote cannot stand inside single quotes, so it closes them, adds an escaped one and
    // reopens: it's becomes 'it'\''s'.
    for (const char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A final line end adds no empty line, but blank lines inside are kept: "a\n\nb\n" gives "a", "",
// "b", and an empty text gives none.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

namespace {

std::string Help(const std::string& command)
{
    const Outcome o = Shell(Quote(ORVANDEL_CLI) + (command.empty() ? " --help" : " help " + Quote(command)));
    // Throwing keeps a failed help call from passing as a help text that lists nothing.
    if (o.status != 0 || o.out.empty()) throw std::runtime_error("no help for '" + command + "': " + o.err);
    return o.out;
}

} // namespace

std::vector<std::string> CliCommands()
{
    std::vector<std::string> commands;
    bool inList = false;
    // Exactly two blanks before the name, so lines indented deeper are not taken as commands.
    const std::regex entry("^  ([a-z][a-z-]*)(\\s.*)?$");
    for (const std::string& line : Lines(Help(""))) {
        if (line == "Commands:") {
            inList = true;
        } else if (inList && line.empty()) {
            break;
        } else if (std::smatch m; inList && std::regex_match(line, m, entry)) {
            commands.push_back(m[1]);
        }
    }
    return commands;
}

std::vector<std::string> CliOptions(const std::string& command)
{
    const std::string text = Help(command);
    std::vector<std::string> options;
    // An option stands after a blank, a bracket, a bar or a quote, so "read-only" and "-128" are none.
    const std::regex option("(^|[\\s\\[|('])(--?[a-z][a-z-]*)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator();
         ++it) {
        const std::string name = (*it)[2];
        // Keeps the order of first mention.
        if (std::find(options.begin(), options.end(), name) == options.end()) options.push_back(name);
    }
    return options;
}

} // namespace packagingtest
