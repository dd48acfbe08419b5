// Survey tiles: cache names, the three queries, the slot downloads against a
// server of the test's own, and the slots freed on every way out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "../support/FolderOpenCounter.h"
#include "HttpTestServer.h"
#include "../support/MadeJpeg.h"
#include "../support/ScanBombJpeg.h"
#include "Image.h"
#include "JpegRead.h"
#include "SurveyTiles.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A survey answer of the given format, from a colourful picture.
std::string Picture(int format, int width = 64, int height = 48) {
  CImage image;
  image.Attach(imaging::NewDib(width, height, 24, 0), CImage::kColor24Bit);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.SetPixel(y, nullptr, x, ((x * 4) << 16) | ((y * 5) << 8) | 0x40);
  if (format == CImage::kFormatGif) image.SetColorType(CImage::kColor256, false);
  const std::string path = ::testing::TempDir() + "/picture.tmp";
  EXPECT_TRUE(image.Save(path.c_str(), format, 90));
  const std::string bytes = ReadAll(path);
  fs::remove(path);
  return bytes;
}

// A JPEG of one grey level.
std::string GreyJpeg(int width, int height) {
  std::vector<uint8_t> dib = imaging::NewDib(width, height, 8, 256);
  for (int i = 0; i < 256; ++i) std::memset(dib.data() + 40 + 4 * i, i, 3);
  std::memset(dib.data() + 40 + 1024, 60, dib.size() - 40 - 1024);
  CImage image;
  EXPECT_TRUE(image.Attach(std::move(dib), CImage::kGrey256));
  const std::string path = ::testing::TempDir() + "/grey.tmp";
  EXPECT_TRUE(image.Save(path.c_str(), CImage::kFormatJpeg, 75));
  const std::string bytes = ReadAll(path);
  fs::remove(path);
  return bytes;
}

