// What the reliability tests of the main window share: the scripted dialogs and main-window
// driver of the shared test support, and a readable list of the boxes shown.
#pragma once

#include "foldersnapshot.h"
#include "formdriver.h"

#include <string>
#include <vector>

namespace reliability {

using testsupport::ScriptedDialogs;
using WindowHarness = testsupport::FormDriver;

inline std::string Describe(const std::vector<ScriptedDialogs::Message>& messages)
{
    std::string out;
    for (const auto& m : messages)
        out += "  [" + m.title.toStdString() + ", icon " + std::to_string(static_cast<int>(m.icon)) + "] " +
               m.text.toStdString() + "\n";
    return out.empty() ? "  (none)\n" : out;
}

} // namespace reliability
