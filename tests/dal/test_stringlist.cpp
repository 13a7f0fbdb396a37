/*
 * Tests TStringList as used by the data layer. Items carry integer tags, and index access outside
 * the range raises EDumoError. Name=value lookup ignores case by default, the first matching entry
 * wins, and its hashed index tracks later deletes, adds and value changes. Nested
 * BeginUpdate/EndUpdate calls fire OnChange once, at the outermost end. The tests also cover
 * delimited text with quoting, Assign, and TrimText.
 */
#include <gtest/gtest.h>

#include "core/Errors.h"
#include "dal/StringList.h"

TEST(StringList, ItemsCarryTagsAndBoundsAreChecked) {
    TStringList s;
    s.AddObject("红色", 3);
    s.Add("blue");
    s.InsertObject(0, "所有类型", 0);
    ASSERT_EQ(s.Count(), 3);
    EXPECT_EQ(s.Strings(0), "所有类型");
    EXPECT_EQ(s.Objects(1), 3);
    // An item added without a tag reads back 0.
    EXPECT_EQ(s.Objects(2), 0);
    EXPECT_THROW(s.Strings(3), EDumoError);
    EXPECT_THROW(s.Strings(-1), EDumoError);
    s.Delete(0);
    // After deleting item 0 the indices shift down by one, and IndexOf matches "blue" without
    // regard to case.
    EXPECT_EQ(s.IndexOf("BLUE"), 1);
    EXPECT_EQ(s.IndexOfObject(3), 0);
}

TEST(StringList, NameValueLookupIgnoresCaseAndFirstEntryWins) {
    TStringList s;
    s.Add("Red=5");
    s.Add("red=9");
    // The value keeps its surrounding spaces. Only the name is matched, and an entry with no "="
    // has no name at all.
    s.Add("黑色= 7 ");
    s.Add("no value");
    struct Case { const char* name; const char* value; int index; };
    for (const Case& c : {Case{"RED", "5", 0}, Case{"red", "5", 0}, Case{"黑色", " 7 ", 2}, Case{"none", "", -1},
                          Case{"no value", "", -1}}) {
        EXPECT_EQ(s.Values(c.name), c.value) << c.name;
        EXPECT_EQ(s.IndexOfName(c.name), c.index) << c.name;
    }
    // The hashed index follows later changes.
    s.Delete(0);
    EXPECT_EQ(s.Values("Red"), "9");
    s.Add("green=1");
    EXPECT_EQ(s.Values("GREEN"), "1");
    // Setting an empty value removes the entry, so the name is no longer found.
    s.SetValues("green", "");
    EXPECT_EQ(s.IndexOfName("green"), -1);
    s.CaseSensitive = true;
    s.Add("Blue=4");
    // Once CaseSensitive is set, a name differing only in case is not found.
    EXPECT_EQ(s.IndexOfName("blue"), -1);
    EXPECT_EQ(s.Values("Blue"), "4");
}

TEST(StringList, UpdatesAreBatched) {
    TStringList s;
    int changes = 0;
    s.OnChange = [&](TStringList&) { ++changes; };
    s.BeginUpdate();
    s.Add("a");
    s.Add("b");
    s.BeginUpdate();
    s.Clear();
    s.EndUpdate();
    EXPECT_EQ(changes, 0);
    s.EndUpdate();
    EXPECT_EQ(changes, 1);
    s.Add("c");
    EXPECT_EQ(changes, 2);
}

TEST(StringList, DelimitedTextFollowsTheListRules) {
    TStringList s;
    // Blanks around unquoted items are dropped. A quoted item keeps its inner space and is quoted
    // again on output.
    s.SetDelimitedText("3, x ,5");
    ASSERT_EQ(s.Count(), 3);
    EXPECT_EQ(s.Strings(0), "3");
    EXPECT_EQ(s.Strings(1), "x");
    EXPECT_EQ(s.Strings(2), "5");
    s.SetDelimitedText("\"a b\",c");
    ASSERT_EQ(s.Count(), 2);
    EXPECT_EQ(s.Strings(0), "a b");
    EXPECT_EQ(s.DelimitedText(), "\"a b\",c");
}

TEST(StringList, AssignCopiesTextAndTags) {
    TStringList a, b;
    a.AddObject("S", 1);
    a.AddObject("M", 2);
    b.Add("old");
    b.Assign(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(b.Objects(1), 2);
}

TEST(StringList, TrimRemovesBlanksAndControlCharacters) {
    EXPECT_EQ(TrimText("  红色\t\r\n"), "红色");
    EXPECT_EQ(TrimText(" a b "), "a b");
    EXPECT_EQ(TrimText("   "), "");
}
