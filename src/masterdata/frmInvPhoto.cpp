/*
 * Uploads, deletes and exports goods photos, and drives the photo window that follows the goods
 * list. UploadPhotoBytes checks the size and that the bytes decode as an image. It then posts a
 * one-row packet of code and bytes, and caches the bytes locally only when the service reports a
 * stored row. UploadPhoto reads a file into it. The window holds the goods dataset by reference:
 * its navigator moves that dataset, the toolbar acts on the current row's code, and ShowCurrent
 * redraws from it.
 */
#include "masterdata/frmInvPhoto.h"

#include <QDesktopServices>
#include "ui/FileDialog.h"
#include <QHBoxLayout>
#include <QImage>
#include <QLayout>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/DataSet.h"
#include "core/Errors.h"
#include "core/TextUtil.h"
#include "dal/DalWeb.h"
#include "dal/StringList.h"
#include "masterdata/ActionGuard.h"
#include "masterdata/Navigator.h"
#include "masterdata/PhotoStore.h"

namespace {
const char* const kPictureFilter = "All (*.jpg;*.jpeg);;JPEG Image File (*.jpg);;JPEG Image File (*.jpeg)";
}

bool UploadPhotoBytes(const std::string& code, const std::string& bytes)
{
    // Size is checked before decoding, so an oversized file is refused even when it is a valid
    // picture; exactly kMaxPhotoBytes still passes.
    if (bytes.size() > kMaxPhotoBytes) throw EDumoError("图片尺寸太大，系统只允许添加30K以下的图片！");
    QImage probe;
    // Any format QImage can decode passes here, not only JPEG.
    if (!probe.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size())))
        throw EDumoError("所选文件不是图片！");
    // One-row packet: name (50 characters) holds the code, and bmpimage holds the raw bytes.
    TDataSet row;
    row.AddFieldDef("name", FieldType::String, 50);
    row.AddFieldDef("bmpimage", FieldType::Blob);
    row.CreateDataSet();
    row.AppendRecord({Value(code), Value(Bytes{bytes})});
    const int stored = DalPostData("DALURL_Winbg_Insert", row.Data());
    if (stored <= 0) return false;   // the cache holds only what the service holds
    CachePhoto(code, bytes);
    return true;
}

bool UploadPhoto(const std::string& code, const std::string& fileName)
{
    // The file is opened binary and read whole into memory.
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw EDumoError("不能打开文件：" + fileName);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return UploadPhotoBytes(code, bytes.str());
}

bool DeletePhoto(const std::string& code)
{
    // The service delete runs first; if it throws, the cache file stays. A missing cache file is
    // ignored through the error_code.
    DalExecute("DALURL_Winbg_Delete", {{"cinvcode", code}});
    std::error_code ignored;
    std::filesystem::remove(PhotoCacheFile(code), ignored);
    return true;
}

std::string PhotoExportName(const std::string& chosen)
{
    const std::string lower = LowerAscii(chosen);
    // For example "a.JPG" is kept as chosen, while "a.jpeg" becomes "a.jpeg.jpg" because its last
    // four characters are not ".jpg".
    return lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".jpg") == 0 ? chosen : chosen + ".jpg";
}

TfrmInvPhoto::TfrmInvPhoto(TDataSet& goods, QWidget* parent) : TfrmDisplayPhoto(parent), goods_(goods)
{
    // Non-modal, so the goods list stays usable while the photo window is open.
    setModal(false);
    setObjectName("InvPhoto");
    layoutSection_ = "InvPhoto";
    toolbar = new QToolBar(this);
    // The toolbar is put first and the navigator second in the layout TfrmDisplayPhoto built.
    static_cast<QBoxLayout*>(layout())->insertWidget(0, toolbar);
    // The goods list's rows, one after the other; the list follows and so does the photo.
    auto* navigator = new QHBoxLayout;
    AddNavigator(navigator, this, [this](int where) {
        // The row moves only when the dataset is open and in browse mode, so a pending edit is
        // never left by navigating.
        if (goods_.Active() && goods_.State() == DataSetState::Browse) MoveRow(goods_, where);
    });
    navigator->addStretch(1);
    static_cast<QBoxLayout*>(layout())->insertLayout(1, navigator);
    auto* status = new QStatusBar(this);
    status->showMessage(" 单张图片最大30Kb");
    layout()->addWidget(status);
    connect(toolbar->addAction("添加图片"), &QAction::triggered, this, [this] {
        RunGuarded([this] {
            // No file dialog opens when there is no current code, whether it is empty or only
            // blanks.
            if (TrimText(Code()).empty()) return;
            const QString file = AskOpenFileName(this, "添加图片", kPictureFilter);
            if (!file.isEmpty()) AddPicture(file.toStdString());
        });
    });
    connect(toolbar->addAction("删除"), &QAction::triggered, this, [this] { RunGuarded([this] { DeleteCurrent(); }); });
    connect(toolbar->addAction("导出"), &QAction::triggered, this, [this] {
        RunGuarded([this] {
            const QString file = AskSaveFileName(this, "导出", kPictureFilter, ProposedFileName(QString::fromStdString(Code()), ".jpg"));
            if (!file.isEmpty()) ExportPicture(file.toStdString());
        });
    });
    connect(toolbar->addAction("打开缓存文件夹"), &QAction::triggered, this, [] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(PhotoFolder())));
    });
}

std::string TfrmInvPhoto::Code() const
{
    // Empty when the list is closed or has no rows; the actions treat that as no goods.
    if (!goods_.Active() || goods_.IsEmpty()) return {};
    return goods_.FieldByName("cInvCode").AsString();
}

void TfrmInvPhoto::ShowCurrent()
{
    // With no current row the photo shown before stays on screen.
    if (!goods_.Active() || goods_.IsEmpty()) return;
    ShowGoods(Code(), goods_.FieldByName("cInvName").AsString());
}

void TfrmInvPhoto::AddPicture(const std::string& fileName)
{
    // Redraws only after the upload was stored.
    if (UploadPhoto(Code(), fileName)) ShowCurrent();
}

void TfrmInvPhoto::DeleteCurrent()
{
    if (TrimText(Code()).empty()) return;
    DeletePhoto(Code());
    ShowCurrent();
}

bool TfrmInvPhoto::ExportPicture(const std::string& fileName)
{
    // Exports the pixmap on screen, not the stored bytes, re-encoded as JPEG. False when nothing
    // is shown or the save fails.
    const QPixmap shown = imgPhoto->pixmap();
    if (shown.isNull()) return false;
    return shown.save(QString::fromStdString(PhotoExportName(fileName)), "JPG");
}

#include "moc_frmInvPhoto.cpp"
