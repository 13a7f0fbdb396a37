#pragma once
// "请选择颜色": the colours a goods code comes in, checked in a list of every open colour.
#include <QDialog>
#include <QListWidget>
#include <string>
#include <vector>

class TfrmSelColor : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSelColor(QWidget* parent = nullptr);
    std::string PresetNames;
    QListWidget* lstColors;
    // The list refilled with the open colours (name, id), then the preset names checked.
    void FillItems(const std::vector<std::pair<std::string, int>>& colors);
    void ApplyPresetNames();
    std::string GetCheckedNames() const;
    std::string GetCheckedIds() const;

protected:
    void showEvent(QShowEvent* event) override;
};

// Names and Ids become the checked colours joined with "," on OK (true); Cancel leaves both unchanged.
bool SelectColors(std::string& names, std::string& ids);
