// Element downloads: each file is replaced only by a complete reply that its
// reader takes records from, and the asteroid pair goes on past a failed file.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ElementDownloads.h"
#include "ErrorWords.h"
#include "HttpTestServer.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Fixture(const char* name) { return ReadAll(std::string(NUVARINE_TEST_DATA) + "/" + name); }

// Each test gets its own install folder, named after the test, so files left by one test cannot
// change another. SetUp writes "old <name>\n" into every element file, so Old() can tell a kept
// file from a replaced one.
class ElementDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name comes from the running test's name, which is unique within this fixture.
    install = ::testing::TempDir() + "/el-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(install + "/donnees");
    for (const char* f : {"cometes2.dat", "asteroides.dat", "asteroides2.dat", "satellites.dat"})
      std::ofstream(install + "/donnees/" + f, std::ios::binary) << "old " << f << "\n";
    // Only these two hosts point at the local server; every other endpoint keeps its default.
    endpoints.minorPlanetHost = server.Host();
    endpoints.satelliteHost = server.Host();
    // Far beyond what a loaded machine needs: only a hang reaches them.
    limits.connectTimeoutMs = 60000;
    limits.lowSpeedSeconds = 120;
  }
  // This is exactly what SetUp wrote, so an equal read proves the file was never replaced.
  std::string Old(const char* f) const { return std::string("old ") + f + "\n"; }
  std::string File(const char* f) const { return ReadAll(install + "/donnees/" + f); }
  HttpTestServer::Reply Ok(const std::string& body) const {
    HttpTestServer::Reply r;
    r.body = body;
    return r;
  }

  // The server is declared before the other members, so it is already running when SetUp asks it
  // for its host.
  HttpTestServer server;
  Endpoints endpoints;
  InternetLimits limits;
  std::string install;
};

// Comets fill cometes2.dat, asteroids fill two files from two paths, and satellites fill
// satellites.dat; all three kinds run here in one loop.
TEST_F(ElementDownloadTest, EachKindReplacesItsFilesFromItsPaths) {
  server.Set("/iau/Ephemerides/Comets/Soft06Cmt.txt", Ok(Fixture("Soft06Cmt.txt")));
  server.Set("/iau/Ephemerides/Bright/2009/Soft06Bright.txt", Ok(Fixture("Soft06Bright.txt")));
  server.Set("/iau/Ephemerides/Unusual/Soft06Unusual.txt", Ok(Fixture("Soft06Unusual.txt")));
  server.Set("/amsat/ftp/keps/current/nasa.all", Ok(Fixture("nasa.all")));
  // A single progress is shared by every call, so its byte counter must add up across all four
  // files.
  DownloadProgress progress;
  for (ElementKind kind : {ElementKind::Comets, ElementKind::Asteroids, ElementKind::Satellites}) {
    const auto outcome = DownloadElementFiles(kind, install, endpoints, {}, progress, nullptr, limits);
    EXPECT_TRUE(outcome.replaced);
    EXPECT_FALSE(outcome.stopped);
  }
  EXPECT_EQ(File("cometes2.dat"), Fixture("Soft06Cmt.txt"));
  EXPECT_EQ(File("asteroides.dat"), Fixture("Soft06Bright.txt"));
  EXPECT_EQ(File("asteroides2.dat"), Fixture("Soft06Unusual.txt"));
  EXPECT_EQ(File("satellites.dat"), Fixture("nasa.all"));
  // One running total over every file fetched with this progress.
  const size_t total = Fixture("Soft06Cmt.txt").size() + Fixture("Soft06Bright.txt").size() +
                       Fixture("Soft06Unusual.txt").size() + Fixture("nasa.all").size();
  // The sum is an exact byte count, so any reply counted twice or skipped makes the total wrong.
  EXPECT_EQ(progress.bytes.load(), static_cast<int64_t>(total));
}

