/*
 * Edits a copy of a page set-up in one form (paper, size, orientation and margins) and hands the
 * result back through Page() once the dialog closes. Choosing a preset fills the width and height
 * from it. Editing either size away from the chosen preset's values switches the paper box to the
 * custom entry. Signal blockers keep these two reactions from setting each other off.
 */
#include "printserver/PageSetupDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>

namespace {
// Page() stores this entry as an empty paper name, and the constructor selects it for any paper
// name that is not among the presets.
const QString kCustom = QStringLiteral("自定义");

// Every millimetre box has one decimal and a range from min up to 2000. The height box keeps min
// 0, so its special text shows when the height is zero.
QDoubleSpinBox* MmBox(QWidget* parent, double value, double min = 0) {
    auto* box = new QDoubleSpinBox(parent);
    box->setRange(min, 2000);
    box->setDecimals(1);
    box->setSuffix(QStringLiteral(" mm"));
    box->setValue(value);
    return box;
}
}  // namespace

TPageSetupDialog::TPageSetupDialog(const TPageSetup& page, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("页面设置"));
    auto* form = new QFormLayout(this);
    paper_ = new QComboBox(this);
    for (const TPaperPreset& p : PaperPresets()) paper_->addItem(QString::fromUtf8(p.Name));
    paper_->addItem(kCustom);
    const int idx = paper_->findText(QString::fromStdString(page.Paper));
    // An unknown or empty paper name selects the last item, which is the custom entry appended
    // after the presets.
    paper_->setCurrentIndex(idx >= 0 ? idx : paper_->count() - 1);
    width_ = MmBox(this, page.Width, 10);
    height_ = MmBox(this, page.Height);
    // Shown in place of 0.0 mm, the minimum, which stands for endless roll paper whose height
    // follows the content.
    height_->setSpecialValueText(QStringLiteral("连续纸（按内容）"));
    left_ = MmBox(this, page.LeftMargin);
    top_ = MmBox(this, page.TopMargin);
    right_ = MmBox(this, page.RightMargin);
    bottom_ = MmBox(this, page.BottomMargin);
    orientation_ = new QComboBox(this);
    orientation_->addItems({QStringLiteral("纵向"), QStringLiteral("横向")});
    orientation_->setCurrentIndex(page.Landscape ? 1 : 0);
    form->addRow(QStringLiteral("纸张"), paper_);
    form->addRow(QStringLiteral("宽度"), width_);
    form->addRow(QStringLiteral("高度"), height_);
    form->addRow(QStringLiteral("方向"), orientation_);
    form->addRow(QStringLiteral("左边距"), left_);
    form->addRow(QStringLiteral("上边距"), top_);
    form->addRow(QStringLiteral("右边距"), right_);
    form->addRow(QStringLiteral("下边距"), bottom_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(paper_, &QComboBox::currentTextChanged, this, &TPageSetupDialog::ChoosePaper);
    // Only a preset whose size no longer matches the boxes switches to custom. For example, a 210
    // x 297 preset with the width edited to 200 becomes custom, and typing 210 back does not
    // reselect the preset.
    auto toCustom = [this] {
        for (const TPaperPreset& p : PaperPresets())
            if (paper_->currentText() == QString::fromUtf8(p.Name) && (width_->value() != p.Width || height_->value() != p.Height)) {
                // Blocked so that switching to custom does not call ChoosePaper in the middle of a
                // size edit.
                const QSignalBlocker block(paper_);
                paper_->setCurrentText(kCustom);
            }
    };
    connect(width_, &QDoubleSpinBox::valueChanged, this, toCustom);
    connect(height_, &QDoubleSpinBox::valueChanged, this, toCustom);
}

// For a preset name, copies its size into the boxes with their signals blocked, so the custom
// check does not run against a half-set size. For the custom entry or an unknown name, the sizes
// stay as they are.
void TPageSetupDialog::ChoosePaper(const QString& name) {
    for (const TPaperPreset& p : PaperPresets())
        if (name == QString::fromUtf8(p.Name)) {
            const QSignalBlocker b1(width_), b2(height_);
            width_->setValue(p.Width);
            height_->setValue(p.Height);
        }
    // Also selects the name when this is called directly rather than from the combo box; the
    // blocker keeps that from re-entering this slot.
    const QSignalBlocker block(paper_);
    paper_->setCurrentText(name);
}

TPageSetup TPageSetupDialog::Page() const {
    TPageSetup p;
    // The custom entry is stored as an empty name, which the constructor maps back to custom.
    p.Paper = paper_->currentText() == kCustom ? std::string() : paper_->currentText().toStdString();
    p.Width = width_->value();
    p.Height = height_->value();
    p.LeftMargin = left_->value();
    p.TopMargin = top_->value();
    p.RightMargin = right_->value();
    p.BottomMargin = bottom_->value();
    // Index 1 is the second orientation item added by the constructor.
    p.Landscape = orientation_->currentIndex() == 1;
    return p;
}

#include "moc_PageSetupDialog.cpp"
