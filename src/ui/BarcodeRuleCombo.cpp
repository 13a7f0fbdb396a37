/*
 * Fills a combo box with the barcode rule names and selects the remembered one. From then on,
 * every selection change loads that rule and saves its name as the local setting.
 */
#include "ui/BarcodeRuleCombo.h"

#include <QComboBox>
#include <QSignalBlocker>

#include "dal/BarcodeRule.h"
#include "gateway/TextConfig.h"

namespace {

void Fill(QComboBox* combo)
{
    TStringList names;
    GetBarcodeRuleNames(names);
    // Signals stay blocked during the clear and refill, so the passing selections load no rule and
    // overwrite no remembered name. Each caller then runs the change handler once on the final
    // selection.
    const QSignalBlocker quiet(combo);
    combo->clear();
    for (int i = 0; i < names.Count(); ++i) combo->addItem(QString::fromStdString(names.Strings(i)));
    const int remembered = combo->findText(QString::fromStdString(TTextConfig::GetStr("BarcodeRule")));
    combo->setCurrentIndex(remembered >= 0 ? remembered : (combo->count() > 0 ? 0 : -1));
}

}  // namespace

void InitBarcodeRuleCombo(QComboBox* combo)
{
    Fill(combo);
    QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [combo] { BarcodeRuleComboChange(combo); });
    BarcodeRuleComboChange(combo);
}

void RefillBarcodeRuleCombo(QComboBox* combo)
{
    Fill(combo);
    BarcodeRuleComboChange(combo);
}

void BarcodeRuleComboChange(QComboBox* combo)
{
    const std::string name = combo->currentText().toStdString();
    LoadBarcodeRule(name);
    TTextConfig::SetStr("BarcodeRule", name);
}
