/*
 * Keeps one process-wide base URL behind a mutex, so threads that set it and threads that read it
 * never overlap.
 */
#include "gateway/BaseUrl.h"

#include <mutex>

namespace {
std::mutex gMutex;
std::string gBaseUrl;
}  // namespace

void SetBaseUrl(const std::string& url)
{
    std::lock_guard lock(gMutex);
    gBaseUrl = url;
}

std::string GetBaseUrl()
{
    std::lock_guard lock(gMutex);
    return gBaseUrl;
}
