/*
 * A checkable colour list. Each time the dialog is shown, showEvent loads the colours from
 * TDalColor and FillItems rebuilds the items with their ids. ApplyPresetNames then checks those
 * named in PresetNames. SelectColors seeds PresetNames from the caller's names and, on OK, returns
 * the checked names and ids as comma-joined strings in list order.
 */
#include "masterdata/frmSelColor.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "dal/DalColor.h"
#include "ui/MdiForms.h"
#include "core/TextUtil.h"

TfrmSelColor::TfrmSelColor(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("请选择颜色");
    auto* layout = new QVBoxLayout(this);
    lstColors = new QListWidget(this);
    lstColors->setViewMode(QListView::ListMode);
    lstColors->setFlow(QListView::TopToBottom);
    lstColors->setWrapping(true);
    lstColors->setResizeMode(QListView::Adjust);
    layout->addWidget(lstColors, 1);
    layout->addWidget(new QLabel("设定该款货品所拥有的颜色种类，可以多选。", this));
    auto* buttons = new QDialogButtonBox(this);
    connect(buttons->addButton("确定", QDialogButtonBox::AcceptRole), &QPushButton::clicked, this, &QDialog::accept);
    connect(buttons->addButton("取消", QDialogButtonBox::RejectRole), &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(520, 360);
}

void TfrmSelColor::FillItems(const std::vector<std::pair<std::string, int>>& colors)
{
    lstColors->clear();
    for (const auto& [name, id] : colors) {
        auto* item = new QListWidgetItem(QString::fromStdString(name), lstColors);
        // The id stays on the item so GetCheckedIds can read it back without another look-up.
        item->setData(Qt::UserRole, id);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    ApplyPresetNames();
}

void TfrmSelColor::ApplyPresetNames()
{
    // Everything is unchecked first, so only the preset names end up checked after a refill.
    for (int i = 0; i < lstColors->count(); ++i) lstColors->item(i)->setCheckState(Qt::Unchecked);
    std::vector<std::string> pieces;
    size_t start = 0;
    // Splits on commas: "Red,,Blue" gives "Red", "" and "Blue". A trailing comma adds no empty
    // piece, and an empty PresetNames gives no pieces.
    for (size_t comma; (comma = PresetNames.find(',', start)) != std::string::npos; start = comma + 1)
        pieces.push_back(PresetNames.substr(start, comma - start));
    if (start < PresetNames.size()) pieces.push_back(PresetNames.substr(start));
    for (const std::string& piece : pieces)
        for (int i = 0; i < lstColors->count(); ++i)
            if (EqualsNoCase(lstColors->item(i)->text().toStdString(), piece)) {
                lstColors->item(i)->setCheckState(Qt::Checked);
                break;
            }
}

std::string TfrmSelColor::GetCheckedNames() const
{
    std::string out;
    for (int i = 0; i < lstColors->count(); ++i)
        if (lstColors->item(i)->checkState() == Qt::Checked)
        {
            // Output follows list order, not preset order. For example, with the list ordered
            // Blue, Red and both checked, the result is "Blue,Red".
            if (!out.empty()) out += ',';
            out += lstColors->item(i)->text().toStdString();
        }
    return out;
}

std::string TfrmSelColor::GetCheckedIds() const
{
    std::string out;
    for (int i = 0; i < lstColors->count(); ++i)
        if (lstColors->item(i)->checkState() == Qt::Checked)
        {
            if (!out.empty()) out += ',';
            // Ids are taken in the same order and under the same test as the names, so the nth id
            // belongs to the nth name.
            out += std::to_string(lstColors->item(i)->data(Qt::UserRole).toInt());
        }
    return out;
}

void TfrmSelColor::showEvent(QShowEvent* event)
{
    TStringList items;
    TDalColor::LoadItems(items);
    std::vector<std::pair<std::string, int>> colors;
    // Each string is paired with its object value, used as the colour id.
    for (int i = 0; i < items.Count(); ++i) colors.emplace_back(items.Strings(i), items.Objects(i));
    FillItems(colors);
    QDialog::showEvent(event);
}

bool SelectColors(std::string& names, std::string& ids)
{
    TfrmSelColor dialog;
    dialog.PresetNames = names;
    // PresetNames must be set before exec, because showEvent applies it when the dialog is shown.
    if (detail::ExecModal(&dialog) != QDialog::Accepted) return false;
    names = dialog.GetCheckedNames();
    ids = dialog.GetCheckedIds();
    return true;
}

#include "moc_frmSelColor.cpp"
