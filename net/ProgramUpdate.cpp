/*
 * Reads the version page, compares the components it offers with the installed ones, and fetches
 * the newer packages into the update folder together with a work list for the updater.
 * ParseVersionPage takes an address and a version for each component from the page's "###"
 * payload. BuildUpdateList compares these with InstalledVersions and clears the address of every
 * component that is not newer, so the addresses it leaves are what InstallUpdates downloads.
 * InstallUpdates checks every address first, asks each size for the progress totals, then
 * downloads in component order and writes one fixed 200-byte record per listed package.
 * UpdateProgress is shared with the progress window through atomics and a mutex-guarded text, and
 * UpdateInstallationMessage reports the outcome.
 */
#include "ProgramUpdate.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "InstallPath.h"
#include "NumberFormat.h"
#include "PathText.h"
#include "RegularFile.h"

namespace {

// Keys and package names are indexed by UpdateComponent, so both arrays must keep the enum's
// order.
const char* const kKeys[kComponentCount] = {"##update", "##nuvarine", "##orbicalc", "##sondes", "##textures", "##aide"};
const char* const kPackages[kComponentCount] = {"update.exe",  "maj.exe",      "orbicalc.exe",
                                                "sondes.exe", "textures.exe", "aide.exe"};
// The fixed size of a work-list record: a path of at most 199 characters, padded with NUL bytes.
constexpr size_t kRecordSize = 200;

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = VFormatC(format, args);
  va_end(args);
  return text;
}

float ToFloat(const std::string& text) { return static_cast<float>(AtofC(text.c_str())); }

}  // namespace

const char* PackageFileName(int component) {
  // A component out of range gives an empty name instead of an index past the table.
  return component >= 0 && component < kComponentCount ? kPackages[component] : "";
}

VersionPage ParseVersionPage(const std::string& block) {
  VersionPage page;
  std::string text;
  const std::string head = block.substr(0, 2000);
  // Only the first 2000 characters are looked at. Each CR LF pair is removed whole, because the
  // index also steps past the LF, so a payload broken across lines is joined again, while a lone
  // CR or LF stays.
  for (size_t i = 0; i < head.size(); ++i) {
    if (head[i] == '\r' && i + 1 < head.size() && head[i + 1] == '\n') {
      ++i;
      continue;
    }
    text += head[i];
  }
  const size_t first = text.find("###");
  if (first == std::string::npos) return page;
  const size_t second = text.find("###", first + 3);
  // The payload lies between the first "###" and the next one. It runs to the end of the text when
  // there is no closing marker.
  const std::string payload = text.substr(first + 3, second == std::string::npos ? std::string::npos : second - first - 3);
  for (int c = 0; c < kComponentCount; ++c) {
    const size_t at = payload.find(kKeys[c]);
    if (at == std::string::npos) continue;
    // The address starts one character after the key, which skips its separator, and runs to the
    // next '#'. The version runs from there to the next "##" or to the payload's end. Example:
    // "##orbicalc#A#2.011##" gives the address "A" and the version "2.011". A key with no '#'
    // after it leaves that component empty.
    const size_t urlStart = at + std::string(kKeys[c]).size() + 1;
    if (urlStart > payload.size()) continue;
    const size_t urlEnd = payload.find('#', urlStart);
    if (urlEnd == std::string::npos) continue;
    page.url[c] = payload.substr(urlStart, urlEnd - urlStart);
    const size_t versionEnd = payload.find("##", urlEnd + 1);
    page.version[c] = payload.substr(urlEnd + 1, versionEnd == std::string::npos ? std::string::npos
                                                                                   : versionEnd - urlEnd - 1);
  }
  return page;
}

float VersionNumberFromText(const std::string& text) {
  std::string t = text;
  // "1.2 R3" becomes "1.23", and since it has a single dot nothing more is removed, giving 1.23.
  // The last dot is dropped only when the text holds two or more dots.
  const size_t r = t.find(" R");
  if (r != std::string::npos) t.erase(r, 2);
  const size_t dot = t.rfind('.');
  if (dot != std::string::npos && t.find('.') != dot) t.erase(dot, 1);
  return ToFloat(t);
}

float ReadVersionFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  // A missing or empty file reads as 1.001, so an offered version must be above that to be listed.
  if (!f) return 1.001f;
  // The buffer has one byte more than is read, and that byte stays zero, so ToFloat always gets
  // terminated text.
  char buffer[31] = {};
  const size_t n = std::fread(buffer, 1, 30, f);
  std::fclose(f);
  if (n == 0) return 1.001f;
  return ToFloat(buffer);
}

