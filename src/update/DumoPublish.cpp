// dumo-publish: makes the publisher's key pair, and signs and publishes an update for dumoserver's --updates
// folder. The secret key stays in a file of the publisher's, outside any repository.
#include <sys/stat.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "core/Errors.h"
#include "core/IniFile.h"
#include "update/UpdatePackage.h"
#include "update/UpdatePublish.h"

namespace {

// Exit code 2 marks a wrong command line, apart from 1 for a failure caught in main and 0 for
// success.
int Usage()
{
    std::cerr << "usage: dumo-publish keygen SECRET_KEY_FILE\n"
                 "         writes a new key pair: the secret key into SECRET_KEY_FILE (readable by its owner only),\n"
                 "         the public key on the output, for UpdatePublicKey= in the clients' dumoconfig.txt\n"
                 "       dumo-publish --key SECRET_KEY_FILE --updates DIR --build N [--mandatory] FOLDER\n"
                 "         signs the files of FOLDER (laid out as the program folder; a new main program as\n"
                 "         \"DumoNet2\") as build N and publishes it in DIR, the folder of dumoserver --updates\n";
    return 2;
}

// Strips only trailing newlines, carriage returns and spaces, such as the newline that keygen
// writes after the secret key.
std::string Trim(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        if (argc == 3 && std::string(argv[1]) == "keygen") {
            const std::string file = argv[2];
            // This check gives a readable message; the "x" of "wx" also asks fopen itself to fail
            // on an existing file, so an existing key file is not overwritten.
            if (FileExists(file))
                throw EDumoError("the key file exists already: " + file);
            const TUpdateKeyPair keys = MakeUpdateKeyPair();
            std::FILE* f = std::fopen(file.c_str(), "wx");
            if (!f)
                throw EDumoError("cannot create " + file);
            // Only the owner may read or write the secret key file.
            fchmod(fileno(f), 0600);
            std::fputs((keys.SecretHex + "\n").c_str(), f);
            std::fclose(f);
            std::cout << "UpdatePublicKey=" << keys.PublicHex << "\n";
            return 0;
        }
        TPublishRequest request;
        std::string keyFile;
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            // Takes the argument after a flag and moves i past it; a flag given last throws, which
            // main reports with exit code 1.
            auto next = [&]() -> std::string {
                if (i + 1 >= argc)
                    throw EDumoError(a + " needs a value");
                return argv[++i];
            };
            if (a == "--key")
                keyFile = next();
            else if (a == "--updates")
                request.UpdatesDir = next();
            else if (a == "--build")
                request.Build = std::stoi(next());
            else if (a == "--mandatory")
                request.Mandatory = true;
            else if (!a.empty() && a[0] != '-' && request.Folder.empty())
                request.Folder = a;
            else
                return Usage();
        }
        if (keyFile.empty() || request.UpdatesDir.empty() || request.Folder.empty() || request.Build <= 0)
            return Usage();
        // The key file is read whole and its trailing newline trimmed before it goes to
        // PublishUpdate with the rest of the request.
        request.SecretHex = Trim(ReadFileBytes(keyFile));
        const std::string package = PublishUpdate(request);
        std::cout << "published build " << request.Build << (request.Mandatory ? " (mandatory)" : "") << " as "
                  << request.UpdatesDir << "/" << package << "\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "dumo-publish: " << e.what() << "\n";
        return 1;
    }
}
