#include "server/wire/RequestDecoder.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <utility>
#include <pugixml.hpp>

#include "core/Codec.h"
#include "core/Errors.h"
#include "core/UrlBase64.h"
#include "server/wire/AsciiCase.h"

namespace wire {
namespace {

enum class Col { Other, Name, DataType, Direction, Size, Value, TextValue, RowState };

Col Classify(const char* attr) {
    std::string_view a(attr);
    if (EqualsNoCase(a, "name")) return Col::Name;
    if (EqualsNoCase(a, "value")) return Col::Value;
    if (EqualsNoCase(a, "textvalue")) return Col::TextValue;
    if (EqualsNoCase(a, "datatype")) return Col::DataType;
    if (EqualsNoCase(a, "direction")) return Col::Direction;
    if (EqualsNoCase(a, "size")) return Col::Size;
    if (EqualsNoCase(a, "RowState")) return Col::RowState;
    return Col::Other;
}

// A character XML 1.0 allows.
bool IsXmlCodePoint(uint32_t cp) {
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
           (cp >= 0x10000 && cp <= 0x10FFFF);
}

constexpr uint32_t kBeyondUnicode = 0x110000;

// The code point of the character reference at `at` ("&#65;", "&#x41;") and the offset past its ";"; nothing
// when no reference starts there. A number past U+10FFFF reads as kBeyondUnicode however long it is: the XML
// reader keeps only its low 32 bits, so "&#x100000041;" would pass for an "A" and "&#4294967297;" for U+0001.
std::optional<std::pair<uint32_t, size_t>> CharReferenceAt(std::string_view xml, size_t at) {
    const bool hex = at + 2 < xml.size() && (xml[at + 2] == 'x' || xml[at + 2] == 'X');
    uint32_t cp = 0;
    size_t i = at + (hex ? 3 : 2);
    for (; i < xml.size() && xml[i] != ';'; ++i) {
        const char c = xml[i];
        const int digit = c >= '0' && c <= '9' ? c - '0'
                          : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                        : -1;
        if (digit < 0) return std::nullopt;
        cp = std::min<uint32_t>(cp * (hex ? 16 : 10) + static_cast<uint32_t>(digit), kBeyondUnicode);
    }
    if (i >= xml.size()) return std::nullopt;
    return std::make_pair(cp, i + 1);
}

// The offset of the first character of an XML text, raw or written as a character reference ("&#1;",
// "&#xFFFF;"), that XML does not allow; npos when there is none.
size_t FirstNonXmlCharOfXml(std::string_view xml) {
    // the characters and the references in one pass: it stops at each "&" too
    for (size_t at = FirstNonXmlCharOrMark(xml, 0, '&'); at != std::string_view::npos;
         at = FirstNonXmlCharOrMark(xml, at + 1, '&')) {
        if (xml[at] != '&') return at;
        if (at + 1 < xml.size() && xml[at + 1] == '#')
            if (const auto ref = CharReferenceAt(xml, at); ref && !IsXmlCodePoint(ref->first)) return at;
    }
    return std::string_view::npos;
}

// A reference past U+10FFFF in the parameter table itself becomes one to U+FFFF, which the checks of the
// values refuse naming their parameter (the XML reader would keep a wrapped character instead).
void MarkReferencesBeyondUnicode(std::string& xml) {
    static constexpr std::string_view kNonXml = "&#xFFFF;";
    for (size_t at = xml.find("&#"); at != std::string::npos; at = xml.find("&#", at + 2)) {
        const auto ref = CharReferenceAt(xml, at);
        if (!ref || ref->first != kBeyondUnicode) continue;
        // Such a reference has seven digits at least: room for the marker, the rest blanks.
        xml.replace(at, ref->second - at, std::string(kNonXml).append(ref->second - at - kNonXml.size(), ' '));
    }
}

// The attribute whose value holds the offset ("" when it is not inside one): a value holds no raw quote, so
// the quote before the offset opens it.
std::string AttributeAt(std::string_view xml, size_t at) {
    const size_t quote = xml.rfind('"', at);
    if (quote == std::string_view::npos || quote == 0 || xml[quote - 1] != '=') return {};
    size_t begin = quote - 1;
    while (begin > 0 && (std::isalnum(static_cast<unsigned char>(xml[begin - 1])) || xml[begin - 1] == '_')) --begin;
    return std::string(xml.substr(begin, quote - 1 - begin));
}

[[noreturn]] void RefuseNonXml(const std::string& where) {
    throw svc::Refusal((where.empty() ? std::string("提交的数据") : "“" + where + "”") +
                           "含有不能保存的字符（控制字符、U+FFFE、U+FFFF 或不是 UTF-8 编码的字节），请修改后再试！",
                       400);
}

pugi::xml_node ChildNoCase(pugi::xml_node parent, std::string_view name) {
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && EqualsNoCase(n.name(), name)) return n;
    return {};
}

constexpr unsigned kParseOptions = pugi::parse_default & ~pugi::parse_wconv_attribute;

void CheckParsed(const pugi::xml_parse_result& r) {
    if (!r) throw EPacketError(std::string("parameter table is not XML: ") + r.description());
}

// A data-set parameter's packet taken out of the table as it arrived: its attribute holds kTakenOut and its index.
constexpr char kTakenOut = '\x01';

void ReadParams(const pugi::xml_document& doc, svc::Request& out, std::vector<std::string>* takenOut = nullptr) {
    const pugi::xml_node packet = ChildNoCase(doc, "DATAPACKET");
    if (!packet) throw EPacketError("parameter table has no DATAPACKET");
    const pugi::xml_node rows = ChildNoCase(packet, "ROWDATA");
    std::vector<svc::RequestParam> params;
    for (pugi::xml_node row = rows.first_child(); row; row = row.next_sibling()) {
        if (row.type() != pugi::node_element) continue;
        svc::RequestParam p;
        int rowState = 0;
        for (pugi::xml_attribute a = row.first_attribute(); a; a = a.next_attribute()) {
            switch (Classify(a.name())) {
                case Col::Name: p.name = a.value(); break;
                case Col::DataType: p.datatype = a.value(); break;
                case Col::Direction: p.direction = a.value(); break;
                case Col::Size: {
                    std::string_view v(a.value());
                    std::from_chars(v.data(), v.data() + v.size(), p.size);
                    break;
                }
                case Col::Value: p.value = a.value(); break;
                // A data set's packet is decoded straight from the attribute, never copied as text first.
                case Col::TextValue: {
                    const char* v = a.value();
                    size_t index = 0;
                    if (*v == kTakenOut && takenOut &&
                        std::from_chars(v + 1, v + std::strlen(v), index).ec == std::errc() && index < takenOut->size())
                        p.textvalue = std::move((*takenOut)[index]);
                    else
                        p.textvalue = *v ? Base64Decode(v) : std::string();
                    break;
                }
                case Col::RowState: {
                    std::string_view v(a.value());
                    std::from_chars(v.data(), v.data() + v.size(), rowState);
                    break;
                }
                case Col::Other: break;
            }
        }
        // Originals and deleted rows of an unmerged change log are not parameters.
        if (rowState & (1 | 2)) continue;
        if (FirstNonXmlChar(p.name) != std::string_view::npos) RefuseNonXml({});
        if (p.value && FirstNonXmlChar(*p.value) != std::string_view::npos) RefuseNonXml(p.name);
        // a data-set parameter: the packet's text, where a field's value may hold what XML does not allow
        if (p.textvalue && !p.textvalue->empty())
            if (const size_t bad = FirstNonXmlCharOfXml(*p.textvalue); bad != std::string_view::npos)
                RefuseNonXml(AttributeAt(*p.textvalue, bad));
        params.push_back(std::move(p));
    }
    out.params = std::move(params);
}

}  // namespace

