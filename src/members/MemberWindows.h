#pragma once
// Makes the member windows known to the main window and the navigation page by class name, and hands the
// main window its birthday reminder at activation.
void RegisterMemberWindows();
