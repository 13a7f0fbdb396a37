/*
 * Finds a goods photo and shows it in a modal dialog. LoadPhoto tries the local cache first, then
 * the server, and decodes the bytes as JPEG. TfrmDisplayPhoto shows the picture at its natural
 * size in a scroll area, or a large no-photo text when there is none. It restores its placement
 * under layoutSection_ when shown and saves it when it closes.
 */
#include "masterdata/frmPhoto.h"

#include <QVBoxLayout>

#include "ui/DialogPlacement.h"
#include "core/Errors.h"
#include "ui/MdiForms.h"
#include "masterdata/PhotoStore.h"
#include "dal/StringList.h"

namespace {

// The format is forced to JPEG, and any decode failure raises, so corrupt cached or fetched bytes
// reach the caller as an error, not as false.
void Decode(const std::string& bytes, QPixmap& picture)
{
    if (!picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<uint>(bytes.size()), "JPEG"))
        throw EDumoError("照片不是有效的JPEG图片！");
}

}  // namespace

bool LoadPhoto(const std::string& code, QPixmap& picture)
{
    std::string bytes;
    if (ReadCachedPhoto(code, bytes)) {
        Decode(bytes, picture);
        return true;
    }
    if (!FetchPhoto(code, bytes)) return false;
    Decode(bytes, picture);
    // The cache is written only after Decode succeeds, so server bytes that are not a picture are
    // never stored.
    CachePhoto(code, bytes);
    return true;
}

TfrmDisplayPhoto::TfrmDisplayPhoto(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("照片"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    resize(420, 460);
    auto* layout = new QVBoxLayout(this);
    lblName = new QLabel(QStringLiteral("[名称]"), this);
    layout->addWidget(lblName);
    scrPhoto = new QScrollArea(this);
    imgPhoto = new QLabel;
    imgPhoto->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    imgPhoto->setContentsMargins(5, 5, 0, 0);
    scrPhoto->setWidget(imgPhoto);
    layout->addWidget(scrPhoto, 1);
}

void TfrmDisplayPhoto::ShowGoods(const std::string& code, const std::string& name)
{
    if (TrimText(code).empty()) return;
    lblName->setText(QString::fromStdString("[" + code + "] " + name));
    QPixmap picture;
    if (LoadPhoto(code, picture)) {
        imgPhoto->setText({});
        imgPhoto->setContentsMargins(0, 0, 0, 0);
        imgPhoto->setPixmap(picture);
        // A non-resizable scroll widget plus adjustSize keeps a large picture at full size with
        // scrollbars. The no-photo branch turns resizing back on so the text fills the viewport.
        scrPhoto->setWidgetResizable(false);
        imgPhoto->adjustSize();
        return;
    }
    imgPhoto->setPixmap(QPixmap());
    QFont font = imgPhoto->font();
    font.setPointSize(15);
    imgPhoto->setFont(font);
    imgPhoto->setContentsMargins(5, 5, 0, 0);
    // The no-photo text is followed by the name label's "[code] name", so the message still says
    // which goods it is about.
    imgPhoto->setText(QString::fromUtf8(kNoPhotoText) + lblName->text());
    scrPhoto->setWidgetResizable(true);
}

void TfrmDisplayPhoto::showEvent(QShowEvent* event)
{
    // Placement is restored before the base showEvent, so the dialog first appears at its saved
    // size and place.
    RestoreDialogPlacement(this, layoutSection_);
    QDialog::showEvent(event);
}

void TfrmDisplayPhoto::done(int result)
{
    SaveDialogPlacement(this, layoutSection_);
    QDialog::done(result);
}

void ShowDisplayPhoto(const std::string& code, const std::string& name)
{
    TfrmDisplayPhoto form;
    form.ShowGoods(code, name);
    detail::ExecModal(&form);
}

#include "moc_frmPhoto.cpp"
