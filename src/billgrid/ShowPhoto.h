#pragma once
// The photo of a goods code in its modal viewer. The viewer belongs to the master data, which builds on this
// library, so it is installed here when the master-data windows are registered.
#include <functional>
#include <string>

using TShowPhotoHandler = std::function<void(const std::string& code, const std::string& name)>;

// Installs the viewer and returns the one it replaces.
TShowPhotoHandler SetShowPhoto(TShowPhotoHandler handler);
// Shows the photo of code (name for its label); nothing when no viewer is installed.
void ShowPhoto(const std::string& code, const std::string& name);
