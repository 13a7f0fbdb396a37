#pragma once
// The member questions of the till: member id, points and stored-value balance of a card, the member row,
// the consumption password and the cross-store rule. Cards travel as bound parameters.
#include <string>

#include "core/DataPacket.h"

class TVipLookup {
public:
    TVipLookup() = delete;
    static int GetVipIdByCard(const std::string& vipCardId);     // 0 without a member
    static int GetVipPile(const std::string& vipCardId);         // 0 for an unknown card
    static double GetVipMoney(const std::string& vipCardId);     // 0 for an unknown card
    static void SelectByCard(const std::string& vipCardId, TDataPacket& data);
    static bool ValidatePwd(const std::string& vipCardId, const std::string& pwd);
    // With "only_local" on, a member of another store stops the caller: the box, then false.
    static bool CheckCrossStore(const std::string& vipCardId);
};

inline constexpr const char* kCrossStoreMessage = "系统设定会员不允许跨店消费！请使用会员所属商场的营业员登录！";
