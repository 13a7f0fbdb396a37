/*
 * Turns a report template and the job's data into prepared pages. Prepare hands both to a one-shot
 * TBuilder, whose Run lays bands out from the top, starting a new page when a band would run below
 * the space above the page footer. Each band's objects become prepared items; their text comes
 * from Fill, which resolves system variables, SUM/COUNT aggregates, template variables and
 * table.field references against one current row per table. The page count is written as a mark
 * and replaced once every page exists. FindSystemVariable and SystemVariableName map the accepted
 * spellings of a system variable to a single shown name.
 */
#include "printserver/ReportEngine.h"

#include <algorithm>
#include <cmath>

#include "printserver/BarcodeShape.h"
#include "core/Currency.h"
#include "printserver/ReportError.h"
#include "printserver/ReportFormat.h"
#include "printserver/ReportPainter.h"
#include "core/TextUtil.h"

namespace {

// Placeholder for the page count, known only when every page is laid out.
const QString kTotalPagesMark = QStringLiteral("\x01TotalPages\x01");

// Copies the view TrimBlanks returns into an owned string, so callers can keep the result after
// the argument is gone.
std::string Trim(std::string_view s) { return std::string(TrimBlanks(s)); }

// Strips blanks, then one pair of double quotes that encloses the whole text, so `"Qty"` gives
// Qty. Quotes inside the text, or a lone `"`, are left as they are.
std::string StripQuotes(std::string s) {
    s = Trim(s);
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    return s;
}

// Literal text with [reference] parts; "[[" stands for a literal "[". Hands each part over in order;
// false, after the literal part before it, at a "[" that no "]" closes.
template <class OnLiteral, class OnReference>
bool ScanReferences(const std::string& text, OnLiteral literal, OnReference reference) {
    // Trace of "a[[b[x]c": literal "a", literal "[", literal "b", reference "x", literal "c".
    // Empty literals are handed over when a "[" follows directly. A "]" with no "[" before it is
    // plain text, and a reference runs to the first "]", so "[a[b]" gives the reference "a[b".
    size_t p = 0;
    while (p < text.size()) {
        const size_t open = text.find('[', p);
        if (open == std::string::npos) {
            literal(std::string_view(text).substr(p));
            break;
        }
        literal(std::string_view(text).substr(p, open - p));
        // A "[" that is the last character is not doubled; it falls through to the search for "]",
        // finds none and returns false.
        if (open + 1 < text.size() && text[open + 1] == '[') {
            literal("[");
            p = open + 2;
            continue;
        }
        const size_t close = text.find(']', open + 1);
        if (close == std::string::npos) return false;
        reference(text.substr(open + 1, close - open - 1));
        p = close + 1;
    }
    return true;
}

}  // namespace

// Rewrites each system-variable reference under its shown name and leaves other references as
// written.
std::string WithShownSystemNames(const std::string& text) {
    std::string out;
    // Outside references a "[" comes only from a "[[", which stays one.
    const bool whole = ScanReferences(text, [&](std::string_view literal) { out += literal == "[" ? "[[" : literal; },
                                      [&](const std::string& ref) {
        const SystemVariable v = FindSystemVariable(ref);
        out += "[" + (v == SystemVariable::None ? ref : std::string(SystemVariableName(v))) + "]";
    });
    // If a "[" is never closed, the input comes back unchanged rather than half rewritten.
    return whole ? out : text;
}

SystemVariable FindSystemVariable(std::string_view name) {
    static const std::pair<const char*, SystemVariable> kNames[] = {
        {"页码", SystemVariable::Page},       {"Page", SystemVariable::Page},
        {"总页数", SystemVariable::TotalPages}, {"TotalPages", SystemVariable::TotalPages},
        {"行号", SystemVariable::Line},       {"Line", SystemVariable::Line},
        {"Line#", SystemVariable::Line}};
    // A name matches when the blanks around it are ignored and case is ignored. Each variable has
    // more than one accepted spelling.
    const std::string_view trimmed = TrimBlanks(name);
    for (const auto& [known, v] : kNames)
        if (EqualsNoCase(trimmed, known)) return v;
    return SystemVariable::None;
}

