#pragma once
// The sheet side of the Excel import windows: the workbook's name box, its sheet list and the chosen sheet's
// dataset shown in the window's grid (first column 100 wide, the others 80). Choosing a sheet in the list
// loads it; an error there is shown in the error box.
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class TDataSet;
class TDumoGrid;

class TExcelSheetSource {
public:
    TExcelSheetSource(QLineEdit* fileName, QComboBox* sheets, TDumoGrid* grid, TDataSet& sheet);

    // The open dialog, then LoadFile with the chosen name; false when the user cancelled.
    bool ChooseFile();
    // Shows the name, fills the sheet list and loads the first sheet when there is one; the number of sheets.
    int LoadFile(const std::string& fileName);
    void LoadSheet(const std::string& sheetName);
    // The current sheet row, when there is one.
    void DeleteCurrentRow();
    const std::string& FileName() const { return fileName_; }
    // The loaded sheet's first row as it stands in the file (it named the fields).
    const std::vector<std::string>& HeaderRow() const { return header_; }
    // The row in the file (from 1) of the sheet's record at index (from 0), rows deleted in the grid aside:
    // what a message names, so that the user finds the row in the workbook.
    int FileRow(int index) const;

private:
    QLineEdit* edtFileName_;
    QComboBox* cbSheets_;
    TDumoGrid* grid_;
    TDataSet& sheet_;
    std::string fileName_;
    std::vector<std::string> header_;
    std::vector<int> fileRows_;   // one per record of the sheet, in order
};
