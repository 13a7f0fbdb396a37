#pragma once
// "照片" of the goods list: follows the list's current row, adds, replaces, deletes and exports its photo.
// A photo is stored only when it is a picture of at most 30720 bytes, and cached only after the service took it.
#include <string>

#include "masterdata/frmPhoto.h"

class QToolBar;
class TDataSet;

inline constexpr size_t kMaxPhotoBytes = 30720;

// The file's bytes as the code's photo: refused when larger than the limit or not a picture, sent to the
// service, and cached when the service answered a count above 0. True when stored.
bool UploadPhoto(const std::string& code, const std::string& fileName);
bool UploadPhotoBytes(const std::string& code, const std::string& bytes);
// The photo deleted on the service, then its cache file.
bool DeletePhoto(const std::string& code);
// The file name the export writes: ".jpg" appended unless the name ends so (in any case).
std::string PhotoExportName(const std::string& chosen);

class TfrmInvPhoto : public TfrmDisplayPhoto {
    Q_OBJECT
public:
    TfrmInvPhoto(TDataSet& goods, QWidget* parent = nullptr);
    QToolBar* toolbar;
    // The goods row the list stands on.
    void ShowCurrent();
    void AddPicture(const std::string& fileName);   // "添加图片" after its dialog
    void DeleteCurrent();                           // "删除"
    bool ExportPicture(const std::string& fileName);   // "导出" after its dialog

private:
    std::string Code() const;
    TDataSet& goods_;
};