TEST_F(ElementDownloadTest, AFailedFirstAsteroidFileStillFetchesTheSecond) {
  // No reply is set for the first file: the server answers 404 with a page.
  server.Set("/iau/Ephemerides/Unusual/Soft06Unusual.txt", Ok(Fixture("Soft06Unusual.txt")));
  DownloadProgress progress;
  const auto outcome = DownloadElementFiles(ElementKind::Asteroids, install, endpoints, {}, progress, nullptr, limits);
  // Results and statuses hold one entry per file, in request order: the Bright file first, then
  // the Unusual file.
  ASSERT_EQ(outcome.results.size(), 2u);
  EXPECT_EQ(outcome.results[0], DownloadResult::HttpError);
  EXPECT_EQ(outcome.statuses[0], 404u);
  EXPECT_EQ(outcome.results[1], DownloadResult::Complete);
  // The pair counts as replaced when either file is replaced, as the second one is here.
  EXPECT_TRUE(outcome.replaced);
  EXPECT_EQ(File("asteroides.dat"), Old("asteroides.dat"));
  EXPECT_EQ(File("asteroides2.dat"), Fixture("Soft06Unusual.txt"));
}

TEST_F(ElementDownloadTest, RepliesItsReaderCannotUseKeepTheOldFile) {
  struct Row {
    ElementKind kind;
    const char* path;
    const char* file;
    std::string body;
  };
  // This short page has lines far shorter than a comet line.
  const std::string page = "<!DOCTYPE html>\n<html><body>The page you requested has moved.</body></html>\n";
  // Lines as long as a comet's: a page on one line, a compressed body, and
  // comet lines with a field out of its range or shifted out of its columns.
  const std::string longPage = "<!DOCTYPE html><html><head><title>Moved</title></head><body>" + std::string(200, ' ') +
                               "<p>The page you requested has moved to another address.</p></body></html>\n";
  std::string gzip = "\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03";
  // Any byte that would be a newline becomes 1 instead, so the whole body stays on one line with
  // no line end.
  for (int i = 0; i < 300; ++i) gzip += static_cast<char>((i * 73 + 41) % 256 == '\n' ? 1 : (i * 73 + 41) % 256);
  std::string comet = Fixture("Soft06Cmt.txt");
  comet = comet.substr(0, comet.find('\n') + 1);
  // Each faulty variant is built from the fixture's first comet line. The shifted variant puts a
  // space in front, so every field moves one column to the right.
  std::string badDate = comet, badE = comet, shifted = " " + comet;
  badDate.replace(45, 14, " 20211313.0962");
  badE.replace(71, 9, " -0.56491");
  const std::vector<Row> rows = {
      {ElementKind::Comets, "/iau/Ephemerides/Comets/Soft06Cmt.txt", "cometes2.dat", page},
      {ElementKind::Comets, "/iau/Ephemerides/Comets/Soft06Cmt.txt", "cometes2.dat", longPage},
      {ElementKind::Comets, "/iau/Ephemerides/Comets/Soft06Cmt.txt", "cometes2.dat", gzip},
      {ElementKind::Comets, "/iau/Ephemerides/Comets/Soft06Cmt.txt", "cometes2.dat", badDate + badE + shifted},
      // Two-line element sets are too short to be comets.
      {ElementKind::Comets, "/iau/Ephemerides/Comets/Soft06Cmt.txt", "cometes2.dat", Fixture("nasa.all")},
      {ElementKind::Asteroids, "/iau/Ephemerides/Bright/2009/Soft06Bright.txt", "asteroides.dat", page},
      {ElementKind::Satellites, "/amsat/ftp/keps/current/nasa.all", "satellites.dat", page},
      {ElementKind::Satellites, "/amsat/ftp/keps/current/nasa.all", "satellites.dat", Fixture("Soft06Cmt.txt")},
  };
  // The same path is set again for each row, and every row must leave its file's "old" content in
  // place.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    server.Set(row.path, Ok(row.body));
    DownloadProgress progress;
    const auto outcome = DownloadElementFiles(row.kind, install, endpoints, {}, progress, nullptr, limits);
    EXPECT_FALSE(outcome.replaced);
    ASSERT_GE(outcome.results.size(), 1u);
    // For asteroids only the first file is checked here. The second path has no reply set, so it
    // fails on its own.
    EXPECT_EQ(outcome.results[0], DownloadResult::Rejected);
    EXPECT_EQ(File(row.file), Old(row.file));
  }
}

