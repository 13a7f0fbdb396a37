#pragma once
// Page set-up of a template: paper (presets, custom, endless roll), margins and orientation.
#include <QDialog>

#include "printserver/ReportTemplate.h"

class QComboBox;
class QDoubleSpinBox;

class TPageSetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit TPageSetupDialog(const TPageSetup& page, QWidget* parent = nullptr);
    TPageSetup Page() const;
    void ChoosePaper(const QString& name);   // a preset name, or "自定义"

private:
    QComboBox* paper_;
    QComboBox* orientation_;
    QDoubleSpinBox *width_, *height_, *left_, *top_, *right_, *bottom_;
};
