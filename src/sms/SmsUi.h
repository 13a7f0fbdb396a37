#pragma once
// Helpers of the SMS windows: service calls off the window thread while the window keeps painting, and
// the lines of a memo as the list of numbers.
#include <QDialog>
#include <QString>
#include <QWidget>
#include <utility>
#include <exception>
#include <functional>
#include <string>
#include <vector>

// Runs work on a worker thread; meanwhile the event loop runs (the window paints and shows progress) with
// owner disabled and a busy cursor, so no second command starts. The work's error is raised here.
void RunOffUiThread(QWidget* owner, const std::function<void()>& work);

template <class T>
T RunOffUiThread(QWidget* owner, const std::function<T()>& work)
{
    T result{};
    RunOffUiThread(owner, std::function<void()>([&] { result = work(); }));
    return result;
}

// A memo's lines as its list holds them: none for an empty text, no extra line after a final line break.
std::vector<std::string> MemoLines(const QString& text);
QString LinesText(const std::vector<std::string>& lines);

// The striping of the SMS grids' even rows (red 218, green 222, blue 235).
inline constexpr unsigned kSmsEvenRowRgb = 0xDADEEB;

class QBoxLayout;
class QPushButton;
class TDataSet;
class TDumoGrid;

// A grid of the SMS windows on dataSet: striped, whole rows selected, only these columns shown, with their
// titles and widths. Answers the grid's column of each, in order (-1 for a field the dataset lacks).
struct TSmsColumn {
    const char* Field;
    const char* Title;
    int Width;
};
std::vector<int> SetUpSmsGrid(TDumoGrid& grid, TDataSet& dataSet, const std::vector<TSmsColumn>& columns);

// A row of two buttons at the right of layout: the OK button (clicks run okClick guarded) and Cancel,
// which rejects the dialog.
std::pair<QPushButton*, QPushButton*> AddOkCancelRow(QDialog& dialog, QBoxLayout& layout, const char* okText,
                                                     std::function<void()> okClick);

// The library's own icon "main.ico" beside it, when there is one.
void ApplyLibraryIcon(QWidget& window);
