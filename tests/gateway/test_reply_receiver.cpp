#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Codec.h"
#include "core/DataSet.h"
#include "core/Errors.h"
#include "gateway/ReplyReceiver.h"

namespace reply_receiver_test {

std::string Header()
{
    return "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
           "<FIELD attrname=\"name\" fieldtype=\"string\" WIDTH=\"20\"/><FIELD attrname=\"value\" fieldtype=\"string\" "
           "WIDTH=\"40\"/><FIELD attrname=\"textvalue\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/></FIELDS><PARAMS/>"
           "</METADATA><ROWDATA>";
}

// The same with a declaration before the root whose quoted text holds a '>'.
std::string Declared()
{
    std::string h = Header();
    h.insert(h.find("<DATAPACKET"), "<!DOCTYPE x [<!ENTITY a \"b>\">]>");
    return h;
}

struct Row {
    std::string name;
    std::optional<std::string> value, text;   // text: as it stands in the reply
};

// What the reply table of a text holds, read the plain way: the reply loaded whole, each table decoded from
// its cell.
std::vector<Row> ReadWhole(const std::string& reply, const std::vector<TReplyReceiver::Table>* tables)
{
    TDataSet ds;
    ds.SetData(TDataPacket(reply));
    std::vector<Row> rows;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        Row r{ds.FieldByName("name").AsString(), std::nullopt, std::nullopt};
        if (!ds.FieldByName("value").IsNull()) r.value = ds.FieldByName("value").AsString();
        if (!ds.FieldByName("textvalue").IsNull()) {
            const std::string cell = ds.FieldByName("textvalue").AsString();
            if (!tables) {
                try {
                    r.text = Base64Decode(cell);
                } catch (const EConvertError& e) {
                    r.text = std::string("error: ") + e.what();
                }
            } else {
                const std::optional<size_t> mark = TReplyReceiver::MarkOf(cell);
                EXPECT_TRUE(mark && *mark < tables->size()) << cell;
                if (!mark || *mark >= tables->size()) continue;
                const TReplyReceiver::Table& t = (*tables)[*mark];
                r.text = t.error.empty() ? t.packet.Xml() : "error: " + t.error;
            }
        }
        rows.push_back(r);
    }
    return rows;
}

void ExpectSameRows(const std::vector<Row>& got, const std::vector<Row>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].name, want[i].name);
        EXPECT_EQ(got[i].value, want[i].value);
        EXPECT_EQ(got[i].text, want[i].text);
    }
}

struct ReplyCase {
    const char* what;
    std::string text;
};

// Replies as the service writes them and as other writers may: the tables taken out as the text arrives read
// as the reply read whole and decoded afterwards, however the text is cut into pieces.
TEST(ReplyReceiver, TablesTakenAsTheTextArrivesReadAsTheWholeReply)
{
    const std::string packet = "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><ROWDATA/></DATAPACKET>";
    const std::string longPacket = packet + std::string(5000, ' ') + "\xE4\xB8\xAD";
    std::string broken = Base64Encode(longPacket);   // with CR LF breaks, written as references
    for (size_t p = 0; (p = broken.find("\r\n", p)) != std::string::npos;) broken.replace(p, 2, "&#13;&#10;");
    std::string unbroken;
    AppendUnbrokenBase64(unbroken, longPacket);
    const ReplyCase cases[] = {
        {"the service's form: tables on one line, an empty one, values",
         Header() + "<ROW name=\"ReturnValue\" value=\"0\"/><ROW name=\"ds0\" textvalue=\"" + unbroken +
             "\"/><ROW name=\"ds1\" textvalue=\"\"/><ROW name=\"ds2\" value=\"a&amp;b\" textvalue=\"" +
             Base64Encode(packet) + "\"/></ROWDATA></DATAPACKET>"},
        {"line breaks as character references", Header() + "<ROW name=\"ds0\" textvalue=\"" + broken + "\"/></ROWDATA></DATAPACKET>"},
        {"blanks around '=', single quotes, the name in capitals, a hex reference for a symbol",
         Header() + "<ROW name='ds0'\n TEXTVALUE = 'Zm9&#x76;YmFy'  /><ROW textvalue=\"Zm9v\" name=\"x\"/></ROWDATA></DATAPACKET>"},
        {"the name inside another value, a comment, a declaration",
         Declared() + "<!-- textvalue=\"Zm9v\" > --><ROW name=\"textvalue=&quot;\" value='textvalue=\"Zm9v\"'/>"
                      "<ROW name=\"t\" textvalue=\"Zm9v\"/></ROWDATA></DATAPACKET>"},
        {"references the reader keeps as text and an unclosed one",
         Header() + "<ROW name=\"ds0\" textvalue=\"&foo;Zm&amp;9v&#65\"/></ROWDATA></DATAPACKET>"},
        {"tables that are no base64", Header() + "<ROW name=\"a\" textvalue=\"Zg==Zg==\"/><ROW name=\"b\" textvalue=\"Zm9vY\"/>"
                                                 "<ROW name=\"c\" textvalue=\"Zm9v\"/></ROWDATA></DATAPACKET>"},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Row> want = ReadWhole(c.text, nullptr);
        for (size_t piece : {c.text.size(), size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{4096}}) {
            SCOPED_TRACE(piece);
            TReplyReceiver r;
            r.ExpectBytes(piece == 7 ? c.text.size() : 0);
            for (size_t at = 0; at < c.text.size(); at += piece) r.Feed(std::string_view(c.text).substr(at, piece));
            const std::string text = r.TakeText();
            const std::vector<TReplyReceiver::Table> tables = r.TakeTables();
            EXPECT_LT(text.size(), 1000u);   // no table kept as text
            ExpectSameRows(ReadWhole(text, &tables), want);
        }
    }
}

