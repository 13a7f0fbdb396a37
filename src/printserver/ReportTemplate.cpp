/*
 * Reads and writes report templates as XML through pugixml, and maps enum values to and from the
 * names used in that XML. FromXml checks the root element and its version, then builds the page
 * set-up, the variables and the bands, reading each element inside a band as an object through
 * ReadObject. ToXml writes the same structure back, and WriteObject leaves out attributes that
 * equal their defaults or do not apply to the object's kind. Reading and writing both use the name
 * tables below, so an entry added to a table is handled in both directions. Unknown band, object,
 * alignment or barcode names stop reading with an EReportError.
 */
#include "printserver/ReportTemplate.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <sstream>

#include "core/Codec.h"
#include "printserver/ReportError.h"

namespace {

// One enum value with its XML name; the tables below are searched linearly in both directions.
struct NamePair { int value; const char* name; };

const NamePair kBandNames[] = {
    {int(BandType::ReportTitle), "ReportTitle"},   {int(BandType::PageHeader), "PageHeader"},
    {int(BandType::Header), "Header"},             {int(BandType::GroupHeader), "GroupHeader"},
    {int(BandType::MasterData), "MasterData"},     {int(BandType::GroupFooter), "GroupFooter"},
    {int(BandType::Footer), "Footer"},             {int(BandType::ReportSummary), "ReportSummary"},
    {int(BandType::PageFooter), "PageFooter"},
};
const NamePair kKindNames[] = {
    {int(ObjectKind::Text), "Text"},       {int(ObjectKind::Line), "Line"}, {int(ObjectKind::Rect), "Rect"},
    {int(ObjectKind::Picture), "Picture"}, {int(ObjectKind::Barcode), "Barcode"},
};
const NamePair kBarcodeNames[] = {
    {int(BarcodeType::Code128), "Code128"}, {int(BarcodeType::EAN13), "EAN13"}, {int(BarcodeType::QR), "QR"},
};
const NamePair kHAlignNames[] = {{int(HAlign::Left), "left"}, {int(HAlign::Center), "center"}, {int(HAlign::Right), "right"}};
const NamePair kVAlignNames[] = {{int(VAlign::Top), "top"}, {int(VAlign::Center), "center"}, {int(VAlign::Bottom), "bottom"}};

// A value not found in the table falls back to the table's first name, so writing never produces
// an empty name; for example, an HAlign missing from the table is written as "left".
template <size_t N>
const char* NameOf(const NamePair (&table)[N], int value) {
    for (const auto& p : table)
        if (p.value == value) return p.name;
    return table[0].name;
}

// The match is exact and case-sensitive; when nothing matches, out is left untouched and the
// result is false.
template <size_t N>
bool ValueOf(const NamePair (&table)[N], const char* name, int& out) {
    for (const auto& p : table)
        if (std::strcmp(p.name, name) == 0) { out = p.value; return true; }
    return false;
}

// A missing attribute gives the fallback, but a present attribute with an unknown name throws, so
// a misspelt value is reported rather than read as the default.
template <size_t N, typename E>
E ReadEnum(const pugi::xml_node& n, const char* attr, const NamePair (&table)[N], E fallback) {
    pugi::xml_attribute a = n.attribute(attr);
    if (!a) return fallback;
    int v = 0;
    if (!ValueOf(table, a.value(), v))
        throw EReportError(std::string("报表模板无效：") + n.name() + " 的 " + attr + " 值 \"" + a.value() + "\" 未知");
    return static_cast<E>(v);
}

// Each of l, t, r and b sets its side bit; other characters are ignored and repeats do no harm, so
// "ltrb" and "bltr" both give 15 (kFrameAll) and "" gives 0.
int FrameFromText(const std::string& s) {
    int f = 0;
    for (char c : s) {
        if (c == 'l') f |= kFrameLeft;
        else if (c == 't') f |= kFrameTop;
        else if (c == 'r') f |= kFrameRight;
        else if (c == 'b') f |= kFrameBottom;
    }
    return f;
}

// Sides are always written in the order l, t, r, b, so a frame read and written again comes out in
// that order; 0 gives an empty string, which SetStr then leaves out.
std::string FrameToText(int f) {
    std::string s;
    if (f & kFrameLeft) s += 'l';
    if (f & kFrameTop) s += 't';
    if (f & kFrameRight) s += 'r';
    if (f & kFrameBottom) s += 'b';
    return s;
}

// Defaults are left out when writing, so templates stay short and readable.
std::string NumText(double v) {
    // std::to_chars without a format writes the shortest text that reads back to the same double,
    // so 215.9 stays "215.9" and 10.0 becomes "10"; 32 bytes are enough for that form.
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}
void SetNum(pugi::xml_node n, const char* name, double v) { n.append_attribute(name).set_value(NumText(v).c_str()); }
// The comparison is exact, so only a value equal to the default is left out.
void SetNum(pugi::xml_node n, const char* name, double v, double def) {
    if (v != def) SetNum(n, name, v);
}
void SetStr(pugi::xml_node n, const char* name, const std::string& v, const std::string& def = {}) {
    if (v != def) n.append_attribute(name).set_value(v.c_str());
}
// Written as 1 or 0, which as_bool reads back.
void SetBool(pugi::xml_node n, const char* name, bool v, bool def) {
    if (v != def) n.append_attribute(name).set_value(v ? 1 : 0);
}

// The element name selects the kind, so an unknown element inside a band throws. Every attribute
// is read whatever the kind, with the same defaults the writer leaves out; missing w and h keep
// TReportObject's defaults of 30 and 5. A picture's content is base64 image data, a text's or
// barcode's content is its text, and content of other kinds is ignored.
TReportObject ReadObject(const pugi::xml_node& n) {
    TReportObject o;
    int kind = 0;
    if (!ValueOf(kKindNames, n.name(), kind))
        throw EReportError(std::string("报表模板无效：未知的对象类型 ") + n.name());
    o.Kind = static_cast<ObjectKind>(kind);
    o.Name = n.attribute("name").value();
    o.X = n.attribute("x").as_double(0);
    o.Y = n.attribute("y").as_double(0);
    o.Width = n.attribute("w").as_double(o.Width);
    o.Height = n.attribute("h").as_double(o.Height);
    // A default-built font supplies the family and size for missing attributes, so these always
    // match the defaults WriteObject compares against.
    TReportFont def;
    o.Font.Family = n.attribute("font").as_string(def.Family.c_str());
    o.Font.Size = n.attribute("size").as_double(def.Size);
    o.Font.Bold = n.attribute("bold").as_bool(false);
    o.Font.Italic = n.attribute("italic").as_bool(false);
    o.Font.Underline = n.attribute("underline").as_bool(false);
    o.Align = ReadEnum(n, "align", kHAlignNames, HAlign::Left);
    o.VAlignment = ReadEnum(n, "valign", kVAlignNames, VAlign::Center);
    o.WordWrap = n.attribute("wrap").as_bool(false);
    o.Format = n.attribute("format").value();
    o.Frame = FrameFromText(n.attribute("frame").value());
    o.FrameWidth = n.attribute("frameWidth").as_double(0.2);
    // The barcode type is read for every kind, so an unknown type attribute on any object throws.
    o.Barcode = ReadEnum(n, "type", kBarcodeNames, BarcodeType::Code128);
    o.ShowText = n.attribute("showText").as_bool(true);
    o.DataField = n.attribute("field").value();
    if (o.Kind == ObjectKind::Picture) {
        std::string b64 = n.child_value();
        if (!b64.empty()) o.ImageData = Base64Decode(b64);
    } else if (o.Kind == ObjectKind::Text || o.Kind == ObjectKind::Barcode) {
        o.Text = n.child_value();
    }
    return o;
}

// Position and size are always written. Font attributes are written only for text and barcodes;
// alignment, wrap, format and frame only for text; the barcode type for every barcode, even at its
// default.
void WriteObject(pugi::xml_node parent, const TReportObject& o) {
    pugi::xml_node n = parent.append_child(ObjectKindName(o.Kind));
    SetStr(n, "name", o.Name);
    SetNum(n, "x", o.X);
    SetNum(n, "y", o.Y);
    SetNum(n, "w", o.Width);
    SetNum(n, "h", o.Height);
    if (o.Kind == ObjectKind::Text || o.Kind == ObjectKind::Barcode) {
        TReportFont def;
        SetStr(n, "font", o.Font.Family, def.Family);
        SetNum(n, "size", o.Font.Size, def.Size);
        SetBool(n, "bold", o.Font.Bold, false);
        SetBool(n, "italic", o.Font.Italic, false);
        SetBool(n, "underline", o.Font.Underline, false);
    }
    if (o.Kind == ObjectKind::Text) {
        SetStr(n, "align", NameOf(kHAlignNames, int(o.Align)), "left");
        SetStr(n, "valign", NameOf(kVAlignNames, int(o.VAlignment)), "center");
        SetBool(n, "wrap", o.WordWrap, false);
        SetStr(n, "format", o.Format);
        SetStr(n, "frame", FrameToText(o.Frame));
    }
    // Written for every kind whenever it is not 0.2, since it is also the pen width of lines and
    // rectangles.
    SetNum(n, "frameWidth", o.FrameWidth, 0.2);
    if (o.Kind == ObjectKind::Barcode) {
        n.append_attribute("type").set_value(BarcodeTypeName(o.Barcode));
        SetBool(n, "showText", o.ShowText, true);
    }
    // A picture writes its data field and its embedded image; any other kind writes its text as
    // element content, where ReadObject finds it again through child_value.
    if (o.Kind == ObjectKind::Picture) {
        SetStr(n, "field", o.DataField);
        if (!o.ImageData.empty()) {
            std::string b64 = Base64Encode(o.ImageData);
            n.append_child(pugi::node_pcdata).set_value(b64.c_str());
        }
    } else if (!o.Text.empty()) {
        n.append_child(pugi::node_pcdata).set_value(o.Text.c_str());
    }
}

}  // namespace

