// Writes that the terminal's signals cannot cut in half, and how the tool tells of a held one.
#include "heldwrite.h"

#include "clierror.h"
#include "romjournal.h"
#include "signalhold.h"

namespace orvandel::cli {
namespace {

std::string SignalNames(const std::vector<int>& signals)
{
    std::string names;
    for (const int s : signals)
        names += std::string(names.empty() ? "" : ", ") + SignalName(s);
    return names;
}

std::string HeldNote(const std::vector<int>& signals)
{
    if (signals.empty()) return "";
    return " (" + SignalNames(signals) + " came meanwhile and was held back until now.)";
}

} // namespace

void HoldingSignals(Context& ctx, const std::string& during, const std::string& done,
                    const std::function<void()>& write)
{
    SignalHold hold;
    try {
        write();
    } catch (const JournalKeptError& e) {
        // Partly written until the kept journal is used: the exit status must not promise that
        // nothing was written.
        ctx.romWritten = true;
        const std::string note = HeldNote(hold.Release());
        if (note.empty()) throw;
        throw JournalKeptError(e.what() + note);
    } catch (const RomWrittenError& e) {
        ctx.romWritten = true;
        const std::string note = HeldNote(hold.Release());
        if (note.empty()) throw;
        throw RomWrittenError(e.what() + note);
    } catch (const std::exception& e) {
        const std::string note = HeldNote(hold.Release());
        if (note.empty()) throw;
        throw CliError(e.what() + note);
    }
    const std::vector<int> held = hold.Release();
    if (held.empty()) return;
    Warn(ctx, "interrupted (" + SignalNames(held) + ") while " + during +
                  "; the signal was held back until " + done + ".");
    ctx.signalled = held.front();
}

} // namespace orvandel::cli
