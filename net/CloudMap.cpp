#include "CloudMap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "InstallPath.h"
#include "JpegRead.h"
#include "PictureRules.h"

const char* const kTextCloudRequest = "Request real time clouds map... ";
const char* const kTextCloudDownload = "Download real time clouds map...";
const char* const kTextCloudSession = "Download real time clouds map...";

namespace {

// Takes any sane picture and keeps none of its pixels: the check only has to
// know that the whole picture is there and can be read at a bounded cost.
class WholePictureCheck : public imaging::JpegSink {
 public:
  bool Takes(int64_t width, int64_t height, int) override {
    return static_cast<uint64_t>(width) <= imaging::kMostSaneSide &&
           static_cast<uint64_t>(height) <= imaging::kMostSaneSide &&
           static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= imaging::kMostSanePixels;
  }
  bool Begin(const imaging::JpegPictureInfo&) override { return true; }
  void Row(int, const uint8_t*) override {}
};

// A picture, but not a JPEG one (those the servers send in place of a map).
bool OtherPicture(const std::vector<uint8_t>& d) {
  auto starts = [&d](const char* magic, size_t n, size_t at = 0) {
    return d.size() >= at + n && std::memcmp(d.data() + at, magic, n) == 0;
  };
  return starts("GIF8", 4) || starts("\x89PNG", 4) || starts("BM", 2) || starts("II*\0", 4) ||
         starts("MM\0*", 4) || (starts("RIFF", 4) && starts("WEBP", 4, 8));
}

// Empty when the file is a whole JPEG picture, else what is wrong with it. A
// map larger than the Earth's texture at `shownSide` is taken: the texture
// reduces it. The check reads at most the library's nearest scale above that
// side and keeps no picture; its work follows from the map's own picture.
std::string CloudMapProblem(const std::string& path, int shownSide, const std::atomic<bool>* abort) {
  std::vector<uint8_t> bytes;
  {
    std::ifstream file(path, std::ios::binary);
    if (!file) return "it could not be read back from the disk";
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (file.bad()) return "it could not be read back from the disk";
  }
  const bool jpeg = bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
  if (!jpeg) return OtherPicture(bytes) ? "it is not a JPEG picture" : "it is not a picture";
  const uint64_t side = static_cast<uint64_t>(std::clamp(shownSide, 1, 16384));
  imaging::JpegReadOptions options;
  options.whole = true;
  options.abandon = abort;
  options.fitSide = static_cast<uint32_t>(side);
  options.mostPixels = side * side;
  options.budgetFromPicture = true;
  options.mostLibraryMemory = std::max<long>(256l << 20, static_cast<long>(side * side * 6));
  WholePictureCheck check;
  int claimedWidth = 0, claimedHeight = 0;
  switch (imaging::ReadJpeg(bytes.data(), bytes.size(), options, check, claimedWidth, claimedHeight)) {
    case imaging::JpegEnd::Fine: return {};
    case imaging::JpegEnd::NotJpeg: return "it is not a picture";
    case imaging::JpegEnd::TooLarge:
      return "its picture has " + std::to_string(claimedWidth) + " x " + std::to_string(claimedHeight) +
             " pixels, more than any picture read here may have (" + std::to_string(imaging::kMostSaneSide) +
             " pixels a side, " + std::to_string(imaging::kMostSanePixels / 1000000) + " megapixels)";
    case imaging::JpegEnd::TooManyScans:
      return "its picture is made of more than " + std::to_string(imaging::kMostJpegScans) +
             " scans, far more work than a picture needs";
    case imaging::JpegEnd::TooMuchWork:
      return "decoding its picture would cost far more work or memory than a picture of its size needs";
    case imaging::JpegEnd::Unsupported:
      return "its picture is a kind of JPEG that is not supported (four colour components, 12-bit samples or "
             "lossless coding)";
    case imaging::JpegEnd::ArithmeticCoded:
      return "its picture is an arithmetic-coded JPEG, a kind that is not supported in downloads (servers and "
             "browsers do not use it)";
    case imaging::JpegEnd::Abandoned: return "its check was stopped";
    case imaging::JpegEnd::Damaged: break;
  }
  return "its picture is damaged, cut short, or far less than its header claims";
}

}  // namespace

DownloadResult DownloadCloudMapFile(const std::string& installFolder, const Endpoints& endpoints,
                                    const ProxySettings& proxy, DownloadProgress& progress,
                                    const std::atomic<bool>* abort, const InternetLimits& limits,
                                    const std::function<int(int)>& pick, int shownSide, std::string* refusal) {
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
  job.accept = [&problem, shownSide, abort](const std::string& path) {
    problem = CloudMapProblem(path, shownSide, abort);
    return problem.empty();
  };
  if (refusal) refusal->clear();
  DownloadResult result = DownloadFile(job, proxy, progress);
  // A check ended by the shutdown refused nothing: the download was stopped.
  if (result == DownloadResult::Rejected && abort && abort->load()) result = DownloadResult::Stopped;
  if (result == DownloadResult::Rejected && refusal) *refusal = problem;
  return result;
}
