/*
 * Holds one photo-viewer callback in a function-local static; SetShowPhoto swaps it and ShowPhoto
 * calls it only while one is set.
 */
#include "billgrid/ShowPhoto.h"

#include <utility>

namespace {
TShowPhotoHandler& Handler()
{
    static TShowPhotoHandler handler;
    return handler;
}
}  // namespace

TShowPhotoHandler SetShowPhoto(TShowPhotoHandler handler)
{
    return std::exchange(Handler(), std::move(handler));
}

void ShowPhoto(const std::string& code, const std::string& name)
{
    if (Handler()) Handler()(code, name);
}
