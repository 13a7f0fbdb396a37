// Request bodies, reply packets and parameter values as they travel.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cctype>
#include <csignal>
#include <functional>
#include <map>
#include <optional>

#include "core/Codec.h"
#include "core/DataSet.h"
#include "core/Errors.h"
#include "TestServer.h"
#include "server/wire/PacketWriter.h"
#include "server/wire/RequestDecoder.h"
#include "server/http/RouteList.h"
#include "server/wire/ValueText.h"

namespace {

TEST(RequestBody, DecodesRowsPacketsAndNulls) {
    TDataSet goods;
    goods.AddFieldDef("cInvCode", FieldType::String, 30);
    goods.CreateDataSet();
    goods.AppendRecord({Value("A&B<1>")});
    const std::string body = testkit::EncodeBody({{"cmdtext", "select 1 where a = '红'"}, {"@p1", std::nullopt}},
                                                 {{"ds0", goods.Data(false)}});
    for (const std::string& form : {body, body.substr(1)}) {   // with and without the leading "="
        svc::Request r;
        wire::DecodeRequestBody(form, r);
        ASSERT_EQ(r.params.size(), 3u);
        EXPECT_EQ(r.value("CMDTEXT"), "select 1 where a = '红'");
        EXPECT_TRUE(r.has("@P1"));
        EXPECT_FALSE(r.find("@p1")->value.has_value());
        TDataSet back;
        back.SetData(r.packet("DS0", "inventory"));
        EXPECT_EQ(back.FieldByName("cinvcode").AsString(), "A&B<1>");
    }
}

TEST(RequestBody, EmptyBodyIsACallWithoutRows) {
    svc::Request r;
    wire::DecodeRequestBody("=", r);
    EXPECT_TRUE(r.params.empty());
}

TEST(RequestBody, RefusesBrokenInput) {
    for (const std::string& bad : std::vector<std::string>{"=%ZZ", "=" + UrlEncode(Base64Encode("<not a packet")), "=" + UrlEncode("@@@@x")}) {
        svc::Request r;
        EXPECT_THROW(wire::DecodeRequestBody(bad, r), EDumoError) << bad;
    }
}

TEST(RequestBody, SkipsOriginalAndDeletedRowsOfAnUnmergedLog) {
    const std::string xml =
        "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"name\" fieldtype=\"string\" WIDTH=\"50\"/><FIELD attrname=\"value\" fieldtype=\"string\" "
        "WIDTH=\"4000\"/></FIELDS><PARAMS/></METADATA><ROWDATA><ROW RowState=\"4\" NAME=\"id\" Value=\"1\"/>"
        "<ROW RowState=\"2\" name=\"gone\" value=\"x\"/><ROW RowState=\"1\" name=\"old\" value=\"y\"/></ROWDATA></DATAPACKET>";
    svc::Request r;
    wire::DecodeParamPacket(xml, r);
    ASSERT_EQ(r.params.size(), 1u);
    EXPECT_EQ(r.value("id"), "1");
}

// A parameter table written by hand, each value as it stands (markup and all), with a data-set parameter "ds0"
// whose packet is written by hand too.
std::string HandWrittenBody(const std::vector<std::pair<std::string, std::string>>& rows, const std::string& packet = {}) {
    std::string xml = "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                      "<FIELD attrname=\"name\" fieldtype=\"string\" WIDTH=\"50\"/><FIELD attrname=\"value\" "
                      "fieldtype=\"string\" WIDTH=\"4000\"/><FIELD attrname=\"textvalue\" fieldtype=\"bin.hex\" "
                      "SUBTYPE=\"Text\"/></FIELDS><PARAMS/></METADATA><ROWDATA>";
    for (const auto& [name, value] : rows) xml += "<ROW name=\"" + name + "\" value=\"" + value + "\"/>";
    if (!packet.empty()) xml += "<ROW name=\"ds0\" textvalue=\"" + Base64Encode(packet) + "\"/>";
    xml += "</ROWDATA></DATAPACKET>";
    return std::string("=").append(UrlEncodedBase64(xml));
}

std::string OneFieldPacket(const std::string& field, const std::string& value) {
    return "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"" +
           field + "\" fieldtype=\"string\" WIDTH=\"50\"/></FIELDS><PARAMS/></METADATA><ROWDATA><ROW " + field + "=\"" +
           value + "\"/></ROWDATA></DATAPACKET>";
}

// A character reference names a number of any length; the XML reader keeps only its low 32 bits. Whatever the
// number, a reference is taken only for a character XML allows, as a value and as a field of a data-set
// parameter; a number past U+10FFFF is refused like the characters such numbers wrap to ("&#4294967297;" would
// be stored as U+0001, "&#x10000FFFF;" as U+FFFF, "&#x100000041;" as "A"). The expected outcome is worked out
// from the whole number.
TEST(RequestBody, CharacterReferencesAreTakenOnlyForCharactersXmlAllows) {
    using Wide = unsigned __int128;
    const auto text = [](Wide v, bool hex) {
        std::string digits;
        do {
            const int d = static_cast<int>(v % (hex ? 16 : 10));
            digits.insert(digits.begin(), static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10));
            v /= hex ? 16 : 10;
        } while (v > 0);
        return std::string(hex ? "&#x" : "&#") + digits + ";";
    };
    const auto allowed = [](Wide v) {
        return v == 0x9 || v == 0xA || v == 0xD || (v >= 0x20 && v <= 0xD7FF) || (v >= 0xE000 && v <= 0xFFFD) ||
               (v >= 0x10000 && v <= 0x10FFFF);
    };
    // the characters taken, as UTF-8
    const std::map<uint32_t, std::string> utf8 = {{0x9, "\t"}, {0x41, "A"}, {0x4E2D, "中"}, {0x1F455, "\xF0\x9F\x91\x95"},
                                                  {0x10FFFF, "\xF4\x8F\xBF\xBF"}};
    int refused = 0, taken = 0;
    for (const Wide low : {Wide{0x1}, Wide{0x9}, Wide{0x41}, Wide{0x4E2D}, Wide{0xD800}, Wide{0xFFFE}, Wide{0xFFFF},
                           Wide{0x1F455}, Wide{0x10FFFF}, Wide{0x110000}})
        for (const Wide wraps : {Wide{0}, Wide{1}, Wide{2}, Wide{16}, Wide{1} << 28, Wide{1} << 60})
            for (const bool hex : {true, false}) {
                const Wide number = (wraps << 32) + low;
                const std::string ref = text(number, hex);
                SCOPED_TRACE(ref);
                // as a parameter's value
                svc::Request r;
                const std::string body = HandWrittenBody({{"cmdname", "x"}, {"@keyvalue", "a" + ref + "b"}});
                if (allowed(number)) {
                    ASSERT_NO_THROW(wire::DecodeRequestBody(body, r));
                    EXPECT_EQ(r.value("@keyvalue"), "a" + utf8.at(static_cast<uint32_t>(number)) + "b");
                    ++taken;
                } else {
                    try {
                        wire::DecodeRequestBody(body, r);
                        ADD_FAILURE() << "taken as " << r.value("@keyvalue");
                    } catch (const svc::Refusal& e) {
                        EXPECT_EQ(e.status(), 400);
                        EXPECT_EQ(std::string(e.what()).rfind("“@keyvalue”含有不能保存的字符", 0), 0u) << e.what();
                    }
                    ++refused;
                }
                // as a field of a data-set parameter
                svc::Request p;
                const std::string posted = HandWrittenBody({}, OneFieldPacket("Name", "红" + ref));
                if (allowed(number)) {
                    ASSERT_NO_THROW(wire::DecodeRequestBody(posted, p));
                    TDataSet ds;
                    ds.SetData(p.packet("ds0", "color"));
                    EXPECT_EQ(ds.FieldByName("Name").AsString(), "红" + utf8.at(static_cast<uint32_t>(number)));
                } else {
                    try {
                        wire::DecodeRequestBody(posted, p);
                        TDataSet ds;
                        ds.SetData(p.packet("ds0", "color"));
                        ADD_FAILURE() << "taken as " << ds.FieldByName("Name").AsString();
                    } catch (const svc::Refusal& e) {
                        EXPECT_EQ(std::string(e.what()).rfind("“Name”含有不能保存的字符", 0), 0u) << e.what();
                    }
                }
            }
    EXPECT_EQ(taken, 10);
    EXPECT_EQ(refused, 110);
}

