#pragma once
// The barcode-rule box of every window that takes scans: the rule names, the rule chosen last on this
// computer (local setting "BarcodeRule") selected, and a change loads the rule and remembers it.
class QComboBox;

// Fills combo with the rule names and selects the remembered one (the first when none or an unknown one is
// remembered; nothing when there are no rules), connects BarcodeRuleComboChange to its changes and runs it once.
void InitBarcodeRuleCombo(QComboBox* combo);
// The rule names again (the rules were loaded again), the selection kept by name where it still exists.
void RefillBarcodeRuleCombo(QComboBox* combo);
// Loads the rule named by the combo's text and remembers that name (an empty text removes the setting).
void BarcodeRuleComboChange(QComboBox* combo);
