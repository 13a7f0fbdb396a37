#pragma once
// The shop's numbered on/off options (server table toption), cached for the whole session.
#include <memory>

#include "core/DataSet.h"

class TDalOption {
public:
    TDalOption();   // loads at once

    TDataSet OptionData;   // OptionId, BValue of the open options, by OptionId

    bool IsOn(int optionId);   // unknown or retired numbers are off
    void Reload();
    static void UpdateOptions();   // the server's usp_Option_Update
};

// The session's options; nullptr before the login made them (every option then reads as off).
extern TDalOption* DalOption;
// Loads a new cache and makes it the session's.
void CreateDalOption();
void SetDalOption(std::unique_ptr<TDalOption> option);