// Through the service, as the till clerk: such references are refused and nothing is stored, on either storage.
class WireInput : public ::testing::TestWithParam<testkit::TestDb::Kind> {};

TEST_P(WireInput, ReferencesPastUnicodeAreRefusedAndNothingIsStored) {
    testkit::TestServer server(GetParam());
    std::string rights(180, '0');
    for (int n : {41, 42, 43, 45}) rights[static_cast<size_t>(n - 1)] = '1';
    server.AddOperator("店员", "clerk-pw", rights, "营业员", "");
    const std::string clerk = server.Login("店员", "clerk-pw");
    ASSERT_FALSE(clerk.empty());
    const auto stored = [&] {
        auto c = server.db().Connect();
        return c->Query("select KeyValue from SimpleValue where KeyName = 'k'").rows.size() +
               c->Query("select cCusName from customer").rows.size();
    };
    const size_t before = stored();
    for (const char* ref : {"&#x10000FFFF;", "&#4294967297;", "&#x100000041;", "&#4294967361;"}) {
        SCOPED_TRACE(ref);
        const testkit::HttpReply value = server.PostPath(
            svc::RoutePath("DALURL_ServerScript_ExecuteSql"),
            HandWrittenBody({{"cmdname", "simplevalue-update"}, {"@keyname", "k"}, {"@keyvalue", ref}}), clerk);
        EXPECT_EQ(value.status, 400) << value.body;
        const std::string packet =
            "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD "
            "attrname=\"CustomerId\" fieldtype=\"i4\"/><FIELD attrname=\"cCusCode\" fieldtype=\"string\" WIDTH=\"20\"/>"
            "<FIELD attrname=\"cCusName\" fieldtype=\"string\" WIDTH=\"50\"/></FIELDS><PARAMS/></METADATA><ROWDATA>"
            "<ROW CustomerId=\"0\" cCusCode=\"C9\" cCusName=\"客户" + std::string(ref) + "\"/></ROWDATA></DATAPACKET>";
        const testkit::HttpReply row =
            server.PostPath(svc::RoutePath("DALURL_Customer_InsertOrUpdate"), HandWrittenBody({}, packet), clerk);
        EXPECT_EQ(row.status, 400) << row.body;
        EXPECT_EQ(row.body.rfind("“cCusName”含有不能保存的字符", 0), 0u) << row.body;
    }
    EXPECT_EQ(stored(), before);
}