std::array<float, kComponentCount> InstalledVersions(const std::string& installFolder,
                                                     const std::string& programVersion,
                                                     const std::string& libraryVersion) {
  // Entries follow UpdateComponent order: updater, program, library, objects, textures, help.
  return {ReadVersionFile(ResolveInstallPath(installFolder, "\\update\\version.txt")),
          VersionNumberFromText(programVersion),
          VersionNumberFromText(libraryVersion),
          ReadVersionFile(ResolveInstallPath(installFolder, "\\Objets\\version.txt")),
          ReadVersionFile(ResolveInstallPath(installFolder, "\\Textures\\version.txt")),
          ReadVersionFile(ResolveInstallPath(installFolder, "\\versionaide.txt"))};
}

std::string BuildUpdateList(VersionPage& page, const std::array<float, kComponentCount>& installed) {
  std::string list;
  for (int c = 0; c < kComponentCount; ++c) {
    const float offered = ToFloat(page.version[c]);
    // A component is kept only when it has an address and the offered number exceeds the installed
    // one by more than 0.00001. The negated comparison also drops an offered value that is NaN. A
    // cleared address is what tells InstallUpdates to skip a component.
    if (page.url[c].empty() || !(offered - installed[c] > 0.00001f)) {
      page.url[c].clear();
      continue;
    }
    const std::string& v = page.version[c];
    // For the versions shown as text, the first five characters are the number and the sixth is
    // the revision. "2.0071" shows as 2.007 revision 1, and a version of five characters or fewer
    // gets revision '0'.
    const std::string five = v.substr(0, 5);
    const char revision = v.size() > 5 ? v[5] : '0';
    switch (c) {
      case kUpdater:
        list += Format("Version %5.3f of UpdateNuvarine.exe file\r\n", offered);
        break;
      case kProgram:
        list += Format("The version %s (revision %c) of Nuvarine is available.", five.c_str(), revision);
        break;
      case kLibrary:
        list += Format("Version %s%c of Orbicalc.dll file\r\n", five.c_str(), revision);
        break;
      case kObjects:
        list += Format("Version %5.3f of datas about 3D objects\r\n", offered);
        break;
      case kTextures:
        list += Format("Version %5.3f of textures files\r\n", offered);
        break;
      case kHelp:
        list += Format("Version %5.3f of Nuvarine2.hlp file\r\n", offered);
        break;
    }
  }
  return list;
}

InternetLimits VersionPageLimits() {
  InternetLimits limits;
  limits.totalTimeoutMs = 30000;
  return limits;
}

bool IsVersionPage(const std::string& block) {
  const VersionPage page = ParseVersionPage(block);
  // A block is a version page when at least one component has both an address and a version.
  for (int c = 0; c < kComponentCount; ++c)
    if (!page.url[c].empty() && !page.version[c].empty()) return true;
  return false;
}

VersionPageResult FetchVersionPage(const std::string& url, const ProxySettings& proxy, const InternetLimits& limits,
                                   const std::atomic<bool>* abort, std::string& block) {
  // block is cleared first, so every early return leaves it empty.
  block.clear();
  DWORD service = 0;
  CString server, object;
  INTERNET_PORT port = 0;
  if (!AfxParseURL(url.c_str(), service, server, object, port)) return VersionPageResult::BadUrl;
  std::unique_ptr<CInternetSession> session(NewInternetSession(proxy));
  session->SetLimits(limits);
  session->SetAbortFlags(abort);
  std::unique_ptr<CHttpConnection> connection(session->GetHttpConnection(server.c_str(), port));
  std::unique_ptr<CHttpFile> file(connection->OpenRequest(CHttpConnection::HTTP_VERB_GET, object.c_str(), nullptr, 1,
                                                          nullptr, nullptr,
                                                          INTERNET_FLAG_RELOAD | INTERNET_FLAG_KEEP_CONNECTION |
                                                              INTERNET_FLAG_NO_CACHE_WRITE));
  // A failed send or status query is reported as Stopped when the abort flag is set, because
  // setting that flag ends the request. Otherwise it is reported as NotFound.
  auto stopped = [&] { return abort && abort->load(); };
  DWORD status = 0;
  if (!file->SendRequest() || !file->QueryInfoStatusCode(status) || status != HTTP_STATUS_OK)
    return stopped() ? VersionPageResult::Stopped : VersionPageResult::NotFound;
  // The block may come in pieces: read until 2000 bytes or the end.
  char buffer[2000];
  size_t filled = 0;
  UINT n = 0;
  // Each Read may return fewer bytes than asked. The loop stops at a full buffer or at a zero
  // read.
  while (filled < sizeof buffer && (n = file->Read(buffer + filled, static_cast<UINT>(sizeof buffer - filled))) > 0)
    filled += n;
  block.assign(buffer, filled);
  // An answer that ended early (dropped, over the time limit) is used only
  // when its payload arrived whole.
  const bool cutShort = filled < sizeof buffer && !file->IsComplete();
  file->Close();
  // The abort check comes before the content checks, so a cancelled fetch is Stopped even if the
  // part that arrived looks like a page.
  if (stopped()) return VersionPageResult::Stopped;
  if (!IsVersionPage(block)) return VersionPageResult::Unreadable;
  if (cutShort) {
    const size_t first = block.find("###");
    // IsVersionPage has already found the opening marker, so first is a valid position. A
    // cut-short answer also needs its closing "###" within what arrived.
    if (block.find("###", first + 3) == std::string::npos) return VersionPageResult::Unreadable;
  }
  return VersionPageResult::Read;
}

