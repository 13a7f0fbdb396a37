#pragma once
// The administration windows as the window registry opens them: users and rights, the password change,
// the options and settings windows, field permissions, the dictionary editor, the print templates and
// the maintenance tools.
void RegisterAdminWindows();
