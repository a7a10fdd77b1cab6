// A write of the tool with the terminal's signals held back until it is complete, and what the
// tool then says and how it ends.
#pragma once

#include "commands.h"

#include <functional>
#include <string>

namespace orvandel::cli {

// Runs write with SIGINT, SIGTERM and SIGHUP held back. When one came meanwhile and write
// succeeded, standard error says "interrupted (SIGINT) while <during>; the signal was held back
// until <done>." and the tool ends with 128 plus its number once its report is out. When write
// failed, the failure is passed on with a note of the signal, and the failure's status stands.
void HoldingSignals(Context& ctx, const std::string& during, const std::string& done,
                    const std::function<void()>& write);

} // namespace orvandel::cli