INSTANTIATE_TEST_SUITE_P(Backends, WireInput, ::testing::ValuesIn(testkit::Backends()),
                         [](const auto& info) { return testkit::BackendName(info.param); });

// What a body decodes to, or the refusal it meets, written out so that two decodes compare as text.
std::string Decoded(const std::function<void(svc::Request&)>& decode) {
    svc::Request r;
    try {
        decode(r);
    } catch (const svc::Refusal& e) {
        return "refused " + std::to_string(e.status()) + ": " + e.what();
    } catch (const EDumoError& e) {
        return std::string("error: ") + e.what();
    }
    std::string out;
    for (const svc::RequestParam& p : r.params) {
        out += "[" + p.name + "|" + p.datatype + "|" + p.direction + "|" + std::to_string(p.size) + "|";
        out += p.value ? "=" + *p.value : std::string("null");
        out += "|";
        out += p.textvalue ? "=" + *p.textvalue : std::string("null");
        out += "]\n";
    }
    return out;
}

// A body fed to the decoder in pieces as the network hands them over decodes as the whole body does, whatever
// the pieces: pieces of every size, the parameter table shifted by a byte or two so that its text is cut at
// every place (four symbols of the body are three bytes of the table). The bodies hold what a cut may fall
// into: a character of two to four bytes, character references and entities in values and in a data set's
// base64 (its line breaks, its symbols written as references, one reference longer than most), a comment and
// a CDATA section whose ends contain what ends them in part, single quotes, a document type, and bodies that
// are refused (markup left open, a character XML does not allow, a broken escape, named by its place in the body
// however it came). A body spelled otherwise (escapes in lower case, blanks among the symbols) is the same body.
TEST(RequestBody, ABodyInPiecesOfEverySizeDecodesAsTheWholeBody) {
    TDataSet colours;
    colours.AddFieldDef("Name", FieldType::String, 50);
    colours.AddFieldDef("Memo", FieldType::String, 200);
    colours.CreateDataSet();
    for (int i = 0; i < 6; ++i) colours.AppendRecord({Value("红色" + std::to_string(i)), Value("a&b <c> \"d\" 👕 ü")});
    std::string symbols;
    AppendXmlBase64(symbols, colours.Data(false).Xml());
    // symbols written as references, as some writers do
    for (const auto& [symbol, ref] : std::vector<std::pair<char, std::string>>{{'+', "&#x2B;"}, {'/', "&#47;"}, {'=', "&#x3D;"}})
        for (size_t at = symbols.find(symbol); at != std::string::npos; at = symbols.find(symbol, at + ref.size()))
            symbols.replace(at, 1, ref);
    const std::string packet = "<ROW name=\"ds0\" textvalue=\"" + symbols + "\"/>";
    const auto table = [](int shift, const std::string& prolog, const std::string& rows) {
        return "<?xml version=\"1.0\" standalone=\"yes\"" + std::string(static_cast<size_t>(shift), ' ') + "?>" +
               prolog + "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"name\" fieldtype=\"string\" WIDTH=\"50\"/><FIELD attrname=\"value\" "
               "fieldtype=\"string\" WIDTH=\"4000\"/><FIELD attrname=\"textvalue\" fieldtype=\"bin.hex\" "
               "SUBTYPE=\"Text\"/></FIELDS><PARAMS/></METADATA><ROWDATA>" +
               rows + "</ROWDATA></DATAPACKET>";
    };
    const std::string values =
        "<ROW name=\"cmdtext\" value=\"红&#x4E2D;&#20013;&amp;&lt;&gt;&quot;&apos;👕é\" datatype=\"ftString\" "
        "direction=\"pdInput\" size=\"4000\"/><ROW name='单引号' value='a\"b&amp;c'/><ROW name=\"@null\"/>";
    struct Case {
        const char* what;
        std::string prolog, rows;
    };
    const Case cases[] = {
        {"values, a data set, a comment and a CDATA section", "<!-- a > b -- -->",
         values + "<![CDATA[ ]] ]> ]]]>" + packet + "<ROW name=\"ds1\" textvalue=\"\"/>"},
        {"a reference of many digits in a data set",
         "", "<ROW name=\"ds0\" textvalue=\"PFJP&#x0000000000000000000056;y8+&#13;&#10;\"/>"},
        {"an ampersand that begins no reference in a data set", "",
         "<ROW name=\"ds0\" textvalue=\"PFJP&amp;V&abcdefghijklmnopqrstuvwxyz&#13;&#10;IC8+&oops\"/>"},
        {"a document type", "<!DOCTYPE DATAPACKET>", values + packet},
        {"markup left open", "", values + "<ROW name=\"x\" value=\"1"},
        {"a character XML does not allow", "", "<ROW name=\"v\" value=\"a&#x1;b\"/>"},
        {"a data set's field XML does not allow", "",
         "<ROW name=\"ds0\" textvalue=\"" + Base64Encode("<ROW Name=\"&#xFFFF;\"/>") + "\"/>"},
    };
    for (const Case& k : cases)
        for (int shift = 0; shift < 3; ++shift) {
            std::vector<std::string> bodies = {"=" + UrlEncodedBase64(table(shift, k.prolog, k.rows))};
            if (shift == 0) {
                bodies.push_back(bodies[0] + "%4");   // an escape broken at the end
                // one broken in the middle
                bodies.push_back(bodies[0].substr(0, bodies[0].size() / 2) + "%G" + bodies[0].substr(bodies[0].size() / 2));
                // spelled as another client may: escapes in lower case, blanks ("+") among the symbols
                std::string respelled;
                for (size_t i = 0; i < bodies[0].size(); ++i) {
                    const bool escape = bodies[0][i] == '%';
                    respelled += escape ? bodies[0].substr(i, 3) : bodies[0].substr(i, 1);
                    if (escape) {
                        for (size_t d = respelled.size() - 2; d < respelled.size(); ++d)
                            respelled[d] = static_cast<char>(std::tolower(static_cast<unsigned char>(respelled[d])));
                        i += 2;
                    }
                    if (i % 5 == 4) respelled += '+';
                }
                bodies.push_back(respelled);
            }
            for (const std::string& body : bodies) {
                const std::string whole = Decoded([&](svc::Request& r) { wire::DecodeRequestBody(body, r); });
                ASSERT_FALSE(whole.empty()) << k.what;
                if (&body == &bodies[1] || &body == &bodies[2]) {
                    EXPECT_EQ(whole.rfind("error: invalid URL encoding", 0), 0u) << whole;
                }
                if (&body == &bodies.back() && bodies.size() == 4) {
                    EXPECT_EQ(whole, Decoded([&](svc::Request& r) { wire::DecodeRequestBody(bodies[0], r); })) << k.what;
                }
                if (&k == &cases[0] && body == bodies[0]) {
                    EXPECT_NE(whole.find("|=" + colours.Data(false).Xml() + "]"), std::string::npos) << whole;
                }
                for (size_t size = 1; size <= body.size(); ++size) {
                    const std::string pieces = Decoded([&](svc::Request& r) {
                        wire::RequestBodyDecoder decoder(body.size());
                        for (size_t at = 0; at < body.size(); at += size)
                            decoder.Feed(std::string_view(body).substr(at, size));
                        decoder.Finish(r);
                    });
                    ASSERT_EQ(pieces, whole) << k.what << ", shifted by " << shift << ", in pieces of " << size;
                }
            }
        }
}

