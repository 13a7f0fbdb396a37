/*
 * Reads the ini file in the program folder and writes the fixed field-to-caption table out as
 * FieldName=Caption lines.
 */
#include "printclient/DalMyIniFile.h"

#include "core/AppPaths.h"
#include "dal/StringList.h"

TDalMyIniFile::TDalMyIniFile() : TIniFile(ProgramFolder() + "Pelsor.ini") {}

void TDalMyIniFile::GetCaptionTable(TStringList& AList) const {
    TStringsUpdate update(AList);
    AList.Clear();
    for (const TCaption& c : ReportCaptionTable) AList.Add(std::string(c.FieldName) + "=" + std::string(c.Caption));
}
