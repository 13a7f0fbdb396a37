#pragma once
// What the navigation page offers, as data: its topics, the entries of each page (labels with a tag, picture
// buttons), and what each entry opens behind which right. The window only draws these and dispatches them.
#include <string>
#include <vector>

enum class TNavAction {
    Window,         // opens the named window
    Sale,           // the sale window chosen by option 30, as the main window's sale action
    RecalcStock,    // recomputes the current stock after a question, with the busy message
};

struct TNavTarget {
    int right = 0;                 // tested before anything opens; 0: none
    TNavAction action = TNavAction::Window;
    const char* window = "";       // the window's class name (action Window)
};

struct TNavLabelEntry {
    int page;
    const char* caption;
    int tag;
    bool visible = true;
    const char* heading = "";      // the heading the label stands under ("" none)
};

struct TNavButtonEntry {
    int page;
    const char* caption;           // drawn into the button's picture
    TNavTarget target;
};

// The topics in page order.
const std::vector<std::string>& NavTopics();
inline constexpr int kNavStartPage = 2;   // "业务管理"

const std::vector<TNavLabelEntry>& NavLabels();
const std::vector<TNavButtonEntry>& NavButtons();
// The target of a label's tag; nullptr for a tag that does nothing.
const TNavTarget* NavTargetOfTag(int tag);
// Every tag the dispatch knows, in table order.
std::vector<int> NavTags();