// A refusal or an error page is no reply table: it is kept as it came, whatever it holds.
TEST(ReplyReceiver, BodyThatIsNoXmlIsKeptAsItCame)
{
    for (const std::string& body : {std::string("对不起，您没有操作此功能的权限"), std::string("<html textvalue=\"Zm9v\">"),
                                   std::string("<?xm"), std::string("")}) {
        TReplyReceiver r;
        for (char c : body) r.Feed(std::string_view(&c, 1));
        EXPECT_EQ(r.TakeText(), body);
        EXPECT_TRUE(r.TakeTables().empty());
    }
}

// A long list of rows (a few megabytes) in a packet of the usual form; `fault` puts a value no field holds in a
// late row.
std::string LongPacket(bool fault = false)
{
    std::string p = "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                    "<FIELD attrname=\"id\" fieldtype=\"i4\"/><FIELD attrname=\"name\" fieldtype=\"string.uni\" "
                    "WIDTH=\"80\"/><FIELD attrname=\"qty\" fieldtype=\"r8\"/></FIELDS><PARAMS/></METADATA><ROWDATA>";
    for (int i = 1; i <= 40000; ++i)
        p += "<ROW id=\"" + std::string(fault && i == 35000 ? "x" : "") + std::to_string(i) + "\" name=\"款" +
             std::to_string(i) + (i % 4 == 0 ? " &amp; &quot;中&quot;" : "") + "\" qty=\"" + std::to_string(i % 9) + ".5\"/>";
    return p + "</ROWDATA></DATAPACKET>";
}

// A long list in a reply is read into its table as the reply arrives: the table is the one the packet's
// whole text gives, however the reply is cut into pieces (inside a row, a reference, a character's bytes,
// the base64 of any of them), and a fault in a late row is the whole text's fault, raised when the table is
// loaded, not a part of the rows.
TEST(ReplyReceiver, LongListReadIntoItsTableAsTheReplyArrives)
{
    for (bool fault : {false, true}) {
        SCOPED_TRACE(fault);
        const std::string packet = LongPacket(fault);
        std::string want;
        try {
            TDataSet whole;
            whole.SetData(TDataPacket(packet));
            want = whole.XmlData();
        } catch (const EPacketError& e) {
            want = std::string("error: ") + e.what();
        }
        ASSERT_EQ(want.rfind("error: ", 0) == 0, fault);
        std::string symbols;
        AppendUnbrokenBase64(symbols, packet);
        const std::string reply = Header() + "<ROW name=\"ReturnValue\" value=\"0\"/><ROW name=\"ds0\" textvalue=\"" +
                                  symbols + "\"/><ROW name=\"ds1\" textvalue=\"" + Base64Encode("<x/>") +
                                  "\"/></ROWDATA></DATAPACKET>";
        for (size_t piece : {reply.size(), size_t{5}, size_t{4093}, size_t{512 * 1024}}) {
            SCOPED_TRACE(piece);
            TReplyReceiver r;
            r.ExpectBytes(piece == 5 ? 0 : reply.size());
            for (size_t at = 0; at < reply.size(); at += piece) r.Feed(std::string_view(reply).substr(at, piece));
            EXPECT_LT(r.TakeText().size(), 1000u);
            const std::vector<TReplyReceiver::Table> tables = r.TakeTables();
            ASSERT_EQ(tables.size(), 2u);
            EXPECT_EQ(tables[1].packet.Xml(), "<x/>");   // a short table stays text
            const TDataPacket& list = tables[0].packet;
            EXPECT_TRUE(fault || list.Table() != nullptr);
            TDataSet ds;
            ds.SetData(TDataPacket(std::string(
                "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"a\" "
                "fieldtype=\"i4\"/></FIELDS><PARAMS/></METADATA><ROWDATA><ROW a=\"7\"/></ROWDATA></DATAPACKET>")));
            std::string got;
            try {
                ds.SetData(list);
                got = ds.XmlData();
            } catch (const EPacketError& e) {
                got = std::string("error: ") + e.what();
                // The dataset keeps what it had.
                EXPECT_EQ(ds.RecordCount(), 1);
                EXPECT_EQ(ds.FieldByName("a").AsInteger(), 7);
            }
            EXPECT_TRUE(got == want) << got.substr(0, 200);
        }
    }
}

TEST(ReplyReceiver, MarksAreNumbersAfterAHash)
{
    EXPECT_EQ(TReplyReceiver::MarkOf("#0"), 0u);
    EXPECT_EQ(TReplyReceiver::MarkOf("#12"), 12u);
    for (const char* no : {"", "#", "12", "#1a", "Zm9v", "#-1"}) EXPECT_FALSE(TReplyReceiver::MarkOf(no)) << no;
}

}  // namespace reply_receiver_test