void DecodeParamPacket(std::string_view xml, svc::Request& out) {
    std::string text(xml);
    MarkReferencesBeyondUnicode(text);
    pugi::xml_document doc;
    CheckParsed(doc.load_buffer_inplace(text.data(), text.size(), kParseOptions, pugi::encoding_utf8));
    ReadParams(doc, out);
}

// The parameter table as its text arrives: copied as it stands, but for the text of every "textvalue" attribute
// (a data set's packet in base64), which is decoded into a packet of its own as it comes and left in the copy as
// kTakenOut and the packet's index. What the copy then holds is a few rows, read by the XML reader at the end.
// Text this reading does not follow (a document type declaration) leaves every attribute in the copy.
class RequestBodyDecoder::Table {
public:
    explicit Table(size_t bodyBytes) : bodyBytes_(bodyBytes) {}

    // A long piece (a body handed over whole) is taken a slice at a time, as one arriving: the table's text
    // is never held whole, and what is decoded stays in the processor's cache until it is split.
    void Feed(std::string_view body) {
        static constexpr size_t kSlice = 64 << 10;
        if (fault_) return;
        try {
            for (size_t at = 0; at < body.size(); at += kSlice) FeedSlice(body.substr(at, kSlice));
        } catch (...) {
            fault_ = std::current_exception();
        }
    }

    void Finish(svc::Request& out) {
        if (fault_) std::rethrow_exception(fault_);
        if (!sawText_) {
            out.params.clear();
            return;
        }
        Split(outer_.Finish());
        if (!passThrough_ && state_ != State::Text) throw EPacketError("parameter table is not XML: it ends inside markup");
        MarkReferencesBeyondUnicode(copy_);
        pugi::xml_document doc;
        CheckParsed(doc.load_buffer_inplace(copy_.data(), copy_.size(), kParseOptions, pugi::encoding_utf8));
        ReadParams(doc, out, &packets_);
    }

