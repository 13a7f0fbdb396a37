#pragma once
// Sheetor's own boxes: the save dialog that picks the workbook file and the error box. The hooks of
// SheetorSetDialogHooks stand in for both when they are set.
#include <optional>
#include <string>

#include "sheetor/Sheetor.h"

// The filter of the save dialog: its description names the pattern, as the dialog shows it.
inline constexpr const char* kXlsxFilter = "Excel2007文件(*.xlsx)";

void SetDialogHooks(TSheetorFileNameHook fileName, TSheetorErrorHook error);

// A new modal save dialog with the filter set, no default extension or proposed name and no question
// before replacing a file, opened where the program's file dialogs open; the chosen name, or nothing when
// the user cancelled. EDumoError when there is no application object to show it with.
std::optional<std::string> AskXlsxFileName();

// Shows "导出Excel文件失败：" and the reason in Sheetor's error box ("提示", error icon). Never raises.
void ShowExportError(const char* reason) noexcept;
