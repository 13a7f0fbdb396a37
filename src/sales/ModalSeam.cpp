/*
 * Keeps one replaceable handler, created on first use. ExecDialog hands every dialog to it when
 * one is set, or else runs exec().
 */
#include "sales/ModalSeam.h"

namespace {
TModalHandler& Handler() {
    static TModalHandler handler;
    return handler;
}
}  // namespace

TModalHandler SetModalHandler(TModalHandler handler) {
    TModalHandler old = std::move(Handler());
    Handler() = std::move(handler);
    return old;
}

int ExecDialog(QDialog& dialog) { return Handler() ? Handler()(dialog) : dialog.exec(); }
