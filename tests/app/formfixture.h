// What the window tests share: the scripted dialogs and the main-window driver of the shared
// test support, as a GoogleTest fixture.
#pragma once

#include "formdriver.h"

#include <string>

using testsupport::ScriptedDialogs;

class FormTest : public testing::Test, public testsupport::FormDriver {};

// What the details dialog is handed for a record (12 bytes) with one-entry lists, for the tests
// of the dialog on its own.
inline AttackDetails SmallDetails(const std::string& record = std::string(12, '\0'))
{
    AttackDetails details;
    details.title = "t";
    details.record = orvandel::ParseFullRecord(record);
    details.effects = {"Hit"};
    details.types = {"Normal"};
    details.targets = {"Foe"};
    return details;
}
