// What the window tests share: the scripted dialogs and the main-window driver of the shared
// test support, as a GoogleTest fixture.
#pragma once

#include "formdriver.h"

using testsupport::ScriptedDialogs;

class FormTest : public testing::Test, public testsupport::FormDriver {};