const char* SystemVariableName(SystemVariable v) {
    switch (v) {
    case SystemVariable::Page: return "页码";
    case SystemVariable::TotalPages: return "总页数";
    case SystemVariable::Line: return "行号";
    case SystemVariable::None: break;
    }
    // None, or any value without a case, gives an empty name.
    return "";
}

namespace {

// Holds the layout state of one run: the output, the y position on the current page, the current
// row of each table, and the rows the aggregates use.
class TBuilder {
public:
    TBuilder(const TReportTemplate& t, const TReportData& d) : t_(t), d_(d) {
        // Every table starts at row 0, so a field read before or outside its master band comes
        // from the first row.
        current_.assign(d.Tables().size(), 0);
        pageW_ = t.PageWidth();
        pageH_ = t.PageHeight();
        // A page height of zero or less means one endless page that grows to fit its content and
        // never breaks.
        endless_ = pageH_ <= 0;
        for (const TReportBand& b : t.Bands) {
            // Only the first page header and the first page footer in the template are used.
            if (b.Type == BandType::PageHeader && !pageHeader_) pageHeader_ = &b;
            if (b.Type == BandType::PageFooter && !pageFooter_) pageFooter_ = &b;
        }
    }

    TPreparedReport Run() {
        // The report title comes first on the first page, above the page header.
        NewPage(false);
        for (const TReportBand& b : t_.Bands)
            if (b.Type == BandType::ReportTitle) Place(b);
        // Emitted directly, not through Place, so the header itself can never start a page.
        if (pageHeader_) Emit(*pageHeader_, y_), y_ += pageHeader_->Height;
        for (const TReportBand& b : t_.Bands)
            if (b.Type == BandType::MasterData) RunMaster(b);
        for (const TReportBand& b : t_.Bands)
            if (b.Type == BandType::ReportSummary) Place(b);
        // The last page gets its footer here; NewPage does this only for pages that are followed
        // by another.
        FinishPage();
        const QString total = QString::number(out_.Pages.size());
        for (TPreparedPage& p : out_.Pages)
            for (TPreparedItem& item : p.Items)
                if (item.Text.contains(kTotalPagesMark)) {
                    item.Text.replace(kTotalPagesMark, total);
                    // The fitting skipped in Emit happens now, on the final text that holds the
                    // real count.
                    TReportPainter::ShrinkToFit(item);
                }
        // Zero or negative copies in the template still give one copy.
        out_.Copies = std::max(1, t_.Copies);
        return std::move(out_);
    }

private:
    // Returns the first band of the given type whose DataSet names the table, ignoring case and
    // surrounding blanks.
    const TReportBand* FindFor(BandType type, const std::string& table) const {
        for (const TReportBand& b : t_.Bands)
            if (b.Type == type && EqualsNoCase(TrimBlanks(b.DataSet), TrimBlanks(table))) return &b;
        return nullptr;
    }

