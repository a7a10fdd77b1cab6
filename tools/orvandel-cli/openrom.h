// Opening the ROM of a command: the value of --tables, and the load's questions answered from
// the command's options.
#pragma once

#include "cli.h"
#include "romsession.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvandel::cli {

// The value of --tables: profile, auto, or NAME:DATA with each offset decimal, 0x or &H and hex
// digits, from 0 to 2147483647. No value is the profile. Throws UsageError.
[[nodiscard]] TablesChoice ParseTablesOption(const std::optional<std::string>& value);

enum class Access { Read, Write };

// A command asks nobody: tables found elsewhere are taken with --tables auto, and whatever else
// a load would ask is refused for writing unless --force is given, and warned of otherwise.
class OptionAnswers final : public LoadQuestions {
public:
    OptionAnswers(Access access, bool force, TablesChoice::Mode mode)
        : access_(access), force_(force), mode_(mode)
    {
    }
    [[nodiscard]] bool Ask(const LoadQuestion& question) override;
    void Notice(const std::string& text) override { recovered = MessagesOfLines(text); }

    std::string recovered; // what the journals put back, a message for each (see MessagesOfLines)
    std::string warnings;  // "warning: " and each warning, on one line

private:
    Access access_;
    bool force_;
    TablesChoice::Mode mode_;
};

// Opens the ROM with the tables that tables chooses, the profile looked for in profileFolders,
// its questions answered by OptionAnswers. warning receives what to show on standard error:
// what an interrupted import's journal put back, then the warnings, each on its own line.
// Throws CliError, or EditorError and RomError as the library does.
[[nodiscard]] std::unique_ptr<RomSession> OpenRom(const std::string& romPath,
                                                  const std::vector<std::string>& profileFolders,
                                                  Access access, bool force, std::string& warning,
                                                  const TablesChoice& tables);

} // namespace orvandel::cli
