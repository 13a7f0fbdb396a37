#pragma once
// The stock document windows by class name, for the main window's actions.
void RegisterStockWindows();
