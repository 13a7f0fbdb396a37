/*
 * Keeps the 147-character rights string and edits it by 1-based position. A blank string or a
 * short one is padded with '0'. A character counts as granted only when it is '1'. Edits change
 * only the positions they name, and a string longer than 147 keeps its extra characters.
 */
#include "domain/EmployRights.h"

const std::vector<std::pair<int, std::string>>& EmployRightBoxes()
{
    // The table is a function-local static, so it is built once and the reference stays valid.
    // Positions without a box (8 to 10, 17 to 19, 22) are never written by the dialog.
    static const std::vector<std::pair<int, std::string>> boxes = {
        {1, "采购入库单"},        {2, "调拨单"},           {3, "损溢单"},          {4, "销售单"},
        {5, "销售退货单"},        {6, "盘点单"},           {7, "调拨申请"},        {11, "新增/编辑会员"},
        {12, "货品资料编辑"},     {13, "会员换卡"},        {14, "会员储值充值"},   {15, "会员充值明细"},
        {16, "储值消费明细"},     {20, "其它仓库单款库存"}, {21, "查其它仓库所有库存"}, {23, "单款历史明细查询."},
        {24, "销售报表"},         {25, "单据查询"},        {26, "营业员业绩表"},   {27, "会员储值消费汇总表"},
        {28, "直营店系统设置"},   {29, "重置会员消费密码"},
    };
    return boxes;
}

std::string PaddedEmployRights(const std::string& rights)
{
    // An empty string and an all-space string both give npos here. So "   " becomes 147 '0's,
    // rather than being padded with its spaces left at positions 1 to 3.
    if (rights.find_first_not_of(' ') == std::string::npos) return std::string(kEmployRightsLength, '0');
    std::string out = rights;
    if (out.size() < kEmployRightsLength) out.append(kEmployRightsLength - out.size(), '0');
    return out;
}

bool EmployRightOn(const std::string& rights, int character)
{
    // Any position outside 1..size reads as off. For example, character 150 on a 147-long string
    // is false, and character 0 never reaches rights[-1].
    return character >= 1 && static_cast<size_t>(character) <= rights.size() && rights[character - 1] == '1';
}

std::string WithEmployRights(const std::string& rights, const std::map<int, bool>& boxes)
{
    std::string out = PaddedEmployRights(rights);
    for (const auto& [character, on] : boxes)
        if (character >= 1 && static_cast<size_t>(character) <= out.size()) out[character - 1] = on ? '1' : '0';
    return out;
}
