/*
 * Ties a file-name box, a sheet combo box and a grid to one dataset owned by the caller. LoadFile
 * fills the sheet list from the workbook and loads the first sheet, and choosing a sheet in the
 * list loads that one. Each load keeps the header row and, for each record, its row number in the
 * file. DeleteCurrentRow keeps those row numbers in step with the dataset, and FileRow reads them.
 */
#include "imports/ExcelSheetSource.h"

#include <QComboBox>
#include <QLineEdit>

#include "ui/DumoApplication.h"
#include "ui/DumoGrid.h"
#include "imports/ExcelHelper.h"
#include "ui/UiUtils.h"

TExcelSheetSource::TExcelSheetSource(QLineEdit* fileName, QComboBox* sheets, TDumoGrid* grid, TDataSet& sheet)
    : edtFileName_(fileName), cbSheets_(sheets), grid_(grid), sheet_(sheet)
{
    edtFileName_->setReadOnly(true);
    // The grid is the connection's context, so the slot stops when the grid is destroyed.
    // RunGuarded catches a failing load, so it cannot escape the signal.
    QObject::connect(cbSheets_, &QComboBox::activated, grid_, [this](int index) {
        RunGuarded([this, index] { LoadSheet(cbSheets_->itemText(index).toStdString()); });
    });
}

bool TExcelSheetSource::ChooseFile()
{
    std::string name;
    if (!OpenExcelFileDialog(name)) return false;
    LoadFile(name);
    return true;
}

int TExcelSheetSource::LoadFile(const std::string& fileName)
{
    fileName_ = fileName;
    edtFileName_->setText(QString::fromStdString(fileName));
    // The list is cleared before the workbook is read, so a workbook that fails to read leaves it
    // empty while the new name is already shown.
    cbSheets_->clear();
    TStringList names;
    TExcelHelper::GetSheetNames(fileName, names);
    for (int i = 0; i < names.Count(); ++i) cbSheets_->addItem(QString::fromStdString(names.Strings(i)));
    if (names.Count() > 0) {
        cbSheets_->setCurrentIndex(0);
        LoadSheet(names.Strings(0));
    }
    return names.Count();
}

void TExcelSheetSource::LoadSheet(const std::string& sheetName)
{
    TDataPacket packet;
    std::vector<std::string> header;
    std::vector<int> fileRows;
    TExcelHelper::ReadSheet(fileName_, sheetName, packet, &header, &fileRows);
    // The header and row numbers are replaced only after ReadSheet has returned, so a failed read
    // keeps the previous sheet's values.
    header_ = std::move(header);
    fileRows_ = std::move(fileRows);
    grid_->SetDataSet(nullptr);
    sheet_.SetData(packet);
    grid_->SetDataSet(&sheet_);
    for (int c = 0; c < grid_->ColumnCount(); ++c) grid_->SetColumnWidth(c, c == 0 ? 100 : 80);
}

void TExcelSheetSource::DeleteCurrentRow()
{
    if (!sheet_.Active() || sheet_.IsEmpty()) return;
    // RecNo counts from 1, so index is the record's position in fileRows_. It is taken before
    // Delete moves the cursor.
    const int index = sheet_.RecNo() - 1;
    sheet_.Delete();
    if (index >= 0 && index < static_cast<int>(fileRows_.size())) fileRows_.erase(fileRows_.begin() + index);
}

int TExcelSheetSource::FileRow(int index) const
{
    if (index >= 0 && index < static_cast<int>(fileRows_.size())) return fileRows_[static_cast<size_t>(index)];
    // For example, index 0 with no recorded rows gives 2, the first row under the title.
    return index + 2;   // below a title row, no blank row between
}
