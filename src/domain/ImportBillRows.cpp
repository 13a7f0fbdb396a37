#include "domain/ImportBillRows.h"

#include <cmath>

#include "core/Currency.h"
#include "core/DataSet.h"
#include "core/Errors.h"
#include "dal/StringList.h"
#include "core/TextUtil.h"

namespace {

constexpr int kMaxText = 100;   // goods codes and member cards of a line

std::string Cell(const TDataSet& sheet, int row, int column) {
    if (column < 1 || column > sheet.FieldCount())
        throw EDumoError("表格中没有第 " + std::to_string(column) + " 列！");
    const Value v = sheet.CellAt(row, column - 1);
    return v.IsNull() ? std::string() : v.AsString();
}

std::string TrimmedCell(const TDataSet& sheet, int row, int column) { return TrimText(Cell(sheet, row, column)); }

// The goods code of a row's code cell by the format: a cut of the cell or all of it, at most kMaxText characters.
std::string GoodsCode(const std::string& codeCell, const TImportFormat& f) {
    const std::string code = f.InvcodeType == 2 ? ImportChars(codeCell, f.PosInvcodeStar, f.PosInvcodeEnd) : codeCell;
    return ImportChars(code, 1, kMaxText);
}

// Everything the rows will ask the lookups about. A column the sheet lacks is left to its row to report.
TImportSheetKeys SheetKeys(const TDataSet& sheet, const TImportFormat& f) {
    const auto cell = [&sheet](int row, int column) {
        return column >= 1 && column <= sheet.FieldCount() ? TrimmedCell(sheet, row, column) : std::string();
    };
    TImportSheetKeys keys;
    const bool registersBarcodes = f.SizeType == 2 && f.IBarcodeType == 2;
    if (f.NameType == 2) keys.dictClass = f.ItemName;
    for (int row = 0, n = sheet.RecordCount(); row < n; ++row) {
        const std::string codeCell = cell(row, f.PosInvcode);
        if (codeCell.empty()) continue;
        keys.codes.push_back(GoodsCode(codeCell, f));
        if (f.NameType == 2) keys.dictCodes.push_back(ImportChars(codeCell, f.PosNameStar, f.PosNameEnd));
        if (registersBarcodes) {
            std::string barcode = cell(row, f.PosIBarcode);
            if (!barcode.empty()) keys.barcodes.push_back(std::move(barcode));
        }
    }
    return keys;
}

// An empty cell counts 0; any other text must be a number.
double Number(const TDataSet& sheet, int row, int column) {
    const std::string text = TrimmedCell(sheet, row, column);
    if (text.empty()) return 0;
    double v = 0;
    if (!ParseDouble(text, v))
        throw EDumoError("第 " + std::to_string(row + 1) + " 行第 " + std::to_string(column) + " 列不是数字：" + text);
    return v;
}

// What both layouts of this system's own sheets share: code, name and colour name in columns 1 to 3, no prices
// and no discount, missing goods and colours created.
TImportFormat OwnSheetFormat(const char* name, int sizeType) {
    TImportFormat f;
    f.ItemName = name;
    f.InvcodeType = 1;
    f.PosInvcode = 1;
    f.NameType = 1;
    f.PosName = 2;
    f.ColorType = 1;
    f.PosColor = 3;
    f.SizeType = sizeType;
    f.PriceType = 4;
    f.DiscountType = 3;
    f.DiscountValue = 1.0;
    f.IsInsertInvcode = true;
    f.IsInsertColor = true;
    f.IBarcodeType = 1;
    return f;
}

}  // namespace

TImportFormat TImportBillRows::DefaultExcelH(int sizeCount, int billKind) {
    TImportFormat f = OwnSheetFormat("DefaultExcel_H", 1);
    f.PosNumStar = 4;
    f.PosNumEnd = sizeCount + 3;
    // The export puts the bill's price two columns after the sizes: the purchase price in purchase bills, the
    // tag price in transfers, gain/loss and sales orders; sales take none.
    switch (billKind) {
        case 0: case 1: case 6:
            f.PriceType = 6;
            f.PosCPrice = f.PosNumEnd + 2;
            break;
        case 4: case 5: case 7:
            f.PriceType = 7;
            f.PosOPrice = f.PosNumEnd + 2;
            break;
        default:
            break;
    }
    return f;
}

TImportFormat TImportBillRows::DefaultExcelV() {
    TImportFormat f = OwnSheetFormat("DefaultExcel_V", 2);
    f.PosSize = 4;
    f.PosNumStar = 5;
    return f;
}

namespace {
struct TImportRun {
    explicit TImportRun(IImportBill& bill) : bill(bill) { bill.ImportStarting(); }
    ~TImportRun() { bill.ImportFinished(); }
    IImportBill& bill;
};
}  // namespace

