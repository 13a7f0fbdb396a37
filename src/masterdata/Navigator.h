#pragma once
// The row navigator of the editor dialogs: first, prior, next and last, each a small button with its hint.
#include <functional>

class QHBoxLayout;
class QWidget;
class TDataSet;

// Where a navigator button moves: 0 first, -1 prior, 1 next, 2 last.
void MoveRow(TDataSet& data, int where);
// The four buttons (btnFirst, btnPrior, btnNext, btnLast) into row; each runs move with its place.
void AddNavigator(QHBoxLayout* row, QWidget* parent, const std::function<void(int where)>& move);
