#include "server/wire/RequestDecoder.h"

#include <cctype>
#include <charconv>
#include <cstdint>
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
    size_t bad = FirstNonXmlChar(xml);
    for (size_t at = xml.find("&#"); at != std::string_view::npos && at < bad; at = xml.find("&#", at + 2))
        if (const auto ref = CharReferenceAt(xml, at); ref && !IsXmlCodePoint(ref->first)) bad = at;
    return bad;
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

void ReadParams(const pugi::xml_document& doc, svc::Request& out) {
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
                case Col::TextValue: p.textvalue = *a.value() ? Base64Decode(a.value()) : std::string(); break;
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

void DecodeRequestBody(std::string_view body, svc::Request& out) {
    // A form with one field whose name is empty: "=" + value. Some clients leave the "=" out.
    const size_t eq = body.find('=');
    if (eq != std::string_view::npos && body.substr(0, eq).find_first_not_of(" \t\r\n") == std::string_view::npos)
        body.remove_prefix(eq + 1);
    if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        out.params.clear();
        return;
    }
    // URL-decoded and base64-decoded in one pass into the one buffer the XML reader then works in.
    std::string xml = Base64DecodeUrlEncoded(body);
    MarkReferencesBeyondUnicode(xml);
    pugi::xml_document doc;
    CheckParsed(doc.load_buffer_inplace(xml.data(), xml.size(), kParseOptions, pugi::encoding_utf8));
    ReadParams(doc, out);
}

}  // namespace wire
