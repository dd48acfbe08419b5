/*
 * Maps each element kind to its server files and local targets, downloads them one after another
 * through DownloadFile, and builds the step texts and user messages around those downloads. Each
 * job carries an accept check, ElementFileReadable, which parses the received file with the kind's
 * own reader: comets and asteroids need at least one record, and satellites need at least one
 * two-line set. DownloadElementFiles gathers every file's result and status into one outcome,
 * keeps the target it could not create or save, and ends the kind at a cancel, an unwritable
 * target or an unusable address. The message functions turn that outcome and the later reload
 * counts into text.
 */
#include "ElementDownloads.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "InstallPath.h"
#include "PathText.h"
#include "SolarSystemTypes.h"
#include "TwoLineElements.h"

const char* const kTextImpossibleToConnect = "Impossible to connect !";
const char* const kTextErrorCaption = "Error !  Nuvarine 2.0";
const char* const kTextNotConnected = "Impossible to connect. Are you connected to Internet ?";
const char* const kTextInitialisationConnection = "Initialisation connection...    ";

// Returns pairs of a request path on the server and a target relative to the install folder, and
// the asteroid kind has two such pairs fetched in this order. A kind not listed gives an empty
// list, so DownloadElementFiles then fetches nothing.
std::vector<ElementFileSource> ElementFileSources(ElementKind kind) {
  switch (kind) {
    case ElementKind::Comets:
      return {{"/iau/Ephemerides/Comets/Soft06Cmt.txt", "\\donnees\\cometes2.dat"}};
    case ElementKind::Asteroids:
      return {{"/iau/Ephemerides/Bright/2009/Soft06Bright.txt", "\\donnees\\asteroides.dat"},
              {"/iau/Ephemerides/Unusual/Soft06Unusual.txt", "\\donnees\\asteroides2.dat"}};
    case ElementKind::Satellites:
      return {{"/amsat/ftp/keps/current/nasa.all", "\\donnees\\satellites.dat"}};
  }
  return {};
}

namespace {

// Reads the whole file as bytes. A file that cannot be opened gives an empty string, which
// ElementFileReadable treats as unreadable.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Splits the text into lines, dropping a trailing carriage return so CRLF files compare the same.
// It then looks for any pair of consecutive lines beginning "1 " and "2 " that
// ParseTwoLineElements accepts with a result of 0 or more. One valid pair anywhere is enough, and
// a file of only headers or broken pairs gives false.
bool HasTwoLineElementSet(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  // The bound i + 1 < size keeps lines[i + 1] in range, and text of zero or one line gives false
  // without entering the loop.
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    SatelliteElements elements;
    if (lines[i].compare(0, 2, "1 ") == 0 && lines[i + 1].compare(0, 2, "2 ") == 0 &&
        ParseTwoLineElements(lines[i].c_str(), lines[i + 1].c_str(), elements) >= 0)
      return true;
  }
  return false;
}

}  // namespace

bool ElementFileReadable(ElementKind kind, const std::string& path) {
  const std::string text = ReadFile(path);
  if (text.empty()) return false;
  switch (kind) {
    case ElementKind::Comets: {
      // The record buffer is allocated on the heap at the reader's full capacity. The file counts
      // as readable when the reader fills at least one record, and the records themselves are
      // thrown away.
      auto records = std::make_unique<CometRecord[]>(kMaxCometRecords);
      return ParseCometText(text.data(), text.size(), records.get(), kMaxCometRecords) > 0;
    }
    case ElementKind::Asteroids: {
      auto records = std::make_unique<AsteroidRecord[]>(kMaxAsteroidFileRecords);
      return ParseAsteroidText(text.data(), text.size(), records.get(), kMaxAsteroidFileRecords) > 0;
    }
    case ElementKind::Satellites:
      return HasTwoLineElementSet(text);
  }
  return false;
}

