// The start-up removes the working files that a killed tile download, tile
// save or screenshot save left, once their writer is gone: only names the
// program makes, never a file still locked by a copy of the program at
// work, never a person's file of a look-alike name, a link or a folder.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <thread>

#include "../net/HttpTestServer.h"
#include "Image.h"
#include "SurveyTiles.h"
#include "ViewTestSupport.h"

namespace {

using namespace viewtest;

std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// What a folder holds: each name with its kind.
std::map<std::string, std::string> Entries(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& e : fs::directory_iterator(folder)) {
    const fs::file_status st = e.symlink_status();
    entries[e.path().filename().string()] = fs::is_symlink(st)     ? "link"
                                            : fs::is_regular_file(st) ? "file"
                                            : fs::is_directory(st)    ? "folder"
                                                                      : "other";
  }
  return entries;
}

class LeftWorkingFiles : public AppView {
 protected:
  void SetUp() override {
    AppView::SetUp();
    fs::create_directories(cache);
  }
  void TearDown() override {
    for (int fd : locks) ::close(fd);
    AppView::TearDown();
  }
  // A file a copy of the program is still writing: locked as its writer
  // locks it, for as long as the test runs.
  void Locked(const fs::path& path) {
    WriteBytes(path, "still being written");
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    locks.push_back(fd);
  }
  const fs::path cache = folder.root / "cache" / "DSS";
  std::vector<int> locks;
};

TEST_F(LeftWorkingFiles, GoAtStartOnlyWhenTheProgramsOwnAndUnlocked) {
  WriteBytes(folder.root / "diary.txt", "a person's own file");
  struct Row {
    fs::path path;
    enum { kLeft, kLocked, kPersonal, kLink, kFolder } kind;
    bool goes;
  };
  const fs::path& c = cache;
  const fs::path& i = folder.root;
  const std::vector<Row> rows = {
      // A download's file, a save's temporary, and what earlier versions
      // left (a save under ".jpg.part" first, and that save's temporary).
      {c / "temp-15000-1200-3-1-1.gif", Row::kLeft, true},
      {c / "temp-00530-0015-1-2-1.gif", Row::kLeft, true},
      {c / "15000-1200-3-1-1.jpg.part-a1B2c3", Row::kLeft, true},
      {c / "35959+8959-3-1-2.jpg.part-Zz9y8x", Row::kLeft, true},
      {c / "15000-1200-3-1-1.jpg.part.part-q1w2e3", Row::kLeft, true},
      {c / "15300-1200-3-1-1.jpg.part", Row::kLeft, true},
      {i / "Screenshot0.bmp.part-AbC123", Row::kLeft, true},
      {i / "Screenshot12.bmp.part-k3j4h5", Row::kLeft, true},
      // A copy of the program at work on them.
      {c / "temp-15100-1200-3-1-1.gif", Row::kLocked, false},
      {c / "15200-1200-3-1-1.jpg.part-QwErTy", Row::kLocked, false},
      {i / "Screenshot1.bmp.part-XyZ789", Row::kLocked, false},
      // Tiles and screenshots themselves.
      {c / "15000-1200-3-1-1.jpg", Row::kPersonal, false},
      {i / "Screenshot0.bmp", Row::kPersonal, false},
      // Names a person could have given.
      {c / "temp-holiday.gif", Row::kPersonal, false},
      {c / "temp-15000-1200-3-1-1.gif.txt", Row::kPersonal, false},
      {c / "temp-15000-1200-3-1-1.jpg", Row::kPersonal, false},
      {c / "notes.part-abc123", Row::kPersonal, false},
      {c / "my.jpg.part", Row::kPersonal, false},
      {c / "15000-1200-3-1-1.jpg.part-abc12", Row::kPersonal, false},
      {c / "15000-1200-3-1-1.png.part-abc123", Row::kPersonal, false},
      {c / "15000-1200-3-1-1.jpg.bak", Row::kPersonal, false},
      {c / "1500-1200-3-1-1.jpg.part", Row::kPersonal, false},
      {i / "MyScreenshot2.bmp.part-abc123", Row::kPersonal, false},
      {i / "Screenshot2.png.part-abc123", Row::kPersonal, false},
      {i / "screenshot3.bmp.part-abc123", Row::kPersonal, false},
      {i / "Screenshot.bmp.part-abc123", Row::kPersonal, false},
      {i / "ScreenshotX.bmp.part-abc123", Row::kPersonal, false},
      {i / "Screenshot4.bmp.part-abc1234", Row::kPersonal, false},
      {i / "Screenshot4.bmp.part", Row::kPersonal, false},
      {i / "notes.ini.part-abc12", Row::kPersonal, false},
      // Not files: a link (to a person's file) and a folder of such names.
      {c / "temp-15400-1200-3-1-1.gif", Row::kLink, false},
      {c / "15400-1200-3-1-1.jpg.part-abc123", Row::kLink, false},
      {i / "Screenshot5.bmp.part-abc123", Row::kLink, false},
      {c / "15500-1200-3-1-1.jpg.part", Row::kFolder, false},
      {c / "temp-15500-1200-3-1-1.gif", Row::kFolder, false},
  };
  for (const Row& row : rows) {
    switch (row.kind) {
      case Row::kLeft:
      case Row::kPersonal: WriteBytes(row.path, "bytes"); break;
      case Row::kLocked: Locked(row.path); break;
      case Row::kLink: fs::create_symlink(folder.root / "diary.txt", row.path); break;
      case Row::kFolder: fs::create_directory(row.path); break;
    }
  }
  const auto before = std::make_pair(Entries(cache), Entries(folder.root));

  SkyView view(folder.root);
  view.RemoveLeftTemporaryFiles();
  const auto after = std::make_pair(Entries(cache), Entries(folder.root));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path.filename().string());
    const auto& was = row.path.parent_path() == cache ? before.first : before.second;
    const auto& is = row.path.parent_path() == cache ? after.first : after.second;
    const std::string name = row.path.filename().string();
    ASSERT_EQ(was.count(name), 1u);
    EXPECT_EQ(is.count(name), row.goes ? 0u : 1u) << (row.goes ? "was left" : "was removed");
    if (!row.goes && is.count(name)) EXPECT_EQ(is.at(name), was.at(name));
  }
  // Nothing else in either folder changed.
  auto others = [&](std::map<std::string, std::string> entries, const fs::path& where) {
    for (const Row& row : rows)
      if (row.path.parent_path() == where) entries.erase(row.path.filename().string());
    return entries;
  };
  EXPECT_EQ(others(after.first, cache), others(before.first, cache));
  EXPECT_EQ(others(after.second, folder.root), others(before.second, folder.root));
  EXPECT_EQ(FileBytes(folder.root / "diary.txt"), "a person's own file");
  EXPECT_EQ(FileBytes(cache / "temp-15100-1200-3-1-1.gif"), "still being written");
}