TEST(ReplyPacket, BeginsWithXmlAndCarriesValuesAndTables) {
    const std::vector<db::Column> cols = {{"Id", FieldType::Integer, 0},       {"Name", FieldType::String, 2},
                                          {"Price", FieldType::Currency, 0},   {"Rate", FieldType::Float, 0},
                                          {"Closed", FieldType::Boolean, 0},   {"DDate", FieldType::DateTime, 0},
                                          {"Memo", FieldType::Memo, 0},        {"Pic", FieldType::Blob, 0}};
    const TDateTime when = EncodeDate(2024, 2, 29) + EncodeTime(13, 45, 7, 250);
    const std::vector<std::vector<Value>> rows = {
        {Value(7), Value("红色 \"longer\" than two"), Value(Currency::Parse("12.3456")), Value(0.1), Value(true),
         Value::FromDateTime(when), Value("line1\r\nline2"), Value(Bytes{std::string("\0\x01\xff", 3)})},
        {Value(8), Value(), Value(), Value(), Value(false), Value("2024-03-01"), Value(), Value()}};
    svc::Reply reply;
    reply.Table("ds0", TDataPacket(wire::WritePacket(cols, rows)));
    reply.Value("ReturnValue", "ok <&>");
    const std::string text = wire::EncodeReply(reply);
    ASSERT_EQ(text.rfind("<?xml", 0), 0u);

    testkit::HttpReply r{200, text, "", false};
    EXPECT_EQ(r.Value("returnvalue"), "ok <&>");
    TDataSet ds;
    ds.SetData(r.Packet("DS0"));
    ASSERT_EQ(ds.RecordCount(), 2);
    ds.First();
    EXPECT_EQ(ds.FieldByName("Id").AsInteger(), 7);
    EXPECT_EQ(ds.FieldByName("Name").AsString(), "红色 \"longer\" than two");
    EXPECT_EQ(ds.FieldByName("Price").AsCurrency(), Currency::Parse("12.3456"));
    EXPECT_DOUBLE_EQ(ds.FieldByName("Rate").AsFloat(), 0.1);
    EXPECT_TRUE(ds.FieldByName("Closed").AsBoolean());
    EXPECT_EQ(FormatDateTime("yyyy-MM-dd hh:nn:ss.zzz", ds.FieldByName("DDate").AsDateTime()), "2024-02-29 13:45:07.250");
    EXPECT_EQ(ds.FieldByName("Memo").AsString(), "line1\r\nline2");
    EXPECT_EQ(ds.FieldByName("Pic").AsValue().AsBytes(), std::string("\0\x01\xff", 3));
    EXPECT_EQ(ds.FieldByName("Id").DataType(), FieldType::Integer);
    EXPECT_EQ(ds.FieldByName("Closed").DataType(), FieldType::Boolean);
    ds.Next();
    EXPECT_TRUE(ds.FieldByName("Name").IsNull());
    EXPECT_EQ(DateToStr(ds.FieldByName("DDate").AsDateTime()), "2024-03-01");
}

