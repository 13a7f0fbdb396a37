// Qt's own dialogs speak Chinese once the program has installed Qt's translations, as the clerk sees them:
// the standard buttons of a question and the labels and buttons of a file dialog.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "support/UiTestSupport.h"
#include "ui/QtTranslations.h"

namespace {

TEST(QtTranslations, StandardButtonsAndFileDialogsAreInChinese)
{
    ASSERT_TRUE(InstallQtChineseTranslations(*qApp)) << "Qt's Chinese translations are not installed";

    QMessageBox question(QMessageBox::Question, "提示", "保存吗？", QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    const struct { QMessageBox::StandardButton button; const char* chinese; } buttons[] = {
        {QMessageBox::Yes, "是"}, {QMessageBox::No, "否"}, {QMessageBox::Cancel, "取消"}};
    for (const auto& b : buttons)
        EXPECT_TRUE(question.button(b.button)->text().startsWith(QString::fromUtf8(b.chinese)))
            << question.button(b.button)->text().toStdString();

    QFileDialog files(nullptr, "导出");
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.setAcceptMode(QFileDialog::AcceptSave);
    QStringList labels;
    for (const QLabel* l : files.findChildren<QLabel*>()) labels << l->text();
    EXPECT_TRUE(labels.join('|').contains(QString::fromUtf8("文件名"))) << labels.join('|').toStdString();
    const QDialogButtonBox* box = files.findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->button(QDialogButtonBox::Cancel)->text().startsWith(QString::fromUtf8("取消")));
}

}  // namespace