const std::vector<TPaperPreset>& PaperPresets() {
    // Built once on the first call. Sizes are millimetres, and a height of 0 marks roll paper in
    // the same way as TPageSetup does.
    static const std::vector<TPaperPreset> presets = {
        {"A4", 210, 297},        {"A5", 148, 210},         {"B5", 176, 250},       {"Letter", 215.9, 279.4},
        {"241x140", 241, 140},   {"Roll80", 80, 0},        {"Roll58", 58, 0},      {"Label60x40", 60, 40},
        {"Label40x30", 40, 30},  {"Label50x30", 50, 30},
    };
    return presets;
}

const char* BandTypeName(BandType t) { return NameOf(kBandNames, int(t)); }
bool BandTypeFromName(const std::string& name, BandType& out) {
    int v = 0;
    if (!ValueOf(kBandNames, name.c_str(), v)) return false;
    out = static_cast<BandType>(v);
    return true;
}
const char* ObjectKindName(ObjectKind k) { return NameOf(kKindNames, int(k)); }
const char* BarcodeTypeName(BarcodeType t) { return NameOf(kBarcodeNames, int(t)); }
bool BarcodeTypeFromName(const std::string& name, BarcodeType& out) {
    int v = 0;
    if (!ValueOf(kBarcodeNames, name.c_str(), v)) return false;
    out = static_cast<BarcodeType>(v);
    return true;
}