template <class Step>
void TImportBillRows::RunOneRow(int row, const Step& step) {
    if (!CollectRefusals) {
        step();
        return;
    }
    try {
        step();
    } catch (const EAbort&) {
        throw;
    } catch (const EDumoError& e) {
        refusals_.push_back({RowNumber ? RowNumber(row) : row + 1, e.what()});
    }
}

void TImportBillRows::Run(const TDataSet& sheet, const TImportFormat& format) {
    if (!sheet.Active()) return;
    lookups_.Expect(SheetKeys(sheet, format));
    const TImportRun run(bill_);
    TImportLine line;   // one buffer for the run; the bill reads it only during AddLine
    for (int row = 0, n = sheet.RecordCount(); row < n; ++row) {
        if (TrimmedCell(sheet, row, format.PosInvcode).empty()) continue;
        RunOneRow(row, [&] { RunRow(sheet, row, format, line); });
    }
}

void TImportBillRows::RunRow(const TDataSet& sheet, int row, const TImportFormat& f, TImportLine& line) {
    const std::string codeCell = TrimmedCell(sheet, row, f.PosInvcode);
    const std::string code = GoodsCode(codeCell, f);

    std::string name;
    if (f.NameType == 1)
        name = TrimmedCell(sheet, row, f.PosName);
    else if (f.NameType == 2)
        name = lookups_.DictCaption(f.ItemName, ImportChars(codeCell, f.PosNameStar, f.PosNameEnd));
    if (name.empty()) name.push_back('.');

    const int colorId = ColorOf(sheet, row, f, codeCell);

    line = TImportLine{};
    line.CInvCode = code;
    line.ColorId = colorId;
    line.Discount = f.DiscountType == 1 ? Number(sheet, row, f.PosDiscount)
                    : f.DiscountType == 2 ? f.DiscountValue
                                          : 1.0;
    switch (f.PriceType) {
        case 1:
            line.OPrice = Number(sheet, row, f.PosOPrice);
            if (line.Discount <= 1e-6) line.Discount = 1.0;
            line.CPrice = RoundToCents(line.OPrice * line.Discount);
            line.IPrice = line.CPrice;
            break;
        case 2:
            line.IPrice = Number(sheet, row, f.PosCPrice);
            line.CPrice = line.IPrice;
            break;
        case 3:
            line.OPrice = Number(sheet, row, f.PosOPrice);
            line.IPrice = Number(sheet, row, f.PosCPrice);
            line.CPrice = line.IPrice;
            break;
        case 5:
            line.SPrice = Number(sheet, row, f.PosSPrice);
            break;
        case 6:
            line.IPrice = Number(sheet, row, f.PosCPrice);
            break;
        case 7:
            line.OPrice = Number(sheet, row, f.PosOPrice);
            break;
        default:
            break;
    }
    line.Money = -1;
    if (f.PosMoney != 0 && (f.SizeType == 1 || f.SizeType == 3)) line.Money = Number(sheet, row, f.PosMoney);
    if (f.PosVipCardId != 0) line.VipCardId = ImportChars(TrimmedCell(sheet, row, f.PosVipCardId), 1, kMaxText);

    // Master data is created only where the format allows it; otherwise an unknown code stops the run.
    if (!lookups_.GoodsExists(code)) {
        if (!f.IsInsertInvcode) throw EDumoError("无此款号：" + code);
        lookups_.AddGoods(code, name, line.OPrice, line.IPrice, line.CPrice);
    }
    lookups_.AllowColor(code, colorId);
    AddSizeLines(sheet, row, f, line);
}

int TImportBillRows::ColorOf(const TDataSet& sheet, int row, const TImportFormat& f, const std::string& codeCell) {
    int colorId = 0;
    switch (f.ColorType) {
        case 1:
            colorId = ColorByName(TrimmedCell(sheet, row, f.PosColor), f.IsInsertColor);
            break;
        case 2:
            colorId = ColorByBarcode(TrimmedCell(sheet, row, f.PosColor));
            if (colorId == 0) throw EDumoError("错误！无此条码值的颜色！");
            break;
        case 3:
            colorId = f.ColorValue;
            break;
        case 4:
            if (Utf8CharCount(codeCell) < f.PosColorEnd) throw EDumoError("款号长度错误！无法提取颜色代码！");
            colorId = ColorByBarcode(ImportChars(codeCell, f.PosColorStar, f.PosColorEnd));
            break;
        case 5:
            if (Utf8CharCount(codeCell) < f.PosColorEnd) throw EDumoError("款号长度错误！无法提取颜色编号！");
            colorId = ColorByName(ImportChars(codeCell, f.PosColorStar, f.PosColorEnd), f.IsInsertColor);
            break;
        default:
            break;
    }
    if (colorId == 0) throw EDumoError("错误！无法导入颜色！");
    return colorId;
}