int64_t QueryRemoteFileSize(const std::string& url, const ProxySettings& proxy, const InternetLimits& limits,
                            const std::atomic<bool>* abort) {
  DWORD service = 0;
  CString server, object;
  INTERNET_PORT port = 0;
  if (!AfxParseURL(url.c_str(), service, server, object, port)) return 0;
  std::unique_ptr<CInternetSession> session(NewInternetSession(proxy));
  session->SetLimits(limits);
  session->SetAbortFlags(abort);
  std::unique_ptr<CHttpConnection> connection(session->GetHttpConnection(server.c_str(), port));
  std::unique_ptr<CHttpFile> file(connection->OpenRequest(CHttpConnection::HTTP_VERB_GET, object.c_str(), nullptr, 1,
                                                          nullptr, nullptr,
                                                          INTERNET_FLAG_RELOAD | INTERNET_FLAG_KEEP_CONNECTION));
  if (!file->SendRequest()) return 0;
  // A package the server does not have has no size (its error page's
  // length would hold the total below 100 %).
  DWORD status = 0;
  if (!file->QueryInfoStatusCode(status) || status != HTTP_STATUS_OK) return 0;
  // A missing or non-positive length gives 0. InstallUpdates then adds nothing to the total and
  // shows 0 percent for that file.
  const int64_t length = file->GetLength();
  return length > 0 ? length : 0;
}

int UpdateInstallation::DeliveredCount() const {
  int n = 0;
  // Each delivered flag adds 0 or 1.
  for (const PackageOutcome& p : packages) n += p.delivered;
  return n;
}

namespace {

const char* const kComponentNames[kComponentCount] = {"the updater",         "the program",  "the Orbicalc library",
                                                      "the 3D object data", "the textures", "the help file"};

// The usual words of the statuses a package server gives instead of a file.
std::string StatusWords(DWORD status) {
  static const struct {
    DWORD status;
    const char* words;
  } kKnown[] = {{400, "Bad Request"},
                {401, "Unauthorized"},
                {403, "Forbidden"},
                {404, "Not Found"},
                {407, "Proxy Authentication Required"},
                {408, "Request Timeout"},
                {410, "Gone"},
                {429, "Too Many Requests"},
                {500, "Internal Server Error"},
                {502, "Bad Gateway"},
                {503, "Service Unavailable"},
                {504, "Gateway Timeout"}};
  for (const auto& k : kKnown)
    if (k.status == status) return Format("the server answered %u %s", static_cast<unsigned>(status), k.words);
  return Format("the server answered with the status %u", static_cast<unsigned>(status));
}

// The target and the problem (which may name a file) are the file system's
// text; the messages are text of the program's code page.
std::string ReasonFor(DownloadResult result, DWORD status, const std::string& problem, const std::string& target) {
  // Appends the system's problem text after a colon when there is one.
  auto with = [&](const std::string& lead) { return problem.empty() ? lead : lead + ": " + ShownPath(problem); };
  switch (result) {
    case DownloadResult::Complete:
      return {};
    case DownloadResult::BadUrl:
      return "its address cannot be used";
    case DownloadResult::CannotCreate:
    case DownloadResult::CannotSave:
      return with("it could not be written as " + ShownPath(target));
    case DownloadResult::NoReply:
      return with("no answer came from the server");
    case DownloadResult::HttpError:
      return StatusWords(status);
    case DownloadResult::Incomplete:
      return with("the transfer stopped before the end");
    case DownloadResult::Stopped:
      return "cancelled";
    case DownloadResult::Rejected:
      return "it was refused";
  }
  // Reached only for a result value outside the listed ones.
  return "it did not arrive";
}

// The work list goes through a temporary renamed over it: the updater never
// finds half a list, and a folder, a link or a device in its place is left
// as it is.
bool WriteWorkList(const std::string& path, const std::string& records, std::string& problem) {
  return ReplaceRegularFile(
      path, [&](int fd) { return WriteWhole(fd, records.data(), records.size()); }, problem);
}

}  // namespace