// A listener that accepts nothing: enough for the connection test.
class Listener {
 public:
  Listener() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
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

class SurveyTileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install = ::testing::TempDir() + "/dss-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(install + "/cache/DSS");
    g_stopDownloadThreads = false;
    g_dssInternetAvailable = true;
    for (auto& f : g_dssThreadFree) f = true;
    SetDssConnectionTest({"127.0.0.1", static_cast<INTERNET_PORT>(listener.port)});
    InternetLimits limits;
    // Far beyond what a loaded machine needs: a held reply waits for its
    // release, however slowly the test gets there.
    limits.connectTimeoutMs = 60000;
    limits.lowSpeedSeconds = 120;
    limits.maxBytes = 1 << 20;
    SetDssLimits(limits);
    SetDssBackoff(0, 0);  // each test sees every answer; the pauses have a test of their own
    std::string said;
    while (TakeDssTileRefusal(said)) {
    }
  }
  void TearDown() override {
    g_stopDownloadThreads = false;
    g_dssCacheUnusable = false;
    std::string ignored;
    TakeDssCacheComplaint(ignored);
    SetDssBackoff(2000, 300000);
  }

  DssTileRequest Request(double ra, double dec, int server = 1, int type = 1, int option = 1) const {
    DssTileRequest r;
    r.rightAscension = ra;
    r.declination = dec;
    r.server = static_cast<char>(server);
    r.imageType = static_cast<char>(type);
    r.option = static_cast<char>(option);
    r.installFolder = install;
    r.host = http.Host();
    return r;
  }
  std::string PathOf(const DssTileRequest& r) const {
    std::string url = DssTileUrl(r.host, r.server, r.rightAscension, r.declination, r.imageType, r.option);
    url = url.substr(url.find('/', 7));
    std::string encoded;
    for (char c : url) encoded += c == ' ' ? std::string("%20") : std::string(1, c);
    return encoded;
  }
  std::string Cached(const DssTileRequest& r) const {
    return install + "/cache/DSS/" + DssTileName(r.rightAscension, r.declination, r.server, r.imageType, r.option) +
           ".jpg";
  }
  std::string Temporary(const DssTileRequest& r) const {
    return install + "/cache/DSS/temp-" +
           DssTileName(r.rightAscension, r.declination, r.server, r.imageType, r.option) + ".gif";
  }
  // The slots run in the idle class, which a machine loaded with other
  // work starves for as long as it is loaded: the waits end at a bound only
  // a hang reaches.
  static void WaitUntil(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (!done() && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  static bool WaitFree(int slot) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (!g_dssThreadFree[slot] && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return g_dssThreadFree[slot];
  }

  Listener listener;
  HttpTestServer http;
  std::string install;
};

TEST(SurveyTileNames, FollowTheCacheFormat) {
  struct Row {
    double ra, dec;
    int server, type, option;
    const char* name;
  };
  const Row rows[] = {
      {150.0, -12.0, 3, 1, 1, "15000-1200-3-1-1"},
      {5.5, -0.25, 1, 2, 1, "00530-0015-1-2-1"},
      {359.0, 45.0, 3, 1, 3, "35900+4500-3-1-2"},  // false colour
      {12.0, 7.0, 2, 1, 3, "01200+0700-2-1-1"},    // option 3 counts only on server 3
      {0.0, -3.0, 1, 1, 1, "00000-0300-1-1-1"},
  };
  for (const Row& r : rows) EXPECT_EQ(DssTileName(r.ra, r.dec, r.server, r.type, r.option), r.name);
}

TEST(SurveyTileQueries, AreTheDesignedOnesExactly) {
  EXPECT_EQ(DssTileUrl("h1", 1, 150.0, -12.0, 1, 1),
            "http://h1/cgi-bin/dss_search?v=1&r=150.00000000&d=-12.00000000&e=J2000&h=60.00&w=58.58&f=gif&c=none"
            "&fov=NONE&v3=");
  EXPECT_EQ(DssTileUrl("h1", 1, 150.0, -12.0, 2, 1),
            "http://h1/cgi-bin/dss_search?v=phase2_gsc1&r=150.00000000&d=-12.00000000&e=J2000&h=60.00&w=58.58&f=gif"
            "&c=none&fov=NONE&v3=");
  EXPECT_EQ(DssTileUrl("h2", 2, 150.0, -12.0, 1, 1),
            "http://h2/dss/dss?ra= 150.00000&dec= -12.00000&equinox=J2000&x=58.58&y=60.00&Sky-Survey=DSS1"
            "&mime-type=download-gif");
  EXPECT_EQ(DssTileUrl("h3", 3, 150.0, -12.0, 1, 3),
            "http://h3/cgi-bin/images?Survey=dss2r&coordinates=J2000&position= 150.00000, -12.00000&size=0.97630,1.0"
            "&pixels= 1953,2000&scaling=linear&lut=Fire&Return=JPEG");
  EXPECT_EQ(DssTileUrl("h3", 3, 150.0, -12.0, 1, 1),
            "http://h3/cgi-bin/images?Survey=dss2r&coordinates=J2000&position= 150.00000, -12.00000&size=0.97630,1.0"
            "&pixels= 1953,2000&scaling=linear&Return=JPEG");
  EXPECT_EQ(DssTileUrl("", 1, 150.0, -12.0, 1, 1), "");
  EXPECT_EQ(DssTileUrl("h", 4, 150.0, -12.0, 1, 1), "");
}

TEST_F(SurveyTileTest, GifAnswersBecomeGreyJpegsAndFalseColourStaysColour) {
  const DssTileRequest grey = Request(150.0, -12.0, 1, 1, 1);
  const DssTileRequest colour = Request(151.0, -12.0, 3, 1, 3);
  HttpTestServer::Reply gif;
  gif.body = Picture(CImage::kFormatGif);
  gif.contentType = "image/gif";
  HttpTestServer::Reply jpeg;
  jpeg.body = Picture(CImage::kFormatJpeg);
  jpeg.contentType = "image/jpeg";
  http.Set(PathOf(grey), gif);
  http.Set(PathOf(colour), jpeg);
  DownloadDssTile(0, grey);
  DownloadDssTile(1, colour);
  for (const auto& [request, bits] : {std::pair{grey, 8}, std::pair{colour, 24}}) {
    SCOPED_TRACE(Cached(request));
    CImage image;
    ASSERT_TRUE(image.Load(Cached(request).c_str()));
    EXPECT_EQ(image.GetFormat(), CImage::kFormatJpeg);
    EXPECT_EQ(image.GetBitCount(), bits);
    EXPECT_FALSE(fs::exists(Temporary(request)));
  }
  EXPECT_EQ(http.RequestCount(PathOf(grey)), 1);
  // A tile in the cache is not fetched again.
  DownloadDssTile(0, grey);
  EXPECT_EQ(http.RequestCount(PathOf(grey)), 1);
}

// In a long-used cache the slot downloads look their tile and its temporary
// file up by their exact names: fetching a tile reads no folder.
TEST_F(SurveyTileTest, ALongUsedCacheIsNotReadToFetchATile) {
  for (int ra = 0; ra < 360; ++ra)
    for (int dec = 20; dec < 30; ++dec) std::ofstream(install + "/cache/DSS/" + DssTileName(ra, dec, 1, 1, 1) + ".jpg");
  const DssTileRequest request = Request(150.0, -12.0, 1, 1, 1);
  HttpTestServer::Reply gif;
  gif.body = Picture(CImage::kFormatGif);
  gif.contentType = "image/gif";
  http.Set(PathOf(request), gif);
  FolderOpenCounter opens(install + "/cache/DSS");
  ASSERT_TRUE(opens.Watching());
  DownloadDssTile(0, request);
  EXPECT_TRUE(fs::exists(Cached(request)));
  EXPECT_FALSE(fs::exists(Temporary(request)));
  DownloadDssTile(0, request);  // cached: nothing more to do
  EXPECT_EQ(http.RequestCount(PathOf(request)), 1);
  EXPECT_EQ(opens.Take(), 0) << "the cache folder was read";
}

TEST_F(SurveyTileTest, AnInstallFolderOfAnyLengthGetsItsTiles) {
  // Well past the hundred characters a fixed block would hold.
  install += "/" + std::string(60, 'a') + "/" + std::string(60, 'b') + "/" + std::string(60, 'c');
  ASSERT_GT(install.size(), 200u);
  fs::create_directories(install + "/cache/DSS");
  const DssTileRequest r = Request(83.0, -5.0);
  EXPECT_EQ(r.installFolder, install);
  HttpTestServer::Reply gif;
  gif.body = Picture(CImage::kFormatGif);
  http.Set(PathOf(r), gif);
  ASSERT_TRUE(StartDssTileThread(0, r));
  EXPECT_TRUE(WaitFree(0));
  EXPECT_EQ(http.RequestCount(PathOf(r)), 1);
  EXPECT_TRUE(fs::exists(Cached(r)));
}

TEST_F(SurveyTileTest, AnswersOfAHundredBytesOrLessMakeNoImage) {
  // The smallest GIF: one pixel of a two-colour palette (35 bytes).
  const unsigned char gif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00,
                               0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0x2c, 0x00, 0x00, 0x00, 0x00,
                               0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};
  const std::string small(reinterpret_cast<const char*>(gif), sizeof gif);
  struct Row {
    double ra;
    size_t size;
    bool image;
  };
  for (const Row& row : {Row{10.0, 100, false}, Row{11.0, 101, true}}) {
    SCOPED_TRACE(row.size);
    const DssTileRequest r = Request(row.ra, 20.0);
    HttpTestServer::Reply reply;
    reply.body = small + std::string(row.size - small.size(), '\0');
    http.Set(PathOf(r), reply);
    DownloadDssTile(2, r);
    EXPECT_EQ(fs::exists(Cached(r)), row.image);
    // The tiny answer's temporary file blocks the tile until the next start.
    EXPECT_EQ(fs::exists(Temporary(r)), !row.image);
    EXPECT_TRUE(g_dssThreadFree[2]);
  }
}

