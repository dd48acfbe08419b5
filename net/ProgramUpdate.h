#pragma once
// The program update: the version page, the comparison with the installed
// components, and the downloads of the newer packages into "\update\" with
// the updater's work list. Nothing downloaded is made executable, unpacked or
// run here.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Download.h"

// Components in page and work-list order.
enum UpdateComponent { kUpdater, kProgram, kLibrary, kObjects, kTextures, kHelp, kComponentCount };

struct VersionPage {
  std::array<std::string, kComponentCount> url;
  std::array<std::string, kComponentCount> version;
};

// Parses the first block of the page (at most 2000 bytes are looked at).
VersionPage ParseVersionPage(const std::string& block);
// "2.0.0 R7" -> 2.007: " R" removed, then the last ".".
float VersionNumberFromText(const std::string& text);
// The number in a local version file; 1.001 when it is missing or empty.
float ReadVersionFile(const std::string& path);
// The installed versions, read from the install folder's version files and
// the program's and library's version texts.
std::array<float, kComponentCount> InstalledVersions(const std::string& installFolder,
                                                     const std::string& programVersion,
                                                     const std::string& libraryVersion);
// Builds the list of newer components; older or equal ones get their address
// cleared in `page`. Empty when everything is current.
std::string BuildUpdateList(VersionPage& page, const std::array<float, kComponentCount>& installed);
// The package file of a component ("update.exe", "maj.exe", ...).
const char* PackageFileName(int component);

// Shared with the update's progress window.
class UpdateProgress {
 public:
  std::atomic<bool> stopRequested{false};
  // A package address could not be split: nothing was fetched or written.
  std::atomic<bool> badAddress{false};
  std::atomic<int> filePercent{0};
  std::atomic<int> totalPercent{0};
  void SetText(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_text = text;
  }
  std::string Text() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_text;
  }

 private:
  mutable std::mutex m_mutex;
  std::string m_text;
};

enum class VersionPageResult { Read, BadUrl, NotFound, Unreadable, Stopped };
// The waits of the version page: the whole request ends after 30 s, however
// slowly the server trickles its bytes.
InternetLimits VersionPageLimits();
// True when the block holds a version page: its "###" payload names at least
// one component with an address and a version.
bool IsVersionPage(const std::string& block);
// The first block (at most 2000 bytes) of the version page into `block`.
// BadUrl when the address cannot be split; NotFound for no answer or a status
// other than 200; Unreadable when the answer is no version page (an HTML
// page, zeros, compressed bytes, one endless line) or ended, by an error or
// the time limit, before its payload was whole; Stopped when `abort` was set.
VersionPageResult FetchVersionPage(const std::string& url, const ProxySettings& proxy, const InternetLimits& limits,
                                   const std::atomic<bool>* abort, std::string& block);

// The Content-Length of the address, 0 when missing, unreachable or not 200.
// When `abort` is set (Cancel, the program's close) the request ends at once
// and gives 0.
int64_t QueryRemoteFileSize(const std::string& url, const ProxySettings& proxy, const InternetLimits& limits,
                            const std::atomic<bool>* abort = nullptr);

// What became of one package the installation was asked for.
struct PackageOutcome {
  int component = 0;
  bool delivered = false;
  // Why it did not arrive, in words ("the server answered 404 Not Found");
  // empty when delivered.
  std::string reason;
};

struct UpdateInstallation {
  // Cancel, the program's close, or a package address that cannot be split
  // (then `badAddress` of the progress is set): nothing more is offered.
  bool stopped = false;
  // Each package asked for, in download order (updater first).
  std::vector<PackageOutcome> packages;
  // Paths and problems here are the file system's text (UTF-8), as the
  // system gave them; a message shows them through ShownPath.
  // The work list, and why it could not be written (empty when it was).
  std::string workListPath;
  std::string workListProblem;
  // The copy of the picture placements made beside them after the textures
  // package, and why it could not be made (empty when it was, or when there
  // were no placements to copy).
  std::string backupPath;
  std::string backupProblem;
  int DeliveredCount() const;
  bool AllDelivered() const { return DeliveredCount() == static_cast<int>(packages.size()); }
};

// Downloads every package with an address into "\update\", writes the work
// list "\update\travail.ini" (a 200-byte record for each delivered package
// but the updater's, through a temporary renamed over the list) and backs up
// "\textures\CP\CP.ini" after the textures package, the same way (only a
// regular file of the backup's name is replaced; the result says when the
// copy could not be made). A package that does not
// arrive (an error status, a transfer cut short, a file that cannot be
// written) does not stop the others; the result says what became of each.
// When a package address cannot be split, nothing is fetched or written (no
// work list): stopped, with `badAddress` set.
UpdateInstallation InstallUpdates(const std::array<std::string, kComponentCount>& urls,
                                  const std::string& installFolder, const ProxySettings& proxy,
                                  UpdateProgress& progress, const InternetLimits& limits = InternetLimits());

// What the user is told after an installation that was not stopped, empty
// when every package arrived and the work list was written and the picture
// placements were backed up. `failed` is set when nothing can be installed
// (no package of the work list arrived, or no work list): no updater is then
// offered.
std::string UpdateInstallationMessage(const UpdateInstallation& installation, bool& failed);
