#pragma once
// Text codecs of the wire and of files: base64, URL encoding, UTF-8 and GBK.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Base64 with the standard alphabet and "=" padding; a CR LF after every 76 output characters,
// also after the last line when the output ends exactly on a full line.
std::string Base64Encode(std::string_view bytes);
// The same symbols without line breaks, written after what out already holds.
void AppendUnbrokenBase64(std::string& out, std::string_view bytes);
// Skips every character outside the alphabet and "="; EConvertError when what is left cannot be
// base64 (a lone trailing character, data after padding).
std::string Base64Decode(std::string_view text);
// Base64Decode of a text that comes in pieces, as each arrives; a piece may end anywhere. Reserve makes room
// for that many decoded bytes in all (known from the text's length); Finish answers the bytes and starts over.
class TBase64Decoder {
public:
    void Reserve(size_t bytes) { out_.reserve(bytes); }
    void Feed(std::string_view text);
    // The same of a URL-encoded text (a request body): "%XX" is its byte, "+" a blank, an escape may be cut
    // between two pieces. EConvertError on a broken escape, named by its place in all the text fed.
    void FeedUrlEncoded(std::string_view text);
    // The same of the text of an XML attribute, up to its first character reference other than a line break
    // ("&#13;", "&#10;", which are skipped): the offset of that reference's "&", for the caller to read (a line
    // break cut at the end of the text is one too); text.size() when it took the whole text.
    size_t FeedXmlAttribute(std::string_view text);
    std::string Finish();
    // The bytes decoded so far and not yet given up; DropDecoded gives them up (a symbol's bits not yet
    // making a byte stay).
    std::string_view Decoded() const { return std::string_view(out_).substr(0, used_); }
    void DropDecoded() { used_ = 0; }

private:
    std::string out_;      // the bytes decoded in its first used_; past them room made before, written over
    size_t used_ = 0;
    std::string escape_;   // the start of an escape cut at the end of the last piece
    size_t fed_ = 0;       // characters of URL-encoded text taken so far, to name where an escape is broken
    uint32_t acc_ = 0;
    int count_ = 0;
    bool padded_ = false;
};

// Base64Encode(bytes) as XML attribute text (each CR LF as "&#13;&#10;"), written after what out holds.
void AppendXmlBase64(std::string& out, std::string_view bytes);

// UrlEncode(Base64Encode(bytes)) in one pass, for request bodies; the Append form writes it after
// what out already holds.
std::string UrlEncodedBase64(std::string_view bytes);
void AppendUrlEncodedBase64(std::string& out, std::string_view bytes);

// Letters, digits and * @ . _ - $ ! ' ( ) pass; a blank becomes "+"; every other byte "%XX" (upper case).
std::string UrlEncode(std::string_view bytes);
// "+" becomes a blank, "%XX" the byte; EConvertError on a broken escape.
std::string UrlDecode(std::string_view text);

// GBK (as GB18030, which covers it) to and from UTF-8, with glibc iconv. EConvertError on bytes that
// are not valid in the source encoding. Characters GBK lacks become "?" in Utf8ToGbk.
std::string Utf8ToGbk(std::string_view utf8);
std::string GbkToUtf8(std::string_view gbk);
bool IsValidUtf8(std::string_view text);
// The characters XML 1.0 allows: tab, line feed, carriage return, U+0020 to U+D7FF, U+E000 to U+FFFD and
// U+10000 to U+10FFFF, in valid UTF-8. FirstNonXmlChar: the offset of the first byte that begins anything else
// (another control character, U+FFFE, U+FFFF, a byte that is not UTF-8); npos when the text is all XML.
size_t FirstNonXmlChar(std::string_view text);
// The same from `from` on, stopping also at the first mark (an ASCII character): the offset of either, npos when
// there is neither. A caller that reads each "&" of an XML text finds them in the same pass.
size_t FirstNonXmlCharOrMark(std::string_view text, size_t from, char mark);
// The code point of the UTF-8 character at `at`; a byte that does not begin a well-formed character stands for
// itself.
uint32_t CodePointAt(std::string_view utf8, size_t at);
// "U+200B": a code point as people name it.
std::string CodePointName(uint32_t cp);
// Characters that print nothing, so that texts holding them read alike and differ: control characters (tab and
// line breaks too), format characters (zero-width spaces and joiners, direction marks, embeddings and isolates,
// the soft hyphen, the byte-order mark, invisible operators, tags), line and paragraph separators, the combining
// grapheme joiner, variation selectors and the Hangul fillers. The offset of the first, npos when there is none.
size_t FirstSilentChar(std::string_view utf8);
// The text without the blanks around it: ASCII's and every other Unicode white space (U+0085, U+00A0, U+1680,
// U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
std::string_view TrimUnicodeBlanks(std::string_view utf8);
// The text as XML can carry it: the other control characters left out, U+FFFE, U+FFFF and every byte that is
// not UTF-8 as U+FFFD (the replacement character).
std::string XmlCharsOnly(std::string_view text);
// The length in GBK bytes of a UTF-8 text, and the longest prefix of it whose GBK form has at most
// maxBytes bytes; a character is never split.
size_t GbkByteLength(std::string_view utf8);
std::string CutToGbkBytes(std::string_view utf8, size_t maxBytes);