// An empty name or barcode names no colour: it would match the colours kept without barcode, or add a colour
// without name.
int TImportBillRows::ColorByName(const std::string& name, bool mayAdd) {
    if (name.empty()) return 0;
    const int id = lookups_.ColorIdByName(name);
    if (id != 0 || !mayAdd) return id;
    return lookups_.AddColor(name);
}

int TImportBillRows::ColorByBarcode(const std::string& barcode) {
    return barcode.empty() ? 0 : lookups_.ColorIdByBarcode(barcode);
}

void TImportBillRows::AddSizeLines(const TDataSet& sheet, int row, const TImportFormat& f, TImportLine& line) {
    switch (f.SizeType) {
        case 1: {
            const int sizes = lookups_.SizeCount();
            for (int c = f.PosNumStar; c <= f.PosNumEnd; ++c) {
                const double num = Number(sheet, row, c);
                // A column past the last size has no size of its own: a quantity there is refused rather than
                // booked on some other size.
                if (c - f.PosNumStar >= sizes) {
                    if (num == 0) continue;
                    throw EDumoError("第 " + std::to_string(c) + " 列没有对应的尺码（尺码表只有 " +
                                     std::to_string(sizes) + " 个尺码），不能导入该列的数量！");
                }
                line.SizeId = lookups_.SizeIdByPosition(f.PosNumStar, c);
                line.Num = num;
                Add(line);
            }
            break;
        }
        case 2: {
            line.Num = Number(sheet, row, f.PosNumStar);
            line.SizeId = lookups_.SizeIdByName(TrimmedCell(sheet, row, f.PosSize));
            if (f.IBarcodeType == 2) {
                const std::string barcode = TrimmedCell(sheet, row, f.PosIBarcode);
                if (!barcode.empty()) lookups_.AddGoodsBarcode(barcode, line.CInvCode, line.ColorId, line.SizeId);
            }
            Add(line);
            break;
        }
        case 3:
            line.SizeId = f.SizeValue;
            line.Num = Number(sheet, row, f.PosNumStar);
            Add(line);
            break;
        case 4:
            line.SizeId = lookups_.SizeIdByName(ImportChars(TrimmedCell(sheet, row, f.PosInvcode), f.PosSizeStar,
                                                            f.PosSizeEnd));
            line.Num = Number(sheet, row, f.PosNumStar);
            Add(line);
            break;
        default:
            break;
    }
}

void TImportBillRows::RunTerminal(const TDataSet& sheet, bool withQuantity, const std::vector<std::string>& headerRow) {
    if (!sheet.Active()) return;
    if (withQuantity && sheet.FieldCount() < 2)
        throw EDumoError("您的Excel格式不符合要求。\n\r 格式要求：第一列是条码，第二列是数量！");
    // No prices, no amount, no discount (1.0).
    auto lineOf = [](const std::string& quantity, bool withQuantity) {
        TImportLine line;
        line.Num = 1;
        if (withQuantity) {
            double v = 0;
            line.Num = ParseDouble(std::string(TrimBlanks(quantity)), v) ? v : 0;
        }
        return line;
    };
    const TImportRun run(bill_);
    const std::string first = headerRow.empty() ? std::string() : std::string(TrimBlanks(headerRow[0]));
    if (!first.empty()) {
        TImportLine line = lineOf(headerRow.size() > 1 ? headerRow[1] : std::string(), withQuantity);
        bool isBarcode = true;
        try {
            lookups_.ParseBarcode(first, line.CInvCode, line.ColorId, line.SizeId);
        } catch (const EDumoError&) {
            isBarcode = false;   // a title such as "条码"
        }
        if (isBarcode) Add(line);
    }
    for (int row = 0, n = sheet.RecordCount(); row < n; ++row) {
        const std::string barcode = TrimmedCell(sheet, row, 1);
        if (barcode.empty()) continue;
        RunOneRow(row, [&] {
            TImportLine line = lineOf(withQuantity ? TrimmedCell(sheet, row, 2) : std::string(), withQuantity);
            try {
                lookups_.ParseBarcode(barcode, line.CInvCode, line.ColorId, line.SizeId);
            } catch (const EAbort&) {
                throw;
            } catch (const EDumoError& e) {
                // The reason may name only the part of the barcode that the rule cut out of it: the barcode
                // is named whole, as the file holds it, so that the row can be found.
                if (std::string_view(e.what()).find(barcode) != std::string_view::npos) throw;
                throw EDumoError("条码 " + barcode + " 不能导入：" + e.what());
            }
            Add(line);
        });
    }
}

void TImportBillRows::Add(const TImportLine& line) {
    bill_.AddLine(line);
    ++linesAdded_;
}