    void RunMaster(const TReportBand& band) {
        const std::string name = Trim(band.DataSet);
        if (name.empty()) {   // a data band without a table prints once
            Place(band);
            return;
        }
        const int table = d_.FindTable(name);
        // An unknown table stops the whole report. A table with no rows prints nothing at all, not
        // even its header or footer.
        if (table < 0) throw EReportError("报表中的数据集 \"" + name + "\" 不存在");
        const std::vector<int> rows = d_.Rows(table, current_);
        if (rows.empty()) return;
        const TReportBand* header = FindFor(BandType::Header, name);
        const TReportBand* groupHeader = FindFor(BandType::GroupHeader, name);
        const TReportBand* groupFooter = FindFor(BandType::GroupFooter, name);
        const TReportBand* footer = FindFor(BandType::Footer, name);
        // Group header and footer share one condition; the header's condition wins when both
        // exist.
        const std::string condition = groupHeader ? groupHeader->Condition : groupFooter ? groupFooter->Condition : "";

        // While this band runs, SUM and COUNT over this table cover allRows_, or sumRows_ once a
        // group footer sets it.
        activeTable_ = table;
        allRows_ = rows;
        if (header) Place(*header);
        // Set after the first placing of the header, so only later pages repeat it.
        repeatHeader_ = header && header->ReprintOnNewPage ? header : nullptr;
        QString groupKey;
        size_t groupStart = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            current_[table] = rows[i];
            line_ = int(i) + 1;
            if (!condition.empty()) {
                // Evaluates the condition on the current row. For keys A, A, B the footer for rows
                // 0–1 goes out at i = 2, and then the header for B.
                const QString key = Fill(condition, {});
                if (i == 0 || key != groupKey) {
                    if (i > 0 && groupFooter) {
                        // The footer is placed with the group's last row current, and its sums
                        // cover rows groupStart to i−1; then row i becomes current again.
                        current_[table] = rows[i - 1];
                        sumRows_.assign(rows.begin() + long(groupStart), rows.begin() + long(i));
                        Place(*groupFooter);
                        current_[table] = rows[i];
                    }
                    groupKey = key;
                    groupStart = i;
                    // With sumRows_ empty, a group header's aggregates cover the whole table.
                    sumRows_.clear();
                    if (groupHeader) Place(*groupHeader);
                }
            }
            // Puts each row after the first on a fresh page.
            if (band.StartNewPage && i > 0) NewPage();
            Place(band);
        }
        if (!condition.empty() && groupFooter) {
            sumRows_.assign(rows.begin() + long(groupStart), rows.end());
            Place(*groupFooter);
        }
        // The footer sums all rows. The repeated header is dropped first, so a page break before
        // the footer does not reprint it.
        sumRows_.clear();
        repeatHeader_ = nullptr;
        if (footer) Place(*footer);
        // Later bands that read this table see its first row, and aggregates go back to d_.Rows.
        current_[table] = rows.front();
        activeTable_ = -1;
        line_ = 0;
    }

    // The lowest y a band may reach. For example, a height of 297, a bottom margin of 10 and a
    // footer of 15 give 272.
    double Bottom() const {
        const double footer = pageFooter_ ? pageFooter_->Height : 0;
        return pageH_ - t_.Page.BottomMargin - footer;
    }

    // The previous page is finished, footer included, before the new one is pushed. An endless
    // page gets its height in FinishPage.
    void NewPage(bool withHeader = true) {
        if (!out_.Pages.empty()) FinishPage();
        TPreparedPage page;
        page.Width = pageW_;
        page.Height = endless_ ? 0 : pageH_;
        out_.Pages.push_back(std::move(page));
        y_ = t_.Page.TopMargin;
        if (!withHeader) return;
        if (pageHeader_) Emit(*pageHeader_, y_), y_ += pageHeader_->Height;
        if (repeatHeader_) Emit(*repeatHeader_, y_), y_ += repeatHeader_->Height;
    }

    void FinishPage() {
        TPreparedPage& page = out_.Pages.back();
        if (endless_) {
            if (pageFooter_) Emit(*pageFooter_, y_), y_ += pageFooter_->Height;
            // The endless page's footer follows the content directly, and the page ends one bottom
            // margin below it.
            page.Height = y_ + t_.Page.BottomMargin;
        } else if (pageFooter_) {
            // On a fixed page the footer is pinned to the bottom, whatever space is left above it.
            Emit(*pageFooter_, pageH_ - t_.Page.BottomMargin - pageFooter_->Height);
        }
    }

    void Place(const TReportBand& band) {
        // With y 260, a band of 15 and a bottom of 272, a new page starts. A band on a page with
        // nothing below its headers is placed even if it overflows; otherwise a band taller than
        // the page would start empty page after empty page. The 1e-9 absorbs rounding of doubles.
        if (!endless_ && y_ + band.Height > Bottom() + 1e-9 && y_ > FirstY() + 1e-9) NewPage();
        Emit(band, y_);
        y_ += band.Height;
    }

    // The y at which the first band of a fresh page begins, below the page header and the repeated
    // header.
    double FirstY() const {
        double y = t_.Page.TopMargin;
        if (pageHeader_) y += pageHeader_->Height;
        if (repeatHeader_) y += repeatHeader_->Height;
        return y;
    }

