#include "SurveyTiles.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "ErrorWords.h"
#include "Image.h"
#include "InstallPath.h"
#include "NumberFormat.h"
#include "PathText.h"
#include "PictureReplies.h"
#include "RegularFile.h"

std::atomic<bool> g_dssThreadFree[3] = {true, true, true};
std::atomic<bool> g_stopDownloadThreads{false};
std::atomic<bool> g_dssInternetAvailable{true};
std::atomic<bool> g_dssCacheUnusable{false};

namespace {

std::mutex g_settingsMutex;
ConnectionTestTarget g_connectionTest;
InternetLimits g_tileLimits = [] {
  InternetLimits l;
  l.maxBytes = 16ll * 1024 * 1024;  // a tile is well under this
  return l;
}();

constexpr double kPi = 3.14159265358979323846;

std::string Formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Formatted(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = VFormatC(format, args);
  va_end(args);
  return text;
}

// Frees the slot on every way out of a download.
struct SlotGuard {
  int slot;
  ~SlotGuard() { g_dssThreadFree[slot] = true; }
};

// Pauses after failures, per tile name and per server host.
using Clock = std::chrono::steady_clock;
struct Backoff {
  int failures = 0;
  Clock::time_point until{};
};
std::mutex g_backoffMutex;
int g_backoffFirstMs = 2000;
int g_backoffCapMs = 300000;
Clock::time_point (*g_backoffClock)() = nullptr;
Clock::time_point Now() { return g_backoffClock ? g_backoffClock() : Clock::now(); }
std::map<std::string, Backoff> g_tileBackoff;
std::map<std::string, Backoff> g_serverBackoff;
// The cache folder's own pause, after a tile could not be written there.
Backoff g_cachePause;
std::set<std::string> g_serversComplainedOf;
std::vector<std::string> g_pendingComplaints;
constexpr int kFailuresBeforeComplaint = 3;
constexpr size_t kMostTilesRemembered = 4096;

bool Waiting(const std::map<std::string, Backoff>& table, const std::string& key, Clock::time_point now) {
  const auto it = table.find(key);
  return it != table.end() && now < it->second.until;
}

void AddFailure(Backoff& b, Clock::time_point now) {
  ++b.failures;
  const int doublings = std::min(b.failures - 1, 20);
  const long long pause = std::min<long long>(static_cast<long long>(g_backoffFirstMs) << doublings, g_backoffCapMs);
  b.until = now + std::chrono::milliseconds(pause);
}

// True when the tile or its server is still pausing after failures.
bool BackingOff(const std::string& tile, const std::string& server) {
  std::lock_guard<std::mutex> lock(g_backoffMutex);
  if (g_backoffFirstMs <= 0) return false;
  const Clock::time_point now = Now();
  return now < g_cachePause.until || Waiting(g_tileBackoff, tile, now) || Waiting(g_serverBackoff, server, now);
}

void RecordTileOutcome(const std::string& tile, const std::string& server, bool good) {
  std::lock_guard<std::mutex> lock(g_backoffMutex);
  if (g_backoffFirstMs <= 0) return;
  if (good) {
    g_tileBackoff.erase(tile);
    g_serverBackoff.erase(server);
    g_cachePause = Backoff{};
    return;
  }
  const Clock::time_point now = Now();
  if (g_tileBackoff.size() >= kMostTilesRemembered) {
    for (auto it = g_tileBackoff.begin(); it != g_tileBackoff.end();)
      it = now >= it->second.until ? g_tileBackoff.erase(it) : std::next(it);
    if (g_tileBackoff.size() >= kMostTilesRemembered) g_tileBackoff.clear();
  }
  AddFailure(g_tileBackoff[tile], now);
  Backoff& b = g_serverBackoff[server];
  AddFailure(b, now);
  if (b.failures >= kFailuresBeforeComplaint && g_serversComplainedOf.insert(server).second)
    g_pendingComplaints.push_back(server);
}

// One tile picture at a time: the three slots may fetch together, but the
// memory of their pictures stays that of one.
std::mutex g_tilePictureMutex;

// Why tiles' pictures were refused: each server and reason said once a run.
std::mutex g_refusalMutex;
std::set<std::string> g_refusalsSaid;
std::vector<std::string> g_pendingRefusals;
constexpr size_t kMostRefusalsRemembered = 256;

void NoteTileRefusal(const std::string& host, const std::string& reason) {
  std::lock_guard<std::mutex> lock(g_refusalMutex);
  if (g_refusalsSaid.size() >= kMostRefusalsRemembered) return;
  if (!g_refusalsSaid.insert(host + "\n" + reason).second) return;
  g_pendingRefusals.push_back("A sky-survey tile from " + host + " was not kept: " + reason + ".");
}

// `error` is left 0 when the file is larger than `limit` (the answer's
// fault), else set to the errno of a read that failed (our disk's).
bool ReadTileFile(const std::string& path, size_t limit, std::vector<uint8_t>& data, int& error) {
  error = 0;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = errno ? errno : EIO;
    return false;
  }
  data.clear();
  uint8_t block[65536];
  size_t n = 0;
  bool ok = true;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) {
    if (data.size() + n > limit) {
      ok = false;
      break;
    }
    data.insert(data.end(), block, block + n);
  }
  if (std::ferror(f)) {
    ok = false;
    error = errno ? errno : EIO;
  }
  std::fclose(f);
  return ok;
}