// A list whose names grow longer on later rows and whose memos hold text to escape, every third one null.
std::vector<db::Column> ListColumns() {
    return {{"Id", FieldType::Integer, 0}, {"Name", FieldType::String, 4}, {"Memo", FieldType::Memo, 0}};
}

std::vector<std::vector<Value>> ListRows() {
    std::vector<std::vector<Value>> rows;
    for (int i = 0; i < 3000; ++i)
        rows.push_back({Value(i), Value(std::string(static_cast<size_t>(i / 100 + 1), 'n')),
                        i % 3 ? Value("<" + std::to_string(i) + "&>") : Value()});
    return rows;
}

// A long list is written page by page into room sized once from its expected total; whether that total is
// right, too small or too large, the packet is the one written all at once (widths from every page included).
TEST(ReplyPacket, ListWrittenByPagesWithItsSizeExpectedIsTheWholePacket) {
    const std::vector<db::Column> cols = ListColumns();
    const std::vector<std::vector<Value>> rows = ListRows();
    const std::string whole = wire::WritePacket(cols, rows);
    for (size_t expected : {size_t{3000}, size_t{1200}, size_t{90000}, size_t{0}}) {
        SCOPED_TRACE(expected);
        wire::PacketRows packet(cols);
        for (size_t at = 0; at < rows.size(); at += 1000) {
            packet.Add(std::vector<std::vector<Value>>(rows.begin() + static_cast<long>(at),
                                                       rows.begin() + static_cast<long>(at + 1000)));
            if (at == 0) packet.ExpectRows(expected);
        }
        EXPECT_EQ(packet.Finish(), whole);
    }
}