TEST_F(SurveyTileTest, OneTileOnTwoSlotsIsFetchedOnce) {
  const DssTileRequest r = Request(40.0, 10.0);
  HttpTestServer::Reply held;
  held.body = Picture(CImage::kFormatGif);
  held.hold = true;
  http.Set(PathOf(r), held);
  ASSERT_TRUE(StartDssTileThread(0, r));
  WaitUntil([&] { return http.RequestCount(PathOf(r)) > 0; });
  ASSERT_TRUE(StartDssTileThread(1, r));
  EXPECT_TRUE(WaitFree(1));
  EXPECT_FALSE(g_dssThreadFree[0]);
  http.Release();
  EXPECT_TRUE(WaitFree(0));
  EXPECT_EQ(http.RequestCount(PathOf(r)), 1);
  EXPECT_TRUE(fs::exists(Cached(r)));
}

TEST_F(SurveyTileTest, ThreeSlotsNeverOpenMoreThanThreeConnections) {
  HttpTestServer::Reply held;
  held.body = Picture(CImage::kFormatGif);
  held.hold = true;
  std::vector<DssTileRequest> requests;
  for (int i = 0; i < 9; ++i) {
    requests.push_back(Request(60.0 + i, 5.0));
    http.Set(PathOf(requests.back()), held);
  }
  // The caller's rule: a slot takes a request only while it is free.
  size_t next = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
  while (next < requests.size() && std::chrono::steady_clock::now() < deadline) {
    for (int slot = 0; slot < 3 && next < requests.size(); ++slot)
      if (g_dssThreadFree[slot]) ASSERT_TRUE(StartDssTileThread(slot, requests[next++]));
    if (http.OpenNow() >= 3) http.Release();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  http.Release();
  for (int slot = 0; slot < 3; ++slot) EXPECT_TRUE(WaitFree(slot));
  EXPECT_LE(http.MostOpenAtOnce(), 3);
  for (const auto& r : requests) EXPECT_TRUE(fs::exists(Cached(r))) << Cached(r);
}

TEST_F(SurveyTileTest, EveryFailureFreesTheSlotAndLeavesNoPicture) {
  struct Row {
    const char* name;
    std::function<void(DssTileRequest&)> prepare;
    bool temporaryKept;
  };
  HttpTestServer::Reply drop;
  drop.body = Picture(CImage::kFormatGif);
  drop.dropAfter = 150;
  HttpTestServer::Reply garbage;
  garbage.body = std::string(5000, 'g');
  const std::vector<Row> rows = {
      {"404", [](DssTileRequest&) {}, true},
      {"drop", [&](DssTileRequest& r) { http.Set(PathOf(r), drop); }, false},
      {"not a picture", [&](DssTileRequest& r) { http.Set(PathOf(r), garbage); }, false},
      {"no host", [](DssTileRequest& r) { r.host.clear(); }, false},
      {"empty cached file", [&](DssTileRequest& r) { std::ofstream(Cached(r)); }, false},
  };
  double ra = 100.0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DssTileRequest r = Request(ra++, -30.0);
    row.prepare(r);
    DownloadDssTile(1, r);
    EXPECT_TRUE(g_dssThreadFree[1]);
    EXPECT_FALSE(fs::exists(Cached(r)));
    EXPECT_EQ(fs::exists(Temporary(r)), row.temporaryKept);
  }
  // No internet: the scene stops marking busy tiles.
  SetDssConnectionTest({"127.0.0.1", 1});
  DssTileRequest r = Request(ra++, -30.0);
  DownloadDssTile(1, r);
  EXPECT_TRUE(g_dssThreadFree[1]);
  EXPECT_FALSE(g_dssInternetAvailable);
  EXPECT_EQ(http.RequestCount(PathOf(r)), 0);
}

