// The RTF texts printed above and below a grid: what a word processor writes for such a header, read into
// paragraphs of formatted runs, and files that are no RTF or are cut short refused with a reason.
#include <gtest/gtest.h>

#include "core/RtfText.h"

namespace {

std::string Texts(const std::vector<TRtfParagraph>& ps)
{
    std::string all;
    for (size_t i = 0; i < ps.size(); ++i) {
        if (i > 0) all += '|';
        all += ps[i].PlainText();
    }
    return all;
}

TEST(RtfText, CharactersInEveryOfTheirSpellings)
{
    struct Case {
        const char* rtf;
        const char* text;   // paragraphs joined by "|"
    } cases[] = {
        {R"({\rtf1\ansi\ansicpg936 \'b2\'c9\'b9\'ba\'b5\'a5\par})", "采购单"},   // the last \par opens no empty line
        {R"({\rtf1 \u37319?\u36141?\par})", "采购"},                       // \uN with its stand-in skipped
        {R"({\rtf1\uc2 \u21333\'b5\'a5 x})", "单 x"},                         // \uc2: a GBK pair stands in
        {R"({\rtf1\uc0 \u-3913 a})", "\xef\x82\xb7" "a"},                    // negative: above 32767
        {R"({\rtf1 \u55357?\u56832?})", "\xf0\x9f\x98\x80"},                 // a surrogate pair
        {R"({\rtf1 a\{b\}c\\d})", "a{b}c\\d"},
        {R"({\rtf1 one\line two\tab three})", "one\ntwo\tthree"},
        {R"({\rtf1 [title]\par [header]\par})", "[title]|[header]"},
        {"{\\rtf1 \xb2\xc9\xb9\xba}", "采购"},                                // GBK bytes unescaped
        {"{\\rtf1 a\r\nb\\\r\nc}", "ab|c"},                                   // line ends are no text; \<CR> is \par
        {R"({\rtf1 \par\par end})", "||end"},                                 // empty paragraphs stay
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rtf);
        EXPECT_EQ(Texts(ReadRtf(c.rtf)), c.text);
    }
}

TEST(RtfText, TablesPicturesAndUnknownDestinationsArePassedOver)
{
    const char* rtf = R"({\rtf1\ansi\ansicpg936\deff0{\fonttbl{\f0\fnil\fcharset134 \'cb\'ce\'cc\'e5;}}
{\colortbl ;\red255\green0\blue0;}{\*\generator Msftedit 5.41;}{\stylesheet{\s0 Normal;}}
{\info{\author someone}}{\*\unknowndest text}\viewkind4\uc1\pard\lang2052\f0\fs20 shown{\pict\pngblip 89504e47}
{\*\bkmkstart here}x\bin3 {}}y\par
})";
    const auto ps = ReadRtf(rtf);
    ASSERT_EQ(ps.size(), 1u);
    EXPECT_EQ(ps[0].PlainText(), "shownxy");
}

TEST(RtfText, FormatOfRunsAndAlignmentOfParagraphs)
{
    const char* rtf = R"({\rtf1\pard\qc\b\fs36 [title]\b0\fs18\par
\pard\ql plain {\i italic} \ul under\ulnone{\b\i bold italic}\par
\pard\qr right\par\pard\qj\plain justified})";
    const auto ps = ReadRtf(rtf);
    ASSERT_EQ(ps.size(), 4u);
    EXPECT_EQ(ps[0].Align, TRtfAlign::Center);
    EXPECT_EQ(ps[0].Runs, (std::vector<TRtfRun>{{"[title]", true, false, false, 36}}));
    EXPECT_EQ(ps[1].Align, TRtfAlign::Left);
    EXPECT_EQ(ps[1].Runs, (std::vector<TRtfRun>{{"plain ", false, false, false, 18},
                                                 {"italic", false, true, false, 18},
                                                 {" ", false, false, false, 18},
                                                 {"under", false, false, true, 18},
                                                 {"bold italic", true, true, false, 18}}));
    EXPECT_EQ(ps[2].Align, TRtfAlign::Right);
    EXPECT_EQ(ps[3].Align, TRtfAlign::Justify);
    EXPECT_EQ(ps[3].Runs, (std::vector<TRtfRun>{{"justified", false, false, false, 0}}));
}

TEST(RtfText, FilesThatAreNoRtfOrAreCutShortAreRefusedWithAReason)
{
    const char* bad[] = {
        "",
        "plain text, no RTF",
        "<html>{\\rtf1}</html>",
        "{\\rtf1 never closed\\par",
        "{\\rtf1 {inner} \\par",
        "{\\rtf1 bad hex \\'g1}",
        "{\\rtf1 cut \\'b}",
        "{\\rtf1 ends with \\",
        "{\\rtf1 \\'ff\\'ff}",   // bytes that are no GBK character
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        try {
            ReadRtf(text);
            ADD_FAILURE() << "accepted";
        } catch (const ERtfError& e) {
            EXPECT_STRNE(e.what(), "");
        }
    }
    // A stray closing brace after the document ends it; what follows is not read.
    EXPECT_EQ(Texts(ReadRtf("{\\rtf1 done}} trailing")), "done");
}

}  // namespace