// Rows given as cells, some of them names written from text kept once for every row, are the bytes of the same
// rows given as values: escapes, empty and null names, a name longer than its column's width (the width grows),
// and a text cell in a column typed only by its rows.
TEST(ReplyPacket, RowsOfCellsAreTheRowsOfTheirValues) {
    const std::vector<db::Column> cols = {{"Id", FieldType::Integer, 0}, {"Store", FieldType::String, 4},
                                          {"Memo", FieldType::Memo, 0}, {"Brand", FieldType::Unknown, 0}};
    const std::vector<std::string> names = {"甲店", "A&\"<b>\"", "", "line\nbreak", "longer than four"};
    std::vector<std::vector<Value>> values;
    std::vector<std::vector<wire::Cell>> cells;
    std::vector<std::vector<Value>> held;   // the value cells point into these
    held.reserve(200);
    for (int i = 0; i < 200; ++i) {
        const bool named = i % 4 != 3;   // every fourth row has no name: a null cell
        const std::string* name = named ? &names[static_cast<size_t>(i) % names.size()] : nullptr;
        held.push_back({Value(i), i % 5 ? Value("m<" + std::to_string(i)) : Value()});
        values.push_back({held.back()[0], name ? Value(*name) : Value(), held.back()[1], name ? Value(*name) : Value()});
        cells.push_back({{&held.back()[0], nullptr}, {nullptr, name}, {&held.back()[1], nullptr}, {nullptr, name}});
    }
    // The column typed by its rows is text once they are known.
    std::vector<db::Column> known = cols;
    known[3].type = FieldType::String;
    wire::PacketRows byValues(cols);
    for (const auto& row : values) byValues.Add(row);
    byValues.Retype(known);
    const std::string whole = byValues.Finish();
    EXPECT_NE(whole.find("WIDTH=\"16\""), std::string::npos);   // "longer than four"
    EXPECT_NE(whole.find("Store=\"A&amp;&quot;&lt;b&gt;&quot;\""), std::string::npos);
    EXPECT_NE(whole.find("Store=\"line&#10;break\""), std::string::npos);

    wire::PacketStream streamed;
    streamed.Begin(cols);
    for (const auto& row : cells) streamed.Row(row);
    streamed.End(known);
    EXPECT_EQ(streamed.Finish(), whole);
}

// Files written from here on may grow to at most this many bytes (a full disk, as a writer sees it).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &was_);
        signal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = was_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &was_);
        std::signal(SIGXFSZ, signal_);
    }

private:
    rlimit was_{};
    void (*signal_)(int) = nullptr;
};

// A list of unknown length kept in blocks, with blocks small enough that rows and the packet's three-byte
// groups fall across their ends at every offset: its text, and its base64 written straight into a reply, are
// those of the packet written at once. So are they with the blocks kept in a file, and with a file that takes
// only some of them (the disk full halfway): the rest stay in memory.
TEST(ReplyPacket, ListKeptInBlocksIsTheWholePacket) {
    const std::vector<db::Column> cols = ListColumns();
    const std::vector<std::vector<Value>> rows = ListRows();
    const std::string whole = wire::WritePacket(cols, rows);
    enum class Kept { Memory, File, FileFull };
    for (const size_t block : {size_t{64}, size_t{1000}, size_t{1001}, size_t{1002}, size_t{1} << 20})
    for (const Kept kept : {Kept::Memory, Kept::File, Kept::FileFull}) {
        SCOPED_TRACE(testing::Message() << block << " kept " << static_cast<int>(kept));
        for (const size_t before : {size_t{0}, size_t{5}}) {   // rows added before the switch stay
            wire::PacketRows packet(cols);
            for (size_t r = 0; r < before; ++r) packet.Add(rows[r]);
            {
                std::optional<FileSizeLimit> full;
                if (kept == Kept::FileFull) full.emplace(whole.size() / 2);
                if (kept == Kept::Memory) packet.KeepInBlocks(block);
                else packet.SpillBlocks(block);
                for (size_t r = before; r < rows.size(); ++r) packet.Add(rows[r]);
            }
            if (kept == Kept::Memory || block > whole.size()) {
                EXPECT_EQ(packet.Spilled(), 0u);
            } else {
                EXPECT_GT(packet.Spilled(), whole.size() / (kept == Kept::File ? 2 : 4));
                EXPECT_LE(packet.Spilled(), kept == Kept::File ? whole.size() : whole.size() / 2);
            }
            std::string expected = "x";
            AppendUnbrokenBase64(expected, whole);
            std::string encoded = "x";
            packet.AppendBase64(encoded);
            EXPECT_EQ(encoded, expected);
            EXPECT_EQ(packet.Base64Size(), expected.size() - 1);
            auto shared = std::make_shared<const wire::PacketRows>(packet);
            for (const size_t piece : {size_t{1}, size_t{2}, size_t{700}, size_t{1} << 20}) {
                const svc::TableWriter writer = wire::PacketRows::Writer(shared, piece);
                std::string pieces = "x";
                int calls = 0;
                while (writer.next(pieces)) ++calls;
                EXPECT_EQ(pieces, expected) << piece;
                EXPECT_EQ(writer.base64Size, expected.size() - 1);
                EXPECT_GE(calls, piece < 700 ? 1000 : 1);
                EXPECT_FALSE(writer.next(pieces));
            }
            EXPECT_EQ(packet.Finish(), whole);
        }
    }

    // As a reply's table, written whole or sent piece by piece: the reply is the one carrying the packet text.
    svc::Reply plain;
    plain.Value("before", "1").Table("ds0", TDataPacket(whole)).Value("ReturnValue", "0");
    const std::string expected = wire::EncodeReply(plain);
    for (const int sent : {0, 1, 2}) {   // written whole, sent in pieces, sent whole for being short
        wire::PacketStream stream;
        stream.Begin(cols);
        for (std::vector<Value> row : rows) stream.Row(row);
        stream.End(cols);
        svc::Reply written;
        written.Value("before", "1");
        stream.ToReply(written, "ds0");
        written.Value("ReturnValue", "0");
        if (!sent) {
            EXPECT_EQ(wire::EncodeReply(std::move(written)), expected);
            continue;
        }
        svc::Answer answer;
        wire::AnswerReply(std::move(written), answer, sent == 1 ? 0 : expected.size() + 1);
        if (sent == 2) {
            EXPECT_FALSE(answer.source);
            EXPECT_EQ(answer.body, expected);
            continue;
        }
        ASSERT_TRUE(answer.source);
        EXPECT_EQ(answer.source->Size(), expected.size());
        answer.Drain();
        EXPECT_EQ(answer.body, expected);
    }
}

