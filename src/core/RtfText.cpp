#include "core/RtfText.h"

#include <cctype>
#include <charconv>
#include <optional>

#include "core/Codec.h"

std::string TRtfParagraph::PlainText() const
{
    std::string text;
    for (const TRtfRun& r : Runs) text += r.Text;
    return text;
}

namespace {

struct TCharFormat {
    bool Bold = false, Italic = false, Underline = false;
    int HalfPoints = 0;
    bool operator==(const TCharFormat&) const = default;
};

struct TGroupState {
    TCharFormat Format;
    bool Skip = false;   // inside a destination whose text is not shown
    int UnicodeSkip = 1; // \ucN: characters that stand in for each \uN
};

// Destinations whose content is no text of the document.
bool IsSkippedDestination(std::string_view word)
{
    static constexpr std::string_view kWords[] = {
        "fonttbl",  "colortbl",  "stylesheet", "info",      "pict",       "header",     "footer",     "headerl",
        "headerr",  "headerf",   "footerl",    "footerr",   "footerf",    "listtable",  "listoverridetable",
        "rsidtbl",  "generator", "themedata",  "colorschememapping", "latentstyles", "datastore", "xmlnstbl",
        "fldinst",  "object",    "filetbl",    "revtbl",    "pgdsctbl",   "footnote",   "annotation", "bkmkstart",
        "bkmkend",  "nonshppict", "shp",       "mmathPr",   "wgrffmtfilter", "userprops", "docvar"};
    for (std::string_view w : kWords)
        if (w == word) return true;
    return false;
}

// Example: U+4E2D gives the three bytes E4 B8 AD.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

class TRtfReader {
public:
    explicit TRtfReader(std::string_view rtf) : s_(rtf) {}

    std::vector<TRtfParagraph> Read()
    {
        size_t start = 0;
        while (start < s_.size() && std::isspace(static_cast<unsigned char>(s_[start]))) ++start;
        // Leading white space is allowed; pos_ then starts on the opening brace, so the outer
        // group is pushed like any other and the stack stays non-empty until its close.
        if (s_.substr(start, 5) != "{\\rtf") throw ERtfError("不是RTF格式的文件");
        pos_ = start;
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            // Flush before the push, so pending text keeps the outer format; destinationStart_
            // lets the group's first control mark it a destination.
            if (c == '{') {
                Flush();
                stack_.push_back(state_);
                ++pos_;
                destinationStart_ = true;
            } else if (c == '}') {
                Flush();
                if (stack_.empty()) throw ERtfError("RTF文件的括号不配对");
                state_ = stack_.back();
                stack_.pop_back();
                ++pos_;
                pendingSkip_ = 0;
                if (stack_.empty()) break;   // the end of the document; anything after it is not read
            } else if (c == '\\') {
                ControlSymbolOrWord();
            } else if (c == '\r' || c == '\n') {
                ++pos_;
            } else {
                ++pos_;
                destinationStart_ = false;
                if (SkipFallback()) continue;
                if (!state_.Skip) pendingBytes_ += c;
            }
        }
        if (!stack_.empty()) throw ERtfError("RTF文件不完整：括号没有闭合");
        EndParagraph(false);
        return std::move(paragraphs_);
    }

private:
    // After \uN the next UnicodeSkip characters (a \'xx counts as one) stand in for readers without Unicode.
    bool SkipFallback()
    {
        if (pendingSkip_ == 0) return false;
        --pendingSkip_;
        return true;
    }