    size_t Held() const {
        size_t held = copy_.capacity() + outer_.Decoded().size();
        for (const std::string& p : packets_) held += p.capacity();
        return held + inner_.Decoded().size();
    }

private:
    enum class State { Text, Markup, Special, Comment, Cdata, Pi, Tag, Value, TextValue };

    void FeedSlice(std::string_view body) {
        pieceStart_ = consumed_;
        consumed_ += body.size();
        if (prefix_) body = Prefix(body);
        if (body.empty()) return;
        if (body.find_first_not_of(" \t\r\n") != std::string_view::npos) sawText_ = true;
        outer_.FeedUrlEncoded(body);
        Split(outer_.Decoded());
        outer_.DropDecoded();
    }

    // A form with one field whose name is empty: "=" + value (blanks before it aside). Some clients leave the "=" out.
    std::string_view Prefix(std::string_view body) {
        const size_t start = body.find_first_not_of(" \t\r\n");
        if (start == std::string_view::npos) return {};
        prefix_ = false;
        body.remove_prefix(start);
        if (body.front() == '=') body.remove_prefix(1);
        return body;
    }

    void Split(std::string_view xml) {
        size_t i = 0;
        const size_t n = xml.size();
        while (i < n) {
            if (passThrough_) {
                copy_.append(xml.substr(i));
                return;
            }
            switch (state_) {
                case State::Text: {
                    const size_t lt = xml.find('<', i);
                    copy_.append(xml.substr(i, (lt == std::string_view::npos ? n : lt) - i));
                    if (lt == std::string_view::npos) return;
                    copy_.push_back('<');
                    i = lt + 1;
                    state_ = State::Markup;
                    break;
                }
                case State::Markup: {
                    const char c = xml[i];
                    if (c == '!') {
                        state_ = State::Special;
                        look_.clear();
                    } else if (c == '?') {
                        state_ = State::Pi;
                    } else {
                        state_ = State::Tag;
                        inName_ = true;   // the element's name
                    }
                    copy_.push_back(c);
                    ++i;
                    break;
                }
                case State::Special: {
                    // "<!--", "<![CDATA[" or a declaration, told apart by the first few characters
                    look_.push_back(xml[i]);
                    copy_.push_back(xml[i++]);
                    if (look_ == "--") {
                        state_ = State::Comment;
                        look_.clear();
                    } else if (look_ == "[CDATA[") {
                        state_ = State::Cdata;
                        look_.clear();
                    } else if (std::string_view("--").substr(0, look_.size()) != look_ &&
                               std::string_view("[CDATA[").substr(0, look_.size()) != look_) {
                        if (!packets_.empty()) throw EPacketError("parameter table is not XML: a declaration after its rows");
                        passThrough_ = true;
                    }
                    break;
                }
                case State::Comment:
                case State::Cdata:
                case State::Pi: {
                    const std::string_view end = state_ == State::Comment ? "-->" : state_ == State::Cdata ? "]]>" : "?>";
                    const char last = end.back();
                    const size_t at = xml.find(last, i);
                    const size_t stop = at == std::string_view::npos ? n : at + 1;
                    copy_.append(xml.substr(i, stop - i));
                    i = stop;
                    if (at != std::string_view::npos && copy_.size() >= end.size() &&
                        std::string_view(copy_).substr(copy_.size() - end.size()) == end)
                        state_ = State::Text;
                    break;
                }
                case State::Tag: {
                    const char c = xml[i];
                    copy_.push_back(c);
                    ++i;
                    if (c == '>') {
                        state_ = State::Text;
                    } else if (c == '"' || c == '\'') {
                        quote_ = c;
                        state_ = EqualsNoCase(name_, "textvalue") ? State::TextValue : State::Value;
                        if (state_ == State::TextValue) StartPacket();
                    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '=') {
                        inName_ = false;
                    } else {
                        if (!inName_) name_.clear();
                        inName_ = true;
                        if (name_.size() < 16) name_.push_back(c);
                    }
                    break;
                }
                case State::Value: {
                    const size_t q = xml.find(quote_, i);
                    const size_t stop = q == std::string_view::npos ? n : q + 1;
                    copy_.append(xml.substr(i, stop - i));
                    i = stop;
                    if (q != std::string_view::npos) EndAttribute();
                    break;
                }
                case State::TextValue: i = TakePacket(xml, i); break;
            }
        }
    }

    void EndAttribute() {
        state_ = State::Tag;
        name_.clear();
        inName_ = false;
    }