UpdateInstallation InstallUpdates(const std::array<std::string, kComponentCount>& urls,
                                  const std::string& installFolder, const ProxySettings& proxy,
                                  UpdateProgress& progress, const InternetLimits& limits) {
  namespace fs = std::filesystem;
  UpdateInstallation installation;
  // An address that cannot be split stops the installation before anything
  // is fetched, so no package and no work list is left for the updater.
  for (const std::string& url : urls) {
    DWORD service = 0;
    CString server, object;
    INTERNET_PORT port = 0;
    // Empty addresses are skipped, because BuildUpdateList clears those of current components.
    // Only a non-empty address that AfxParseURL rejects stops the whole installation.
    if (!url.empty() && !AfxParseURL(url.c_str(), service, server, object, port)) {
      progress.badAddress = true;
      progress.stopRequested = true;
      installation.stopped = true;
      return installation;
    }
  }
  const std::string folder = ResolveInstallPath(installFolder, "\\update");
  std::error_code ignored;
  // A failure to create the folder is ignored here. It shows up later as a package that cannot be
  // written.
  fs::create_directories(folder, ignored);
  installation.workListPath = ResolveInstallPath(installFolder, "\\update\\travail.ini");
  std::string workList;

  std::array<int64_t, kComponentCount> sizes{};
  int64_t total = 0;
  // Cancel and the program's close end a size query at once, as they end a
  // download, and no further size is asked.
  for (int c = 0; c < kComponentCount && !progress.stopRequested; ++c) {
    if (urls[c].empty()) continue;
    sizes[c] = QueryRemoteFileSize(urls[c], proxy, limits, &progress.stopRequested);
    total += sizes[c];
  }
  int64_t running = 0;
  for (int c = 0; c < kComponentCount; ++c) {
    if (urls[c].empty()) continue;
    PackageOutcome outcome;
    outcome.component = c;
    // Once a stop is requested, the remaining packages are still listed, each with the reason that
    // it was not fetched.
    if (progress.stopRequested) {
      outcome.reason = "not fetched: the update was stopped";
      installation.packages.push_back(outcome);
      continue;
    }
    // The record names the package as the updater will find it.
    const std::string record = installFolder + "\\update\\" + kPackages[c];
    // The record must leave room for at least one NUL in its 200 bytes. A path of 199 characters
    // fits, while one of 200 is refused and that package is not fetched.
    if (record.size() >= kRecordSize) {
      outcome.reason = Format("its path in the install folder is longer than the updater's work list allows (%zu "
                              "characters)",
                              kRecordSize - 1);
      installation.packages.push_back(outcome);
      continue;
    }
    DownloadJob job;
    job.url = urls[c];
    job.target = ResolveInstallPath(installFolder, std::string("\\update\\") + kPackages[c]);
    job.flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_KEEP_CONNECTION;
    job.limits = limits;
    job.abort = &progress.stopRequested;
    const int64_t size = sizes[c];
    const int64_t before = running;
    // size, before and c are copied into the callback, while total, running and progress are
    // shared with it. Example: size 2000, total 10000, before 4000 and 500 bytes read give
    // filePercent 25 and totalPercent 45. running ends at the last block's count, so the next
    // package starts from the bytes actually received.
    job.onBlock = [&, size, before, c](int64_t fileBytes) {
      progress.filePercent = size > 0 ? static_cast<int>(fileBytes * 100 / size) : 0;
      progress.totalPercent = total > 0 ? static_cast<int>((before + fileBytes) * 100 / total) : 0;
      progress.SetText(Format("%s (%3.1f ko / %3.1f ko)", kPackages[c], fileBytes / 1024.0, size / 1024.0));
      running = before + fileBytes;
    };
    // A local DownloadProgress is passed because the window's figures come from onBlock.
    DownloadProgress bytes;
    DWORD status = 0;
    std::string problem;
    const DownloadResult result = DownloadFile(job, proxy, bytes, &status, &problem);
    // An address rejected during the download sets badAddress and stops the remaining packages, as
    // the first check would have.
    if (result == DownloadResult::BadUrl) {
      progress.badAddress = true;
      progress.stopRequested = true;
    }
    outcome.delivered = result == DownloadResult::Complete;
    outcome.reason = ReasonFor(result, status, problem, job.target);
    installation.packages.push_back(outcome);
    // Only a delivered package goes on the updater's list.
    if (outcome.delivered && c != kUpdater) {
      std::string padded = record;
      padded.resize(kRecordSize, '\0');
      workList += padded;
    }
    if (c == kTextures) {
      // The copy replaces only a regular file of that name: a link planted
      // there is never written through. A person with no placements has
      // nothing to keep.
      const std::string placements = ResolveInstallPath(installFolder, "\\textures\\CP\\CP.ini");
      const std::string backup = ResolveInstallPath(installFolder, "\\textures\\CP\\CP.ini.bak");
      struct stat st;
      std::string problem;
      // Only a missing file (ENOENT) skips the backup. Any other lstat failure still tries the
      // copy, and the copy's problem is then reported.
      const bool none = ::lstat(placements.c_str(), &st) != 0 && errno == ENOENT;
      // The backup runs after the textures package whatever that package's result was.
      if (!none && !CopyToRegularFile(placements, backup, problem)) {
        installation.backupPath = backup;
        installation.backupProblem = problem;
      }
    }
  }
  // The list is replaced even when nothing arrived: a list of an earlier
  // update must not send the updater to packages this one did not bring.
  WriteWorkList(installation.workListPath, workList, installation.workListProblem);
  // stopped is read before the flag is set, so it reflects only a stop that happened during the
  // run. The flag is then left set when the function returns.
  installation.stopped = progress.stopRequested.load();
  progress.stopRequested = true;
  return installation;
}

