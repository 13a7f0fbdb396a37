#pragma once
// The texts printed above and below a grid are kept as small RTF files in the report folder. This reads
// the part of RTF such files use: paragraphs and their alignment, bold, italic, underline and font size, and
// the characters in any of RTF's spellings (GBK bytes as \'xx, Unicode as \uN, escaped braces). Tables of
// fonts, colours and styles, pictures and the other destinations are passed over.
#include <string>
#include <string_view>
#include <vector>

#include "core/Errors.h"

enum class TRtfAlign { Left, Center, Right, Justify };

struct TRtfRun {
    std::string Text;      // UTF-8
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    int HalfPoints = 0;    // font size in half points; 0: the reader's default
    bool operator==(const TRtfRun&) const = default;
};

struct TRtfParagraph {
    TRtfAlign Align = TRtfAlign::Left;
    std::vector<TRtfRun> Runs;   // neighbours of one format are one run
    std::string PlainText() const;
};

// A file that is no RTF, or whose groups do not close, raises this with the reason.
class ERtfError : public EDumoError {
public:
    using EDumoError::EDumoError;
};

std::vector<TRtfParagraph> ReadRtf(std::string_view rtf);
