// Opening the ROM of a command: --tables read, and the load's questions answered from the options.
#include "openrom.h"

#include "cli.h"
#include "clierror.h"
#include "editorerror.h"
#include "options.h"

namespace orvandel::cli {
namespace {

void AddWarning(std::string& warning, const std::string& text)
{
    warning += (warning.empty() ? "warning: " : " ") + text;
}

} // namespace

bool OptionAnswers::Ask(const LoadQuestion& question)
{
    if (question.kind == LoadQuestion::Kind::UseFoundTables) return mode_ == TablesChoice::Mode::Auto;
    if (access_ == Access::Write && !force_) return false;
    if (!question.warning.empty()) AddWarning(warnings, question.warning);
    return true;
}

TablesChoice ParseTablesOption(const std::optional<std::string>& value)
{
    TablesChoice choice;
    if (!value || *value == "profile") return choice;
    if (*value == "auto") {
        choice.mode = TablesChoice::Mode::Auto;
        return choice;
    }
    const auto colon = value->find(':');
    const auto offset = [](std::string text) -> std::optional<std::int32_t> {
        if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.replace(0, 2, "&H");
        if (!text.empty() && (text.front() == ' ' || text.back() == ' ')) return std::nullopt;
        return ParseOffsetValue(text);
    };
    const auto name = colon == std::string::npos ? std::nullopt : offset(value->substr(0, colon));
    const auto data = colon == std::string::npos ? std::nullopt : offset(value->substr(colon + 1));
    if (!name || !data)
        throw UsageError("--tables is profile, auto or NAME:DATA with two offsets from 0 to 2147483647 "
                         "(decimal, 0x or &H and hex digits), not '" +
                         *value + "'");
    choice.mode = TablesChoice::Mode::Given;
    choice.given.nameOffset = *name;
    choice.given.dataOffset = *data;
    choice.given.nameKey.clear();
    choice.given.dataKey.clear();
    return choice;
}

std::unique_ptr<RomSession> OpenRom(const std::string& romPath,
                                    const std::vector<std::string>& profileFolders, Access access, bool force,
                                    std::string& warning, const TablesChoice& tables)
{
    OptionAnswers answers(access, force, tables.mode);
    try {
        std::unique_ptr<RomSession> session = RomSession::Open(romPath, profileFolders, tables, answers);
        // What a journal put back is said first; each warning on its own line, as Warn prints them.
        warning = answers.recovered.empty()  ? answers.warnings
                  : answers.warnings.empty() ? answers.recovered
                                             : JoinMessages(answers.recovered, answers.warnings);
        return session;
    } catch (const EditorError& e) {
        if (answers.recovered.empty()) throw;
        // What was put back is said even when the command then fails, in front of that failure;
        // the window's own title then leads the failure, as the dispatcher would have shown it.
        const std::string title = e.title() == kProgramTitle ? "" : e.title() + ": ";
        throw CliError(JoinMessages(answers.recovered, title + e.what()));
    } catch (const std::exception& e) {
        if (answers.recovered.empty()) throw;
        throw CliError(JoinMessages(answers.recovered, e.what()));
    }
}

} // namespace orvandel::cli