    void StartPacket() {
        // The packet is at most the rest of the body (from the piece it starts in), URL-decoded and base64-decoded
        // twice.
        if (bodyBytes_ > pieceStart_) inner_.Reserve((bodyBytes_ - pieceStart_) / 16 * 9 + 64);
        copy_.push_back(kTakenOut);
        copy_.append(std::to_string(packets_.size()));
    }

    // A reference in a packet's text is "&" and at most 16 more characters, its ";" the last of them: the text
    // of a longer one is taken as it stands, however the body was cut into pieces.
    static constexpr size_t kLongestReference = 17;

    // The attribute's text from i on, decoded as it stands (its line breaks skipped) up to each other reference,
    // which is read here; the offset past what it took.
    size_t TakePacket(std::string_view xml, size_t i) {
        const size_t n = xml.size();
        const size_t q = xml.find(quote_, i);
        const size_t end = q == std::string_view::npos ? n : q;
        while (i < end) {
            if (!ref_.empty()) {
                // the rest of a reference begun earlier (cut at the end of the last piece), up to its ";" within
                // its longest, or else as much text as stands there
                const size_t semi = xml.find(';', i);
                const size_t stop = std::min({semi == std::string_view::npos ? end : semi + 1, end,
                                              i + (kLongestReference - ref_.size())});
                ref_.append(xml.substr(i, stop - i));
                i = stop;
                if (ref_.back() == ';' || ref_.size() == kLongestReference) TakeReference();
                continue;
            }
            i += inner_.FeedXmlAttribute(xml.substr(i, end - i));
            if (i == end) break;
            // a reference other than a line break, most often whole in the piece
            const size_t semi = xml.substr(0, std::min(end, i + kLongestReference)).find(';', i);
            if (semi != std::string_view::npos) {
                TakeReference(xml.substr(i, semi + 1 - i));
                i = semi + 1;
            } else {
                ref_.push_back('&');
                ++i;
            }
        }
        if (q == std::string_view::npos) return n;
        if (!ref_.empty()) {
            ref_.push_back(' ');   // not a reference after all: taken as it stands
            TakeReference();
        }
        packets_.push_back(inner_.Finish());
        copy_.push_back(quote_);
        EndAttribute();
        return q + 1;
    }

    // A reference met in a packet's text: the character it names, or its text as it stands when it names none
    // (as the XML reader leaves it); a number past U+10FFFF names nothing that can stand in base64.
    void TakeReference() {
        TakeReference(ref_);
        ref_.clear();
    }
    void TakeReference(std::string_view r) {
        if (r.size() == 5 && r[1] == '#' && r[4] == ';' && r[2] == '1' && (r[3] == '0' || r[3] == '3')) return;   // a line break
        if (r.back() == ';') {
            const std::string_view name = r.substr(1, r.size() - 2);
            char c = 0;
            if (name == "lt") c = '<';
            else if (name == "gt") c = '>';
            else if (name == "amp") c = '&';
            else if (name == "quot") c = '"';
            else if (name == "apos") c = '\'';
            if (c) {
                inner_.Feed(std::string_view(&c, 1));
            } else if (const auto number = CharReferenceAt(r, 0); number && name.size() > 1 && name.front() == '#') {
                // a line break written as "&#13;&#10;" is no symbol: left out here, the symbols stay in groups
                const uint32_t cp = number->first;
                if ((cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') || (cp >= '0' && cp <= '9') || cp == '+' ||
                    cp == '/' || cp == '=') {
                    const char symbol = static_cast<char>(cp);
                    inner_.Feed(std::string_view(&symbol, 1));
                }
            } else {
                inner_.Feed(r);
            }
        } else {
            inner_.Feed(r.substr(0, r.size() - (r.back() == ' ' ? 1 : 0)));
        }
    }

    size_t bodyBytes_ = 0, consumed_ = 0, pieceStart_ = 0;
    bool prefix_ = true, sawText_ = false, passThrough_ = false;
    std::exception_ptr fault_;
    TBase64Decoder outer_, inner_;
    State state_ = State::Text;
    std::string copy_, look_, name_, ref_;
    bool inName_ = false;
    char quote_ = '"';
    std::vector<std::string> packets_;
};

RequestBodyDecoder::RequestBodyDecoder(size_t bodyBytes) : table_(std::make_unique<Table>(bodyBytes)) {}
RequestBodyDecoder::~RequestBodyDecoder() = default;
void RequestBodyDecoder::Feed(std::string_view piece) noexcept { table_->Feed(piece); }
void RequestBodyDecoder::Finish(svc::Request& out) { table_->Finish(out); }
size_t RequestBodyDecoder::Held() const { return table_->Held(); }

void DecodeRequestBody(std::string_view body, svc::Request& out) {
    RequestBodyDecoder decoder(body.size());
    decoder.Feed(body);
    decoder.Finish(out);
}

}  // namespace wire
