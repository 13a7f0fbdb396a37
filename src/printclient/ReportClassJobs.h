#pragma once
// Designing a template from 报表管理, where no bill is open: the window that prints a report class lends, for
// that class, how it fills its print job with no bill, so the designer offers the tables and fields a print of
// the class hands over (every table empty, every variable named and empty).
#include <functional>
#include <string>

class TDalFrxReport;

using TPrintJobFiller = std::function<void(TDalFrxReport& job)>;
void RegisterPrintJobFiller(const std::string& reportClass, TPrintJobFiller filler);
bool HasPrintJobFiller(const std::string& reportClass);
// The designer on the report, with the tables and variables of its class. EDumoError when no window prints the
// class; the designer's own right is asked for as on a bill's print menu.
void DesignWithoutBill(int reportId, const std::string& reportClass);