    void ControlSymbolOrWord()
    {
        ++pos_;   // the backslash
        if (pos_ >= s_.size()) throw ERtfError("RTF文件不完整：以反斜杠结束");
        const char c = s_[pos_];
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            ++pos_;
            ControlSymbol(c);
            return;
        }
        const size_t wordStart = pos_;
        while (pos_ < s_.size() && std::isalpha(static_cast<unsigned char>(s_[pos_]))) ++pos_;
        const std::string_view word = s_.substr(wordStart, pos_ - wordStart);
        std::optional<int> param;
        const size_t numStart = pos_;
        // Example: \fs24 gives word fs and 24; \b has no number, which ControlWord reads as 1, so
        // \b0 alone turns bold off. A lone minus sign or an overflowing number fails from_chars
        // and raises.
        if (pos_ < s_.size() && (s_[pos_] == '-' || std::isdigit(static_cast<unsigned char>(s_[pos_])))) {
            ++pos_;
            while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
            int value = 0;
            const auto [end, ec] = std::from_chars(s_.data() + numStart, s_.data() + pos_, value);
            if (ec != std::errc() || end != s_.data() + pos_) throw ERtfError("RTF文件中的数值不正确：\\" + std::string(word));
            param = value;
        }
        if (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;   // the delimiter belongs to the word
        ControlWord(word, param);
    }

    void ControlSymbol(char c)
    {
        const bool first = destinationStart_;
        destinationStart_ = false;
        switch (c) {
        case '\\':
        case '{':
        case '}':
            if (SkipFallback()) return;
            if (!state_.Skip) pendingBytes_ += c;
            return;
        case '\'': {
            // GBK characters arrive as two \'xx bytes, so each byte joins pendingBytes_ and is
            // decoded with its neighbours at Flush; a \'xx counts as one fallback character.
            if (pos_ + 2 > s_.size()) throw ERtfError("RTF文件不完整：\\'后缺少两位十六进制数");
            int byte = 0;
            const auto [end, ec] = std::from_chars(s_.data() + pos_, s_.data() + pos_ + 2, byte, 16);
            if (ec != std::errc() || end != s_.data() + pos_ + 2) throw ERtfError("RTF文件中的\\'后不是十六进制数");
            pos_ += 2;
            if (SkipFallback()) return;
            if (!state_.Skip) pendingBytes_ += static_cast<char>(byte);
            return;
        }
        case '*':
            // Only \* opening a group, as in {\*\foo ...}, hides that group.
            if (first) state_.Skip = true;   // an optional destination this reader does not know
            return;
        case '~':
            Text("\u00A0");
            return;
        case '_':
            Text("-");
            return;
        case '\r':
        case '\n':
            EndParagraph(true);
            return;
        default:
            return;   // \- optional hyphen and the like
        }
    }

    void ControlWord(std::string_view word, std::optional<int> param)
    {
        const bool first = destinationStart_;
        destinationStart_ = false;
        const int n = param.value_or(1);
        if (first && IsSkippedDestination(word)) {
            state_.Skip = true;
            return;
        }
        if (word == "bin") {   // binary data: its bytes are passed over whatever they hold
            // \binN passes over N bytes, clamped to the text's end; a negative N passes over none.
            pos_ = std::min(s_.size(), pos_ + static_cast<size_t>(std::max(0, n)));
            return;
        }
        if (word == "u") {
            Flush();
            char32_t unit = static_cast<char32_t>(n < 0 ? n + 65536 : n);
            // A high surrogate waits for its low half: D83D then DE00 gives 0x10000 + (0x3D << 10)
            // + 0x200 = 0x1F600.
            if (unit >= 0xD800 && unit < 0xDC00) {
                highSurrogate_ = unit;
            } else if (unit >= 0xDC00 && unit < 0xE000 && highSurrogate_) {
                if (!state_.Skip) AppendCode(0x10000 + ((highSurrogate_ - 0xD800) << 10) + (unit - 0xDC00));
                highSurrogate_ = 0;
            } else if (!state_.Skip) {
                AppendCode(unit);
            }
            pendingSkip_ = state_.UnicodeSkip;
            return;
        }
        // Any other control word read while fallback is owed counts as one fallback character and
        // has no effect.
        if (SkipFallback()) return;
        if (word == "uc") state_.UnicodeSkip = std::max(0, n);
        else if (word == "par") EndParagraph(true);
        else if (word == "pard") { Flush(); align_ = TRtfAlign::Left; }
        else if (word == "ql") { Flush(); align_ = TRtfAlign::Left; }
        else if (word == "qc") { Flush(); align_ = TRtfAlign::Center; }
        else if (word == "qr") { Flush(); align_ = TRtfAlign::Right; }
        else if (word == "qj") { Flush(); align_ = TRtfAlign::Justify; }
        else if (word == "line") Text("\n");
        else if (word == "tab") Text("\t");
        else if (word == "emspace" || word == "enspace") Text(" ");
        else if (word == "lquote") Text("\u2018");
        else if (word == "rquote") Text("\u2019");
        else if (word == "ldblquote") Text("\u201C");
        else if (word == "rdblquote") Text("\u201D");
        else if (word == "emdash") Text("\u2014");
        else if (word == "endash") Text("\u2013");
        else if (word == "bullet") Text("\u2022");
        else if (word == "plain") SetFormat([](TCharFormat& f) { f = TCharFormat(); });
        else if (word == "b") SetFormat([n](TCharFormat& f) { f.Bold = n != 0; });
        else if (word == "i") SetFormat([n](TCharFormat& f) { f.Italic = n != 0; });
        else if (word == "ul") SetFormat([n](TCharFormat& f) { f.Underline = n != 0; });
        else if (word == "ulnone") SetFormat([](TCharFormat& f) { f.Underline = false; });
        else if (word == "fs") SetFormat([n](TCharFormat& f) { f.HalfPoints = std::max(0, n); });
        // every other word (fonts, colours, spacing, page set-up) changes nothing this reader keeps
    }

