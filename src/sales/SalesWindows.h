#pragma once
// Makes the till's windows known to the main window by class name.
void RegisterSalesWindows();
