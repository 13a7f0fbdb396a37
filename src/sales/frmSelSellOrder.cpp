/*
 * Runs the order picker over the sales orders through the modal seam and returns the chosen code.
 */
#include "sales/frmSelSellOrder.h"

#include "sales/ModalSeam.h"
#include "stock/frmSelOrder.h"

bool PickSellOrder(std::string& code) {
    TfrmSelOrder picker(SellOrderPick());
    if (ExecDialog(picker) != QDialog::Accepted) return false;
    code = picker.SelectedCode();
    return true;
}
