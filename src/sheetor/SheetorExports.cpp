// The library's C exports. No error leaves them: each is caught here, shown in Sheetor's error box and
// answered with 0, so a caller never mistakes a failure for a written file.
#include <exception>

#include "sheetor/ExportHelper.h"
#include "sheetor/SaveDialog.h"
#include "sheetor/Sheetor.h"

namespace {

unsigned char Export(const char* titles, const char* xml) {
    if (!xml) return 0;
    try {
        const std::optional<std::string> chosen = AskXlsxFileName();
        if (!chosen) return 0;
        std::optional<std::string_view> titleText;
        if (titles) titleText = titles;
        ExportPacketToXlsx(titleText, xml, WithXlsxExtension(*chosen));
        return 1;
    } catch (const std::exception& e) {
        ShowExportError(e.what());
    } catch (...) {
        ShowExportError("未知错误");
    }
    return 0;
}

}  // namespace

extern "C" {

SHEETOR_API unsigned char ExportToXlsx(const char* ATitles, const char* AXmlData) {
    return Export(ATitles, AXmlData);
}

SHEETOR_API unsigned char ExportData(const char* AXmlData) {
    return Export(nullptr, AXmlData);
}

SHEETOR_API void SheetorSetDialogHooks(TSheetorFileNameHook fileName, TSheetorErrorHook error) {
    SetDialogHooks(fileName, error);
}

}