// The pauses run on a clock of the test's own, moved by hand, so that what is
// asked and when does not depend on how fast the machine is.
std::atomic<long long> g_fakeMilliseconds{0};
std::chrono::steady_clock::time_point FakeNow() {
  return std::chrono::steady_clock::time_point(std::chrono::milliseconds(g_fakeMilliseconds.load()));
}

// A server that answers badly is not asked again at once: each failure
// pauses the tile and the server, the pause doubling up to its cap, and the
// server is complained of once. A good answer ends the server's pause.
TEST_F(SurveyTileTest, BadAnswersBackOffPerTileAndServer) {
  SetDssBackoff(200, 800);
  g_fakeMilliseconds = 1000000;
  SetDssClock(FakeNow);
  struct ClockBack {
    ~ClockBack() { SetDssClock(nullptr); }
  } clockBack;
  HttpTestServer::Reply page;
  page.body = "<html><body>" + std::string(400, 'x') + "</body></html>";
  HttpTestServer::Reply cut;
  cut.body = Picture(CImage::kFormatGif);
  cut.dropAfter = 150;
  std::vector<DssTileRequest> tiles;
  for (int i = 0; i < 6; ++i) {
    tiles.push_back(Request(200.0 + i, 12.0));
    http.Set(PathOf(tiles.back()), i % 2 ? cut : page);
  }
  auto requestCount = [&] {
    int n = 0;
    for (const auto& t : tiles) n += http.RequestCount(PathOf(t));
    return n;
  };
  // 3 s of asks every 2 ms over the six tiles, as fast as the caller may
  // ask: only the asks at the ends of the server's pauses of 200, 400, 800
  // and 800 ms reach it, where each of the 1500 would without them.
  std::vector<long long> reached;
  for (int asked = 0; asked < 1500; ++asked) {
    const long long at = g_fakeMilliseconds - 1000000;
    const int before = requestCount();
    DownloadDssTile(0, tiles[asked % tiles.size()]);
    if (requestCount() != before) reached.push_back(at);
    g_fakeMilliseconds += 2;
  }
  EXPECT_EQ(reached, (std::vector<long long>{0, 200, 600, 1400, 2200}));
  std::string host;
  ASSERT_TRUE(TakeDssServerComplaint(host));
  EXPECT_EQ(host, http.Host());
  EXPECT_FALSE(TakeDssServerComplaint(host)) << "told twice";
  for (const auto& t : tiles) EXPECT_FALSE(fs::exists(Cached(t)));

  const DssTileRequest good = Request(220.0, 12.0);
  HttpTestServer::Reply picture;
  picture.body = Picture(CImage::kFormatGif);
  http.Set(PathOf(good), picture);
  // A good tile after the pause: fetched, and the server's pause is over.
  g_fakeMilliseconds += 900;
  DownloadDssTile(0, good);
  EXPECT_TRUE(fs::exists(Cached(good)));
  const DssTileRequest next = Request(221.0, 12.0);
  http.Set(PathOf(next), picture);
  DownloadDssTile(0, next);
  EXPECT_TRUE(fs::exists(Cached(next)));
}

// Answers whose picture claims more pixels than a tile has (a few bytes
// claiming tens of millions, or a real picture over the bound) make no
// cached tile, and count as bad answers: the tile and its server pause.
TEST_F(SurveyTileTest, PicturesClaimingMoreThanATileAreBadAnswers) {
  std::vector<std::string> bodies;
  for (const char* name : {"picture-claims-16384-square.jpg", "tile-os2-bitmap-claims-16384-square.bmp",
                           "tile-pcx-1bit-claims-42-megapixels.pcx", "tile-bmp-rle8-claims-64-megapixels.bmp"})
    bodies.push_back(ReadAll(std::string(NUVARINE_TEST_DATA) + "/hostile/" + name));
  // A true picture just over the bound, all one grey: a small file.
  bodies.push_back(GreyJpeg(4097, 2048));
  ASSERT_LT(bodies.back().size(), 1u << 20);
  SetDssBackoff(200, 800);
  g_fakeMilliseconds = 5000000;
  SetDssClock(FakeNow);
  struct ClockBack {
    ~ClockBack() { SetDssClock(nullptr); }
  } clockBack;
  double ra = 300.0;
  for (const std::string& body : bodies) {
    SCOPED_TRACE(ra);
    ASSERT_GT(body.size(), 100u);
    const DssTileRequest r = Request(ra++, 40.0, 3);
    HttpTestServer::Reply reply;
    reply.body = body;
    http.Set(PathOf(r), reply);
    DownloadDssTile(2, r);
    EXPECT_TRUE(g_dssThreadFree[2]);
    EXPECT_EQ(http.RequestCount(PathOf(r)), 1);
    EXPECT_FALSE(fs::exists(Cached(r)));
    EXPECT_FALSE(fs::exists(Temporary(r)));
    // Asked again at once: the pause keeps it from the server.
    DownloadDssTile(2, r);
    EXPECT_EQ(http.RequestCount(PathOf(r)), 1);
    g_fakeMilliseconds += 1000;
  }
  // A picture at the bound is a tile.
  const DssTileRequest r = Request(ra, 40.0, 3);
  HttpTestServer::Reply reply;
  reply.body = GreyJpeg(4096, 2048);
  http.Set(PathOf(r), reply);
  DownloadDssTile(2, r);
  CImage back;
  ASSERT_TRUE(back.Load(Cached(r).c_str()));
  EXPECT_EQ(back.GetWidth(), 4096);
  EXPECT_EQ(back.GetHeight(), 2048);
}

