#pragma once
// "颜色编辑": the colour row of the list being edited or inserted, with the duplicate-name question.
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>

class TDataSet;

class TfrmColorEdit : public QDialog {
    Q_OBJECT
public:
    TfrmColorEdit(TDataSet& data, QWidget* parent = nullptr);
    QLineEdit* edtName;
    QLineEdit* edtBarcode;
    QCheckBox* chkClosed;
    // The row's values into the controls (the row is put into edit state when it is browsing).
    void ShowRow();
    // "确定": the controls into the row and the row posted; false when the post was refused.
    bool Accept();
    // The duplicate-name question; true when the typed name may stay.
    bool NameFieldChange(const std::string& name);
    enum class TNameAnswer { Keep, TypeAgain, OpenExisting };
    TNameAnswer AskNameDuplicate(const std::string& name);
    // The pending row dropped and the colour of that name (any letter case) shown instead.
    void OpenExisting(const std::string& name);
    bool WritingRow() const { return writing_; }   // the dialog's own post, which asked already

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TDataSet& data_;
    bool writing_ = false;
};