// A reply whose comet line stops before the magnitude fields is a comet
// without magnitudes: the reply check reads only the line and takes it.
TEST_F(ElementDownloadTest, ACometLineWithoutMagnitudesIsTaken) {
  // The fixture is a whole HTTP reply. The body is what follows the first blank line, and the
  // server sends it again with its own headers.
  const std::string reply = Fixture("hostile/comets-reply-112-byte-line.bin");
  const size_t head = reply.find("\r\n\r\n");
  ASSERT_NE(head, std::string::npos);
  const std::string body = reply.substr(head + 4);
  // At 112 bytes the line ends before the magnitude columns, and the file must still be stored
  // byte for byte.
  ASSERT_EQ(body.size(), 112u);
  server.Set("/iau/Ephemerides/Comets/Soft06Cmt.txt", Ok(body));
  DownloadProgress progress;
  const auto outcome = DownloadElementFiles(ElementKind::Comets, install, endpoints, {}, progress, nullptr, limits);
  EXPECT_TRUE(outcome.replaced);
  EXPECT_EQ(File("cometes2.dat"), body);
}

// A reply that arrives whole but cannot be kept on the disk (a full disk: the
// file size limit stands in for it here; a folder in the file's place) says
// which file and why, not that the connection failed; the old file and no
// temporary file remain.
TEST_F(ElementDownloadTest, AFileThatCannotBeSavedSaysWhy) {
  server.Set("/iau/Ephemerides/Comets/Soft06Cmt.txt", Ok(Fixture("Soft06Cmt.txt")));
  const std::string target = install + "/donnees/cometes2.dat";
  struct Row {
    const char* what;
    int error;
  };
  // EFBIG comes from a 100-byte RLIMIT_FSIZE, and ignoring SIGXFSZ makes the write fail with that
  // error rather than end the process. EISDIR comes from a folder, with an entry inside it,
  // standing where the file goes.
  for (const Row& row : {Row{"disk full", EFBIG}, Row{"a folder in its place", EISDIR}}) {
    SCOPED_TRACE(row.what);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    void (*savedSignal)(int) = ::signal(SIGXFSZ, SIG_IGN);
    if (row.error == EFBIG) {
      rlimit small = saved;
      small.rlim_cur = 100;
      ::setrlimit(RLIMIT_FSIZE, &small);
    } else {
      fs::remove(target);
      fs::create_directories(target + "/kept");
    }
    DownloadProgress progress;
    const auto outcome = DownloadElementFiles(ElementKind::Comets, install, endpoints, {}, progress, nullptr, limits);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, savedSignal);
    ASSERT_EQ(outcome.results.size(), 1u);
    EXPECT_EQ(outcome.results[0], DownloadResult::CannotSave);
    EXPECT_FALSE(outcome.replaced);
    // Both paths are normalised, so a doubled or trailing slash from TempDir cannot make equal
    // paths compare unequal.
    EXPECT_EQ(fs::path(outcome.unsavedFile).lexically_normal(), fs::path(target).lexically_normal());
    EXPECT_EQ(outcome.saveProblem, ErrorWords(row.error));
    EXPECT_EQ(ElementSaveFailedMessage(outcome.unsavedFile, outcome.saveProblem),
              "The file " + outcome.unsavedFile + " could not be saved (" + ErrorWords(row.error) +
                  ").\r\nThe previous elements are kept.");
    if (row.error == EFBIG) EXPECT_EQ(File("cometes2.dat"), Old("cometes2.dat"));
    else EXPECT_TRUE(fs::is_directory(target + "/kept"));
    // A name holding ".part-" would be a temporary file left behind by the failed save.
    for (const auto& entry : fs::directory_iterator(install + "/donnees"))
      EXPECT_EQ(entry.path().filename().string().find(".part-"), std::string::npos) << entry.path();
  }
}

