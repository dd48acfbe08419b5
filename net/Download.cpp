/*
 * Fetches one URL into a temporary file beside the target and renames that file into place only
 * when every step has succeeded. The path runs: parse the address, create the marked temporary,
 * open the session, send the request, require status 200, and copy the body in blocks while adding
 * to the shared progress count. Then it closes the file, runs the caller's check and renames. Each
 * failure picks a DownloadResult, keeps its first cause in `problem`, and deletes the temporary.
 */
#include "Download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "ErrorWords.h"
#include "RegularFile.h"

CInternetSession* NewInternetSession(const ProxySettings& proxy) {
  // useProxy selects the named proxy; otherwise the system's preconfigured access is used.
  return new CInternetSession("HTTPConnect", 1,
                              proxy.useProxy ? INTERNET_OPEN_TYPE_PROXY : INTERNET_OPEN_TYPE_PRECONFIG,
                              proxy.proxyName.c_str(), nullptr, 0);
}

DownloadResult DownloadFile(const DownloadJob& job, const ProxySettings& proxy, DownloadProgress& progress,
                            DWORD* status, std::string* problem) {
  if (status) *status = 0;
  if (problem) problem->clear();
  auto why = [&] {
    // Only the first cause is kept, and an errno of 0 is reported as EIO.
    if (problem && problem->empty()) *problem = ErrorWords(errno ? errno : EIO);
  };
  DWORD service = 0;
  CString server, object;
  INTERNET_PORT port = 0;
  // An address that cannot be parsed returns before any file exists, so nothing needs deleting.
  if (!AfxParseURL(job.url.c_str(), service, server, object, port)) return DownloadResult::BadUrl;

  // Beside the target, so the final rename never crosses file systems.
  std::string temporary;
  int lock = -1;
  // `lock` is a second descriptor held until the very end, after the rename or the unlink.
  const int fd = CreateMarkedTemporary(job.target, temporary, lock);
  if (fd < 0) {
    why();
    return DownloadResult::CannotCreate;
  }

  std::unique_ptr<CInternetSession> session(NewInternetSession(proxy));
  session->SetLimits(job.limits);
  session->SetAbortFlags(job.abort, &progress.stopRequested);
  std::unique_ptr<CHttpConnection> connection(session->GetHttpConnection(server.c_str(), port));
  std::unique_ptr<CHttpFile> request(
      connection->OpenRequest(CHttpConnection::HTTP_VERB_GET, object.c_str(), nullptr, 1, nullptr, nullptr, job.flags));
  if (!job.requestLabel.empty()) progress.SetLabel(job.requestLabel);

  DownloadResult result = DownloadResult::Complete;
  bool writeFailed = false;
  // The transfer's own words (a limit reached, a connection refused or
  // dropped), read before the request is closed.
  auto transferWhy = [&] {
    if (problem && problem->empty()) *problem = request->ErrorText();
  };
  if (!request->SendRequest()) {
    // A send ended by the abort flags is Stopped and gets no words; any other failed send is
    // NoReply.
    result = session->Aborted() ? DownloadResult::Stopped : DownloadResult::NoReply;
    if (result == DownloadResult::NoReply) transferWhy();
  } else {
    DWORD code = 0;
    request->QueryInfoStatusCode(code);
    if (status) *status = code;
    if (!job.downloadLabel.empty()) progress.SetLabel(job.downloadLabel);
    if (code != HTTP_STATUS_OK) {
      result = DownloadResult::HttpError;
    } else {
      char block[1023];
      UINT n = 0;
      int64_t fileBytes = 0;
      // Stop is checked before each read, so it takes effect between blocks of at most 1023 bytes.
      // progress.bytes keeps adding to its earlier total.
      while (!progress.stopRequested.load() && (n = request->Read(block, sizeof block)) > 0) {
        if (!WriteWhole(fd, block, n)) {
          why();
          writeFailed = true;
          break;
        }
        progress.bytes.fetch_add(n);
        fileBytes += n;
        if (job.onBlock) job.onBlock(fileBytes);
      }
      // The order settles overlaps: an abort outranks a write failure, which outranks a short
      // body.
      if (session->Aborted())
        result = DownloadResult::Stopped;
      else if (writeFailed)
        result = DownloadResult::CannotSave;
      else if (!request->IsComplete()) {
        result = DownloadResult::Incomplete;
        transferWhy();
      }
    }
  }
  request->Close();
  connection->Close();
  session->Close();

  // The descriptor is closed on every path. A failed close turns only an otherwise complete
  // transfer into CannotSave.
  const bool closed = ::close(fd) == 0;
  if (result == DownloadResult::Complete && !closed) {
    why();
    result = DownloadResult::CannotSave;
  }
  // The check sees only a complete, closed file; until the rename the old target is untouched.
  if (result == DownloadResult::Complete && job.accept && !job.accept(temporary)) result = DownloadResult::Rejected;
  if (result == DownloadResult::Complete) {
    ::chmod(temporary.c_str(), 0644);
    if (std::rename(temporary.c_str(), job.target.c_str()) != 0) {
      why();
      result = DownloadResult::CannotSave;
    }
  }
  // Every result but Complete deletes the temporary, including a file that the check refused.
  if (result != DownloadResult::Complete) ::unlink(temporary.c_str());
  if (lock >= 0) ::close(lock);
  return result;
}