// A listener that accepts nothing: enough for the connection test.
class Listener {
 public:
  Listener() {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 64);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~Listener() { ::close(fd); }
  int fd;
  int port;
};

// A picture of fine detail that repeats every 8 pixels: small as a GIF
// (the repeats cost little), large as a JPEG (every block is all detail).
CImage& Detailed(CImage& image) {
  constexpr int kSide = 256;
  std::vector<uint8_t> dib = imaging::NewDib(kSide, kSide, 8, 256);
  for (int i = 0; i < 256; ++i) std::memset(dib.data() + 40 + 4 * i, i, 3);
  uint8_t block[8][8];
  uint32_t seed = 7;
  for (auto& row : block)
    for (uint8_t& v : row) {
      seed = seed * 1664525u + 1013904223u;
      v = (seed >> 24) & 1 ? 255 : 0;
    }
  const size_t stride = imaging::StrideOf(8, kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) dib[40 + 1024 + y * stride + x] = block[y % 8][x % 8];
  image.Attach(std::move(dib), CImage::kGrey256);
  return image;
}

// Runs `work` in a child that the system ends as one of its files passes
// `limit` bytes, in the middle of a save; true when it was ended so.
bool KilledAtLimit(rlim_t limit, const std::function<void()>& work) {
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child == 0) {
    ::prctl(PR_SET_DUMPABLE, 0);  // no core file
    ::signal(SIGXFSZ, SIG_DFL);
    const rlimit l{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &l);
    work();
    ::_exit(0);
  }
  int status = 0;
  const bool killed =
      child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ;
  if (!killed) ADD_FAILURE() << "the child was not ended at the limit: status " << status;
  return killed;
}

