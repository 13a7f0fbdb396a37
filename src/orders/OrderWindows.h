#pragma once
// The order windows by class name, for the main window's actions and the navigation page.
void RegisterOrderWindows();
