#include "CloudMap.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "Image.h"
#include "InstallPath.h"
#include "PictureReplies.h"

const char* const kTextCloudRequest = "Request real time clouds map... ";
const char* const kTextCloudDownload = "Download real time clouds map...";
const char* const kTextCloudSession = "Download real time clouds map...";

namespace {

// Empty when the file is a whole JPEG picture the texture can take, else
// what is wrong with it.
std::string CloudMapProblem(const std::string& path, int largestSide, const std::atomic<bool>* abort) {
  CImage image;
  image.SetAbandonFlag(abort);
  const int side = std::clamp(largestSide, 1, CImage::kMaxImageSide);
  image.SetLoadLimit(static_cast<int64_t>(side) * side);
  image.SetWholeRequired(true);
  const bool loaded = image.Load(path.c_str());
  const std::string most = std::to_string(side) + " x " + std::to_string(side);
  if (loaded && image.GetFormat() != CImage::kFormatJpeg) return "it is not a JPEG picture";
  if (loaded && (image.GetWidth() > side || image.GetHeight() > side))
    return "its picture has " + std::to_string(image.GetWidth()) + " x " + std::to_string(image.GetHeight()) +
           " pixels, more than the Earth's cloud texture takes (" + most + ")";
  if (loaded) return {};
  return RefusedPictureReason(image, "the Earth's cloud texture", most);
}

}  // namespace

DownloadResult DownloadCloudMapFile(const std::string& installFolder, const Endpoints& endpoints,
                                    const ProxySettings& proxy, DownloadProgress& progress,
                                    const std::atomic<bool>* abort, const InternetLimits& limits,
                                    const std::function<int(int)>& pick, int largestSide, std::string* refusal) {
  std::vector<std::string> addresses;
  for (const std::string& url : endpoints.cloudMapUrl)
    if (!url.empty()) addresses.push_back(url);
  DownloadJob job;
  if (!addresses.empty()) {
    const int count = static_cast<int>(addresses.size());
    int index = pick ? pick(count) : std::rand() % count;
    if (index < 0 || index >= count) index = 0;
    job.url = addresses[static_cast<size_t>(index)];
  }
  job.target = ResolveInstallPath(installFolder, "\\textures\\nuagestr.jpg");
  job.limits = limits;
  job.abort = abort;
  job.requestLabel = kTextCloudRequest;
  job.downloadLabel = kTextCloudDownload;
  std::string problem;
  job.accept = [&problem, largestSide, abort](const std::string& path) {
    problem = CloudMapProblem(path, largestSide, abort);
    return problem.empty();
  };
  if (refusal) refusal->clear();
  DownloadResult result = DownloadFile(job, proxy, progress);
  // A check ended by the shutdown refused nothing: the download was stopped.
  if (result == DownloadResult::Rejected && abort && abort->load()) result = DownloadResult::Stopped;
  if (result == DownloadResult::Rejected && refusal) *refusal = problem;
  return result;
}
