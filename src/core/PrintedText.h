#pragma once
// A text as a print lays it out: what it says, the width its box leaves it and the width it takes there, both in
// the print's own units. A text wider than its room is cut on paper, whatever the file's text layer still holds.
#include <string>

struct TPrintedText {
    std::string Text;
    double Room = 0;
    double Width = 0;
};
