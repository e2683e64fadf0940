// The window procedure: turns the platform's window messages into calls on
// the application object `app`.
#pragma once

#include "platform/platform.h"

void windowProc(const Message &message);