bool FileLength(const std::string& path, long long& length) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  length = st.st_size;
  return true;
}

}  // namespace

void SetDssConnectionTest(const ConnectionTestTarget& target) {
  std::lock_guard<std::mutex> lock(g_settingsMutex);
  g_connectionTest = target;
}

void SetDssLimits(const InternetLimits& limits) {
  std::lock_guard<std::mutex> lock(g_settingsMutex);
  g_tileLimits = limits;
}

void SetDssBackoff(int firstMilliseconds, int capMilliseconds) {
  std::lock_guard<std::mutex> lock(g_backoffMutex);
  g_backoffFirstMs = firstMilliseconds;
  g_backoffCapMs = capMilliseconds;
  g_tileBackoff.clear();
  g_serverBackoff.clear();
  g_cachePause = Backoff{};
  g_serversComplainedOf.clear();
  g_pendingComplaints.clear();
}

void SetDssClock(Clock::time_point (*now)()) {
  std::lock_guard<std::mutex> lock(g_backoffMutex);
  g_backoffClock = now;
}

bool TakeDssTileRefusal(std::string& text) {
  std::lock_guard<std::mutex> lock(g_refusalMutex);
  if (g_pendingRefusals.empty()) return false;
  text = std::move(g_pendingRefusals.front());
  g_pendingRefusals.erase(g_pendingRefusals.begin());
  return true;
}

bool TakeDssServerComplaint(std::string& host) {
  std::lock_guard<std::mutex> lock(g_backoffMutex);
  if (g_pendingComplaints.empty()) return false;
  host = g_pendingComplaints.front();
  g_pendingComplaints.erase(g_pendingComplaints.begin());
  return true;
}

std::string DssCacheFolder(const std::string& installFolder) {
  // Never destroyed: a tile thread still running at the exit may ask.
  static std::mutex& mutex = *new std::mutex;
  static std::map<std::string, std::string>& resolved = *new std::map<std::string, std::string>;
  std::lock_guard<std::mutex> lock(mutex);
  const auto it = resolved.find(installFolder);
  if (it != resolved.end()) return it->second;
  const std::string folder = ResolveInstallPath(installFolder, "\\cache\\DSS");
  // Kept only once it exists: a folder made later, in another case, is
  // still found then.
  struct stat st;
  if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    if (resolved.size() >= 16) resolved.clear();
    resolved.emplace(installFolder, folder);
  }
  return folder;
}

namespace {

std::mutex g_cacheComplaintMutex;
std::string g_cacheComplaint;  // said once, then emptied

void MarkDssCacheUnusable(const std::string& reason) {
  std::lock_guard<std::mutex> lock(g_cacheComplaintMutex);
  if (!g_dssCacheUnusable.exchange(true)) g_cacheComplaint = reason;
}

}  // namespace

bool EnsureDssCacheFolder(const std::string& installFolder) {
  if (g_dssCacheUnusable) return false;
  const std::string folder = DssCacheFolder(installFolder);
  struct stat st;
  if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  std::error_code error, ignored;
  if (std::filesystem::create_directories(folder, error) || std::filesystem::is_directory(folder, ignored))
    return true;
  // Tell apart what the user can fix: a file in the folder's place, or a
  // place where nothing may be written.
  std::string reason;
  struct stat part;
  std::filesystem::path walk;
  for (const auto& component : std::filesystem::path(folder)) {
    walk /= component;
    if (::stat(walk.c_str(), &part) == 0 && !S_ISDIR(part.st_mode)) {
      reason = ShownPath(walk.string()) + " is a file, where the folder of the survey tiles should be";
      break;
    }
  }
  if (reason.empty())
    reason = "the folder " + ShownPath(folder) + " cannot be made (" + ErrorWords(error ? error.value() : EIO) + ")";
  MarkDssCacheUnusable(reason);
  return false;
}

