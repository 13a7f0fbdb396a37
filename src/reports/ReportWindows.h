#pragma once
// Makes the report windows and the voucher windows known by class name.
void RegisterReportWindows();
