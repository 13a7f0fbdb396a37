#pragma once
// A test program keeps what the program keeps beside itself (the settings file, the window layouts, the log, the
// name list, photos) in a folder of its own, so that the tested build's program folder stays as its user left
// it: a program started from the build reads none of a test's settings. The folder holds what the build installs
// beside the program (the print templates and the print library's registration), and goes at the program's end.
#include <string>

class TTestProgramFolder {
public:
    TTestProgramFolder();   // the program folder from now on
    ~TTestProgramFolder();
    TTestProgramFolder(const TTestProgramFolder&) = delete;
    TTestProgramFolder& operator=(const TTestProgramFolder&) = delete;
};

// The build's program folder (the folder of the running test program's file), with a trailing "/".
std::string BuiltProgramFolder();
// The running test program's own folder, with a trailing "/".
std::string TestProgramFolder();
// A program or library of the build (dumoserver, libSheetor.so) in the test program's own folder, with the build's
// libraries beside it: started or loaded from there, it keeps its own files (its log) there too. Its path.
std::string BuiltFileInTestFolder(const std::string& name);