bool TakeDssCacheComplaint(std::string& reason) {
  std::lock_guard<std::mutex> lock(g_cacheComplaintMutex);
  if (g_cacheComplaint.empty()) return false;
  reason = std::move(g_cacheComplaint);
  g_cacheComplaint.clear();
  return true;
}

namespace {

// Why tiles could not be written: each reason said once a run, so that a
// disk that stays full is told of once, not at every try.
std::mutex g_writeProblemMutex;
std::set<std::string> g_writeProblemsSaid;
std::vector<std::string> g_pendingWriteProblems;

}  // namespace

void NoteDssCacheWriteFailure(const std::string& installFolder, int error) {
  {
    std::lock_guard<std::mutex> lock(g_backoffMutex);
    if (g_backoffFirstMs > 0) AddFailure(g_cachePause, Now());
  }
  const std::string words = ErrorWords(error ? error : EIO);
  std::lock_guard<std::mutex> lock(g_writeProblemMutex);
  if (g_writeProblemsSaid.size() >= 32 || !g_writeProblemsSaid.insert(words).second) return;
  g_pendingWriteProblems.push_back("Sky-survey tiles cannot be kept for now: a tile could not be stored in the folder " +
                                   ShownPath(DssCacheFolder(installFolder)) + " (" + words +
                                   "). Tiles are asked for again now and then, and kept again once the folder can "
                                   "take them.");
}

bool TakeDssCacheWriteProblem(std::string& text) {
  std::lock_guard<std::mutex> lock(g_writeProblemMutex);
  if (g_pendingWriteProblems.empty()) return false;
  text = std::move(g_pendingWriteProblems.front());
  g_pendingWriteProblems.erase(g_pendingWriteProblems.begin());
  return true;
}

std::string DssCacheFile(const std::string& installFolder, const std::string& fileName) {
  return DssCacheFolder(installFolder) + "/" + fileName;
}

std::string DssTileName(double rightAscension, double declination, int server, int imageType, int option) {
  const int a = static_cast<int>(rightAscension);
  const int b = static_cast<int>((rightAscension - a) * 60.0);
  const char sign = declination < 0.0 ? '-' : '+';
  const double absolute = std::fabs(declination);
  const int c = static_cast<int>(absolute);
  const int d = static_cast<int>((absolute - c) * 60.0);
  const int last = server == 3 && option == 3 ? 2 : 1;
  return Formatted("%03i%02i%c%02i%02i-%i-%i-%i", a, b, sign, c, d, server, imageType, last);
}

std::string DssTileUrl(const std::string& host, int server, double rightAscension, double declination,
                       int imageType, int option) {
  if (host.empty()) return {};
  const double w = std::fabs(std::cos((declination - 0.5) * kPi / 180.0));
  switch (server) {
    case 1: {
      const char* v = imageType == 1 ? "1" : imageType == 2 ? "phase2_gsc1" : "";
      return "http://" + host +
             Formatted("/cgi-bin/dss_search?v=%s&r=%10.8f&d=%10.8f&e=J2000&h=%3.2f&w=%3.2f&f=gif&c=none&fov=NONE&v3=",
                       v, rightAscension, declination, 60.0, w * 60.0);
    }
    case 2:
      return "http://" + host +
             Formatted("/dss/dss?ra=%10.5f&dec=%10.5f&equinox=J2000&x=%3.2f&y=%3.2f&Sky-Survey=%s&mime-type=download-gif",
                       rightAscension, declination, w * 60.0, 60.0, imageType == 1 ? "DSS1" : "");
    case 3:
      return "http://" + host +
             Formatted("/cgi-bin/images?Survey=dss2r&coordinates=J2000&position=%10.5f,%10.5f&size=%5.5f,1.0&pixels=%5.0f,"
                       "2000&scaling=linear%s&Return=JPEG",
                       rightAscension, declination, w, w * 2000.0, option == 3 ? "&lut=Fire" : "");
    default:
      return {};
  }
}

