// The bill-line import of a sheet with sizes across: rows per second against the service in this process, for
// goods that exist and for goods created on the way, beside the same run against master data held in memory
// (the row rules alone, the baseline).
#include <cstdio>
#include <map>

#include "tests/masterdata/LoggedInService.h"
#include "BenchTiming.h"
#include "core/DataSet.h"
#include "domain/ImportBillRows.h"
#include "imports/ImportServerLookups.h"

namespace {

class TCountingBill : public IImportBill {
public:
    void AddLine(const TImportLine&) override { ++lines; }
    int BillKind() const override { return 0; }
    long lines = 0;
};

// Master data in memory: every code and colour is known, sizes by position.
class TMemoryLookups : public IImportLookups {
public:
    explicit TMemoryLookups(int sizes) : sizes_(sizes) {}
    bool GoodsExists(const std::string&) override { return true; }
    void AddGoods(const std::string&, const std::string&, double, double, double) override {}
    int ColorIdByName(const std::string& name) override { return colors_.emplace(name, colors_.size() + 1).first->second; }
    int AddColor(const std::string&) override { return 0; }
    int ColorIdByBarcode(const std::string&) override { return 0; }
    void AllowColor(const std::string&, int) override {}
    int SizeCount() override { return sizes_; }
    int SizeIdByPosition(int first, int column) override { return column - first + 1; }
    int SizeIdByName(const std::string&) override { return 1; }
    void AddGoodsBarcode(const std::string&, const std::string&, int, int) override {}
    std::string DictCaption(const std::string&, const std::string&) override { return {}; }
    void ParseBarcode(const std::string&, std::string&, int&, int&) override {}

private:
    int sizes_;
    std::map<std::string, int> colors_;
};

// Code, name, colour, the sizes, a total and the purchase price, as the grid export writes them.
void MakeSheet(TDataSet& sheet, int rows, int sizes, const std::string& codePrefix, const std::string& color,
               const std::vector<std::string>& codes)
{
    for (int c = 1; c <= sizes + 5; ++c) sheet.AddFieldDef(std::string("F").append(std::to_string(c)), FieldType::String, 40);
    sheet.CreateDataSet();
    for (int r = 0; r < rows; ++r) {
        sheet.Append();
        sheet.Fields(0).SetAsString(codes.empty() ? codePrefix + std::to_string(r) : codes[r % codes.size()]);
        sheet.Fields(1).SetAsString("导入测试");
        sheet.Fields(2).SetAsString(color);
        for (int s = 0; s < sizes; ++s)
            if ((r + s) % 3 == 0) sheet.Fields(3 + s).SetAsString(std::to_string(s % 4 + 1));
        sheet.Fields(sizes + 4).SetAsString("88.5");
        sheet.Post();
    }
}

// The vertical layout: code, name, colour, size name and quantity, one size a row, with the line's goods barcode
// in the sixth column.
void MakeVerticalSheet(TDataSet& sheet, int rows, const std::string& color, const std::vector<std::string>& codes,
                       const std::vector<std::string>& sizeNames)
{
    for (int c = 1; c <= 6; ++c) sheet.AddFieldDef(std::string("F").append(std::to_string(c)), FieldType::String, 40);
    sheet.CreateDataSet();
    for (int r = 0; r < rows; ++r) {
        const std::string& code = codes[(r / sizeNames.size()) % codes.size()];
        const std::string& size = sizeNames[r % sizeNames.size()];
        sheet.Append();
        sheet.Fields(0).SetAsString(code);
        sheet.Fields(1).SetAsString("导入测试");
        sheet.Fields(2).SetAsString(color);
        sheet.Fields(3).SetAsString(size);
        sheet.Fields(4).SetAsString(std::to_string(r % 4 + 1));
        sheet.Fields(5).SetAsString("BB" + code + "-" + std::to_string(r % sizeNames.size()));
        sheet.Post();
    }
}

}  // namespace

int main()
{
    TLoggedInService::Get();
    const int sizes = DalSize->SizeCount;
    const std::string color = DalColor->ColorData.FieldByName("Name").AsString();
    std::vector<std::string> codes;
    TDataSet& goods = DalInventory->GetInventoryData();
    for (goods.First(); !goods.Eof() && codes.size() < 50; goods.Next())
        codes.push_back(goods.FieldByName("cinvcode").AsString());
    const int kRows = BenchSize(300, 20);
    const TImportFormat format = TImportBillRows::DefaultExcelH(sizes, 0);

    TDataSet existing;
    MakeSheet(existing, kRows, sizes, "", color, codes);
    TCountingBill bill;
    const double memory = BestSeconds(5, [&] {
        TMemoryLookups lookups(sizes);
        TImportBillRows(lookups, bill).Run(existing, format);
    });
    const double known = BestSeconds(3, [&] {
        TImportServerLookups lookups;
        TImportBillRows(lookups, bill).Run(existing, format);
    });
    int round = 0;
    const double created = BestSeconds(3, [&] {
        TDataSet fresh;
        MakeSheet(fresh, kRows, sizes, "BENCH" + std::to_string(round++) + "-", color, {});
        TImportServerLookups lookups;
        TImportBillRows(lookups, bill).Run(fresh, format);
    });
    // Sizes by name, one a row, the goods barcodes registered by the first run: the later runs meet only known
    // goods, colours, sizes and barcodes.
    std::vector<std::string> sizeNames;
    for (int i = 0; i < DalSize->SizeList.Count(); ++i) sizeNames.push_back(DalSize->SizeList.Strings(i));
    TDataSet vertical;
    MakeVerticalSheet(vertical, kRows, color, codes, sizeNames);
    TImportFormat byName = TImportBillRows::DefaultExcelV();
    byName.IBarcodeType = 2;
    byName.PosIBarcode = 6;
    auto runVertical = [&] {
        TImportServerLookups lookups;
        TImportBillRows(lookups, bill).Run(vertical, byName);
    };
    runVertical();
    const double verticalKnown = BestSeconds(3, runVertical);

    std::printf("bill import, %d rows x %d sizes (%d lines)\n", kRows, sizes, kRows * sizes);
    std::printf("  master data in memory (baseline): %9.0f rows/s\n", kRows / memory);
    std::printf("  service, goods exist:             %9.0f rows/s  (%.0fx the baseline time)\n", kRows / known,
                known / memory);
    std::printf("  service, goods created:           %9.0f rows/s  (%.0fx the baseline time)\n", kRows / created,
                created / memory);
    std::printf("  service, one size a row by name, barcodes registered, goods exist: %9.0f rows/s\n",
                kRows / verticalKnown);
    return 0;
}
