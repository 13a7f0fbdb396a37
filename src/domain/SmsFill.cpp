/*
 * Turns member or customer rows into the SMS library's recipient rows and grouping rows. Each
 * source row is appended to contacts, unselected. Each grouping row names a class, a value and the
 * contact field it filters on. EachRow walks the source from its first row and afterwards restores
 * its position and controls. The groups are written only after the walk, so member groups and card
 * types come in first-seen order.
 */
#include "domain/SmsFill.h"

#include "core/DateTime.h"
#include "core/TextUtil.h"

namespace {

// A linear search; an id that is not found gives "".
std::string NameOf(const TIdNameList& list, const std::string& id)
{
    for (const auto& [key, name] : list)
        if (key == id) return name;
    return {};
}

// Duplicates are compared without regard to case, and the first spelling seen is kept. An empty
// value is kept as a group too.
void AddDistinct(std::vector<std::string>& values, const std::string& v)
{
    for (const std::string& known : values)
        if (EqualsNoCase(known, v)) return;
    values.push_back(v);
}

void AddGroup(TDataSet& groups, const std::string& sclass, const std::string& sname, const std::string& sfield)
{
    groups.AppendRecord({Value(sclass), Value(sname), Value(sfield)});
}

// Runs fill over every row of source from the first with its controls off; the row and controls come back.
template <class F>
void EachRow(TDataSet& source, F&& fill)
{
    // A bookmark of 0 is treated as none, and the cursor is then left where the walk stopped.
    const TDataSet::Bookmark mark = source.GetBookmark();
    source.DisableControls();
    try {
        for (source.First(); !source.Eof(); source.Next()) fill();
    } catch (...) {
        // Restores the row and the controls before rethrowing, so a failing fill leaves the source
        // as it found it.
        if (mark != 0 && source.BookmarkValid(mark)) source.GotoBookmark(mark);
        source.EnableControls();
        throw;
    }
    if (mark != 0 && source.BookmarkValid(mark)) source.GotoBookmark(mark);
    source.EnableControls();
}

}  // namespace

const TIdNameList& SmsPricePolicies()
{
    // Keys are matched as text against IPricePolicy; a policy outside "1" to "6" gives an empty
    // group name.
    static const TIdNameList policies{{"1", "吊牌价"}, {"2", "预价价一"}, {"3", "预售价二"},
                                      {"4", "预售价三"}, {"5", "预售价四"}, {"6", "吊牌价*默认折扣"}};
    return policies;
}

void FillSmsFromMembers(TDataSet& members, const TIdNameList& stores, TDataSet& contacts, TDataSet& groups)
{
    std::vector<std::string> memberGroups, cardTypes;
    EachRow(members, [&] {
        TField& birthday = members.FieldByName("DBirthday");
        contacts.Append();
        contacts.FieldByName("IsSel").SetAsBoolean(false);
        contacts.FieldByName("CCode").SetValue(members.FieldByName("VipCardId").AsValue());
        contacts.FieldByName("CName").SetValue(members.FieldByName("VipName").AsValue());
        contacts.FieldByName("NickName").SetValue(members.FieldByName("NickName").AsValue());
        contacts.FieldByName("Mobile").SetValue(members.FieldByName("Mobile").AsValue());
        contacts.FieldByName("Telphone").SetValue(members.FieldByName("VipTelphone").AsValue());
        contacts.FieldByName("DBirthday").SetValue(birthday.AsValue());
        contacts.FieldByName("CGroup").SetValue(members.FieldByName("GroupType").AsValue());
        contacts.FieldByName("CardType").SetValue(members.FieldByName("CCardType").AsValue());
        contacts.FieldByName("DBeginDate").SetValue(members.FieldByName("DBeginDate").AsValue());
        // The month is written without a leading zero ("3", not "03") so that it equals the groups
        // added below. A null birthday gives "", which matches the empty-named birthday group.
        contacts.FieldByName("BirthdayMonth")
            .SetAsString(birthday.IsNull() ? std::string() : std::to_string(DecodeDate(birthday.AsDateTime()).month));
        contacts.FieldByName("Group1").SetAsString(NameOf(stores, members.FieldByName("StoreId").AsString()));
        contacts.Post();
        AddDistinct(memberGroups, members.FieldByName("GroupType").AsString());
        AddDistinct(cardTypes, members.FieldByName("CCardType").AsString());
    });
    for (const std::string& g : memberGroups) AddGroup(groups, "分组", g, "CGroup");
    for (const std::string& t : cardTypes) AddGroup(groups, "类型", t, "CardType");
    AddGroup(groups, "生日月份", "", "BirthdayMonth");
    for (int month = 1; month <= 12; ++month) AddGroup(groups, "生日月份", std::to_string(month), "BirthdayMonth");
    // Every store gets a group, including stores that no member belongs to.
    for (const auto& [id, name] : stores) AddGroup(groups, "所属商场", name, "Group1");
}

void FillSmsFromCustomers(TDataSet& customers, const TIdNameList& areas, TDataSet& contacts, TDataSet& groups)
{
    EachRow(customers, [&] {
        contacts.Append();
        contacts.FieldByName("IsSel").SetAsBoolean(false);
        contacts.FieldByName("CCode").SetValue(customers.FieldByName("CCusCode").AsValue());
        contacts.FieldByName("CName").SetValue(customers.FieldByName("CCusShortName").AsValue());
        contacts.FieldByName("NickName").SetValue(customers.FieldByName("CCusPerson").AsValue());
        contacts.FieldByName("Mobile").SetValue(customers.FieldByName("CCusBP").AsValue());
        contacts.FieldByName("Telphone").SetValue(customers.FieldByName("CCusPhone").AsValue());
        // Customers reuse CGroup for the price policy and CardType for the area's name, and their
        // groups below name those same fields.
        contacts.FieldByName("CGroup")
            .SetAsString(NameOf(SmsPricePolicies(), customers.FieldByName("IPricePolicy").AsString()));
        contacts.FieldByName("CardType").SetAsString(NameOf(areas, customers.FieldByName("AreaId").AsString()));
        contacts.Post();
    });
    for (const auto& [key, policy] : SmsPricePolicies()) AddGroup(groups, "价格策略", policy, "CGroup");
    for (const auto& [id, name] : areas) AddGroup(groups, "客户类型", name, "CardType");
}
