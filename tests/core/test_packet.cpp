/*
 * Tests the XML data packet that TDataSet reads and writes: every field type, the canonical
 * written form, the change log, escaping, strict-XML output, and refusal of bad input with a
 * reason while the dataset keeps its old table. ReadPacket has two row readers, a scanner for rows
 * in the writer's own form and a general XML reader. The scan tests require both to give the same
 * table or the same error text, and they record whether the scanner was used. The streamed tests
 * feed TPacketStream pieces cut at awkward places and compare the result with a whole-text read;
 * datasets loaded from one packet share cells until one of them changes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "core/Codec.h"
#include "core/DataSet.h"
#include "core/DataSetImpl.h"
#include "core/DataSetInPlace.h"
#include "core/PacketReader.h"
#include "tests/core/StrictXml.h"

namespace {

// Fixture files live under the folder named by DUMO_TEST_DATA.
std::string Fixture(const char* name) { return std::string(DUMO_TEST_DATA) + "/" + name; }

std::string ReadText(const std::string& path)
{
    // Read in binary so the bytes match what XmlData and SaveToFile produce.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Loads, writes, loads the writing again: the second writing must equal the first.
std::string RoundTrip(TDataSet& ds)
{
    std::string first = ds.XmlData();
    TDataSet again;
    again.SetData(TDataPacket(first));
    std::string second = again.XmlData();
    EXPECT_EQ(first, second);
    return first;
}

TEST(PacketRead, EveryFieldTypeAndValue)
{
    TDataSet ds;
    ds.LoadFromFile(Fixture("all_types.xml"));
    ASSERT_TRUE(ds.Active());
    ASSERT_EQ(ds.RecordCount(), 2);
    struct Expect { const char* name; FieldType type; const char* text; };
    // Listed in fixture field order, so FieldDefs()[9] below is "ai" and [14] is "bcd".
    const Expect fields[] = {
        {"s", FieldType::String, "text & <more>"},
        {"fc", FieldType::FixedChar, "AB  "},
        {"g", FieldType::Guid, "{6F9619FF-8B86-D011-B42D-00C04FC964FF}"},
        {"ws", FieldType::WideString, "宽字符"},
        {"i1", FieldType::ShortInt, "-128"},
        {"u1", FieldType::Byte, "255"},
        {"i2", FieldType::SmallInt, "-32768"},
        {"u2", FieldType::Word, "65535"},
        {"i4", FieldType::Integer, "2147483647"},
        {"ai", FieldType::AutoInc, "1"},
        {"i8", FieldType::LargeInt, "-9223372036854775808"},
        {"b", FieldType::Boolean, "True"},
        {"r8", FieldType::Float, "0.1"},
        {"money", FieldType::Currency, "12345.6789"},
        {"bcd", FieldType::BCD, "99.95"},
        {"fmt", FieldType::FMTBcd, "1.234567"},
        {"d", FieldType::Date, "2026-12-13"},
        {"t", FieldType::Time, "10:20:30"},
        {"dt", FieldType::DateTime, "2026-12-13 10:20:30"},
        {"ts", FieldType::SQLTimeStamp, "1999-12-31 23:59:59"},
        {"memo", FieldType::Memo, "line1\r\nline2"},
        {"wmemo", FieldType::WideMemo, "备注"},
        {"blob", FieldType::Blob, ""},
        {"pic", FieldType::Graphic, "\x89PNG\r\n\x1a\n"},
    };
    ds.First();
    for (const Expect& e : fields) {
        SCOPED_TRACE(e.name);
        TField& f = ds.FieldByName(e.name);
        EXPECT_EQ(f.DataType(), e.type);
        // The blob holds NUL and 0xFF bytes, so it is compared as raw bytes below.
        if (e.type != FieldType::Blob) {
            EXPECT_EQ(f.AsString(), e.text);
        }
    }
    EXPECT_EQ(ds.FieldByName("blob").AsValue().AsBytes(), std::string("\x00\x01\x02\xff", 4));
    // AsString shows whole seconds only, but the stored values keep 123 ms and 999 ms.
    EXPECT_EQ(ds.FieldByName("t").AsDateTime(), EncodeTime(10, 20, 30, 123));
    EXPECT_EQ(ds.FieldByName("ts").AsDateTime(), EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 59, 999));
    EXPECT_EQ(ds.FieldByName("s").Size(), 30);
    EXPECT_TRUE(ds.FieldByName("i4").Required());
    EXPECT_EQ(ds.FieldDefs()[14].Decimals, 2);
    EXPECT_EQ(ds.FieldDefs()[14].Precision, 18);
    EXPECT_TRUE(ds.FieldDefs()[9].ReadOnly);

    ds.Next();
    EXPECT_TRUE(ds.FieldByName("s").IsNull());   // absent attribute: null
    // A false boolean is a value, not a null.
    EXPECT_FALSE(ds.FieldByName("b").AsBoolean());
    EXPECT_FALSE(ds.FieldByName("b").IsNull());
    EXPECT_DOUBLE_EQ(ds.FieldByName("r8").AsFloat(), -1.5e-07);
}

TEST(PacketRoundTrip, FixturesWriteBackTheSameTables)
{
    // Each fixture goes through load, write, reload and write; then every cell and the pending
    // change count of the reload must equal the original's.
    for (const char* name : {"all_types.xml", "change_log.xml", "chinese_memo.xml", "wild.xml"}) {
        SCOPED_TRACE(name);
        TDataSet ds;
        ds.LoadFromFile(Fixture(name));
        std::string text = RoundTrip(ds);
        TDataSet back;
        back.SetData(TDataPacket(text));
        ASSERT_EQ(back.FieldCount(), ds.FieldCount());
        ASSERT_EQ(back.RecordCount(), ds.RecordCount());
        EXPECT_EQ(back.ChangeCount(), ds.ChangeCount());
        for (int r = 0; r < ds.RecordCount(); ++r)
            for (int f = 0; f < ds.FieldCount(); ++f) EXPECT_EQ(back.CellAt(r, f), ds.CellAt(r, f)) << r << "," << f;
    }
}

TEST(PacketWrite, CanonicalForm)
{
    TDataSet ds;
    ds.AddFieldDef("n", FieldType::Float);
    ds.AddFieldDef("b", FieldType::Boolean);
    ds.AddFieldDef("d", FieldType::Date);
    ds.AddFieldDef("t", FieldType::Time);
    ds.AddFieldDef("dt", FieldType::DateTime);
    ds.AddFieldDef("s", FieldType::String, 10);
    ds.CreateDataSet();
    ds.AppendRecord({0.1, true, Value::FromDateTime(EncodeDate(2026, 12, 13)), Value::FromDateTime(EncodeTime(10, 20, 30)),
                     Value::FromDateTime(EncodeDate(2026, 12, 13) + EncodeTime(1, 2, 3, 4)), "a\"b"});
    ds.AppendRecord({1.0 / 3, false});
    // Merging clears the change log, so the rows carry no RowState and no CHANGE_LOG attribute is
    // written.
    ds.MergeChangeLog();
    const std::string xml = ds.XmlData();
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" standalone=\"yes\"?>", 0), 0u);
    EXPECT_NE(xml.find("<DATAPACKET Version=\"2.0\">"), std::string::npos);
    EXPECT_NE(xml.find("<FIELD attrname=\"s\" fieldtype=\"string\" WIDTH=\"10\"/>"), std::string::npos);
    // In canonical form, booleans are upper case and dates are yyyymmdd. Times add three
    // millisecond digits after the seconds with no separator, date-times join the two with 'T',
    // and '"' becomes &quot;.
    EXPECT_NE(xml.find("<ROW n=\"0.1\" b=\"TRUE\" d=\"20261213\" t=\"10:20:30000\" dt=\"20261213T01:02:03004\" "
                       "s=\"a&quot;b\"/>"),
              std::string::npos);
    // Floats use the shortest text that reads back exactly, 16 digits for 1/3. The null cells of
    // the short record are left out of the row.
    EXPECT_NE(xml.find("<ROW n=\"0.3333333333333333\" b=\"FALSE\"/>"), std::string::npos);
    EXPECT_EQ(xml.find("RowState"), std::string::npos);
    EXPECT_EQ(xml.find("CHANGE_LOG"), std::string::npos);
}

TEST(PacketChangeLog, PendingChangesLoadBackAsTheyWere)
{
    TDataSet ds;
    ds.LoadFromFile(Fixture("change_log.xml"));
    // Three pending changes over four stored rows; the deleted row is hidden from RecordCount.
    EXPECT_EQ(ds.ChangeCount(), 3);
    ASSERT_EQ(ds.RecordCount(), 3);   // the deleted row is not visible
    ds.First();
    EXPECT_EQ(ds.FieldByName("Name").AsString(), "ONE");
    EXPECT_EQ(ds.GetUpdateStatus(), UpdateStatus::Modified);
    EXPECT_EQ(ds.FieldByName("Name").OldValue().AsString(), "one");
    ds.Next();
    EXPECT_EQ(ds.GetUpdateStatus(), UpdateStatus::Unmodified);
    ds.Next();
    EXPECT_EQ(ds.FieldByName("Id").AsInteger(), 4);
    EXPECT_EQ(ds.GetUpdateStatus(), UpdateStatus::Inserted);

    // The written change log keeps the order in which the changes were made.
    TDataSet copy;
    // Data() carries the log, so the copy must write this exact CHANGE_LOG text.
    copy.SetData(ds.Data());
    const std::string xml = copy.XmlData();
    EXPECT_NE(xml.find("CHANGE_LOG=\"5 0 4 2 1 8 4 0 2\""), std::string::npos) << xml;

    // Cancelling brings back the original values and the deleted row "three", and drops the
    // inserted row 4.
    ds.CancelUpdates();
    std::string names;
    for (ds.First(); !ds.Eof(); ds.Next()) names += ds.FieldByName("Name").AsString() + ",";
    EXPECT_EQ(names, "one,two,three,");

    // Merging makes the changes final, so the deleted row's text disappears from the packet.
    copy.MergeChangeLog();
    const std::string merged = copy.XmlData();
    EXPECT_EQ(merged.find("RowState"), std::string::npos);
    EXPECT_EQ(merged.find("CHANGE_LOG"), std::string::npos);
    EXPECT_EQ(merged.find("three"), std::string::npos);
}

TEST(PacketRead, ChineseTextAndLineBreaksInBothForms)
{
    TDataSet ds;
    ds.LoadFromFile(Fixture("chinese_memo.xml"));
    ASSERT_EQ(ds.RecordCount(), 3);
    // Line breaks read back as the same characters in both forms, with CRLF and a lone LF kept
    // apart.
    EXPECT_EQ(ds.CellAt(0, 0).AsString(), "红色衬衫（男款）");
    EXPECT_EQ(ds.CellAt(0, 1).AsString(), "第一行\r\n第二行\n第三行");
    EXPECT_EQ(ds.CellAt(1, 1).AsString(), "原样换行\r\n第二行\t制表");
    EXPECT_EQ(ds.CellAt(2, 0).AsString(), "“引号”&符号");
    EXPECT_TRUE(ds.CellAt(2, 1).IsNull());
    // Written back, line breaks and tabs are character references.
    EXPECT_NE(ds.XmlData().find("原样换行&#13;&#10;第二行&#9;制表"), std::string::npos);
}

TEST(PacketWrite, EscapesWhereverTheyFallInALongText)
{
    // Each character that needs an escape, at every place across the first blocks of a text and
    // next to another, in a memo long enough for the block-wise copy. Control characters XML does not
    // allow are left out.
    const std::pair<char, const char*> escapes[] = {
        {'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\r', "&#13;"}, {'\n', "&#10;"},
        {'\t', "&#9;"}, {'\x1F', ""}, {'\x01', ""},
    };
    // The character is placed at offset pos, after 40 'y's, and twice more before 'z'. With pos
    // from 0 to 39, every offset of the first blocks is hit, and an escape of "" means the
    // character is dropped.
    for (const auto& [c, escaped] : escapes) {
        for (size_t pos = 0; pos < 40; ++pos) {
            SCOPED_TRACE(testing::Message() << int(c) << " at " << pos);
            std::string text(pos, 'x');
            text += c;
            text += std::string(40, 'y') + c + c + "z";
            TDataSet ds;
            ds.AddFieldDef("m", FieldType::Memo);
            ds.CreateDataSet();
            ds.AppendRecord({Value(text)});
            const std::string xml = ds.XmlData();
            const std::string expected = std::string(pos, 'x') + escaped + std::string(40, 'y') + escaped + escaped + "z";
            ASSERT_NE(xml.find(" m=\"" + expected + "\"/>"), std::string::npos) << xml;
            TDataSet back;
            back.SetData(TDataPacket(xml));
            // Read back, the text equals the input with its disallowed characters removed.
            ASSERT_EQ(back.CellAt(0, 0).AsString(), XmlCharsOnly(text));
        }
    }
}

// Whatever a text holds, the packet written is one a strict XML reader takes: control characters left out,
// bytes that are not UTF-8 and U+FFFE, U+FFFF as U+FFFD, at every place of short and long texts.
TEST(PacketWrite, PacketsAreStrictXmlWhateverTheirTextsHold)
{
    const std::string bad[] = {"\x01", "\x1B", "\x7F", "\xEF\xBF\xBE", "\xEF\xBF\xBF", "\xFF", "\x80", "\xC0\xAF",
                               "\xED\xA0\x80", "\xE4\xB8"};
    for (const std::string& b : bad) {
        // Offsets on both sides of 16 and 64 put the bad bytes at the edges of copied blocks.
        for (size_t pos : {size_t{0}, size_t{5}, size_t{15}, size_t{16}, size_t{63}, size_t{64}, size_t{100}}) {
            SCOPED_TRACE(testing::Message() << "byte " << int(static_cast<unsigned char>(b[0])) << " at " << pos);
            // Multibyte text and characters that need escapes follow the bad bytes directly; pos %
            // 7 'y's vary the tail.
            const std::string text = std::string(pos, 'x') + b + "中文&<" + std::string(pos % 7, 'y');
            TDataSet ds;
            ds.AddFieldDef("s", FieldType::String, 200);
            ds.AddFieldDef("m", FieldType::Memo);
            ds.CreateDataSet();
            ds.AppendRecord({Value(text), Value(text + text)});
            const std::string xml = ds.XmlData();
            // An empty result means the strict reader accepted the text.
            ASSERT_EQ(StrictXmlError(xml), "") << xml;
            TDataSet back;
            back.SetData(TDataPacket(xml));
            EXPECT_EQ(back.CellAt(0, 0).AsString(), XmlCharsOnly(text));
            EXPECT_EQ(back.CellAt(0, 1).AsString(), XmlCharsOnly(text + text));
        }
    }
}

TEST(PacketRead, WildPacketWithOtherCasesAndExtras)
{
    TDataSet ds;
    ds.LoadFromFile(Fixture("wild.xml"));
    ASSERT_EQ(ds.FieldCount(), 6);
    EXPECT_EQ(ds.FieldByName("CInvCode").Size(), 30);
    EXPECT_EQ(ds.FieldByName("iQty").DataType(), FieldType::Integer);
    EXPECT_EQ(ds.FieldByName("dMaked").DataType(), FieldType::DateTime);
    EXPECT_EQ(ds.FieldByName("Price").DataType(), FieldType::Currency);
    EXPECT_EQ(ds.FieldByName("Amt").DataType(), FieldType::BCD);
    EXPECT_FALSE(ds.FieldDefs()[5].ReadOnly);
    ASSERT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(ds.CellAt(0, 4).AsBoolean(), true);
    EXPECT_EQ(ds.CellAt(0, 5).AsCurrency(), Currency::Parse("49.5"));
    EXPECT_EQ(ds.CellAt(1, 0).AsString(), "W002");
    EXPECT_EQ(ds.CellAt(1, 4).AsBoolean(), true);
    EXPECT_EQ(ds.CellAt(2, 4).AsBoolean(), false);
    EXPECT_EQ(ds.CellAt(2, 2).AsDateTime(), EncodeDate(2025, 1, 2));
    // A packet without a change log loads with no pending changes.
    EXPECT_EQ(ds.ChangeCount(), 0);
}

TEST(PacketRead, NullPacketLeavesTheDatasetClosedAndEmpty)
{
    TDataSet ds;
    ds.LoadFromFile(Fixture("wild.xml"));
    // A default packet and an empty text both close the dataset and drop its fields.
    ds.SetData(TDataPacket());
    EXPECT_FALSE(ds.Active());
    EXPECT_EQ(ds.RecordCount(), 0);
    EXPECT_EQ(ds.FieldCount(), 0);
    ds.SetData(TDataPacket(""));
    EXPECT_FALSE(ds.Active());
    EXPECT_TRUE(ds.Data().IsNull());
}

TEST(PacketRead, FieldsKeepTheirSettingsAcrossReloads)
{
    TDataSet ds;
    ds.LoadFromFile(Fixture("wild.xml"));
    TField& price = ds.FieldByName("Price");
    price.DisplayFormat = "0.00";
    ds.LoadFromFile(Fixture("wild.xml"));
    // Reloading the same structure keeps the same TField object, so settings such as DisplayFormat
    // survive. The name lookup ignores case.
    EXPECT_EQ(&ds.FieldByName("price"), &price);
    EXPECT_EQ(price.DisplayFormat, "0.00");
    ds.LoadFromFile(Fixture("change_log.xml"));
    // Another structure removes the field; the old reference still exists but throws on reads.
    EXPECT_EQ(ds.FindField("Price"), nullptr);
    EXPECT_THROW(price.AsValue(), EDatabaseError);   // a field of the old structure no longer reads
}

TEST(PacketRead, LargePacketReadInPieces)
{
    TDataSet ds;
    ds.AddFieldDef("id", FieldType::Integer);
    ds.AddFieldDef("name", FieldType::String, 40);
    ds.AddFieldDef("memo", FieldType::Memo);
    ds.CreateDataSet();
    ds.DisableControls();
    // Every seventh memo holds row-like markup, so the reader must not take "<ROW" inside a value
    // for a row.
    const int rows = 30000;
    for (int i = 0; i < rows; ++i)
        ds.AppendRecord({i, "名称 <" + std::to_string(i) + ">", i % 7 == 0 ? Value("x\r\ny> <ROW id=\"1\"/>") : Value()});
    ds.EnableControls();
    std::string xml = ds.XmlData();
    // Over 2 MiB, so reading spans several pieces.
    ASSERT_GT(xml.size(), 2u << 20);
    TDataSet back;
    back.SetData(TDataPacket(xml));
    ASSERT_EQ(back.RecordCount(), rows);
    // The change log was not merged, so every appended row is a pending insert, and the reload
    // keeps all 30000.
    EXPECT_EQ(back.ChangeCount(), rows);
    for (int i : {0, 1, 7, 12345, rows - 1}) {
        EXPECT_EQ(back.CellAt(i, 0).AsInteger(), i);
        EXPECT_EQ(back.CellAt(i, 2), ds.CellAt(i, 2));
    }
    // A comment inside the rows is read too.
    size_t at = xml.find("<ROW", xml.size() / 2);
    // The comment contains a row, but it must add none.
    xml.insert(at, "<!-- <ROW id=\"-1\"/> -->");
    back.SetData(TDataPacket(xml));
    EXPECT_EQ(back.RecordCount(), rows);
}

// A reply is read in the received text's own buffer: every kind of packet must come out as a copy reads it.
TEST(PacketRead, InPlaceReadsWhatACopyReads)
{
    // Each text is read from a copy through TDataPacket and in place from a moved string. The
    // written forms and pending counts must match.
    std::vector<std::string> texts;
    for (const char* name : {"all_types.xml", "change_log.xml", "chinese_memo.xml", "wild.xml"})
        texts.push_back(ReadText(Fixture(name)));
    TDataSet big;
    big.AddFieldDef("id", FieldType::Integer);
    big.AddFieldDef("memo", FieldType::Memo);
    big.CreateDataSet();
    // Every fifth memo holds escapes, row-like text and up to 89 'x's.
    for (int i = 0; i < 60000; ++i)
        big.AppendRecord({i, i % 5 == 0 ? Value("a&b <ROW id=\"1\"/>\r\n" + std::string(static_cast<size_t>(i % 90), 'x')) : Value()});
    big.MergeChangeLog();
    texts.push_back(big.XmlData());
    ASSERT_GT(texts.back().size(), 2u << 20);   // several pieces
    // A second copy of the long text gets a comment with a row inside it halfway through.
    texts.push_back(texts.back());
    texts.back().insert(texts.back().find("<ROW", texts.back().size() / 2), "<!-- <ROW id=\"-1\"/> -->");
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 300));
        TDataSet copied, inPlace;
        copied.SetData(TDataPacket(text));
        LoadDataSetInPlace(inPlace, std::string(text));
        EXPECT_EQ(inPlace.XmlData(), copied.XmlData());
        EXPECT_EQ(inPlace.ChangeCount(), copied.ChangeCount());
    }
    // A text broken in a late piece is refused as a copy is, and the dataset keeps what it had.
    TDataSet ds;
    // texts[3] is wild.xml with three rows; texts[4] is the long text, broken three quarters of
    // the way in.
    ds.SetData(TDataPacket(texts[3]));
    std::string broken = texts[4];
    broken.insert(broken.find("<ROW", broken.size() * 3 / 4), "<ROW <");
    EXPECT_THROW(LoadDataSetInPlace(ds, std::move(broken)), EPacketError);
    EXPECT_EQ(ds.RecordCount(), 3);
}

TEST(PacketRead, CurrentTextIsTheStoredCell)
{
    TDataSet ds;
    ds.AddFieldDef("n", FieldType::Integer);
    ds.AddFieldDef("memo", FieldType::Memo);
    ds.CreateDataSet();
    // Over 3 MiB of text, ending in a multibyte character.
    const std::string long_text = std::string(3u << 20, 'q') + "末";
    ds.AppendRecord({1, long_text});
    ds.AppendRecord({2, Value()});
    ds.First();
    EXPECT_EQ(CurrentText(ds, ds.FieldByName("memo")), long_text);
    ds.Next();
    EXPECT_TRUE(CurrentText(ds, ds.FieldByName("memo")).empty());
    // Only text fields qualify; an integer field is refused with std::logic_error.
    EXPECT_THROW(CurrentText(ds, ds.FieldByName("n")), std::logic_error);
    // An edit not yet posted is not a stored cell.
    ds.Edit();
    ds.FieldByName("memo").SetValue(Value("new"));
    EXPECT_THROW(CurrentText(ds, ds.FieldByName("memo")), std::logic_error);
}

TEST(PacketRead, BadInputIsRefusedWithAReasonAndLeavesTheDataset)
{
    // A valid head with four fields. Each case adds a faulty row or replaces the whole text, and
    // names a substring the error must contain.
    const std::string head =
        "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"n\" fieldtype=\"i4\"/><FIELD attrname=\"d\" fieldtype=\"date\"/>"
        "<FIELD attrname=\"b\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/><FIELD attrname=\"f\" fieldtype=\"boolean\"/>"
        "</FIELDS><PARAMS/></METADATA><ROWDATA>";
    const std::string tail = "</ROWDATA></DATAPACKET>";
    struct Case { std::string text; const char* reason; };
    const Case cases[] = {
        {"not xml at all", "not well-formed"},
        {"   ", "empty"},
        {"<?xml version=\"1.0\"?><html><body/></html>", "DATAPACKET"},
        {"<DATAPACKET><ROWDATA/></DATAPACKET>", "METADATA"},
        {head + "<ROW n=\"1\"/>", "ROWDATA"},
        {head + "<ROW n=\"1\">" + tail, "not well-formed"},
        {head + "<ROW n=\"x1\"/>" + tail, "'n'"},
        {head + "<ROW n=\"99999999999\"/>" + tail, "out of range"},
        {head + "<ROW d=\"20261332\"/>" + tail, "'d'"},
        {head + "<ROW b=\"A\"/>" + tail, "'b'"},
        {head + "<ROW f=\"maybe\"/>" + tail, "'f'"},
        {head + "<ROW RowState=\"x\"/>" + tail, "RowState"},
        {"<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"a\" fieldtype=\"nested\"/></FIELDS></METADATA></DATAPACKET>",
         "unknown field type 'nested'"},
        {"<DATAPACKET><METADATA><FIELDS><FIELD fieldtype=\"i4\"/></FIELDS></METADATA></DATAPACKET>", "attrname"},
        {"<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"a b\" fieldtype=\"i4\"/></FIELDS></METADATA></DATAPACKET>",
         "invalid field name 'a b'"},
        {"<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"a\" fieldtype=\"i4\"/><FIELD attrname=\"A\" "
         "fieldtype=\"i4\"/></FIELDS></METADATA></DATAPACKET>",
         "duplicate"},
        {"<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"a\" fieldtype=\"string\" WIDTH=\"-3\"/></FIELDS>"
         "</METADATA></DATAPACKET>",
         "WIDTH"},
        {"<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"a\" fieldtype=\"i4\"/></FIELDS><PARAMS CHANGE_LOG=\"1 0\"/>"
         "</METADATA><ROWDATA><ROW a=\"1\"/></ROWDATA></DATAPACKET>",
         "CHANGE_LOG"},
        {"<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"a\" fieldtype=\"i4\"/></FIELDS><PARAMS CHANGE_LOG=\"7 0 4\"/>"
         "</METADATA><ROWDATA><ROW a=\"1\"/></ROWDATA></DATAPACKET>",
         "CHANGE_LOG"},
    };
    // The dataset starts with wild.xml's three rows, which must survive every refusal.
    TDataSet ds;
    ds.LoadFromFile(Fixture("wild.xml"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ds.SetData(TDataPacket(c.text));
            ADD_FAILURE() << "accepted";
        } catch (const EPacketError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
        // The dataset keeps what it had.
        EXPECT_TRUE(ds.Active());
        EXPECT_EQ(ds.RecordCount(), 3);
    }
}

TEST(PacketRead, UnknownRowAttributeAndEmptyValuesAreTolerated)
{
    TDataSet ds;
    // Empty numbers read as null and " 7 " is trimmed to 7, but an empty string value is an empty
    // text, not a null. The attribute zz is ignored.
    ds.SetData(TDataPacket("<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"a\" fieldtype=\"i4\"/>"
                           "<FIELD attrname=\"s\" fieldtype=\"string\" WIDTH=\"5\"/></FIELDS></METADATA><ROWDATA>"
                           "<ROW a=\"\" s=\"\" zz=\"1\"/><ROW a=\" 7 \"/></ROWDATA></DATAPACKET>"));
    ASSERT_EQ(ds.RecordCount(), 2);
    EXPECT_TRUE(ds.CellAt(0, 0).IsNull());
    EXPECT_EQ(ds.CellAt(0, 1).AsString(), "");
    EXPECT_FALSE(ds.CellAt(0, 1).IsNull());
    EXPECT_EQ(ds.CellAt(1, 0).AsInteger(), 7);
}

TEST(PacketRead, AFieldNamedRowStateIsNotTakenForTheMark)
{
    TDataSet ds;
    ds.AddFieldDef("rowstate", FieldType::Integer);
    ds.CreateDataSet();
    // The appended row stays unmerged and travels as a pending insert. Its "rowstate" value must
    // still read as data.
    ds.AppendRecord({7});
    TDataSet back;
    back.SetData(ds.Data());
    EXPECT_EQ(back.CellAt(0, 0).AsInteger(), 7);
    EXPECT_EQ(back.ChangeCount(), 1);
    TDataSet bad;
    bad.AddFieldDef("a b", FieldType::Integer);
    // A name with a blank is refused when the table is created, not when the def is added.
    EXPECT_THROW(bad.CreateDataSet(), EDatabaseError);
}

// What a packet reads into: the table, or the error's text.
struct Reading {
    // ReadPacket's result: true when the scanner took the rows.
    bool scanned = false;
    std::string error;
    TableData table;
};

// Runs ReadPacket in one mode and keeps either the table or the EPacketError text, so that two
// modes can be compared.
Reading Read(const std::string& xml, TRowReading how)
{
    Reading r;
    try {
        r.scanned = ReadPacket(xml, r.table, how);
    } catch (const EPacketError& e) {
        r.error = e.what();
    }
    return r;
}

// Rows point at slots, so column values are compared slot by slot after the defs, order, counters
// and row records.
void ExpectSameTable(const TableData& a, const TableData& b)
{
    ASSERT_EQ(a.defs.size(), b.defs.size());
    for (size_t f = 0; f < a.defs.size(); ++f) {
        const TFieldDef &x = a.defs[f], &y = b.defs[f];
        EXPECT_TRUE(x.Name == y.Name && x.DataType == y.DataType && x.Size == y.Size && x.Required == y.Required &&
                    x.Precision == y.Precision && x.Decimals == y.Decimals && x.ReadOnly == y.ReadOnly)
            << x.Name;
    }
    EXPECT_EQ(a.order, b.order);
    EXPECT_EQ(a.slotCount, b.slotCount);
    EXPECT_EQ(a.seq, b.seq);
    EXPECT_EQ(a.autoIncNext, b.autoIncNext);
    ASSERT_EQ(a.rows.size(), b.rows.size());
    for (size_t r = 0; r < a.rows.size(); ++r) {
        const RowRec &x = a.rows[r], &y = b.rows[r];
        ASSERT_TRUE(x.slot == y.slot && x.orig == y.orig && x.status == y.status && x.seq == y.seq) << "row " << r;
    }
    for (size_t f = 0; f < a.defs.size(); ++f)
        for (uint32_t s = 0; s < a.slotCount; ++s)
            ASSERT_EQ(a.cols[f].Get(s), b.cols[f].Get(s)) << a.defs[f].Name << " in slot " << s;
}

// Rows of the form our writers give them are taken straight from the text; whatever the form, the table (or
// the refusal and its reason) is the XML reader's.
TEST(PacketRowScan, ReadsWhatTheXmlReaderReads)
{
    // Every field type, as the dataset writes it: escapes, control characters, empty texts, nulls.
    TDataSet all;
    const std::pair<const char*, FieldType> types[] = {
        {"s", FieldType::String},      {"fc", FieldType::FixedChar}, {"g", FieldType::Guid},
        {"ws", FieldType::WideString}, {"i1", FieldType::ShortInt},  {"u1", FieldType::Byte},
        {"i2", FieldType::SmallInt},   {"u2", FieldType::Word},      {"i4", FieldType::Integer},
        {"ai", FieldType::AutoInc},    {"i8", FieldType::LargeInt},  {"b", FieldType::Boolean},
        {"r8", FieldType::Float},      {"money", FieldType::Currency}, {"bcd", FieldType::BCD},
        {"fmt", FieldType::FMTBcd},    {"d", FieldType::Date},       {"t", FieldType::Time},
        {"dt", FieldType::DateTime},   {"ts", FieldType::SQLTimeStamp}, {"memo", FieldType::Memo},
        {"wmemo", FieldType::WideMemo}, {"blob", FieldType::Blob},   {"pic", FieldType::Graphic}};
    // String types other than blobs get width 40; all other types get 0.
    for (const auto& [name, type] : types) all.AddFieldDef(name, type, IsStringType(type) && !IsBlobType(type) ? 40 : 0);
    // Index 14 is "bcd"; it gets precision 18 and 2 decimals.
    all.FieldDefs()[14].Precision = 18;
    all.FieldDefs()[14].Decimals = 2;
    all.CreateDataSet();
    const TDateTime when = EncodeDate(2026, 12, 13) + EncodeTime(10, 20, 30, 456);
    // The first record holds extreme values, a negated date-time, escapes, characters XML
    // disallows and binary bytes. The second holds nulls and empty texts, and the third is all
    // null.
    all.AppendRecord({"a&b<c>d\"e'f", "AB  ", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}", "宽字符", -128, 255, -32768,
                      65535, 2147483647, 41, int64_t{-9223372036854775807} - 1, true, -1.5e-07,
                      Currency::Parse("12345.6789"), Currency::Parse("-99.95"), 1.234567,
                      Value::FromDateTime(EncodeDate(2026, 12, 13)), Value::FromDateTime(EncodeTime(10, 20, 30, 123)),
                      Value::FromDateTime(when), Value::FromDateTime(-when), "line1\r\nline2\ttab\x01\x1f",
                      "备注&amp;", Bytes{std::string("\x00\x01\x02\xff", 4)}, Bytes{"\x89PNG\r\n\x1a\n"}});
    all.AppendRecord({"", Value(), "", Value(), 0, Value(), Value(), 0, Value(), 42, Value(), false, 0.0});
    all.AppendRecord({});
    // Merged so the packet has no change log and may be scanned.
    all.MergeChangeLog();
    const std::string ours = all.XmlData();
    // A comment before the last row: read again by the XML reader, with the next auto-increment value kept.
    std::string late = ours;
    late.insert(late.rfind("<ROW"), "<!-- x -->");
    // `AUTOINCVALUE="` is 14 characters long, so the replace puts 100 between the quotes whatever
    // value was there.
    const size_t autoInc = late.find("AUTOINCVALUE=\"") + 14;
    late.replace(autoInc, late.find('"', autoInc) - autoInc, "100");
    // A copy with one posted edit yields a packet that carries a change log.
    TDataSet changed;
    changed.SetData(TDataPacket(ours));
    changed.Last();
    changed.Edit();
    changed.FieldByName("s").SetAsString("changed");
    changed.Post();

    const std::string head =
        "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"a\" fieldtype=\"i4\"/><FIELD attrname=\"s\" fieldtype=\"string\" WIDTH=\"20\"/>"
        "<FIELD attrname=\"d\" fieldtype=\"date\"/><FIELD attrname=\"m\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>"
        "</FIELDS><PARAMS/></METADATA>";
    const std::string rows = head + "<ROWDATA>";
    const std::string tail = "</ROWDATA></DATAPACKET>";
    struct Case {
        const char* what;
        std::string xml;
        bool scanned;
    };
    // Each case states whether the scanner must take the text; in every case, the scanner and XML
    // reader results must match exactly.
    const Case cases[] = {
        {"the dataset's own packet", ours, true},
        {"the service's form: no line breaks, blanks before the rows",
         head + "      <ROWDATA><ROW a=\"1\" s=\"x&#13;&#10;y&#9;\" d=\"20260101\"/><ROW/><ROW m=\"&lt;&gt;\"/>" + tail,
         true},
        {"empty values: null but for texts", rows + "<ROW a=\"\" s=\"\" d=\" \" m=\"\"/>\r\n\t<ROW a=\" 7 \"/>" + tail, true},
        {"references of every kind read", rows + "<ROW s=\"&#x41;&#065;&apos;&#x7f;&#127;\" m=\"&amp;amp;\"/>" + tail, true},
        {"raw line breaks, tabs, '>' and bytes of no character", rows + "<ROW s=\"a\r\nb\tc>'\xff\xfe\" m=\"\x01\"/>" + tail,
         true},
        {"blanks only", rows + " \n " + tail, true},
        {"a late comment", late, false},
        {"another attribute order", rows + "<ROW a=\"1\"/><ROW s=\"x\" a=\"2\"/>" + tail, false},
        {"single quotes", rows + "<ROW a='1'/>" + tail, false},
        {"blanks around", rows + "<ROW  a=\"1\" />" + tail, false},
        {"blanks at the equals sign", rows + "<ROW a = \"1\"/>" + tail, false},
        {"a lower-case row", rows + "<row a=\"1\"/>" + tail, false},
        {"an attribute in another case", rows + "<ROW A=\"1\" S=\"x\"/>" + tail, false},
        {"an attribute of no field", rows + "<ROW a=\"1\" zz=\"2\" s=\"x\"/>" + tail, false},
        {"a repeated attribute", rows + "<ROW a=\"1\" a=\"2\"/>" + tail, false},
        {"a row with content", rows + "<ROW a=\"1\"><X/></ROW><ROW a=\"2\"></ROW>" + tail, false},
        {"text between rows", rows + "<ROW a=\"1\"/>x<ROW a=\"2\"/>" + tail, false},
        {"a reference of a character beyond ASCII", rows + "<ROW s=\"&#20013;&#x6587;\"/>" + tail, false},
        {"references the reader keeps as text", rows + "<ROW s=\"&foo; & &#X41; &#0041\"/>" + tail, false},
        {"a raw '<' in a value", rows + "<ROW s=\"a<b\"/>" + tail, false},
        {"a row state", ours.substr(0, ours.find("<ROW ")) + "<ROW RowState=\"4\" ai=\"1\"/>" + tail, false},
        {"a change log", changed.Data().Xml(), false},
        {"a bad number", rows + "<ROW a=\"1\"/><ROW a=\"x1\"/>" + tail, false},
        {"a bad number, then broken XML", rows + "<ROW a=\"x1\"/><ROW <" + tail, false},
        {"a bad date", rows + "<ROW d=\"20261332\"/>" + tail, false},
        {"an unterminated value", rows + "<ROW a=\"1/>" + tail, false},
        {"an unclosed row", rows + "<ROW a=\"1\">" + tail, false},
        {"a NUL in a value", rows + std::string("<ROW s=\"a\0b\"/>", 15) + tail, false},
        {"a cut row", rows + "<ROW a=\"1\" s" + tail, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Reading scan = Read(c.xml, TRowReading::Scan);
        const Reading xml = Read(c.xml, TRowReading::XmlReader);
        // The XmlReader mode never reports a scan.
        EXPECT_FALSE(xml.scanned);
        EXPECT_EQ(scan.scanned, c.scanned);
        EXPECT_EQ(scan.error, xml.error);
        // When either reading fails, the identical error texts are enough.
        if (scan.error.empty() && xml.error.empty()) ExpectSameTable(scan.table, xml.table);
    }
    // The first row of the dataset's packet as it was written (the control characters XML does not allow left out).
    TDataSet back;
    back.SetData(TDataPacket(ours));
    // Everything survives except the memo's \x01 and \x1f, which were dropped on writing.
    for (int f = 0; f < all.FieldCount(); ++f) {
        if (all.Fields(f).FieldName() == "memo")
            EXPECT_EQ(back.CellAt(0, f).AsString(), "line1\r\nline2\ttab");
        else
            EXPECT_EQ(back.CellAt(0, f), all.CellAt(0, f)) << all.Fields(f).FieldName();
    }
    // Even when the scanner gives up, the auto-increment value from the packet is kept.
    EXPECT_EQ(Read(late, TRowReading::Scan).table.autoIncNext, 100);
}

// A long packet: taken whole by the scanner; one odd row near its end, and it is read again by the XML reader.
TEST(PacketRowScan, LongPacketsWithAndWithoutAnOddRowNearTheEnd)
{
    TDataSet ds;
    ds.AddFieldDef("id", FieldType::Integer);
    ds.AddFieldDef("name", FieldType::String, 40);
    ds.AddFieldDef("price", FieldType::Currency);
    ds.AddFieldDef("memo", FieldType::Memo);
    ds.CreateDataSet();
    ds.DisableControls();
    for (int i = 0; i < 40000; ++i)
        ds.AppendRecord({i, "名称 <" + std::to_string(i) + ">", Currency::FromUnits(i * 37),
                         i % 7 == 0 ? Value("x\r\ny> <ROW id=\"1\"/>") : Value()});
    ds.EnableControls();
    ds.MergeChangeLog();
    const std::string xml = ds.XmlData();
    ASSERT_GT(xml.size(), 2u << 20);
    std::string odd = xml;
    // The odd row, in single quotes, goes before the last "<ROW" that starts at least 1000 bytes
    // from the end.
    odd.insert(odd.rfind("<ROW", odd.size() - 1000), "<ROW name='odd'/>");
    for (const std::string* text : {&xml, static_cast<const std::string*>(&odd)}) {
        const Reading scan = Read(*text, TRowReading::Scan);
        const Reading plain = Read(*text, TRowReading::XmlReader);
        // Only the untouched text is scanned whole. The odd row hands the reading to the XML
        // reader, yet the tables match.
        EXPECT_EQ(scan.scanned, text == &xml);
        ASSERT_EQ(scan.error, "");
        ExpectSameTable(scan.table, plain.table);
    }
}

TEST(PacketFile, SaveAndLoad)
{
    TDataSet ds;
    ds.LoadFromFile(Fixture("chinese_memo.xml"));
    std::string path = ::testing::TempDir() + "packet_save_test.xml";
    ds.SaveToFile(path);
    EXPECT_EQ(ReadText(path), ds.XmlData());
    TDataSet back;
    back.LoadFromFile(path);
    EXPECT_EQ(back.XmlData(), ds.XmlData());
    std::remove(path.c_str());
    // Once the file is removed, loading it throws EDatabaseError.
    EXPECT_THROW(back.LoadFromFile(path), EDatabaseError);
}

} // namespace

// ---- a packet read as its text arrives

namespace streamed {

// A head of six fields and no change log, so the rows are a plain list.
const std::string kHead =
    "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
    "<FIELD attrname=\"id\" fieldtype=\"i4\"/><FIELD attrname=\"name\" fieldtype=\"string.uni\" WIDTH=\"120\"/>"
    "<FIELD attrname=\"qty\" fieldtype=\"r8\"/><FIELD attrname=\"money\" fieldtype=\"fixed\" DECIMALS=\"2\" WIDTH=\"19\"/>"
    "<FIELD attrname=\"day\" fieldtype=\"dateTime\"/><FIELD attrname=\"paid\" fieldtype=\"boolean\"/></FIELDS>"
    "<PARAMS/></METADATA><ROWDATA>";
const std::string kTail = "</ROWDATA></DATAPACKET>";

// A row as our writers give it (the row scanner reads it), or in another writer's form (the XML reader reads
// it): single quotes, blanks around '=', the fields out of order, a reference to a non-ASCII character.
std::string Row(int i, bool otherForm = false)
{
    // Every third name adds escapes and an ASCII reference, and every fifth a multibyte character,
    // so these fall at many offsets.
    const std::string name = "货号" + std::to_string(i) + (i % 3 == 0 ? " &amp; &lt;b&gt; &quot;x&quot; &#65;" : "") +
                             (i % 5 == 0 ? "中" : "");
    // Months cycle 1 to 12 and are zero-padded below 10: i = 8 gives "09" and i = 10 gives "11".
    const std::string day = "2026" + std::string(i % 12 < 9 ? "0" : "") + std::to_string(i % 12 + 1) + "15T10:20:30000";
    // Rows of the other form end in a newline; rows of our form follow each other directly.
    if (otherForm)
        return "<ROW qty = '" + std::to_string(i) + ".5' id='" + std::to_string(i) + "' name='" + name +
               "&#x4E2D;' day='" + day + "'/>\n";
    std::string r = "<ROW id=\"" + std::to_string(i) + "\" name=\"" + name + "\"";
    if (i % 7 != 0) r += " qty=\"" + std::to_string(i) + ".25\"";   // null every seventh row
    r += " money=\"" + std::to_string(i) + ".10\" day=\"" + day + "\" paid=\"" + (i % 2 ? "TRUE" : "FALSE") + "\"/>";
    return r;
}

// Rows enough for a few pieces of text (of about 1 MB each).
std::string Rows(int count, int otherFormFrom = -1)
{
    std::string s;
    // From otherFormFrom on, rows take the other form; -1 keeps them all in ours.
    for (int i = 1; i <= count; ++i) s += Row(i, otherFormFrom >= 0 && i >= otherFormFrom);
    return s;
}

// Feeds the text up to each cut, then the rest, and returns what Finish builds. `expected` is the
// announced length, 0 when unknown.
TDataPacket Streamed(const std::string& text, std::vector<size_t> cuts, size_t expected = 0)
{
    // Sorted so the slices run forward; a repeated cut gives an empty piece.
    std::sort(cuts.begin(), cuts.end());
    TPacketStream stream(expected);
    size_t at = 0;
    for (size_t cut : cuts) {
        stream.Feed(std::string_view(text).substr(at, cut - at));
        at = cut;
    }
    stream.Feed(std::string_view(text).substr(at));
    return stream.Finish();
}

TDataPacket InPieces(const std::string& text, size_t piece, size_t expected = 0)
{
    std::vector<size_t> cuts;
    // A 10-byte text in pieces of 4 is fed as 4, 4 and 2 bytes.
    for (size_t at = piece; at < text.size(); at += piece) cuts.push_back(at);
    return Streamed(text, cuts, expected);
}

// The packet as a dataset loaded from the whole text writes it.
std::string WholeRead(const std::string& text)
{
    TDataSet ds;
    ds.SetData(TDataPacket(text));
    return ds.XmlData();
}

std::string Loaded(const TDataPacket& p)
{
    TDataSet ds;
    ds.SetData(p);
    return ds.XmlData();
}

// Where in the text after `from` a piece may end awkwardly.
size_t After(const std::string& text, const std::string& what, size_t from, size_t into)
{
    const size_t at = text.find(what, from);
    EXPECT_NE(at, std::string::npos) << what;
    return at + into;
}

}  // namespace streamed

// A long list read as its text arrives is the table the whole text gives, wherever the pieces end: inside a
// row, inside a reference, inside a multi-byte character, inside the ROWDATA tags, rows in another writer's
// form, a comment among the later rows. The text is not kept.
TEST(PacketStream, LongListReadAsItArrivesIsTheWholeTextsTable)
{
    using namespace streamed;
    // Three long texts: all rows in our form, rows in the other form from 12000 on, and a comment
    // holding a row before row 20000.
    const std::string ours = kHead + Rows(30000) + kTail;
    const std::string mixed = kHead + Rows(30000, 12000) + kTail;
    std::string commented = kHead + Rows(30000) + kTail;
    commented.insert(commented.find("<ROW id=\"20000\""), "<!-- <ROW id=\"1\"/> -->");
    ASSERT_GT(ours.size(), 3u << 20);
    const size_t late = 1500000;   // beyond the first piece
    struct Case {
        const char* what;
        const std::string& text;
        std::vector<size_t> cuts;
    };
    // Cuts fall inside tags, references, a three-byte character and the closing tags. Each After
    // gives the offset `into` bytes past the first match at or after `from`.
    const Case cases[] = {
        {"whole", ours, {}},
        {"inside the ROWDATA tag and the first row", ours, {After(ours, "<ROWDATA", 0, 4), After(ours, "<ROW ", 300, 6)}},
        {"inside a row, a reference, a character, the closing tag",
         ours,
         {After(ours, "<ROW ", late, 2), After(ours, "&amp;", late, 2), After(ours, "&#65;", late, 3),
          After(ours, "\xE4\xB8\xAD", late, 1), After(ours, "\xE4\xB8\xAD", late + 400000, 2),
          After(ours, "</ROWDATA>", 0, 5), After(ours, "</DATAPACKET>", 0, 1)}},
        {"rows of another form", mixed, {After(mixed, "&#x4E2D;", late + 1000000, 4)}},
        {"a comment among the later rows", commented, {After(commented, "<!--", 0, 2)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string want = WholeRead(c.text);
        const TDataPacket got = Streamed(c.text, c.cuts, c.text.size());
        ASSERT_TRUE(got.Error().empty()) << got.Error();
        // A non-null table means the rows were read as they came; Xml() is then written from that
        // table.
        ASSERT_NE(got.Table(), nullptr);   // read as it came, not kept as text
        EXPECT_TRUE(Loaded(got) == want);
        // The text it gives when asked reads as the same table.
        EXPECT_TRUE(WholeRead(got.Xml()) == want);
    }
    // Small pieces, with and without the length known beforehand.
    const std::string want = WholeRead(ours);
    for (size_t piece : {size_t{7}, size_t{4099}}) {
        SCOPED_TRACE(piece);
        // Pieces of 7 bytes with no length announced, and of 4099 bytes with it.
        EXPECT_TRUE(Loaded(InPieces(ours, piece, piece == 7 ? 0 : ours.size())) == want);
    }
}

// What is not a long list of the usual form is kept as it came and read when loaded, as before.
TEST(PacketStream, OtherTextIsKeptAsItCame)
{
    using namespace streamed;
    std::string bytes;
    // Three million bytes that are not a packet.
    for (size_t i = 0; i < 3000000; ++i) bytes.push_back(static_cast<char>(i * 7919 % 251));
    // A comment right after ROWDATA, and METADATA placed after the rows, are not the usual form.
    std::string earlyComment = kHead + "<!-- x -->" + Rows(20000) + kTail;
    std::string metadataAfter = "<?xml version=\"1.0\"?><DATAPACKET><ROWDATA>" + Rows(20000) + "</ROWDATA>" +
                                kHead.substr(kHead.find("<METADATA>"), kHead.find("<ROWDATA>") - kHead.find("<METADATA>")) +
                                "</DATAPACKET>";
    const std::string texts[] = {kHead + Rows(100) + kTail, bytes, earlyComment, metadataAfter, kHead + "<ROWDATA/>" + kTail,
                                 std::string()};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.size());
        const TDataPacket p = InPieces(text, 65536, text.size());
        // Such texts become no table; the packet keeps the exact text, and only the empty text
        // gives a null packet.
        EXPECT_EQ(p.Table(), nullptr);
        EXPECT_TRUE(p.Xml() == text);
        EXPECT_EQ(p.IsNull(), text.empty());
    }
    // Kept text still loads as the whole text does.
    EXPECT_TRUE(Loaded(InPieces(metadataAfter, 65536)) == WholeRead(metadataAfter));
}

// A fault anywhere in a long list gives the fault the whole text gives, when the packet is loaded; the
// dataset keeps what it had, never a part of the rows.
TEST(PacketStream, FaultAnywhereIsTheWholeTextsFaultAndNoPartOfTheRows)
{
    using namespace streamed;
    const std::string good = kHead + Rows(30000) + kTail;
    // The fault goes at the first match after offset 2000000, so many good rows are read before
    // it.
    auto with = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        const size_t at = t.find(from, 2000000);
        EXPECT_NE(at, std::string::npos);
        t.replace(at, from.size(), to);
        return t;
    };
    const std::string cases[] = {
        with("id=\"25000\"", "id=\"25x00\""),                     // a value the field cannot hold
        with("<ROW id=\"25000\"", "<ROW id=\"25000\" <"),          // no XML
        with("id=\"25000\" name", "id=\"25000\" day=\"2026-13-45\" name"),   // a date that is none
        good.substr(0, good.size() - kTail.size()),                // cut off after the rows
        good.substr(0, 2500000),                                   // cut off inside them
        good + "</x>",                                             // a closing tag after the root
    };
    for (const std::string& text : cases) {
        std::string whole;
        try {
            WholeRead(text);
        } catch (const EPacketError& e) {
            whole = e.what();
        }
        // Each faulty text must fail when read whole, and the streamed packet must carry that same
        // error text.
        ASSERT_FALSE(whole.empty());
        SCOPED_TRACE(whole);
        for (size_t piece : {size_t{65536}, text.size()}) {
            const TDataPacket p = InPieces(text, piece, text.size());
            EXPECT_EQ(p.Error(), whole);
            TDataSet ds;
            // The target holds one row first. Loading the faulty packet must throw and leave that
            // row alone, with no part of the long list.
            ds.SetData(TDataPacket(kHead + Row(1) + kTail));
            EXPECT_THROW(ds.SetData(p), EPacketError);
            EXPECT_EQ(ds.RecordCount(), 1);
            EXPECT_EQ(ds.FieldByName("id").AsInteger(), 1);
            // A faulty streamed packet has no text to give back either.
            EXPECT_THROW(p.Xml(), EPacketError);
        }
    }
}

// The datasets loaded from one packet share its cells until one of them changes: the change is its own.
TEST(PacketStream, DatasetsOfOnePacketChangeEachOnTheirOwn)
{
    using namespace streamed;
    const std::string text = kHead + Rows(20000) + kTail;
    const std::string want = WholeRead(text);
    const TDataPacket p = InPieces(text, 65536, text.size());
    // Read as a table, so both datasets start from shared cells.
    ASSERT_NE(p.Table(), nullptr);
    TDataSet a, b;
    a.SetData(p);
    b.SetData(p);
    // a edits row 3 while b deletes its last row and appends 99999; each must see only its own
    // change.
    a.Locate("id", Value(int64_t{3}));
    a.Edit();
    a.FieldByName("name").SetAsString("改");
    a.FieldByName("qty").SetAsFloat(-1);
    a.Post();
    b.Last();
    b.Delete();
    b.Append();
    b.FieldByName("id").SetAsInteger(99999);
    b.Post();
    EXPECT_TRUE(a.Locate("id", Value(int64_t{3})));
    EXPECT_EQ(a.FieldByName("name").AsString(), "改");
    EXPECT_TRUE(b.Locate("id", Value(int64_t{3})));
    EXPECT_NE(b.FieldByName("name").AsString(), "改");
    // b keeps row 3's original qty, 3.25 from Row(3).
    EXPECT_DOUBLE_EQ(b.FieldByName("qty").AsFloat(), 3.25);
    EXPECT_EQ(a.RecordCount(), 20000);
    EXPECT_FALSE(a.Locate("id", Value(int64_t{99999})));
    // Neither dataset's changes reach the packet itself.
    EXPECT_TRUE(Loaded(p) == want);
    EXPECT_TRUE(WholeRead(p.Xml()) == want);
}