// A tile save and a screenshot save killed midway: the next start removes
// what they left, and the tile is then fetched and kept as if never tried.
TEST_F(LeftWorkingFiles, ThoseOfKilledSavesGoAtTheNextStart) {
  Listener listener;
  HttpTestServer http;
  SetDssConnectionTest({"127.0.0.1", static_cast<INTERNET_PORT>(listener.port)});
  SetDssBackoff(0, 0);
  // An earlier view's end stopped the downloads of its run.
  g_stopDownloadThreads = false;
  DssTileRequest tile;
  tile.rightAscension = 150.0;
  tile.declination = -12.0;
  tile.server = 1;
  tile.installFolder = folder.root.string();
  tile.host = http.Host();
  const std::string url = DssTileUrl(tile.host, 1, tile.rightAscension, tile.declination, 1, 1);
  std::string path;
  for (char ch : url.substr(url.find('/', 7))) path += ch == ' ' ? std::string("%20") : std::string(1, ch);
  CImage picture;
  ASSERT_TRUE(Detailed(picture).Save((folder.root / "answer.gif").c_str(), CImage::kFormatGif));
  HttpTestServer::Reply answer;
  answer.body = FileBytes(folder.root / "answer.gif");
  answer.contentType = "image/gif";
  fs::remove(folder.root / "answer.gif");
  http.Set(path, answer);
  // The tile as it is kept, for its size.
  CImage kept;
  ASSERT_TRUE(PrepareSurveyTile(kept, reinterpret_cast<const uint8_t*>(answer.body.data()), answer.body.size(), false));
  ASSERT_TRUE(kept.Save((folder.root / "kept.jpg").c_str(), CImage::kFormatJpeg, 75));
  const uintmax_t keptSize = fs::file_size(folder.root / "kept.jpg");
  fs::remove(folder.root / "kept.jpg");
  ASSERT_GT(keptSize, answer.body.size() + 4096) << "the kept tile must be larger than the answer";

  ASSERT_TRUE(KilledAtLimit((answer.body.size() + keptSize) / 2, [&] { DownloadDssTile(0, tile); }));
  const std::string name = DssTileName(tile.rightAscension, tile.declination, 1, 1, 1);
  std::map<std::string, std::string> left = Entries(cache);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left.count("temp-" + name + ".gif"), 1u);
  const std::string saved = left.begin()->first;  // digits sort before "temp-"
  EXPECT_EQ(saved.rfind(name + ".jpg.part-", 0), 0u) << saved;

  CImage screen;
  Detailed(screen);
  const fs::path screenshot = folder.root / "Screenshot0.bmp";
  ASSERT_TRUE(KilledAtLimit(64 * 1024, [&] { screen.Save(screenshot.c_str(), CImage::kFormatBmp); }));
  std::string screenLeft;
  for (const auto& [entry, kind] : Entries(folder.root))
    if (entry.rfind("Screenshot0.bmp.part-", 0) == 0) screenLeft = entry;
  ASSERT_FALSE(screenLeft.empty()) << "the killed screenshot left nothing to test with";

  SkyView view(folder.root);
  view.RemoveLeftTemporaryFiles();
  EXPECT_TRUE(Entries(cache).empty());
  EXPECT_FALSE(fs::exists(folder.root / screenLeft));
  EXPECT_FALSE(fs::exists(screenshot));

  DownloadDssTile(0, tile);
  EXPECT_EQ(Entries(cache), (std::map<std::string, std::string>{{name + ".jpg", "file"}}));
  EXPECT_EQ(http.RequestCount(path), 2);
  SetDssBackoff(2000, 300000);
}


// Another copy of the program starting while a tile downloads here leaves
// the download's file alone: the download holds it locked until it ends.
TEST_F(LeftWorkingFiles, ADownloadAtWorkIsLeftByTheStartOfAnotherCopy) {
  Listener listener;
  HttpTestServer http;
  SetDssConnectionTest({"127.0.0.1", static_cast<INTERNET_PORT>(listener.port)});
  SetDssBackoff(0, 0);
  g_stopDownloadThreads = false;
  DssTileRequest tile;
  tile.rightAscension = 10.0;
  tile.declination = 45.5;
  tile.server = 1;
  tile.installFolder = folder.root.string();
  tile.host = http.Host();
  const std::string url = DssTileUrl(tile.host, 1, tile.rightAscension, tile.declination, 1, 1);
  std::string path;
  for (char ch : url.substr(url.find('/', 7))) path += ch == ' ' ? std::string("%20") : std::string(1, ch);
  CImage picture;
  ASSERT_TRUE(Detailed(picture).Save((folder.root / "answer.gif").c_str(), CImage::kFormatGif));
  HttpTestServer::Reply answer;
  answer.body = FileBytes(folder.root / "answer.gif");
  answer.contentType = "image/gif";
  answer.hold = true;  // the answer waits until the other copy has started
  fs::remove(folder.root / "answer.gif");
  http.Set(path, answer);
  const std::string name = DssTileName(tile.rightAscension, tile.declination, 1, 1, 1);

  std::thread download([&] { DownloadDssTile(0, tile); });
  // Asked for: the download's file is made and locked by then.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (http.RequestCount(path) == 0 && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(http.RequestCount(path), 1);
  SkyView other(folder.root);
  other.RemoveLeftTemporaryFiles();
  EXPECT_TRUE(fs::exists(cache / ("temp-" + name + ".gif"))) << "the file of a download at work was removed";
  http.Release();
  download.join();
  EXPECT_EQ(Entries(cache), (std::map<std::string, std::string>{{name + ".jpg", "file"}}));
  SetDssBackoff(2000, 300000);
}

}  // namespace