// Stop is requested before the call while the first reply is held. The kind must then end after
// that one file, without ever asking for the second.
TEST_F(ElementDownloadTest, StopEndsTheKindAndNoHostMeansNoConnection) {
  HttpTestServer::Reply held = Ok(Fixture("Soft06Bright.txt"));
  held.hold = true;
  server.Set("/iau/Ephemerides/Bright/2009/Soft06Bright.txt", held);
  server.Set("/iau/Ephemerides/Unusual/Soft06Unusual.txt", Ok(Fixture("Soft06Unusual.txt")));
  DownloadProgress progress;
  progress.stopRequested = true;
  auto outcome = DownloadElementFiles(ElementKind::Asteroids, install, endpoints, {}, progress, nullptr, limits);
  EXPECT_TRUE(outcome.stopped);
  EXPECT_FALSE(outcome.replaced);
  EXPECT_EQ(outcome.results.size(), 1u);
  EXPECT_EQ(server.RequestCount("/iau/Ephemerides/Unusual/Soft06Unusual.txt"), 0);
  EXPECT_EQ(File("asteroides2.dat"), Old("asteroides2.dat"));

  // The copy differs only in an empty satellite host, which must give BadUrl without touching the
  // old file.
  Endpoints none = endpoints;
  none.satelliteHost.clear();
  DownloadProgress fresh;
  outcome = DownloadElementFiles(ElementKind::Satellites, install, none, {}, fresh, nullptr, limits);
  ASSERT_EQ(outcome.results.size(), 1u);
  EXPECT_EQ(outcome.results[0], DownloadResult::BadUrl);
  EXPECT_EQ(File("satellites.dat"), Old("satellites.dat"));
}

TEST(ElementMessages, CountsAndStepTexts) {
  // Comet and asteroid counts appear right-aligned in four columns after one space: 812 gets two
  // spaces, 1203 gets one. For satellites the count of 0 gives a text with no number.
  EXPECT_EQ(ElementSuccessMessage(ElementKind::Comets, 812),
            "This operation is successful.\r\nThe database contains  812 comets now.");
  EXPECT_EQ(ElementSuccessMessage(ElementKind::Asteroids, 1203),
            "This operation is successful.\r\nThe database contains 1203 asteroids now.");
  EXPECT_EQ(ElementSuccessMessage(ElementKind::Satellites, 0),
            "This operation is successful.\r\nThe database contains new satellites elements.");
  // What the files held beyond the 999 records kept is told.
  EXPECT_EQ(ElementSuccessMessage(ElementKind::Asteroids, 1002, 27318, true),
            "This operation is successful.\r\nThe database contains 1002 asteroids now.\r\nMore than 27318 asteroids "
            "of the files could not be kept: the database takes at most 999 asteroids from its files.");
  EXPECT_EQ(ElementSuccessMessage(ElementKind::Asteroids, 1002, 1),
            "This operation is successful.\r\nThe database contains 1002 asteroids now.\r\n1 asteroid of the files "
            "could not be kept: the database takes at most 999 asteroids from its files.");
  // The trailing spaces belong to the step texts, and their length differs from one text to the
  // other.
  EXPECT_EQ(std::string(ElementRequestText(ElementKind::Comets)), "Request comets' elements..." + std::string(29, ' '));
  EXPECT_EQ(std::string(ElementDownloadText(ElementKind::Asteroids)),
            "Download asteroids' elements..." + std::string(33, ' '));
}

TEST(EndpointsFile, ReplacesTheNamedHostsOnly) {
  const std::string path = ::testing::TempDir() + "/endpoints.txt";
  // The file mixes a comment, a CRLF line end, a line with no '=' and an unknown key. Only the two
  // known keys may change e.
  std::ofstream(path) << "# test hosts\nminorPlanetHost=127.0.0.1:8080\nsurveyHost2=127.0.0.1:9\r\nbogus\nunknown=x\n";
  Endpoints e;
  ASSERT_TRUE(LoadEndpoints(path, e));
  EXPECT_EQ(e.minorPlanetHost, "127.0.0.1:8080");
  // surveyHost2 sets index 1 of surveyHost, while index 0 keeps its default.
  EXPECT_EQ(e.surveyHost[1], "127.0.0.1:9");
  EXPECT_EQ(e.surveyHost[0], "archive.stsci.edu");
  EXPECT_EQ(e.satelliteHost, "www.amsat.org");
  // A missing file returns false, and e keeps the values loaded above.
  EXPECT_FALSE(LoadEndpoints(path + ".missing", e));
}

}  // namespace
