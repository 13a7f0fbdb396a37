#pragma once
// The master-data list windows by class name, for the main window and the navigation page.
void RegisterMasterDataWindows();