// Answers that are no whole picture make no cached tile: an RLE bitmap of
// nothing but skips, a GIF whose codes end early, a progressive JPEG whose
// scans stop early, a sequential colour JPEG without its colour scans, a
// run-length TGA cut short, a PCX whose lines are shorter than its width;
// and JPEGs of far more work than a tile needs (too many scans, or scans
// over a tile-sized picture beyond the budget), and one of a kind not
// supported.
TEST_F(SurveyTileTest, PicturesWithPixelsNotGivenOrTooManyScansAreBadAnswers) {
  auto bytes = [](const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); };
  std::vector<std::pair<std::string, std::string>> bodies;
  {
    // 4096 x 2048, 8 bits, 256 palette entries: delta escapes only.
    std::vector<uint8_t> b(54 + 1024, 0);
    b[0] = 'B', b[1] = 'M';
    const uint32_t fields[][2] = {{10, 54 + 1024}, {14, 40}, {18, 4096}, {22, 2048}, {30, 1}, {46, 256}};
    for (const auto& f : fields)
      for (int i = 0; i < 4; ++i) b[f[0] + i] = static_cast<uint8_t>(f[1] >> (8 * i));
    b[26] = 1, b[28] = 8;
    for (int i = 0; i < 9; ++i) b.insert(b.end(), {0, 2, 255, 255});
    b.insert(b.end(), {0, 1});
    bodies.emplace_back("rle of skips", bytes(b));
  }
  {
    // 124 x 14336, 4 colours: a clear code, zeros, and the data ends.
    std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a', 124, 0, 0, 56, 0x91, 0, 0};
    for (int i = 0; i < 4; ++i) g.insert(g.end(), {static_cast<uint8_t>(i * 60), 0, 0});
    g.insert(g.end(), {0x2C, 0, 0, 0, 0, 124, 0, 0, 56, 0, 2, 200});
    for (int i = 0; i < 200; ++i) g.push_back(i == 0 ? 4 : 0);
    g.insert(g.end(), {0, 0x3B});
    bodies.emplace_back("gif ending early", bytes(g));
  }
  std::string early = bytes(scanbomb::ScanBombJpeg(4096, 2048, 0)).substr(0, 270);
  early += "\xFF\xD9";
  bodies.emplace_back("progressive stopping early", early);
  bodies.emplace_back("8000 scans", ReadAll(std::string(NUVARINE_TEST_DATA) + "/hostile/picture-progressive-8000-scans.jpg"));
  for (const char* name : {"tile-tga-cut-short.tga", "tile-pcx-line-shorter-than-width.pcx"})
    bodies.emplace_back(name, ReadAll(std::string(NUVARINE_TEST_DATA) + "/hostile/" + name));
  bodies.emplace_back("scans over the budget",
                      bytes(scanbomb::ScanBombJpeg(4096, 2048, imaging::kJpegPassesOverLargest)));
  {
    madejpeg::Options colour;
    colour.width = colour.height = 256;
    colour.components = 3;
    colour.scanPerComponent = true;
    bodies.emplace_back("colour scans missing", bytes(madejpeg::FirstScans(madejpeg::Make(colour), 1)));
    colour.scanPerComponent = false;
    colour.components = 4;
    bodies.emplace_back("cmyk", bytes(madejpeg::Make(colour)));
  }
  double ra = 320.0;
  for (const auto& [name, body] : bodies) {
    SCOPED_TRACE(name);
    ASSERT_GT(body.size(), 100u);
    const DssTileRequest r = Request(ra++, 40.0, 3);
    HttpTestServer::Reply reply;
    reply.body = body;
    http.Set(PathOf(r), reply);
    DownloadDssTile(2, r);
    EXPECT_TRUE(g_dssThreadFree[2]);
    EXPECT_EQ(http.RequestCount(PathOf(r)), 1);
    EXPECT_FALSE(fs::exists(Cached(r)));
    EXPECT_FALSE(fs::exists(Temporary(r)));
  }
}