bool PrepareSurveyTile(CImage& image, const uint8_t* data, size_t size, bool colour, const std::atomic<bool>* stop) {
  auto stopped = [stop] { return stop && stop->load(); };
  if (stopped()) return false;
  image.SetLoadLimit(kMostSurveyTilePixels);
  image.SetWholeRequired(true);
  // The shutdown ends a decode under way too, not only the steps between.
  image.SetAbandonFlag(stop);
  if (!image.LoadFromMemory(data, size)) return false;
  if (stopped()) return false;
  return image.SetColorType(colour ? CImage::kColor24Bit : CImage::kGrey256, true);
}

void DownloadDssTile(int slot, DssTileRequest request) {
  if (slot < 0 || slot > 2) return;
  g_dssThreadFree[slot] = false;
  SlotGuard guard{slot};
  if (!request.go) return;
  ConnectionTestTarget test;
  InternetLimits limits;
  {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    test = g_connectionTest;
    limits = g_tileLimits;
  }
  const std::string name =
      DssTileName(request.rightAscension, request.declination, request.server, request.imageType, request.option);
  const std::string& folder = request.installFolder;
  const std::string cached = DssCacheFile(folder, name + ".jpg");
  const std::string temporary = DssCacheFile(folder, "temp-" + name + ".gif");

  // A tile in the cache is never fetched again; an empty one is removed so
  // the next request fetches it.
  long long length = 0;
  if (FileLength(cached, length)) {
    if (length == 0) ::unlink(cached.c_str());
    return;
  }
  // The temporary file marks a tile another slot is fetching (or one whose
  // answer was too small, until the next start).
  if (::access(temporary.c_str(), F_OK) == 0) return;
  if (g_stopDownloadThreads) return;
  // The folder may have been removed (or replaced) since the start.
  if (!EnsureDssCacheFolder(folder)) return;
  // A tile or server that answered badly, or a cache folder a tile could
  // not be written in, waits for its pause to end: asking again at once
  // would only repeat the failure, many times a second.
  const std::string serverKey = request.host;
  if (BackingOff(name, serverKey)) return;
  if (!TestInternetConnection(test.host.c_str(), test.port, static_cast<int>(limits.connectTimeoutMs))) {
    g_dssInternetAvailable = false;
    return;
  }
  // Created exclusively: of two slots on the same tile only one gets it.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int error = errno;
    if (error == EEXIST) return;  // another slot, or a copy of the program, took the tile
    // A folder where nothing may be written keeps no tile either.
    if (error == EACCES || error == EPERM || error == EROFS)
      MarkDssCacheUnusable("the folder " + ShownPath(DssCacheFolder(folder)) + " cannot be written (" +
                           ErrorWords(error) + ")");
    else
      NoteDssCacheWriteFailure(folder, error);
    return;
  }
  // Locked while this slot works on it, so that the start-up clean-up of
  // another copy of the program leaves it; the lock ends with the file's
  // removal, or when the tile is left blocked (a tiny answer) until the next
  // start. A clean-up that removed the name between its creation and the
  // lock has taken the tile back: it is left for a later request.
  struct LockHolder {
    int fd = -1;
    ~LockHolder() {
      if (fd >= 0) ::close(fd);
    }
  } held;
  int locked;
  while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
  }
  struct stat opened{};
  if (locked == 0 && ::fstat(fd, &opened) == 0 && opened.st_nlink == 0) {
    ::close(fd);
    return;
  }
  if (locked == 0) held.fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);

  const std::string url =
      DssTileUrl(request.host, request.server, request.rightAscension, request.declination, request.imageType,
                 request.option);
  DWORD service = 0;
  CString server, object;
  INTERNET_PORT port = 0;
  if (!AfxParseURL(url.c_str(), service, server, object, port)) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return;
  }
  std::unique_ptr<CInternetSession> session(NewInternetSession({request.useProxy, request.proxyName}));
  session->SetLimits(limits);
  session->SetAbortFlags(&g_stopDownloadThreads);
  std::unique_ptr<CHttpConnection> connection(session->GetHttpConnection(server.c_str(), port));
  std::unique_ptr<CHttpFile> file(connection->OpenRequest(CHttpConnection::HTTP_VERB_GET, object.c_str(), nullptr, 1,
                                                          nullptr, nullptr, INTERNET_FLAG_KEEP_CONNECTION));
  if (!file->SendRequest()) {
    ::close(fd);
    ::unlink(temporary.c_str());
    if (!g_stopDownloadThreads) RecordTileOutcome(name, serverKey, false);
    return;
  }
  DWORD status = 0;
  file->QueryInfoStatusCode(status);
  long long bytes = 0;
  // The errno of a write to our own disk that failed: the answer is then
  // not the server's fault, whatever it held.
  int writeError = 0;
  if (status == HTTP_STATUS_OK) {
    char block[512];
    UINT n = 0;
    while (!g_stopDownloadThreads && (n = file->Read(block, sizeof block)) > 0) {
      if (!WriteWhole(fd, block, n)) {
        writeError = errno ? errno : EIO;
        break;
      }
      bytes += n;
    }
  }
  if (::close(fd) != 0 && writeError == 0 && status == HTTP_STATUS_OK) writeError = errno ? errno : EIO;
  const bool complete = status == HTTP_STATUS_OK && writeError == 0 && file->IsComplete();
  file->Close();
  connection->Close();

  if (g_stopDownloadThreads) {
    ::unlink(temporary.c_str());
    return;
  }
  if (writeError != 0) {
    ::unlink(temporary.c_str());
    NoteDssCacheWriteFailure(folder, writeError);
    return;
  }
  // An error status or a tiny answer (an error page, nothing) keeps its
  // temporary file: the tile is skipped until the next start. A transfer cut
  // short is dropped, so a later request tries again.
  if (status != HTTP_STATUS_OK || (complete && bytes <= 100)) {
    RecordTileOutcome(name, serverKey, false);
    return;
  }
  if (!complete) {
    ::unlink(temporary.c_str());
    RecordTileOutcome(name, serverKey, false);
    return;
  }

  // The picture is decoded within the bound of a tile: bytes that are no
  // picture, a damaged one or one that claims more pixels than a tile has
  // are a bad answer, like an error page.
  const bool colour = request.server == 3 && request.option == 3;
  bool ok = false;
  int diskError = 0;
  {
    std::lock_guard<std::mutex> lock(g_tilePictureMutex);
    CImage image;
    std::vector<uint8_t> data;
    ok = !g_stopDownloadThreads &&
         ReadTileFile(temporary, static_cast<size_t>(std::max<int64_t>(limits.maxBytes, 0)), data, diskError) &&
         PrepareSurveyTile(image, data.data(), data.size(), colour, &g_stopDownloadThreads);
    // A picture refused for what it is (not for the shutdown) is said.
    if (!ok && !data.empty() && !g_stopDownloadThreads && image.GetLoadProblem() != CImage::kLoadFine &&
        image.GetLoadProblem() != CImage::kLoadAbandoned)
      NoteTileRefusal(serverKey, RefusedPictureReason(image, "a sky-survey tile", "4096 x 2048"));
    data = std::vector<uint8_t>();
    // The save writes a marked temporary beside the tile and renames it
    // over the tile's name: the scene never sees half a picture, and a
    // save killed midway leaves only the temporary, which the next start
    // removes. A picture made and not saved is our disk's fault.
    if (ok && !g_stopDownloadThreads) {
      errno = 0;
      if (!image.Save(cached.c_str(), CImage::kFormatJpeg, 75)) {
        ok = false;
        diskError = errno ? errno : EIO;
      }
    } else if (ok) {
      ok = false;
    }
  }
  ::unlink(temporary.c_str());
  if (g_stopDownloadThreads) return;
  if (diskError != 0)
    NoteDssCacheWriteFailure(folder, diskError);
  else
    RecordTileOutcome(name, serverKey, ok);
}