    void Emit(const TReportBand& band, double top) {
        TPreparedPage& page = out_.Pages.back();
        for (const TReportObject& o : band.Objects) {
            // Object coordinates are relative to the left margin and the top of the band.
            TPreparedItem item = PreparedItemOf(o, QRectF(t_.Page.LeftMargin + o.X, top + o.Y, o.Width, o.Height));
            try {
                switch (o.Kind) {
                case ObjectKind::Text:
                    item.Text = Fill(o.Text, o.Format);
                    // A text waiting for the page count is fitted once the pages are counted.
                    if (!item.Text.contains(kTotalPagesMark)) TReportPainter::ShrinkToFit(item);
                    break;
                case ObjectKind::Barcode: {
                    const QString data = Fill(o.Text, o.Format);
                    item.Barcode = EncodeBarcode(o.Barcode, data.toStdString(), o.ShowText);
                    CheckBarsReadable(*item.Barcode, o.Barcode, item.Rect);
                    break;
                }
                case ObjectKind::Picture: item.Image = Picture(o); break;
                default: break;
                }
            } catch (const EReportError& e) {
                const std::string where = o.Name.empty() ? std::string(ObjectKindName(o.Kind)) : o.Name;
                throw EReportError(std::string(e.what()) + "（对象 " + where + "）");
            }
            page.Items.push_back(std::move(item));
        }
    }