// An arithmetic-coded answer is refused as a kind not supported in
// downloads, sound or not: nothing in such a file shows that the whole
// picture arrived (a sound picture's uniform last rows, restart intervals
// of nothing and two rows of blocks under any width all end without a
// word). No tile is cached, the cache keeps what it held, and why is left
// once for the sky to say.
TEST_F(SurveyTileTest, ArithmeticCodedAnswersAreRefusedAsNotSupportedAndSaidOnce) {
  const std::string hostile = std::string(NUVARINE_TEST_DATA) + "/hostile/";
  std::vector<std::pair<std::string, std::string>> bodies;
  for (const char* name : {"sound-arithmetic-uniform-last-rows.jpg", "tile-arithmetic-restart-markers-4096x2048.jpg",
                           "tile-arithmetic-two-block-rows-32768x64.jpg",
                           "picture-arithmetic-restart-markers-claims-4096-square.jpg",
                           "picture-arithmetic-389-bytes-claims-4096-square.jpg",
                           "picture-arithmetic-100-scans-claims-16384-square.jpg"})
    bodies.emplace_back(name, ReadAll(hostile + name));
  {
    madejpeg::Options o;
    o.width = 256, o.height = 128;
    o.components = 3;
    o.arithmetic = true;
    const std::vector<uint8_t> sound = madejpeg::Make(o);
    bodies.emplace_back("made sound", std::string(sound.begin(), sound.end()));
  }
  // A tile already in the cache stays as it is.
  const DssTileRequest kept = Request(10.0, 40.0, 3);
  const std::string keptBytes = GreyJpeg(64, 32);
  std::ofstream(Cached(kept), std::ios::binary) << keptBytes;
  double ra = 340.0;
  for (const auto& [name, body] : bodies) {
    SCOPED_TRACE(name);
    ASSERT_GT(body.size(), 100u);
    const DssTileRequest r = Request(ra++, 40.0, 3);
    HttpTestServer::Reply reply;
    reply.body = body;
    http.Set(PathOf(r), reply);
    DownloadDssTile(2, r);
    EXPECT_TRUE(g_dssThreadFree[2]);
    EXPECT_EQ(http.RequestCount(PathOf(r)), 1);
    EXPECT_FALSE(fs::exists(Cached(r)));
    EXPECT_FALSE(fs::exists(Cached(r) + ".part"));
    EXPECT_FALSE(fs::exists(Temporary(r)));
  }
  int files = 0;
  for (const auto& entry : fs::directory_iterator(install + "/cache/DSS")) {
    EXPECT_EQ(entry.path().string(), Cached(kept));
    ++files;
  }
  EXPECT_EQ(files, 1);
  EXPECT_EQ(ReadAll(Cached(kept)), keptBytes);
  std::string said;
  ASSERT_TRUE(TakeDssTileRefusal(said));
  EXPECT_EQ(said, "A sky-survey tile from " + http.Host() +
                      " was not kept: its picture is an arithmetic-coded JPEG, a kind that is not supported in "
                      "downloads (servers and browsers do not use it).");
  EXPECT_FALSE(TakeDssTileRefusal(said)) << "said more than once: " << said;
}

