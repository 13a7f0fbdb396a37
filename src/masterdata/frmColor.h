#pragma once
// "颜色": the colour list, edited through its editor dialog; closing reloads the colour cache.
#include <QPointer>

#include "masterdata/ListWindow.h"
#include "masterdata/frmColorEdit.h"

class TfrmColor : public TListWindow {
    Q_OBJECT
public:
    explicit TfrmColor(QWidget* parent = nullptr);
    TfrmColorEdit* Editor() const { return editor_; }
    void AddRow() override;
    void EditRow() override;
    // The sheet's rows (name, barcode) merged into every colour the server has, sent in one call.
    TImportReport ImportData(const TDataPacket& sheet) override;

private:
    TfrmColorEdit* editor_;
};

TListMember ColorListMember();
// The colour list modally (right 99 checked first); false when the right is missing.
bool ShowColorListModal(QWidget* parent);
