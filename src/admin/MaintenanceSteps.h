#pragma once
// The parts of the maintenance tools that need no window: the goods codes to re-create from a list of lost
// codes, and the server set-up's steps, each reported as a success or a failure line.
#include <functional>
#include <string>
#include <vector>

// The lost codes trimmed, blank ones left out, in their order.
std::vector<std::string> CodesToRecreate(const std::vector<std::string>& lostCodes);

struct TSetupStep {
    std::string OkLine;
    std::string ErrorLine;              // followed by the failure's text
    std::function<void()> Run;          // raises on failure
    std::function<bool()> AlreadyDone;  // optional: when true only DoneLine is written
    std::string DoneLine;
};
// Every step runs, each guarded on its own; one line per step.
std::vector<std::string> RunSetupSteps(const std::vector<TSetupStep>& steps);

// The system service unit that starts the data web service from the program folder. It listens on the
// loopback address only: no port is opened to the network.
std::string ServiceUnitText(const std::string& programFolder);
inline constexpr const char* kServiceName = "dumoserver.service";