std::string UpdateInstallationMessage(const UpdateInstallation& installation, bool& failed) {
  failed = false;
  const int delivered = installation.DeliveredCount();
  // The updater's own package is never on the work list: an update whose
  // listed packages all stayed away has nothing for the updater to install.
  int listed = 0, listedDelivered = 0;
  for (const PackageOutcome& p : installation.packages) {
    if (p.component == kUpdater) continue;
    ++listed;
    listedDelivered += p.delivered;
  }
  // Example: the updater arrives and the program does not, so delivered is 1, listed is 1 and
  // listedDelivered is 0, and nothing can be installed. When only the updater was asked for,
  // listed is 0 and its arrival is not a failure.
  const bool nothingToInstall = delivered == 0 || (listed > 0 && listedDelivered == 0);
  std::string undelivered;
  for (const PackageOutcome& p : installation.packages) {
    if (p.delivered) continue;
    undelivered += Format("- %s (%s): %s\r\n", kPackages[p.component], kComponentNames[p.component], p.reason.c_str());
  }
  std::string backup;
  if (!installation.backupProblem.empty())
    backup = Format("The picture placements were not backed up:\r\n- %s: %s\r\n", ShownPath(installation.backupPath).c_str(),
                    ShownPath(installation.backupProblem).c_str());
  if (nothingToInstall || !installation.workListProblem.empty()) {
    failed = true;
    // The first line names the case: no package arrived at all, only the updater's arrived, or
    // else the work list alone could not be written.
    std::string text = delivered == 0 ? "The update failed: none of its packages arrived.\r\n"
                       : nothingToInstall
                           ? "The update failed: none of the packages to install arrived, only the updater's "
                             "(update.exe).\r\n"
                           : "The update failed: the list of its packages for the updater could not be "
                             "written.\r\n";
    if (!installation.workListProblem.empty())
      text += Format("- %s: %s\r\n", ShownPath(installation.workListPath).c_str(),
                     ShownPath(installation.workListProblem).c_str());
    text += undelivered + backup;
    return text + "Nuvarine 2 goes on with its present version.";
  }
  // Empty when every package arrived and the backup, if one was needed, was made.
  if (undelivered.empty() && backup.empty()) return {};
  std::string arrived;
  for (const PackageOutcome& p : installation.packages) {
    if (!p.delivered) continue;
    if (!arrived.empty()) arrived += ", ";
    arrived += kPackages[p.component];
  }
  std::string text;
  if (!undelivered.empty()) text = "Some packages of the update did not arrive:\r\n" + undelivered;
  // For a partial success, lists the missing packages and any backup problem, then the names of
  // the delivered packages joined by commas.
  return text + backup + "The update goes on with those that arrived: " + arrived + ".";
}
