// The SMS provider's stand-in as a program, for the demo: it listens on a loopback port until stopped.
// Usage: sms_standin --port N --account ID --user NAME --password P [--balance N] [--keyword K]...
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "SmsStandIn.h"

int main(int argc, char** argv)
{
    int port = 0, account = 0, balance = 1000;
    std::string user, password;
    std::vector<std::string> keywords;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i], v = argv[i + 1];
        if (k == "--port") port = std::atoi(v.c_str());
        else if (k == "--account") account = std::atoi(v.c_str());
        else if (k == "--user") user = v;
        else if (k == "--password") password = v;
        else if (k == "--balance") balance = std::atoi(v.c_str());
        else if (k == "--keyword") keywords.push_back(v);
    }
    if (user.empty() || password.empty()) {
        std::cerr << "usage: sms_standin --port N --account ID --user NAME --password P [--balance N]\n";
        return 2;
    }
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);   // the server's thread inherits the mask
    TSmsStandIn standIn(account, port);
    standIn.AddAccount(user, password, balance);
    for (const auto& k : keywords) standIn.AddKeyword(k);
    std::cout << standIn.Url() << std::endl;
    int sig = 0;
    sigwait(&set, &sig);
    return 0;
}