    QImage Picture(const TReportObject& o) {
        std::string bytes = o.ImageData;
        // A data field replaces the stored image. Empty or undecodable bytes give a null image.
        if (!o.DataField.empty()) {
            const Value v = FieldValue(o.DataField);
            bytes = v.AsBytes();
        }
        QImage image;
        if (!bytes.empty()) image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()));
        return image;
    }

    // "table.field" → its value in the table's current row.
    Value FieldValue(const std::string& ref) {
        // The table is named before the first dot; the rest, unquoted, is the field name and may
        // contain further dots.
        const size_t dot = ref.find('.');
        if (dot == std::string::npos) throw EReportError("未知的字段 [" + ref + "]");
        const int table = d_.FindTable(Trim((ref.substr(0, dot))));
        if (table < 0) throw EReportError("未知的数据集 [" + ref + "]");
        const int field = d_.FindField(table, StripQuotes(ref.substr(dot + 1)));
        if (field < 0) throw EReportError("未知的字段 [" + ref + "]");
        return d_.Cell(table, current_[table], field);
    }

    bool IsFieldRef(const std::string& ref) const {
        const size_t dot = ref.find('.');
        // Only the table is checked here, so a known table with an unknown field ends up in
        // FieldValue's own error.
        return dot != std::string::npos && d_.FindTable(Trim((ref.substr(0, dot)))) >= 0;
    }

    const TReportVariable* FindVariable(const std::string& name) const {
        // The first variable whose name matches, ignoring case, wins.
        for (const TReportVariable& v : t_.Variables)
            if (EqualsNoCase(v.Name, name)) return &v;
        return nullptr;
    }

    Value Sum(const std::string& ref) {
        const size_t dot = ref.find('.');
        const int table = dot == std::string::npos ? -1 : d_.FindTable(Trim((ref.substr(0, dot))));
        if (table < 0) throw EReportError("未知的字段 [SUM(" + ref + ")]");
        const int field = d_.FindField(table, StripQuotes(ref.substr(dot + 1)));
        if (field < 0) throw EReportError("未知的字段 [SUM(" + ref + ")]");
        const std::vector<int> rows = RowsForAggregate(table);
        // Integers, money and figures of up to four decimals (a money column kept as doubles) add up exactly, so
        // a total ending in half a fen rounds as the amount in words does; other doubles are added as doubles.
        bool exactly = true;
        int64_t exact = 0;   // ten-thousandths
        double approx = 0;
        // Past what the units hold the sum goes on as doubles.
        const auto add = [&](int64_t units) { exactly = !__builtin_add_overflow(exact, units, &exact); };
        for (int r : rows) {
            const Value v = d_.Cell(table, r, field);
            if (v.IsNull()) continue;
            // approx takes every value, so a fall back to doubles in the middle of the loop still
            // has a complete sum.
            approx += v.AsFloat();
            if (!exactly) continue;
            if (v.kind() == Value::Kind::Currency) {
                add(v.AsCurrency().Units());
            } else if (v.kind() == Value::Kind::Int) {
                int64_t units = 0;
                exactly = !__builtin_mul_overflow(v.AsInteger(), Currency::Scale, &units);
                if (exactly) add(units);
            } else {
                const double d = v.AsFloat();
                // A double counts only if converting it to Currency and back gives the same
                // double, and its size is below 1e14.
                exactly = std::fabs(d) < 1e14 && Currency::FromDouble(d).ToDouble() == d;
                if (exactly) add(Currency::FromDouble(d).Units());
            }
        }
        // A column that is all null sums to a Currency zero.
        return exactly ? Value(Currency::FromUnits(exact)) : Value(approx);
    }

    std::vector<int> RowsForAggregate(int table) {
        // Inside a master band's run, that band's table aggregates over the current group's rows
        // or all its rows. Any other table uses the rows d_.Rows gives for the current rows.
        if (table == activeTable_) return sumRows_.empty() ? allRows_ : sumRows_;
        return d_.Rows(table, current_);
    }

    Value Reference(const std::string& rawRef, bool& isText) {
        isText = false;
        const std::string ref = Trim(rawRef);
        // The resolution order is system variables, SUM, COUNT, template variables, then fields,
        // so a variable shadows a field with the same spelling.
        switch (FindSystemVariable(ref)) {
        case SystemVariable::Page: return Value(int64_t(out_.Pages.size()));
        case SystemVariable::Line: return Value(int64_t(line_));
        case SystemVariable::TotalPages:   // Fill puts a mark in its place, filled in when the pages are counted
        case SystemVariable::None: break;
        }
        // "SUM( order.amount )" passes "order.amount" to Sum.
        if (StartsWithNoCase(ref, "SUM(") && ref.back() == ')') return Sum(Trim((ref.substr(4, ref.size() - 5))));
        if (StartsWithNoCase(ref, "COUNT(") && ref.back() == ')') {
            const int table = d_.FindTable(Trim((ref.substr(6, ref.size() - 7))));
            if (table < 0) throw EReportError("未知的数据集 [" + ref + "]");
            return Value(int64_t(RowsForAggregate(table).size()));
        }
        if (const TReportVariable* v = FindVariable(ref)) {
            // A variable's value is inserted as a string and is not put through the object's
            // format.
            isText = true;
            return Value(v->Value);
        }
        if (IsFieldRef(ref)) return FieldValue(ref);
        throw EReportError("未知的变量或字段 [" + ref + "]");
    }

    QString Fill(const std::string& text, const std::string& format) {
        std::string out;
        // Only the values of references are formatted; literal text is copied as written.
        const bool whole = ScanReferences(text, [&](std::string_view literal) { out += literal; },
                                          [&](const std::string& ref) {
            if (FindSystemVariable(ref) == SystemVariable::TotalPages) {
                out += kTotalPagesMark.toStdString();
                return;
            }
            bool isText = false;
            const Value v = Reference(ref, isText);
            out += isText ? v.AsString() : FormatReportValue(v, format);
        });
        // An unclosed "[" fails the object, and Emit adds the object's name to the message.
        if (!whole) throw EReportError("报表表达式缺少 \"]\"：" + text);
        return QString::fromStdString(out);
    }

    const TReportTemplate& t_;
    const TReportData& d_;
    TPreparedReport out_;
    std::vector<int> current_;
    // allRows_ holds the active master band's rows; sumRows_ holds the current group's rows, or is
    // empty outside a group footer.
    std::vector<int> allRows_, sumRows_;
    int activeTable_ = -1;
    int line_ = 0;
    // The constructor overwrites these page sizes from the template.
    double pageW_ = 210, pageH_ = 297, y_ = 0;
    bool endless_ = false;
    const TReportBand* pageHeader_ = nullptr;
    const TReportBand* pageFooter_ = nullptr;
    const TReportBand* repeatHeader_ = nullptr;
};

}  // namespace

TPreparedReport TReportEngine::Prepare(const TReportTemplate& report, const TReportData& data, const std::string& name) {
    // The name is set on the result after Run, so the builder never reads it.
    TPreparedReport r = TBuilder(report, data).Run();
    r.Name = name;
    return r;
}