// Landscape swaps the sides only when there is a height, so roll paper keeps its width across: 80
// × 0 in landscape stays 80 wide and 0 high.
double TReportTemplate::PageWidth() const { return Page.Landscape && Page.Height > 0 ? Page.Height : Page.Width; }
double TReportTemplate::PageHeight() const { return Page.Landscape && Page.Height > 0 ? Page.Width : Page.Height; }

TReportTemplate TReportTemplate::FromXml(const std::string& bytes) {
    pugi::xml_document doc;
    // Parsed as UTF-8; a parse failure throws with pugixml's description of the error.
    pugi::xml_parse_result ok = doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!ok) throw EReportError(std::string("报表模板无法读取：") + ok.description());
    pugi::xml_node root = doc.child("DumoReport");
    if (!root) throw EReportError("报表模板无法读取：不是 DumoPrint 报表模板");
    // A missing version reads as 0 and is refused along with any version above kVersion.
    int version = root.attribute("version").as_int(0);
    if (version < 1 || version > kVersion)
        throw EReportError("报表模板无法读取：不支持的模板版本 " + std::to_string(version));

    TReportTemplate t;
    // A copies value below 1, or a missing one, becomes 1.
    t.Copies = std::max(1, root.attribute("copies").as_int(1));
    // Without a Page element the set-up keeps TPageSetup's defaults; with one, each missing
    // attribute takes the same default values. The width must be positive, while a height of 0 is
    // allowed for roll paper.
    if (pugi::xml_node p = root.child("Page")) {
        t.Page.Paper = p.attribute("paper").as_string("");
        t.Page.Width = p.attribute("width").as_double(210);
        t.Page.Height = p.attribute("height").as_double(297);
        t.Page.LeftMargin = p.attribute("left").as_double(10);
        t.Page.TopMargin = p.attribute("top").as_double(10);
        t.Page.RightMargin = p.attribute("right").as_double(10);
        t.Page.BottomMargin = p.attribute("bottom").as_double(10);
        // Only the exact text "landscape" sets landscape; anything else is portrait.
        t.Page.Landscape = std::string(p.attribute("orientation").as_string("portrait")) == "landscape";
        if (t.Page.Width <= 0 || t.Page.Height < 0)
            throw EReportError("报表模板无效：纸张尺寸不正确");
    }
    // Variables keep document order; a missing Variables element gives none, because children of
    // an empty node yield nothing.
    for (pugi::xml_node v : root.child("Variables").children("Variable"))
        t.Variables.push_back({v.attribute("name").value(), v.attribute("value").value()});
    // Only Band children of the root are read, and they are kept in document order.
    for (pugi::xml_node b : root.children("Band")) {
        TReportBand band;
        if (!BandTypeFromName(b.attribute("type").value(), band.Type))
            throw EReportError(std::string("报表模板无效：未知的区域类型 ") + b.attribute("type").value());
        band.Name = b.attribute("name").value();
        band.Height = b.attribute("height").as_double(10);
        band.DataSet = b.attribute("dataset").value();
        band.Condition = b.attribute("condition").value();
        band.StartNewPage = b.attribute("startNewPage").as_bool(false);
        band.ReprintOnNewPage = b.attribute("reprint").as_bool(false);
        if (band.Height < 0) throw EReportError("报表模板无效：区域高度不正确");
        // Only element children become objects, so comments and whitespace text inside a band are
        // skipped.
        for (pugi::xml_node o : b.children())
            if (o.type() == pugi::node_element) band.Objects.push_back(ReadObject(o));
        t.Bands.push_back(std::move(band));
    }
    return t;
}

