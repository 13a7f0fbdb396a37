/*
 * Scans a reply body as its pieces arrive, with a character state machine whose state, quote,
 * attribute name and entity survive from one Feed call to the next. The first five bytes decide
 * the path: a body not starting "<?xml" is kept whole, and an XML body is copied into text_. The
 * markup states follow tags, comments, CDATA, declarations and instructions only so that an
 * attribute's quotes are found where they really are. The quoted value of an attribute named
 * "textvalue" never reaches text_: it goes through the base64 decoder into a TPacketStream, and
 * "#n" takes its place in the text.
 */
#include "gateway/ReplyReceiver.h"

#include <charconv>
#include <cstring>

#include "core/Errors.h"
#include "core/TextUtil.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The character an entity reference inside a table stands for, as the packet reader would read it; only
// what base64 reads matters (its symbols and "="): every other character is skipped by the decoder, so it
// reads as a blank. False: no reference the reader knows, which it keeps as text.
bool EntityChar(std::string_view name, char& out)
{
    // The default blank covers the named references and codes of 128 and above, none of which
    // base64 reads.
    out = ' ';
    if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos") return true;
    if (name.size() < 2 || name[0] != '#') return false;
    // Only a lowercase 'x' marks hex: "#X41" leaves "X41" to parse in base 10, which fails, so the
    // reference is kept as text.
    const bool hex = name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    unsigned code = 0;
    const auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
    // At least one digit, and every character of the name used: "#65" gives 'A', while "#6a" and
    // "#" give false.
    if (digits.empty() || ec != std::errc() || p != digits.data() + digits.size()) return false;
    if (code < 128) out = static_cast<char>(code);
    return true;
}

}  // namespace

// "#12" gives 12; "#", "#12x", "12" and "#-1" give nothing.
std::optional<size_t> TReplyReceiver::MarkOf(std::string_view cell)
{
    if (cell.size() < 2 || cell[0] != '#') return std::nullopt;
    size_t n = 0;
    const auto [p, ec] = std::from_chars(cell.data() + 1, cell.data() + cell.size(), n);
    if (ec != std::errc() || p != cell.data() + cell.size()) return std::nullopt;
    return n;
}

