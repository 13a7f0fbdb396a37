#pragma once
// Sheetor: writes one table, given as the text of a client-dataset XML data packet, to an .xlsx workbook
// that the user picks in a save dialog. Callers load libSheetor.so at run time and resolve these by name.
// Text is UTF-8. The result is 1 when the file was written and 0 otherwise; an error never gives 1 and is
// shown in Sheetor's own error box, so 0 without a box means the user cancelled (or there was no data).
#include <cstddef>

#if defined(SHEETOR_BUILD)
#define SHEETOR_API __attribute__((visibility("default")))
#else
#define SHEETOR_API
#endif

extern "C" {

// ATitles: comma-separated column titles (double quotes may hold commas and blanks), or null for no
// title row. AXmlData: the packet text; null gives 0 without a dialog.
SHEETOR_API unsigned char ExportToXlsx(const char* ATitles, const char* AXmlData);
SHEETOR_API unsigned char ExportData(const char* AXmlData);

// Stand-ins for the save dialog and the error box, for runs without a screen (tests, benchmarks).
// The file-name hook gets the dialog's filter and answers the chosen name (valid until the call returns)
// or null for Cancel. Null hooks restore the dialog and the box.
typedef const char* (*TSheetorFileNameHook)(const char* filter);
typedef void (*TSheetorErrorHook)(const char* message);
SHEETOR_API void SheetorSetDialogHooks(TSheetorFileNameHook fileName, TSheetorErrorHook error);

}
