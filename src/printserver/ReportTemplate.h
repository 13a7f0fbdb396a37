#pragma once
// A report template: page set-up, bands and the objects on them, and the template's own variables.
// Stored as XML (root "DumoReport", attribute "version"); all positions and sizes are millimetres.
#include <string>
#include <vector>

enum class BandType { ReportTitle, PageHeader, Header, GroupHeader, MasterData, GroupFooter, Footer,
                      ReportSummary, PageFooter };
enum class ObjectKind { Text, Line, Rect, Picture, Barcode };
enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };
enum class BarcodeType { Code128, EAN13, QR };

// Frame sides as bits.
inline constexpr int kFrameLeft = 1, kFrameTop = 2, kFrameRight = 4, kFrameBottom = 8, kFrameAll = 15;

struct TReportFont {
    std::string Family = "Noto Sans CJK SC";
    double Size = 9;          // points
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    friend bool operator==(const TReportFont&, const TReportFont&) = default;
};

struct TReportObject {
    ObjectKind Kind = ObjectKind::Text;
    std::string Name;
    double X = 0, Y = 0, Width = 30, Height = 5;
    // Text: literal text with [dataset.field], [variable], [SUM(dataset.field)], [COUNT(dataset)],
    // [行号], [页码], [总页数] references (or [Line], [Page], [TotalPages]). Barcode: the data, with the
    // same references.
    std::string Text;
    TReportFont Font;
    HAlign Align = HAlign::Left;
    VAlign VAlignment = VAlign::Center;
    bool WordWrap = false;
    std::string Format;       // "0.00", "#,##0.00", "yyyy-MM-dd" ... for numbers and dates
    int Frame = 0;            // kFrame* bits
    double FrameWidth = 0.2;  // also the pen of lines and rectangles
    BarcodeType Barcode = BarcodeType::Code128;
    bool ShowText = true;     // barcode: human-readable text under linear codes
    std::string DataField;    // picture: "dataset.field" of a blob holding the image
    std::string ImageData;    // picture: embedded image bytes (PNG/JPEG)
    friend bool operator==(const TReportObject&, const TReportObject&) = default;
};

struct TReportBand {
    BandType Type = BandType::MasterData;
    std::string Name;
    double Height = 10;
    std::string DataSet;      // MasterData, Header, GroupHeader, GroupFooter, Footer: the table it belongs to
    std::string Condition;    // GroupHeader/GroupFooter: the expression whose change starts a new group
    bool StartNewPage = false;    // MasterData: every row after the first starts a page
    bool ReprintOnNewPage = false; // Header: repeated at the top of every page its table continues on
    std::vector<TReportObject> Objects;
    friend bool operator==(const TReportBand&, const TReportBand&) = default;
};

struct TPageSetup {
    std::string Paper = "A4";     // preset name, informative; Width/Height rule
    double Width = 210, Height = 297;   // Height 0: endless roll paper, as long as its content
    double LeftMargin = 10, TopMargin = 10, RightMargin = 10, BottomMargin = 10;
    bool Landscape = false;       // Width/Height are swapped when painting
    friend bool operator==(const TPageSetup&, const TPageSetup&) = default;
};

struct TReportVariable {
    std::string Name;
    std::string Value;
    friend bool operator==(const TReportVariable&, const TReportVariable&) = default;
};

// Named paper presets offered by page set-up.
struct TPaperPreset { const char* Name; double Width; double Height; };
const std::vector<TPaperPreset>& PaperPresets();

class TReportTemplate {
public:
    static constexpr int kVersion = 1;
    static constexpr const char* kVariableCategory = " 单项数据";

    TPageSetup Page;
    std::vector<TReportBand> Bands;
    std::vector<TReportVariable> Variables;
    int Copies = 1;

    bool IsEmpty() const { return Bands.empty(); }
    // Effective page size after orientation.
    double PageWidth() const;
    double PageHeight() const;

    // EReportError on text that is not a template of a version this build reads.
    static TReportTemplate FromXml(const std::string& bytes);
    std::string ToXml() const;

    friend bool operator==(const TReportTemplate&, const TReportTemplate&) = default;
};

const char* BandTypeName(BandType t);
bool BandTypeFromName(const std::string& name, BandType& out);
const char* ObjectKindName(ObjectKind k);
const char* BarcodeTypeName(BarcodeType t);
bool BarcodeTypeFromName(const std::string& name, BarcodeType& out);
