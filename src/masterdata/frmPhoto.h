#pragma once
// "照片": the modal viewer of one goods code's photo, and the look-up it shares with the other photo windows.
#include <QDialog>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <string>

// The code's photo into picture: the cache file first, else the server (whose bytes are then cached). False
// when there is none; bytes that are no picture raise.
bool LoadPhoto(const std::string& code, QPixmap& picture);

class TfrmDisplayPhoto : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDisplayPhoto(QWidget* parent = nullptr);

    QLabel* lblName;       // "[code] name"
    QScrollArea* scrPhoto;
    QLabel* imgPhoto;      // the picture, or the no-photo text

    // A blank code changes nothing; otherwise the label names the goods and the picture shows its photo.
    void ShowGoods(const std::string& code, const std::string& name);

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    std::string layoutSection_ = "DisplayPhoto";   // where its size and position are kept
};

// The viewer for code and name, shown modally.
void ShowDisplayPhoto(const std::string& code, const std::string& name);

inline constexpr const char* kNoPhotoText = "无照片！";
