/*
 * Holds the window-free logic of the maintenance tools: cleaning up a list of lost goods codes,
 * running set-up steps in order while collecting one line each, and producing the text of a
 * systemd service unit.
 */
#include "admin/MaintenanceSteps.h"

#include <exception>

#include "admin/UserRights.h"

std::vector<std::string> CodesToRecreate(const std::vector<std::string>& lostCodes)
{
    std::vector<std::string> codes;
    for (const std::string& code : lostCodes) {
        std::string trimmed = TrimBlanks(code);
        if (!trimmed.empty())
            codes.push_back(std::move(trimmed));
    }
    return codes;
}

std::vector<std::string> RunSetupSteps(const std::vector<TSetupStep>& steps)
{
    std::vector<std::string> lines;
    for (const TSetupStep& step : steps) {
        try {
            // An empty AlreadyDone skips this check. An exception from AlreadyDone is caught like
            // one from Run and gives the error line.
            if (step.AlreadyDone && step.AlreadyDone()) {
                lines.push_back(step.DoneLine);
                continue;
            }
            step.Run();
            lines.push_back(step.OkLine);
        } catch (const std::exception& e) {
            // Only std::exception is caught here; anything else thrown leaves the loop and the
            // function.
            lines.push_back(step.ErrorLine + e.what());
        }
    }
    return lines;
}

std::string ServiceUnitText(const std::string& programFolder)
{
    // programFolder must end in a separator, since the names are appended directly: "/opt/dumo/"
    // gives "/opt/dumo/dumoserver".
    return "[Unit]\n"
           "Description=Dumo data web service\n"
           "After=network.target\n\n"
           "[Service]\n"
           "ExecStart=\"" + programFolder + "dumoserver\" --data \"" + programFolder + "data\"\n"
           "Restart=on-failure\n\n"
           "[Install]\n"
           "WantedBy=default.target\n";
}