TEST_F(SurveyTileTest, ShutdownEndsHeldTransfersWithinItsWait) {
  HttpTestServer::Reply held;
  held.body = Picture(CImage::kFormatGif);
  held.hold = true;
  std::vector<DssTileRequest> requests;
  for (int slot = 0; slot < 3; ++slot) {
    requests.push_back(Request(200.0 + slot, 0.0));
    http.Set(PathOf(requests.back()), held);
    ASSERT_TRUE(StartDssTileThread(slot, requests.back()));
  }
  WaitUntil([&] { return http.OpenNow() >= 3; });
  // The transfers must see the stop flag and end. The tile threads run in
  // the idle class, which a loaded machine starves for as long as it is
  // loaded, so each pause lasts until the slots are free (within a limit
  // only a transfer that ignores the flag reaches), not 100 ms: the wait
  // then ends at its first poll.
  static int polls;
  polls = 0;
  const auto stopped = std::chrono::steady_clock::now();
  EXPECT_TRUE(StopDssTileThreads([](int) {
    ++polls;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (!(g_dssThreadFree[0] && g_dssThreadFree[1] && g_dssThreadFree[2]) &&
           std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }));
  std::printf("held transfers ended %.3f s after the stop\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count());
  EXPECT_LE(polls, 2);
  for (const auto& r : requests) {
    EXPECT_FALSE(fs::exists(Cached(r)));
    EXPECT_FALSE(fs::exists(Temporary(r)));
  }
}

}  // namespace

// The cache folder removed while the program runs is made again by the next
// download; a plain file in its place keeps every tile out: the reason is
// left once, naming the file, and nothing more is fetched.
TEST_F(SurveyTileTest, ACacheFolderGoneIsMadeAgainAndAFileInItsPlaceIsSaidOnce) {
  const DssTileRequest first = Request(40.0, 10.0);
  HttpTestServer::Reply gif;
  gif.body = Picture(CImage::kFormatGif);
  http.Set(PathOf(first), gif);
  DownloadDssTile(0, first);
  ASSERT_TRUE(fs::exists(Cached(first)));

  // Removed (with the folder above it) under the running program.
  fs::remove_all(install + "/cache");
  const DssTileRequest second = Request(41.0, 10.0);
  http.Set(PathOf(second), gif);
  DownloadDssTile(1, second);
  EXPECT_TRUE(fs::is_directory(install + "/cache/DSS"));
  EXPECT_TRUE(fs::exists(Cached(second)));
  EXPECT_EQ(http.RequestCount(PathOf(second)), 1);
  EXPECT_FALSE(g_dssCacheUnusable);
  std::string reason;
  EXPECT_FALSE(TakeDssCacheComplaint(reason));

  // A plain file where the folder was: it cannot be made.
  fs::remove_all(install + "/cache/DSS");
  std::ofstream(install + "/cache/DSS") << "not a folder";
  const DssTileRequest third = Request(42.0, 10.0);
  http.Set(PathOf(third), gif);
  for (int i = 0; i < 3; ++i) {
    DownloadDssTile(i, third);
    EXPECT_TRUE(g_dssThreadFree[i]);
  }
  EXPECT_TRUE(g_dssCacheUnusable);
  EXPECT_EQ(http.RequestCount(PathOf(third)), 0) << "a tile that cannot be kept is not fetched";
  ASSERT_TRUE(TakeDssCacheComplaint(reason));
  EXPECT_NE(reason.find(fs::path(install).filename().string() + "/cache/DSS is a file"), std::string::npos) << reason;
  EXPECT_FALSE(TakeDssCacheComplaint(reason)) << "said once";
  EXPECT_EQ(ReadAll(install + "/cache/DSS"), "not a folder") << "the file is left as it is";
}

namespace {

// Gives the calling process (a child, single-threaded) a mount namespace of
// its own, where the file systems it mounts are seen by nobody else: empty,
// or why it cannot have one.
std::string OwnMountNamespace() {
  if (::unshare(CLONE_NEWNS) != 0) {
    // Without the right to make one, an unprivileged user may still make
    // one inside a user namespace of its own.
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
      return std::string("the system allows no mount namespace here (") + std::strerror(errno) + ")";
    auto write = [](const char* path, const std::string& text) {
      std::ofstream out(path);
      out << text;
      out.close();
      return !out.fail();
    };
    write("/proc/self/setgroups", "deny");
    if (!write("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
        !write("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n"))
      return "the user namespace cannot map this user";
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::string("the mounts cannot be made private (") + std::strerror(errno) + ")";
  return {};
}

// The system's English words for an error, as the program says them.
std::string Words(int error) {
  std::string text = ::strerrordesc_np(error);
  text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// Fills the file system of `folder` with one file, up to the last page, then
// gives back `pagesLeft` pages of it.
void FillUp(const std::string& folder, int pagesLeft) {
  const std::string filler = folder + "/filler";
  const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  const std::string page(4096, 'f');
  off_t size = 0;
  for (ssize_t n; (n = ::write(fd, page.data(), page.size())) > 0;) size += n;
  EXPECT_EQ(errno, ENOSPC);
  ASSERT_EQ(size % 4096, 0);
  ASSERT_EQ(::ftruncate(fd, size - 4096 * pagesLeft), 0);
  ::close(fd);
}

// The ways our own disk can refuse a tile, and how room comes back.
struct DiskCase {
  const char* name;
  bool ownFileSystem;                 // a small file system mounted on the cache folder
  std::function<void(const std::string& cacheFolder)> makeFull;
  std::function<void(const std::string& cacheFolder)> makeRoom;
  int error;                          // what the write is refused with
};

// One tile server that answers every request rightly; the cache cannot
// take a tile. Run in a child, which the test process waits for.
void RunOnAFullDisk(const DiskCase& c, const std::string& install) {
  const std::string cache = install + "/cache/DSS";
  fs::create_directories(cache);
  if (c.ownFileSystem) {
    const std::string why = OwnMountNamespace();
    if (!why.empty()) {
      std::printf("[  SKIPPED ] %s: %s\n", c.name, why.c_str());
      std::fflush(stdout);
      ::_exit(77);
    }
    ASSERT_EQ(::mount("tmpfs", cache.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k,mode=0755"), 0)
        << std::strerror(errno);
  }
  Listener listener;
  HttpTestServer http;
  SetDssConnectionTest({"127.0.0.1", static_cast<INTERNET_PORT>(listener.port)});
  InternetLimits limits;
  limits.connectTimeoutMs = 60000;
  limits.lowSpeedSeconds = 120;
  limits.maxBytes = 1 << 20;
  SetDssLimits(limits);
  SetDssBackoff(200, 800);
  g_fakeMilliseconds = 1000000;
  SetDssClock(FakeNow);

  HttpTestServer::Reply gif;
  gif.body = Picture(CImage::kFormatGif);
  gif.contentType = "image/gif";
  // The answer fits in the page a full file system is given back, so that
  // the download goes through and the save is refused there.
  ASSERT_LT(gif.body.size(), 4096u);
  ASSERT_GT(gif.body.size(), 1024u);
  std::vector<DssTileRequest> tiles;
  std::vector<std::string> paths;
  for (int i = 0; i < 2; ++i) {
    DssTileRequest r;
    r.rightAscension = 80.0 + i;
    r.declination = 20.0;
    r.server = 1;
    r.installFolder = install;
    r.host = http.Host();
    tiles.push_back(r);
    const std::string url = DssTileUrl(r.host, 1, r.rightAscension, r.declination, 1, 1);
    std::string path;
    for (char ch : url.substr(url.find('/', 7))) path += ch == ' ' ? std::string("%20") : std::string(1, ch);
    paths.push_back(path);
    http.Set(path, gif);
  }
  auto requests = [&] { return http.RequestCount(paths[0]) + http.RequestCount(paths[1]); };
  auto cached = [&](int i) {
    return cache + "/" + DssTileName(tiles[i].rightAscension, tiles[i].declination, 1, 1, 1) + ".jpg";
  };

  c.makeFull(cache);
  const std::set<std::string> full = Names(cache);
  // Asked for every 2 ms for 2 s, as fast as the frames may ask: the
  // cache's pause lets a try through only at its ends (200, 400, 800 and
  // 800 ms), and what it costs is said once.
  std::vector<long long> reached;
  for (int asked = 0; asked < 1000; ++asked) {
    const int before = requests();
    DownloadDssTile(asked % 3, tiles[asked % 2]);
    if (requests() != before) reached.push_back(g_fakeMilliseconds - 1000000);
    g_fakeMilliseconds += 2;
  }
  EXPECT_EQ(reached, (std::vector<long long>{0, 200, 600, 1400}));
  std::string text;
  ASSERT_TRUE(TakeDssCacheWriteProblem(text)) << "the full cache was not said";
  EXPECT_NE(text.find("(" + Words(c.error) + ")"), std::string::npos) << text;
  EXPECT_NE(text.find(cache), std::string::npos) << text;
  EXPECT_FALSE(TakeDssCacheWriteProblem(text)) << "said twice: " << text;
  std::string host;
  EXPECT_FALSE(TakeDssServerComplaint(host)) << "the server was blamed for our disk";
  EXPECT_FALSE(g_dssCacheUnusable);
  std::string refusal;
  EXPECT_FALSE(TakeDssTileRefusal(refusal)) << refusal;
  EXPECT_EQ(Names(cache), full) << "something half-written was left";
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(g_dssThreadFree[i]);

  // Room again: the try at the end of the pause keeps its tile, and the
  // other tile of the same server is fetched at once.
  c.makeRoom(cache);
  reached.clear();
  for (int asked = 0; asked < 400; ++asked) {
    const int before = requests();
    DownloadDssTile(0, tiles[asked % 2]);
    if (requests() != before) reached.push_back(g_fakeMilliseconds - 1000000);
    g_fakeMilliseconds += 2;
  }
  EXPECT_EQ(reached, (std::vector<long long>{2200, 2202}));
  for (int i = 0; i < 2; ++i) {
    CImage image;
    EXPECT_TRUE(image.Load(cached(i).c_str())) << cached(i);
  }
  std::set<std::string> kept = Names(cache);
  kept.erase("filler");
  EXPECT_EQ(kept, (std::set<std::string>{fs::path(cached(0)).filename().string(),
                                         fs::path(cached(1)).filename().string()}));
  EXPECT_FALSE(TakeDssCacheWriteProblem(text)) << text;
  EXPECT_FALSE(TakeDssServerComplaint(host));
}

// Runs the case in a child and takes its verdict: the child's own checks
// print as they fail.
void RunDiskCaseInAChild(const DiskCase& c) {
  std::string temp = ::testing::TempDir();
  while (temp.size() > 1 && temp.back() == '/') temp.pop_back();
  static int made = 0;
  const std::string install = temp + "/dss-disk-" + std::to_string(::getpid()) + "-" + std::to_string(++made);
  std::fflush(stdout);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The failures of this child alone: the test may have failed before.
    auto failures = [] {
      const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
      int n = 0;
      for (int i = 0; i < result->total_part_count(); ++i) n += result->GetTestPartResult(i).failed() ? 1 : 0;
      return n;
    };
    const int before = failures();
    RunOnAFullDisk(c, install);
    std::fflush(stdout);
    ::_exit(failures() > before ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  std::error_code ignored;
  fs::remove_all(install, ignored);
  ASSERT_TRUE(WIFEXITED(status)) << c.name << ": the child ended by signal " << WTERMSIG(status);
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << c.name << ": no file system of the test's own can be mounted here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << c.name << ": see the failures above";
}

}  // namespace

// A full cache file system (one of the test's own, mounted in a mount
// namespace of its own): whether the download's write or the picture's save
// is refused, the cache is said once with the system's words, the server is
// neither blamed nor paused, tiles are tried only at the ends of the cache's
// pause, and nothing half-written stays. Once there is room, tiles are kept.
TEST(SurveyTileOwnDisk, AFullCacheIsSaidOnceAndTheServerIsNotBlamed) {
  const DiskCase cases[] = {
      {"the download finds no room", true, [](const std::string& cache) { FillUp(cache, 0); },
       [](const std::string& cache) { fs::remove(cache + "/filler"); }, ENOSPC},
      {"the picture finds no room", true, [](const std::string& cache) { FillUp(cache, 1); },
       [](const std::string& cache) { fs::remove(cache + "/filler"); }, ENOSPC},
  };
  for (const DiskCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunDiskCaseInAChild(c);
  }
}

// The same when the system refuses a file so large (a file size limit),
// which needs no file system of the test's own.
TEST(SurveyTileOwnDisk, AFileSizeLimitIsSaidAsTheCachesProblem) {
  const DiskCase limit{"a file size limit", false,
                       [](const std::string&) {
                         ::signal(SIGXFSZ, SIG_IGN);
                         rlimit l{};
                         ::getrlimit(RLIMIT_FSIZE, &l);
                         l.rlim_cur = 1024;
                         ::setrlimit(RLIMIT_FSIZE, &l);
                       },
                       [](const std::string&) {
                         rlimit l{};
                         ::getrlimit(RLIMIT_FSIZE, &l);
                         l.rlim_cur = l.rlim_max;
                         ::setrlimit(RLIMIT_FSIZE, &l);
                       },
                       EFBIG};
  RunDiskCaseInAChild(limit);
}