// Writes an XML declaration and the root with kVersion. Page is always written in full, except
// that an empty paper name and portrait orientation are left out; copies are written only when not
// 1, and Variables only when there are any.
std::string TReportTemplate::ToXml() const {
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version").set_value("1.0");
    decl.append_attribute("encoding").set_value("UTF-8");
    pugi::xml_node root = doc.append_child("DumoReport");
    root.append_attribute("version").set_value(kVersion);
    if (Copies != 1) root.append_attribute("copies").set_value(Copies);
    pugi::xml_node p = root.append_child("Page");
    SetStr(p, "paper", Page.Paper);
    SetNum(p, "width", Page.Width);
    SetNum(p, "height", Page.Height);
    SetNum(p, "left", Page.LeftMargin);
    SetNum(p, "top", Page.TopMargin);
    SetNum(p, "right", Page.RightMargin);
    SetNum(p, "bottom", Page.BottomMargin);
    if (Page.Landscape) p.append_attribute("orientation").set_value("landscape");
    if (!Variables.empty()) {
        pugi::xml_node vars = root.append_child("Variables");
        for (const auto& v : Variables) {
            pugi::xml_node n = vars.append_child("Variable");
            n.append_attribute("name").set_value(v.Name.c_str());
            n.append_attribute("value").set_value(v.Value.c_str());
        }
    }
    for (const auto& band : Bands) {
        pugi::xml_node b = root.append_child("Band");
        b.append_attribute("type").set_value(BandTypeName(band.Type));
        SetStr(b, "name", band.Name);
        // Band height is always written, even at the reader's default of 10.
        SetNum(b, "height", band.Height);
        SetStr(b, "dataset", band.DataSet);
        SetStr(b, "condition", band.Condition);
        SetBool(b, "startNewPage", band.StartNewPage, false);
        SetBool(b, "reprint", band.ReprintOnNewPage, false);
        for (const auto& o : band.Objects) WriteObject(b, o);
    }
    std::ostringstream out;
    // Indented with two spaces and encoded as UTF-8, the form FromXml reads back.
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}