// A long list leaves as base64 written page by page, switched to after its first page as the member list
// does. Pages of any length (so rows split at any byte of a group of three), widths grown on a late page, a
// long column name: the text decodes to the packet written at once with blanks before its rows, and a reply
// carrying it reads as one carrying the table.
TEST(ReplyPacket, ListEncodedPageByPageIsTheWholePacket) {
    const std::vector<db::Column> cols = {{"Id", FieldType::Integer, 0}, {"Name", FieldType::String, 4},
                                          {std::string(60, 'l'), FieldType::Memo, 0}};
    std::vector<std::vector<Value>> rows;
    for (int i = 0; i < 3001; ++i)
        rows.push_back({Value(i), Value(std::string(static_cast<size_t>(i / 100 + 1), 'n')),
                        i % 3 ? Value("<" + std::to_string(i) + "&>") : Value()});
    const std::string whole = wire::WritePacket(cols, rows);
    for (const size_t page : {size_t{1000}, size_t{1001}, size_t{1}, size_t{7}, size_t{3001}, size_t{0}}) {
        SCOPED_TRACE(page);
        wire::PacketRows packet(cols);
        size_t at = 0;
        do {
            const size_t end = page ? std::min(rows.size(), at + page) : 0;
            packet.Add(std::vector<std::vector<Value>>(rows.begin() + static_cast<long>(at), rows.begin() + static_cast<long>(end)));
            if (at == 0) {
                packet.EncodeAsItGoes();
                packet.ExpectRows(rows.size());
            }
            at = end;
        } while (page && at < rows.size());
        const std::string encoded = packet.FinishEncoded();
        std::string text = Base64Decode(encoded);
        const size_t rowData = text.find("<ROWDATA>");
        ASSERT_NE(rowData, std::string::npos);
        const size_t blanks = text.find_last_not_of(' ', rowData - 1) + 1;
        text.erase(blanks, rowData - blanks);
        const std::string expected = page ? whole : wire::WritePacket(cols, {});
        EXPECT_EQ(text, expected);

        svc::Reply reply;
        reply.Value("before", "1").EncodedTable("ds0", encoded).Value("ReturnValue", "0");
        const std::string copied = wire::EncodeReply(reply);
        EXPECT_EQ(wire::EncodeReply(std::move(reply)), copied);
        testkit::HttpReply r{200, copied, "", false};
        EXPECT_EQ(r.Value("ReturnValue"), "0");
        TDataSet viaReply, viaPacket;
        viaReply.SetData(r.Packet("ds0"));
        viaPacket.SetData(TDataPacket(expected));
        ASSERT_EQ(viaReply.RecordCount(), viaPacket.RecordCount());
        EXPECT_EQ(viaReply.FieldByName("Name").Size(), viaPacket.FieldByName("Name").Size());
        if (viaPacket.IsEmpty()) continue;
        viaReply.Last();
        viaPacket.Last();
        for (int f = 0; f < viaPacket.FieldCount(); ++f)
            EXPECT_EQ(viaReply.Fields(f).AsString(), viaPacket.Fields(f).AsString()) << f;
    }
}