bool StartDssTileThread(int slot, const DssTileRequest& request) {
  if (slot < 0 || slot > 2) return false;
  g_dssThreadFree[slot] = false;
  try {
    std::thread([slot, request] {
      // Frames come first: in the idle class a tile runs only on time the
      // drawing threads leave over (a niced thread still takes its share of
      // a core from them, which slows every frame); a niced priority is the
      // fallback.
      sched_param idle{};
      if (::pthread_setschedparam(::pthread_self(), SCHED_IDLE, &idle) != 0)
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 5);
      try {
        DownloadDssTile(slot, request);
      } catch (...) {
        g_dssThreadFree[slot] = true;
      }
    }).detach();
  } catch (...) {
    g_dssThreadFree[slot] = true;
    return false;
  }
  return true;
}

bool StopDssTileThreads(void (*sleep)(int milliseconds)) {
  auto pause = [sleep](int ms) {
    if (sleep)
      sleep(ms);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  };
  g_stopDownloadThreads = true;
  for (int i = 0; i < 30; ++i) {
    pause(100);
    if (g_dssThreadFree[0] && g_dssThreadFree[1] && g_dssThreadFree[2]) break;
  }
  pause(100);
  return g_dssThreadFree[0] && g_dssThreadFree[1] && g_dssThreadFree[2];
}