void TReplyReceiver::Feed(std::string_view piece)
{
    // fed_ counts every byte handed in, this piece included, and sizes a table's packet from
    // expected_.
    fed_ += piece.size();
    if (state_ == State::Start) {
        // Whether the body is XML shows in its first five bytes.
        const size_t take = std::min(piece.size(), size_t{5} - std::min<size_t>(text_.size(), 5));
        // Up to five bytes are gathered across pieces: with three already held and a ten-byte
        // piece, two are taken and eight go on to the loop.
        text_.append(piece.substr(0, take));
        piece.remove_prefix(take);
        // A body shorter than five bytes stays in Start, its bytes held in text_.
        if (text_.size() < 5) return;
        if (text_.compare(0, 5, "<?xml") != 0) {
            state_ = State::Raw;
        } else {
            state_ = State::Pi;
            // tail_ holds the last character read, so Pi can end at a '>' that follows '?'.
            tail_.assign(1, 'l');
        }
    }
    size_t i = 0;
    while (i < piece.size()) {
        const char c = piece[i];
        switch (state_) {
            case State::Start:
            case State::Raw:
                // Raw copies the rest of the piece unscanned.
                text_.append(piece.substr(i));
                return;
            case State::Quoted: {
                // A plain attribute value is copied up to and including its closing quote in one
                // step; only where it ends matters.
                const size_t end = piece.find(quote_, i);
                const size_t stop = end == std::string_view::npos ? piece.size() : end + 1;
                text_.append(piece.substr(i, stop - i));
                if (end != std::string_view::npos) state_ = State::Tag;
                i = stop;
                continue;
            }
            case State::Table: {
                // Table bytes stop at the closing quote or the piece's end, and none of them is
                // copied into text_.
                const size_t end = piece.find(quote_, i);
                const size_t stop = end == std::string_view::npos ? piece.size() : end;
                const void* amp = std::memchr(piece.data() + i, '&', stop - i);
                if (amp) {
                    const size_t at = static_cast<size_t>(static_cast<const char*>(amp) - piece.data());
                    TableBytes(piece.substr(i, at - i));
                    entity_.clear();
                    state_ = State::TableEntity;
                    i = at + 1;
                    continue;
                }
                // With no '&' left before the stop, the run goes to the decoder; when the quote
                // was found, EndTable writes the mark and the quote, and ++i steps past it.
                TableBytes(piece.substr(i, stop - i));
                i = stop;
                if (end != std::string_view::npos) {
                    EndTable();
                    ++i;
                }
                continue;
            }
            case State::TableEntity:
                // With "&#65;", entity_ is "#65" here, and 'A' goes to the decoder.
                if (c == ';') {
                    char ch = ' ';
                    if (EntityChar(entity_, ch)) {
                        TableBytes(std::string_view(&ch, 1));
                    } else {
                        TableBytes("&");
                        TableBytes(entity_);
                        TableBytes(";");
                    }
                    state_ = State::Table;
                    ++i;
                    continue;
                }
                if (c == quote_ || c == '&' || entity_.size() >= 12) {
                    // No reference: its text is read as it stands, and this character again as a table's.
                    TableBytes("&");
                    TableBytes(entity_);
                    state_ = State::Table;
                    continue;
                }
                // The name grows across pieces, since entity_ is a member.
                entity_.push_back(c);
                ++i;
                continue;
            default:
                break;
        }
        // Each markup character reaches text_ unchanged; the switch below only moves the state on.
        text_.push_back(c);
        ++i;
        switch (state_) {
            case State::Text:
                if (c == '<') state_ = State::Open;
                break;
            case State::Open:
                if (c == '!') {
                    state_ = State::Bang;
                    tail_.clear();
                } else if (c == '?') {
                    state_ = State::Pi;
                    tail_.clear();
                } else {
                    // Any other character starts a tag, and its name is taken as the first
                    // attribute name; "</x" puts "/" there.
                    state_ = State::Tag;
                    name_.assign(1, c);
                    named_ = nameEnded_ = false;
                }
                break;
            case State::Bang:
                // "<!--" a comment, "<![CDATA[" a text section, anything else a declaration.
                tail_.push_back(c);
                // A lone '-' waits, since the next character may make "--".
                if (tail_ == "-") break;
                if (tail_ == "--" || c == '[') {
                    state_ = State::Comment;
                    terminator_ = c == '[' ? "]]" : "--";
                    tail_.clear();
                } else {
                    // "<!>" ends at once; "<!DOCTYPE" and the like become Special, with no bracket
                    // open yet.
                    state_ = c == '>' ? State::Text : State::Special;
                    depth_ = 0;
                }
                break;
            case State::Comment:
                // tail_ keeps the last two characters, so "-->" ends a comment and "]]>" a CDATA
                // section, and a lone '>' inside either does not.
                if (c == '>' && tail_ == terminator_) {
                    state_ = State::Text;
                    break;
                }
                tail_.push_back(c);
                if (tail_.size() > 2) tail_.erase(0, 1);
                break;
            case State::Special:
                // Brackets are counted, so a '>' inside "[ ... ]" does not end the declaration.
                if (c == '[') ++depth_;
                else if (c == ']') --depth_;
                else if (c == '>' && depth_ <= 0) state_ = State::Text;
                break;
            case State::Pi:
                if (c == '>' && !tail_.empty() && tail_.back() == '?') state_ = State::Text;
                tail_.assign(1, c);
                break;
            case State::Tag:
                if (c == '>') {
                    state_ = State::Text;
                } else if (c == '"' || c == '\'') {
                    quote_ = c;
                    if (named_ && EqualsNoCase(name_, "textvalue")) {
                        // Sizing example: with expected_ 1000, fed_ 600, a 100-byte piece and i
                        // 40, 400 + 60 = 460 bytes may remain; 460 / 4 * 3 + 3 = 348 bytes.
                        state_ = State::Table;
                        tableError_.clear();
                        // At most the rest of the body, decoded.
                        packet_ = std::make_unique<TPacketStream>(
                            expected_ > fed_ ? (expected_ - fed_ + piece.size() - i) / 4 * 3 + 3 : 0);
                    } else {
                        state_ = State::Quoted;
                    }
                    // The name is reset after each value, so the next attribute is read fresh.
                    name_.clear();
                    named_ = nameEnded_ = false;
                } else if (c == '=') {
                    named_ = true;
                } else if (IsBlank(c)) {
                    // A blank ends a name only when one has been read, so in `a b="x"` the name
                    // "a" ends and "b" replaces it.
                    nameEnded_ = !name_.empty();
                } else {
                    // A character after "name=" or after an ended name starts a new name.
                    if (named_ || nameEnded_) name_.clear();
                    named_ = nameEnded_ = false;
                    name_.push_back(c);
                }
                break;
            default:
                break;
        }
    }
}

void TReplyReceiver::TableBytes(std::string_view bytes)
{
    // After the first decode error, the rest of the table is dropped and the error is kept for
    // when the table is asked for.
    if (!tableError_.empty() || bytes.empty()) return;
    try {
        decoder_.Feed(bytes);
    } catch (const EConvertError& e) {
        tableError_ = e.what();
        return;
    }
    // The packet's text is handed on in pieces of this size at least, not a few bytes at a time.
    constexpr size_t kHandOn = 64 * 1024;
    // Decoded bytes are held back until 64 KiB has gathered, then handed on and dropped.
    if (decoder_.Decoded().size() >= kHandOn) {
        packet_->Feed(decoder_.Decoded());
        decoder_.DropDecoded();
    }
}

void TReplyReceiver::EndTable()
{
    Table t;
    try {
        // Finish gives the decoder's remaining bytes; the packet is finished only when no error
        // came before.
        const std::string last = decoder_.Finish();
        if (tableError_.empty()) {
            packet_->Feed(last);
            t.packet = packet_->Finish();
        }
    } catch (const EConvertError& e) {
        if (tableError_.empty()) tableError_ = e.what();
    }
    packet_.reset();
    // The error is moved into the table, then cleared so the next table starts without one.
    t.error = std::move(tableError_);
    tableError_.clear();
    // A fresh decoder, so no bytes left over from this table reach the next one.
    decoder_ = TBase64Decoder();
    text_.push_back('#');
    // The mark's number is the table's index before the push: the first table is "#0", the next
    // "#1".
    text_.append(std::to_string(tables_.size()));
    // The closing quote is written back so the tag in text_ stays closed for the reply reader.
    text_.push_back(quote_);
    tables_.push_back(std::move(t));
    state_ = State::Tag;
    name_.clear();
    named_ = nameEnded_ = false;
}

// Gives up text_ by move; call it after the last piece.
std::string TReplyReceiver::TakeText() { return std::move(text_); }
