#pragma once
// The window-layout store: each window's size, position and grid layouts, kept per window in an ini
// file ("Report/_DumoNet.ini" beside the program once a user has logged in). Without a file name
// nothing is stored or restored.
#include <QByteArray>
#include <QRect>
#include <QWidget>
#include <optional>
#include <string>

struct TWindowPlacement {
    QRect Geometry;
    bool Maximized = false;
};

class TLayoutStore {
public:
    void SetFileName(const std::string& path);
    const std::string& FileName() const { return fileName_; }
    bool Active() const { return !fileName_.empty(); }

    void SavePlacement(const std::string& window, const TWindowPlacement& placement);
    std::optional<TWindowPlacement> ReadPlacement(const std::string& window) const;
    // Opaque layouts such as a grid's column state, under a key of the window.
    void SaveState(const std::string& window, const std::string& key, const QByteArray& state);
    QByteArray ReadState(const std::string& window, const std::string& key) const;

    // Saves or restores the placement of a window (its MDI frame when it has one), by its class name.
    void SaveWindow(QWidget* form);
    bool RestoreWindow(QWidget* form);

    // Every window back to its designed size: the file goes.
    void DeleteFile();

private:
    std::string fileName_;
};

TLayoutStore& LayoutStore();
// "Report/_DumoNet.ini" in the program folder.
std::string DefaultLayoutFile();
// The name a window's layout is kept under: its "layoutName" property when set, else its class name.
std::string LayoutName(const QWidget* form);
