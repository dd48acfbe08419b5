#pragma once
// The real-time cloud map: a JPEG of the whole Earth's clouds stored as the
// cloud texture "\textures\nuagestr.jpg", replaced only by a complete reply
// that decodes as a picture.
#include <atomic>
#include <functional>
#include <string>

#include "Download.h"
#include "Endpoints.h"

// The largest side of a cloud map the Earth's texture takes at the largest
// texture level.
constexpr int kCloudMapLargestSide = 4096;

// Picks one of the configured addresses (empty ones skipped) with `pick`
// (given the count, returns an index); BadUrl when none is configured. The
// reply must be a whole JPEG picture of at most `largestSide` pixels a side
// (larger ones are refused from their header, before any is decoded) and
// of no more scans than a picture needs; Rejected otherwise, and `refusal`
// (when given) then says what was wrong. The check ends early when `abort`
// is set (the program's exit): Stopped.
DownloadResult DownloadCloudMapFile(const std::string& installFolder, const Endpoints& endpoints,
                                    const ProxySettings& proxy, DownloadProgress& progress,
                                    const std::atomic<bool>* abort = nullptr,
                                    const InternetLimits& limits = InternetLimits(),
                                    const std::function<int(int)>& pick = nullptr,
                                    int largestSide = kCloudMapLargestSide, std::string* refusal = nullptr);

extern const char* const kTextCloudRequest;    // 1083
extern const char* const kTextCloudDownload;   // 1084
extern const char* const kTextCloudSession;    // 1086
