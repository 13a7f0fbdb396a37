#pragma once
// A print queue as a shop's printer is reached: a private CUPS server (scripts/cups-queue.sh) with one default
// queue whose PDF back end writes each job into a folder of the test's, so a print test reads what a printer got.
#include <chrono>
#include <string>
#include <vector>

class TCupsPdfQueue {
public:
    // Started once per test program and stopped at its end. The CUPS library keeps the first server it is told
    // of, so this runs before anything of the program asks CUPS.
    static TCupsPdfQueue& Shared();
    ~TCupsPdfQueue();

    bool Running() const { return !socket_.empty(); }
    const std::string& Reason() const { return reason_; }   // why the queue did not start
    const std::string& Folder() const { return out_; }
    void Clear();   // forgets the PDFs printed so far
    // The PDFs printed since Clear, once at least count came and no job is left in the queue (fewer after timeout).
    std::vector<std::string> Printed(size_t count, std::chrono::seconds timeout = std::chrono::seconds(60)) const;

private:
    TCupsPdfQueue();
    std::string dir_, out_, socket_, reason_;
};

// A PDF's text without its spacing: the queue's PDFs place glyphs one by one, so words come back apart.
std::string PdfTextWithoutSpaces(const std::string& pdf);
