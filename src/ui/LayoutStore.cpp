/*
 * Keeps window placements and opaque state blobs in an ini file, one section per window name, and
 * restores them. While no file name is set, saves do nothing and reads return nothing. Each save
 * creates the file's folder first and writes the file back through UpdateFile. SaveWindow and
 * RestoreWindow work on a window's MDI sub-window frame when it has one, under LayoutName, and
 * LayoutStore() hands out the one shared store.
 */
#include "ui/LayoutStore.h"

#include <QMdiSubWindow>
#include <filesystem>

#include "core/AppPaths.h"
#include "core/IniFile.h"

namespace {

// This returns the MDI sub-window parent when there is one, else the form itself, so the frame's
// geometry is what is saved and restored.
QWidget* Frame(QWidget* form)
{
    auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget());
    return sub ? static_cast<QWidget*>(sub) : form;
}

void EnsureFolder(const std::string& file)
{
    std::filesystem::path folder = std::filesystem::path(file).parent_path();
    if (!folder.empty()) {
        // Errors from create_directories are ignored through ec.
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
    }
}

}  // namespace

void TLayoutStore::SetFileName(const std::string& path)
{
    fileName_ = path;
}

void TLayoutStore::SavePlacement(const std::string& window, const TWindowPlacement& p)
{
    if (!Active())
        return;
    EnsureFolder(fileName_);
    TIniFile ini(fileName_);
    ini.WriteInteger(window, "Left", p.Geometry.x());
    ini.WriteInteger(window, "Top", p.Geometry.y());
    ini.WriteInteger(window, "Width", p.Geometry.width());
    ini.WriteInteger(window, "Height", p.Geometry.height());
    ini.WriteBool(window, "Maximized", p.Maximized);
    ini.UpdateFile();
}

std::optional<TWindowPlacement> TLayoutStore::ReadPlacement(const std::string& window) const
{
    if (!Active() || !FileExists(fileName_))
        return std::nullopt;
    TIniFile ini(fileName_);
    // A section without a size, or with a size of zero or less, counts as no saved placement, so
    // the window keeps its designed size.
    if (!ini.ValueExists(window, "Width") || !ini.ValueExists(window, "Height"))
        return std::nullopt;
    TWindowPlacement p;
    p.Geometry = QRect(ini.ReadInteger(window, "Left"), ini.ReadInteger(window, "Top"),
                       ini.ReadInteger(window, "Width"), ini.ReadInteger(window, "Height"));
    p.Maximized = ini.ReadBool(window, "Maximized");
    if (p.Geometry.width() <= 0 || p.Geometry.height() <= 0)
        return std::nullopt;
    return p;
}

void TLayoutStore::SaveState(const std::string& window, const std::string& key, const QByteArray& state)
{
    if (!Active())
        return;
    EnsureFolder(fileName_);
    TIniFile ini(fileName_);
    // Binary state is stored as base64 text so it fits in an ini value, and ReadState decodes it.
    ini.WriteString(window, key, state.toBase64().toStdString());
    ini.UpdateFile();
}

QByteArray TLayoutStore::ReadState(const std::string& window, const std::string& key) const
{
    if (!Active() || !FileExists(fileName_))
        return {};
    TIniFile ini(fileName_);
    return QByteArray::fromBase64(QByteArray::fromStdString(ini.ReadString(window, key)));
}

void TLayoutStore::SaveWindow(QWidget* form)
{
    QWidget* frame = Frame(form);
    TWindowPlacement p;
    p.Maximized = frame->isMaximized();
    // A maximised frame saves its normal geometry, so a restore puts it back in its own place
    // before maximising. An invalid normal geometry falls back to the current one.
    p.Geometry = p.Maximized ? frame->normalGeometry() : frame->geometry();
    if (!p.Geometry.isValid())
        p.Geometry = frame->geometry();
    SavePlacement(LayoutName(form), p);
}

bool TLayoutStore::RestoreWindow(QWidget* form)
{
    std::optional<TWindowPlacement> p = ReadPlacement(LayoutName(form));
    if (!p)
        return false;
    QWidget* frame = Frame(form);
    // A maximised frame in the MDI area stays maximised: the saved place is where it comes back to. Moved while
    // maximised, it would be drawn at that place without its title bar.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(frame); sub && sub->isMaximized()) {
        sub->showNormal();
        sub->setGeometry(p->Geometry);
        sub->showMaximized();
        return true;
    }
    frame->setGeometry(p->Geometry);
    if (p->Maximized)
        frame->showMaximized();
    return true;
}

void TLayoutStore::DeleteFile()
{
    if (!Active())
        return;
    std::error_code ec;
    // Removal errors are ignored; with the file gone, reads find nothing and return nothing.
    std::filesystem::remove(fileName_, ec);
}

TLayoutStore& LayoutStore()
{
    // A function-local static: one store for the program, created on first call.
    static TLayoutStore store;
    return store;
}

std::string DefaultLayoutFile()
{
    return ProgramFolder() + "Report/_DumoNet.ini";
}

std::string LayoutName(const QWidget* form)
{
    // One window class can show several windows (the reports): each keeps its layout under its own name.
    const QVariant own = form->property("layoutName");
    // An unset or empty property falls back to the class name.
    if (own.isValid() && !own.toString().isEmpty()) return own.toString().toStdString();
    return form->metaObject()->className();
}
