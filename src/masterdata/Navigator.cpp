/*
 * Turns the four navigator places into dataset moves and builds the matching buttons. A click
 * hands its button's place to the caller's move function, which decides whether and how the row
 * moves.
 */
#include "masterdata/Navigator.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "core/DataSet.h"

// Any other value of where matches no branch and leaves the current row where it is.
void MoveRow(TDataSet& data, int where)
{
    if (where == 0) data.First();
    if (where == -1) data.Prior();
    if (where == 1) data.Next();
    if (where == 2) data.Last();
}

void AddNavigator(QHBoxLayout* row, QWidget* parent, const std::function<void(int where)>& move)
{
    const struct {
        const char *text, *hint, *name;
        int where;
    } moves[] = {{"|<", "第一条", "btnFirst", 0}, {"<", "前一条", "btnPrior", -1},
                 {">", "下一条", "btnNext", 1},  {">|", "末一条", "btnLast", 2}};
    for (const auto& m : moves) {
        auto* b = new QPushButton(m.text, parent);
        b->setObjectName(m.name);
        b->setToolTip(m.hint);
        b->setAutoDefault(false);
        b->setMaximumWidth(36);
        row->addWidget(b);
        // The lambda captures move by value, so the caller's function object need not outlive this
        // call.
        QObject::connect(b, &QPushButton::clicked, parent, [move, where = m.where] { move(where); });
    }
}
