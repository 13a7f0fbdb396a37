#pragma once
// What the report driver calls when the designer saves: the whole template, as bytes. Answers whether
// it was stored; throws with the reason when storing failed.
#include <string>

class ISaveReportTemplate {
public:
    virtual bool SaveReportTemplate(const std::string& AStream) = 0;

protected:
    ~ISaveReportTemplate() = default;
};
