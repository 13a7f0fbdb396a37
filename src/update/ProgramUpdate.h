#pragma once
// The login's update check for the running program: the service of the settings, the box that asks about a
// mandatory update, the update window, the background download and the swapper.
// True when the program must not go on (see CheckForUpdate of UpdateClient.h).
bool CheckForProgramUpdate();