// A long list streamed from its query row by row, leaving as base64 from its first row: the text decodes to the
// packet written at once (with blanks before its rows), for lists shorter and longer than the pieces encoded at
// a time and with the count told too low, right or not at all.
TEST(ReplyPacket, ListStreamedAsBase64IsTheWholePacket) {
    const std::vector<db::Column> cols = {{"Id", FieldType::Integer, 0}, {"Name", FieldType::String, 4},
                                          {"Memo", FieldType::Memo, 0}};
    for (const int count : {0, 1, 2, 64, 5000}) {
        std::vector<std::vector<Value>> rows;
        for (int i = 0; i < count; ++i)
            rows.push_back({Value(i), Value(std::string(static_cast<size_t>(i % 97 + 1), 'n')),
                            i % 3 ? Value("<" + std::to_string(i) + "&>") : Value()});
        const std::string whole = wire::WritePacket(cols, rows);
        for (const size_t told : {size_t{0}, rows.size() / 2, rows.size()}) {
            SCOPED_TRACE(std::to_string(count) + " rows, " + std::to_string(told) + " told");
            wire::PacketStream packet(told, true);
            packet.Begin(cols);
            for (std::vector<Value> row : rows) packet.Row(row);
            packet.End(cols);
            std::string text = Base64Decode(packet.FinishEncoded());
            const size_t rowData = text.find("<ROWDATA>");
            ASSERT_NE(rowData, std::string::npos);
            const size_t blanks = text.find_last_not_of(' ', rowData - 1) + 1;
            text.erase(blanks, rowData - blanks);
            EXPECT_EQ(text, whole);
        }
    }
}

// Expression columns come back unnamed or under names XML cannot carry ("count(*)"), and joins repeat names:
// the packet still loads, with "Column" for such names and "_n" for repeats, as the dataset load names them.
TEST(ReplyPacket, ColumnNamesAreXmlNamesAndUnique) {
    const std::vector<db::Column> cols = {{"count(*)", FieldType::Integer, 0}, {"", FieldType::Integer, 0},
                                          {"count", FieldType::Integer, 0},    {"COUNT", FieldType::Integer, 0},
                                          {"a b", FieldType::String, 5}};
    const std::vector<std::vector<Value>> rows = {{Value(1), Value(2), Value(3), Value(4), Value("x")}};
    TDataSet viaPacket;
    viaPacket.SetData(TDataPacket(wire::WritePacket(cols, rows)));
    TDataSet viaLoad;
    db::ResultSet{cols, rows}.ToDataSet(viaLoad);
    for (TDataSet* ds : {&viaPacket, &viaLoad}) {
        ASSERT_EQ(ds->FieldCount(), 5);
        const std::vector<std::string> expected = {"Column", "Column_1", "count", "COUNT_1", "Column_2"};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(ds->Fields(i).FieldName(), expected[i]);
        ds->First();
        EXPECT_EQ(ds->Fields(3).AsInteger(), 4);
    }
}

struct Typed {
    FieldType type;
    std::optional<std::string> text;
    Value expected;
};

class ParamValues : public ::testing::TestWithParam<Typed> {};

TEST_P(ParamValues, AreTypedByTheParameterList) {
    EXPECT_EQ(wire::ParamValue(GetParam().type, GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParamValues,
    ::testing::Values(Typed{FieldType::Integer, "42", Value(int64_t{42})}, Typed{FieldType::Integer, " -3 ", Value(int64_t{-3})},
                      Typed{FieldType::Integer, "", Value()}, Typed{FieldType::Integer, std::nullopt, Value()},
                      Typed{FieldType::String, "", Value("")}, Typed{FieldType::Boolean, "True", Value(true)},
                      Typed{FieldType::Boolean, "false", Value(false)}, Typed{FieldType::Boolean, "1", Value(true)},
                      Typed{FieldType::Boolean, "0", Value(false)}, Typed{FieldType::Float, "0.5", Value(0.5)},
                      Typed{FieldType::Currency, "12.5", Value(Currency::Parse("12.5"))},
                      Typed{FieldType::DateTime, "2024-01-31 23:59:59", Value::FromDateTime(EncodeDate(2024, 1, 31) + EncodeTime(23, 59, 59))},
                      Typed{FieldType::DateTime, "2024.01.31", Value::FromDateTime(EncodeDate(2024, 1, 31))},
                      Typed{FieldType::DateTime, "2024.01.31 00:00:00", Value::FromDateTime(EncodeDate(2024, 1, 31))},
                      Typed{FieldType::Date, "45292", Value::FromDateTime(45292)}));

TEST(ParamValuesBad, NameTheText) {
    for (auto [t, text] : std::vector<std::pair<FieldType, std::string>>{
             {FieldType::Integer, "12a"}, {FieldType::Boolean, "yes"}, {FieldType::DateTime, "31/01/2024"}, {FieldType::Float, "1,5"}})
        EXPECT_THROW(wire::ParamValue(t, text), EConvertError) << text;
}

TEST(LooksLikeDate, OnlyPlainDates) {
    for (const char* yes : {"2024-01-31", "2024.1.5", "2024/01/31 08:00", "2024-01-31 23:59:59", "2024-01-31T10:00:00",
                            "2024-01-31 10:00:00.123"})
        EXPECT_TRUE(wire::LooksLikeDate(yes)) << yes;
    for (const char* no : {"20240131", "01-31", "2024-01", "A2024-01-31", "2024-01-31x", "12345678", "2024-01-31 1"})
        EXPECT_FALSE(wire::LooksLikeDate(no)) << no;
}

}  // namespace
