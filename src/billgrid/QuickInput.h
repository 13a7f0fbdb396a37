#pragma once
// The colour x size quick entry a bill window owns; the grid's popup menu opens it through this interface.
class IQuickInput {
public:
    virtual ~IQuickInput() = default;
    virtual void ShowQuickInput() = 0;
};
