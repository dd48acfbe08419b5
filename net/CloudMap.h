#pragma once
// The real-time cloud map: a JPEG of the whole Earth's clouds stored as the
// cloud texture "\textures\nuagestr.jpg", replaced only by a complete reply
// that decodes as a picture.
#include <atomic>
#include <functional>
#include <string>

#include "Download.h"
#include "Endpoints.h"

// The largest side of the Earth's cloud texture at the largest texture
// level; a larger map is reduced to it when it is shown.
constexpr int kCloudMapLargestSide = 4096;

// Picks one of the configured addresses (empty ones skipped) with `pick`
// (given the count, returns an index); BadUrl when none is configured. The
// reply must be a whole JPEG picture (every pixel given, not arithmetic
// coded) of a sane size (65,500 pixels a side, 400 megapixels; a map larger
// than the texture shown at `shownSide` is taken and reduced when shown), of
// no more scans than a picture needs and within a work and memory budget
// that follows from its bytes; Rejected otherwise, and `refusal` (when
// given) then says what was wrong. The check keeps no picture in memory and
// ends early when `abort` is set (the program's exit): Stopped.
DownloadResult DownloadCloudMapFile(const std::string& installFolder, const Endpoints& endpoints,
                                    const ProxySettings& proxy, DownloadProgress& progress,
                                    const std::atomic<bool>* abort = nullptr,
                                    const InternetLimits& limits = InternetLimits(),
                                    const std::function<int(int)>& pick = nullptr,
                                    int shownSide = kCloudMapLargestSide, std::string* refusal = nullptr);

extern const char* const kTextCloudRequest;    // 1083
extern const char* const kTextCloudDownload;   // 1084
extern const char* const kTextCloudSession;    // 1086