ElementDownloadOutcome DownloadElementFiles(ElementKind kind, const std::string& installFolder,
                                            const Endpoints& endpoints, const ProxySettings& proxy,
                                            DownloadProgress& progress, const std::atomic<bool>* abort,
                                            const InternetLimits& limits) {
  ElementDownloadOutcome outcome;
  const std::string& host = kind == ElementKind::Satellites ? endpoints.satelliteHost : endpoints.minorPlanetHost;
  for (const ElementFileSource& source : ElementFileSources(kind)) {
    DownloadJob job;
    job.url = host.empty() ? std::string() : "http://" + host + source.path;
    job.target = ResolveInstallPath(installFolder.c_str(), source.designedFile);
    job.limits = limits;
    job.abort = abort;
    // The accept check is the same readability test, so a complete transfer whose content parses
    // to no record of the kind does not replace the file.
    job.accept = [kind](const std::string& path) { return ElementFileReadable(kind, path); };
    job.requestLabel = ElementRequestText(kind);
    job.downloadLabel = ElementDownloadText(kind);
    DWORD status = 0;
    std::string saveProblem;
    // The same progress object serves every file of the kind, so its byte count runs on across
    // them.
    const DownloadResult result = DownloadFile(job, proxy, progress, &status, &saveProblem);
    outcome.results.push_back(result);
    // Either of these results also ends the loop below, so the target recorded here is the file at
    // which the kind stopped.
    if ((result == DownloadResult::CannotCreate || result == DownloadResult::CannotSave) &&
        outcome.unsavedFile.empty()) {
      outcome.unsavedFile = job.target;
      outcome.saveProblem = saveProblem;
    }
    outcome.statuses.push_back(status);
    // replaced becomes true when any file completes, even if a later one fails. For asteroids, a
    // failure of the first file that is not a stop, a write failure or a bad address still moves
    // on to the second file.
    if (result == DownloadResult::Complete) outcome.replaced = true;
    if (result == DownloadResult::Stopped) {
      outcome.stopped = true;
      break;
    }
    // A target that cannot be written or an address that cannot be split
    // ends the whole kind.
    if (result == DownloadResult::CannotCreate || result == DownloadResult::CannotSave ||
        result == DownloadResult::BadUrl)
      break;
  }
  return outcome;
}

const char* ElementRequestText(ElementKind kind) {
  switch (kind) {
    case ElementKind::Comets:
      return "Request comets' elements...                             ";
    case ElementKind::Asteroids:
      return "Request asteroids' elements...                             ";
    case ElementKind::Satellites:
      return "Request satellites' elements... ";
  }
  return "";
}

const char* ElementDownloadText(ElementKind kind) {
  switch (kind) {
    case ElementKind::Comets:
      return "Download comets' elements...                                 ";
    case ElementKind::Asteroids:
      return "Download asteroids' elements...                                 ";
    case ElementKind::Satellites:
      return "Download satellites' elements... ";
  }
  return "";
}

std::string ElementRejectedMessage(ElementKind kind) {
  const char* what = kind == ElementKind::Comets      ? "comets'"
                     : kind == ElementKind::Asteroids ? "asteroids'"
                                                      : "satellites'";
  return std::string("The server's answer holds no valid ") + what +
         " elements.\r\nThe previous elements are kept.";
}

std::string ElementSaveFailedMessage(const std::string& file, const std::string& problem) {
  // An empty problem is shown as "unknown cause". The file name and the problem pass through
  // ShownPath and ShownText before they are shown.
  return "The file " + ShownPath(file) + " could not be saved (" + (problem.empty() ? "unknown cause" : ShownText(problem)) +
         ").\r\nThe previous elements are kept.";
}

namespace {

// "\r\n" and the left-out sentence, "More than " before the number when
// the files went on past what was counted.
std::string FormatLeftOut(const char* format, int count, bool more) {
  // snprintf cuts the sentence at 199 characters. The format takes the prefix as its %s and the
  // count as its %i, so count 12 with more set gives "\r\nMore than 12 comets could not be
  // kept...".
  char line[200];
  std::snprintf(line, sizeof line, format, more ? "More than " : "", count);
  return std::string("\r\n") + line;
}

}  // namespace

std::string ElementSuccessMessage(ElementKind kind, int count, int leftOut, bool moreLeftOut) {
  // The satellite message carries no count. Only comets and asteroids get a left-out sentence, and
  // only when leftOut is above zero.
  char text[400];
  switch (kind) {
    case ElementKind::Comets:
      std::snprintf(text, sizeof text, "This operation is successful.\r\nThe database contains  %i comets now.", count);
      break;
    case ElementKind::Asteroids:
      std::snprintf(text, sizeof text, "This operation is successful.\r\nThe database contains %i asteroids now.",
                    count);
      break;
    case ElementKind::Satellites:
      std::snprintf(text, sizeof text, "This operation is successful.\r\nThe database contains new satellites elements.");
      break;
  }
  std::string message = text;
  if (leftOut > 0 && kind == ElementKind::Comets)
    message += FormatLeftOut(leftOut == 1 ? "%s%i comet could not be kept: the database holds at most 999 comets, "
                                            "the downloaded ones first."
                                          : "%s%i comets could not be kept: the database holds at most 999 comets, "
                                            "the downloaded ones first.",
                             leftOut, moreLeftOut);
  else if (leftOut > 0 && kind == ElementKind::Asteroids)
    message += FormatLeftOut(leftOut == 1 && !moreLeftOut
                                 ? "%s%i asteroid of the files could not be kept: the database takes at most 999 "
                                   "asteroids from its files."
                                 : "%s%i asteroids of the files could not be kept: the database takes at most 999 "
                                   "asteroids from its files.",
                             leftOut, moreLeftOut);
  return message;
}