    template <typename F>
    void SetFormat(F change)
    {
        Flush();
        change(state_.Format);
    }

    void Text(std::string_view utf8)
    {
        Flush();
        if (!state_.Skip) Append(std::string(utf8));
    }

    void AppendCode(char32_t c)
    {
        std::string utf8;
        AppendUtf8(utf8, c);
        Append(utf8);
    }

    // Plain characters and \'xx bytes are text of the GBK code page until something else comes.
    void Flush()
    {
        if (pendingBytes_.empty()) return;
        // Moved out, then cleared, because a moved-from string's contents are not specified.
        std::string bytes = std::move(pendingBytes_);
        pendingBytes_.clear();
        try {
            Append(GbkToUtf8(bytes));
        } catch (const EConvertError&) {
            throw ERtfError("RTF文件中有无法识别的字符");
        }
    }

    void Append(const std::string& utf8)
    {
        if (utf8.empty()) return;
        std::vector<TRtfRun>& runs = current_.Runs;
        const TCharFormat& f = state_.Format;
        if (!runs.empty()) {
            TRtfRun& last = runs.back();
            if (last.Bold == f.Bold && last.Italic == f.Italic && last.Underline == f.Underline &&
                last.HalfPoints == f.HalfPoints) {
                last.Text += utf8;
                return;
            }
        }
        runs.push_back(TRtfRun{utf8, f.Bold, f.Italic, f.Underline, f.HalfPoints});
    }

    void EndParagraph(bool explicitEnd)
    {
        Flush();
        // A \par inside a hidden destination such as a header ends no document paragraph;
        // elsewhere an empty \par still yields an empty paragraph.
        if (state_.Skip && explicitEnd) return;
        if (!explicitEnd && current_.Runs.empty()) return;   // nothing after the last \par
        current_.Align = align_;
        paragraphs_.push_back(std::move(current_));
        current_ = TRtfParagraph();
    }

    // A view: the text must outlive the reader, which ReadRtf ensures by reading within one
    // expression.
    std::string_view s_;
    size_t pos_ = 0;
    TGroupState state_;
    std::vector<TGroupState> stack_;
    bool destinationStart_ = false;
    int pendingSkip_ = 0;
    char32_t highSurrogate_ = 0;
    std::string pendingBytes_;
    TRtfAlign align_ = TRtfAlign::Left;
    TRtfParagraph current_;
    std::vector<TRtfParagraph> paragraphs_;
};

}  // namespace

std::vector<TRtfParagraph> ReadRtf(std::string_view rtf)
{
    return TRtfReader(rtf).Read();
}
