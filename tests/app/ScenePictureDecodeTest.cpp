// The scene's large pictures (the Milky Way, the landscape, the cloudy sky
// and the picture being placed with the add-a-picture window) are never
// decoded on the drawing thread: the view draws on without a picture until
// it arrives, a resize or device reset does not decode an unchanged file
// again, a newer path typed in the window abandons the decode of the older
// one, and the exit does not wait for a decode under way.
//
// Every picture read is watched (the thread that reads it, the file); a read
// of a watched file on a worker can be held until the test lets it go or
// until the reader is told to give up.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "../support/MadeJpeg.h"
#include "../support/MadePictures.h"
#include "AjouterImage.h"
#include "../support/CopyReadGate.h"
#include "../support/PictureReadWatch.h"
#include "ScenePictures.h"
#include "ViewTestSupport.h"

namespace {

using namespace viewtest;
using picturereads::PictureReads;

// A sound picture of one colour, with a camera's grain.
madepictures::Paint Flat(uint8_t r, uint8_t g, uint8_t b) {
  return [r, g, b](int x, int y) {
    uint32_t n = static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y) * 40503u;
    n ^= n >> 13, n *= 0x5bd1e995u, n ^= n >> 15;
    const int grain = static_cast<int>(n % 9) - 4;
    auto level = [grain](uint8_t v) { return static_cast<uint8_t>(std::clamp(v + grain, v ? 1 : 0, 255)); };
    return madepictures::Rgba{level(r), level(g), level(b), 255};
  };
}

bool Green(uint8_t r, uint8_t g, uint8_t b) { return g > 60 && r < g / 2 && b < g / 2; }
bool Red(uint8_t r, uint8_t g, uint8_t b) { return r > 60 && g < r / 2 && b < r / 2; }

std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct stat StatOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

// The names a folder holds, in order (none when it is missing).
std::vector<std::string> FolderNames(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code missing;
  for (const auto& e : fs::directory_iterator(folder, missing)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// For its lifetime, files this process writes may not grow past `bytes`:
// a write past it fails as on a full disk ("file too large"), instead of
// ending the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(uintmax_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &m_saved);
    m_handler = ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{static_cast<rlim_t>(bytes), m_saved.rlim_max};
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_saved);
    ::signal(SIGXFSZ, m_handler);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit m_saved{};
  sighandler_t m_handler = SIG_DFL;
};

void HorizontalOf(const D3DXVECTOR3& p, double& azimuth, double& altitude) {
  const double r = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
  altitude = std::asin(-p.y / r);
  azimuth = std::atan2(-p.x, p.z);
}

// Waits until every picture copy's thread has ended, abandoned ones too.
bool CopiesEnded() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (PictureCopiesUnderWay() > 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Waits until every picture decode worker has ended, left-behind ones too.
bool DecodeWorkersEnded() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (PictureDecodeWorkersRunning() > 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class ScenePictures : public AppView {
 protected:
  void SetUp() override {
    AppView::SetUp();
    PictureReads::Get().Reset(std::this_thread::get_id());
    nvd3dx::SetPictureReadWatcher(&PictureReads::Watch);
    view = std::make_unique<SkyView>(folder.root);
    view->Start();
    ASSERT_TRUE(view->libraryLoaded);
    // Paris, 2026 January 15 at 22:00: the Milky Way of Auriga high up.
    view->m_observerLatitude = 48.85 * kDeg;
    view->m_observerLongitude = -2.35 * kDeg;
    view->m_utcOffset = 1.0;
    view->m_year = 2026, view->m_month = 1, view->m_day = 15, view->m_hour = 22, view->m_minute = 0;
    view->m_second = 0;
    view->TakePlace();
    catalogues = std::make_unique<TestCatalogues>(std::vector<DeepSkyObject>{Nebula("M 42", kRa, kDec, 0.02f)});
    view->UpdateSkyPositions();
    view->m_showDeepSkyNames = false;
    view->m_milkyWayLuminosity = 3;
    fs::create_directories(folder.root / "Textures");
    fs::create_directories(folder.root / "textures" / "landscapes");
    fs::create_directories(folder.root / "photos");
  }
  void TearDown() override {
    PictureReads::Get().Release();
    view.reset();
    nvd3dx::SetPictureReadWatcher(nullptr);
    catalogues.reset();
    AppView::TearDown();
  }
  // A device reset, as a resize makes, and the frames that set the scene up again.
  void Resize() {
    view->OnSize(0, kWidth, kHeight);
    view->Frames();
  }
  // The Milky Way in the middle of the view.
  void LookAtTheMilkyWay() {
    double azimuth = 0.0, altitude = 0.0;
    HorizontalOf(view->DeepSkyScenePoint(86.4 * kDeg, 28.9 * kDeg), azimuth, altitude);
    ASSERT_GT(altitude, 30.0 * kDeg);
    view->LookAt(azimuth, altitude, 1.2f);
    view->m_skyColorValue = D3DCOLORVALUE{0.0f, 0.0f, 0.0f, 1.0f};  // a dark sky shows the band
  }
  // Types a path into the add-a-picture window, as its change notification
  // tells, and lets a frame's update see it.
  void Type(const fs::path& file) {
    AjouterImage* window = view->m_pAddPictureDialog;
    window->SetDlgItemText(1020, file.string().c_str());
    window->SendControlNotify(1020, EN_CHANGE);
    view->UpdatePicturePlacement();
  }
  // The test's pictures read on the drawing thread.
  std::vector<std::string> DrawingThreadReads() {
    std::vector<std::string> files = reads.ReadOnMainThread();
    std::erase_if(files, [this](const std::string& f) { return f.find(folder.root.string()) == std::string::npos; });
    return files;
  }
  std::string WindowSays() {
    CString said;
    view->m_pAddPictureDialog->GetDlgItemText(1041, said);
    return said.c_str();
  }

  static constexpr double kRa = 83.82 * kDeg, kDec = -5.39 * kDeg;
  std::unique_ptr<SkyView> view;
  std::unique_ptr<TestCatalogues> catalogues;
  PictureReads& reads = PictureReads::Get();
  const fs::path milkyWay = folder.root / "Textures" / "VL.jpg";
  const fs::path landscape = folder.root / "textures" / "landscapes" / "hills.png";
  const fs::path clouds = folder.root / "textures" / "nuages.jpg";
};

TEST_F(ScenePictures, AreDecodedOffTheDrawingThreadAndDrawnFromTheFrameTheyArriveIn) {
  ASSERT_TRUE(madepictures::WriteFile(milkyWay, madepictures::Jpeg(1024, 512, Flat(0, 200, 0))));
  ASSERT_TRUE(madepictures::WriteFile(landscape, madepictures::Png(512, 128, Flat(200, 0, 0), false)));
  ASSERT_TRUE(madepictures::WriteFile(clouds, madepictures::Jpeg(256, 256, Flat(0, 0, 200))));
  const fs::path photo = folder.root / "photos" / "m42.jpg";
  ASSERT_TRUE(madepictures::WriteFile(photo, madepictures::Jpeg(640, 480, Flat(0, 200, 0), true)));
  LookAtTheMilkyWay();
  const std::vector<uint8_t> bare = view->DrawSky();
  EXPECT_EQ(CountPixels(bare, kWidth / 2, kHeight / 2, kWidth, Green), 0);

  // Every picture of the scene held on its way: the frames that set the
  // scene up, and the frames after them, go on without them.
  reads.Hold(folder.root.string());
  view->m_milkyWay = 1;
  view->m_showLandscape = true;
  view->m_landscapeFile = "hills.png";
  view->m_showCloudySky = true;
  Resize();
  ASSERT_TRUE(reads.WaitHeld(1));
  for (int i = 0; i < 10; ++i) view->OnDraw(nullptr);
  EXPECT_EQ(view->m_milkyWayTexture, nullptr);
  EXPECT_EQ(view->m_landscapeTexture, nullptr);
  EXPECT_EQ(view->m_cloudySkyTexture, nullptr);
  EXPECT_EQ(view->PendingScenePictureCount(), 3);
  // Nothing is drawn in the band's place: the sky as it is without it.
  LookAtTheMilkyWay();
  EXPECT_TRUE(view->DrawSky() == bare);

  // The picture being placed: typed, asked for, not drawn until it arrives
  // (no sheet in its place), then drawn.
  view->OnAddPictureForObject(0);
  double azimuth = 0.0, altitude = 0.0;
  HorizontalOf(view->DeepSkyScenePoint(kRa, kDec), azimuth, altitude);
  view->LookAt(azimuth, altitude, 0.05f);
  Type(photo);
  ASSERT_TRUE(reads.WaitHeld(2));
  view->OnDraw(nullptr);
  EXPECT_EQ(view->m_placementPictureTexture, nullptr);
  EXPECT_EQ(WindowSays(), "");
  view->LookAt(azimuth, altitude, 0.05f);
  std::vector<uint8_t> rgb = view->DrawSky();
  EXPECT_EQ(CountPixels(rgb, kWidth / 2, kHeight / 2, 8, [](uint8_t r, uint8_t g, uint8_t b) {
              return r > 60 || g > 60 || b > 60;
            }),
            0);

  reads.Release();
  view->WaitForScenePictures();
  EXPECT_NE(view->m_milkyWayTexture, nullptr);
  EXPECT_NE(view->m_landscapeTexture, nullptr);
  EXPECT_NE(view->m_cloudySkyTexture, nullptr);
  ASSERT_NE(view->m_placementPictureTexture, nullptr);
  view->LookAt(azimuth, altitude, 0.05f);
  rgb = view->DrawSky();
  EXPECT_EQ(CountPixels(rgb, kWidth / 2, kHeight / 2, 4, Green), 81);
  view->m_pAddPictureDialog->SendControlNotify(1065, BN_CLICKED);  // Cancel
  view->UpdatePicturePlacement();
  EXPECT_EQ(view->m_placementPictureTexture, nullptr);
  LookAtTheMilkyWay();
  rgb = view->DrawSky();
  EXPECT_GT(CountPixels(rgb, kWidth / 2, kHeight / 2, kWidth, Green), kWidth * kHeight / 8) << "the band is drawn";

  EXPECT_EQ(reads.ReadsOf(milkyWay), 1);
  EXPECT_EQ(reads.ReadsOf(landscape), 1);
  EXPECT_EQ(reads.ReadsOf(clouds), 1);
  EXPECT_EQ(reads.ReadsOf(photo), 1);
  EXPECT_TRUE(DrawingThreadReads().empty()) << DrawingThreadReads()[0];
}

TEST_F(ScenePictures, AResetDoesNotDecodeAnUnchangedPictureAgain) {
  ASSERT_TRUE(madepictures::WriteFile(milkyWay, madepictures::Jpeg(1024, 512, Flat(0, 200, 0))));
  ASSERT_TRUE(madepictures::WriteFile(landscape, madepictures::Png(512, 128, Flat(200, 0, 0), false)));
  const fs::path photo = folder.root / "photos" / "m42.jpg";
  ASSERT_TRUE(madepictures::WriteFile(photo, madepictures::Jpeg(640, 480, Flat(0, 200, 0))));
  view->m_milkyWay = 1;
  view->m_showLandscape = true;
  view->m_landscapeFile = "hills.png";

  // Resized three times while the Milky Way is being decoded: its decode
  // goes on and it arrives once.
  reads.Hold(milkyWay.string());
  Resize();
  ASSERT_TRUE(reads.WaitHeld(1));
  for (int i = 0; i < 3; ++i) Resize();
  reads.Release();
  view->WaitForScenePictures();
  ASSERT_NE(view->m_milkyWayTexture, nullptr);
  ASSERT_NE(view->m_landscapeTexture, nullptr);
  EXPECT_EQ(reads.ReadsOf(milkyWay), 1);
  EXPECT_EQ(reads.ReadsOf(landscape), 1);
  view->OnAddPictureForObject(0);
  Type(photo);
  view->WaitForScenePictures();
  ASSERT_NE(view->m_placementPictureTexture, nullptr);

  // Resets with the files unchanged: the pictures are back in the frame
  // that sets the scene up, and no file is read again.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    Resize();
    EXPECT_EQ(view->PendingScenePictureCount(), 0);
    EXPECT_NE(view->m_milkyWayTexture, nullptr);
    EXPECT_NE(view->m_landscapeTexture, nullptr);
    view->UpdatePicturePlacement();
    EXPECT_NE(view->m_placementPictureTexture, nullptr) << "the preview is shown again after the reset";
  }
  EXPECT_EQ(reads.ReadsOf(milkyWay), 1);
  EXPECT_EQ(reads.ReadsOf(landscape), 1);
  EXPECT_EQ(reads.ReadsOf(photo), 1);
  D3DSURFACE_DESC d{};
  view->m_milkyWayTexture->GetLevelDesc(0, &d);
  EXPECT_EQ(d.Width, 1024u);

  // A file changed meanwhile is read again, at the next reset.
  fs::remove(milkyWay);
  ASSERT_TRUE(madepictures::WriteFile(milkyWay, madepictures::Jpeg(2048, 1024, Flat(0, 200, 0))));
  Resize();
  view->WaitForScenePictures();
  ASSERT_NE(view->m_milkyWayTexture, nullptr);
  view->m_milkyWayTexture->GetLevelDesc(0, &d);
  EXPECT_EQ(d.Width, 2048u);
  EXPECT_EQ(reads.ReadsOf(milkyWay), 2);
  EXPECT_EQ(reads.ReadsOf(landscape), 1);
  EXPECT_TRUE(DrawingThreadReads().empty()) << DrawingThreadReads()[0];
}

TEST_F(ScenePictures, AMilkyWayReplacedByAnotherOfTheSameSizeAndTimeIsShownAfterAResize) {
  // Two pictures of the band, green and red, of one length.
  std::vector<uint8_t> green = madepictures::Png(1024, 512, Flat(0, 200, 0), false);
  std::vector<uint8_t> red = madepictures::Png(1024, 512, Flat(200, 0, 0), false);
  const size_t length = std::max(green.size(), red.size()) + 64;
  green = madepictures::PngPadded(green, length - green.size() - 12);
  red = madepictures::PngPadded(red, length - red.size() - 12);
  ASSERT_EQ(green.size(), red.size());
  ASSERT_TRUE(madepictures::WriteFile(milkyWay, green));
  view->m_milkyWay = 1;
  Resize();
  view->WaitForScenePictures();
  ASSERT_NE(view->m_milkyWayTexture, nullptr);
  LookAtTheMilkyWay();
  ASSERT_GT(CountPixels(view->DrawSky(), kWidth / 2, kHeight / 2, kWidth, Green), kWidth * kHeight / 8);

  // The band's file replaced, its length and modification time as they were:
  // by another file moved over it (a new inode), then rewritten in place
  // (the same inode; only its change time tells).
  struct Case {
    const char* how;
    const std::vector<uint8_t>* picture;
    bool inPlace;
    bool (*colour)(uint8_t, uint8_t, uint8_t);
  } cases[] = {{"moved over it", &red, false, Red}, {"rewritten in place", &green, true, Green}};
  int reads = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const struct stat before = StatOf(milkyWay);
    const auto modified = fs::last_write_time(milkyWay);
    if (c.inPlace) {
      // The change time is kept by a coarse clock: the rewrite comes after it
      // has moved on from the file's last change.
      const fs::path probe = folder.root / "probe";
      for (int i = 0; i < 100000; ++i) {
        std::ofstream(probe) << i;
        const struct stat p = StatOf(probe);
        if (p.st_ctim.tv_sec != before.st_ctim.tv_sec || p.st_ctim.tv_nsec != before.st_ctim.tv_nsec) break;
      }
      std::ofstream out(milkyWay, std::ios::binary | std::ios::in | std::ios::out);
      out.write(reinterpret_cast<const char*>(c.picture->data()), static_cast<std::streamsize>(c.picture->size()));
    } else {
      const fs::path next = milkyWay.string() + ".new";
      ASSERT_TRUE(madepictures::WriteFile(next, *c.picture));
      fs::rename(next, milkyWay);
    }
    fs::last_write_time(milkyWay, modified);
    const struct stat after = StatOf(milkyWay);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    ASSERT_EQ(after.st_ino == before.st_ino, c.inPlace);

    // Any number of resizes: the new picture is read once and shown.
    for (int i = 0; i < 3; ++i) {
      Resize();
      view->WaitForScenePictures();
    }
    ASSERT_NE(view->m_milkyWayTexture, nullptr);
    LookAtTheMilkyWay();
    EXPECT_GT(CountPixels(view->DrawSky(), kWidth / 2, kHeight / 2, kWidth, c.colour), kWidth * kHeight / 8);
    EXPECT_EQ(this->reads.ReadsOf(milkyWay), ++reads);
  }
  EXPECT_TRUE(DrawingThreadReads().empty()) << DrawingThreadReads()[0];
}

// OK pressed in the frame the path is typed in, before the preview's worker
// has looked at the file: the frames go on, the window says it is checking
// the picture, nothing is stored; once the worker has taken it, the picture
// is stored and copied into textures/CP, and the sky draws it from the
// preview's decode, without reading it again.
TEST_F(ScenePictures, OkWaitsForTheWorkersVerdictWhileTheFramesGoOn) {
  for (int i = 0; i <= kDeepSkyPictureLimit; ++i) g_deepSkyPictures[i] = DeepSkyPicture{"", -1, 1, 0, 0, 0};
  const fs::path photo = folder.root / "photos" / "m42.jpg";
  ASSERT_TRUE(madepictures::WriteFile(photo, madepictures::Jpeg(640, 480, Flat(0, 200, 0), true)));
  const fs::path stored = folder.root / "textures" / "CP" / "m42.jpg";
  view->m_showDeepSkyObjects = true;
  view->m_showDeepSkyPictures = true;
  // Frames looking at the object.
  double azimuth = 0.0, altitude = 0.0;
  HorizontalOf(view->DeepSkyScenePoint(kRa, kDec), azimuth, altitude);
  auto frame = [&] {
    view->LookAt(azimuth, altitude, 0.05f);
    view->OnDraw(nullptr);
  };
  view->OnAddPictureForObject(0);
  frame();
  AjouterImage* window = view->m_pAddPictureDialog;
  reads.Hold(photo.string());
  window->SetDlgItemText(1020, photo.string().c_str());
  window->SendControlNotify(1020, EN_CHANGE);
  window->SendControlNotify(1063, BN_CLICKED);
  frame();
  ASSERT_TRUE(reads.WaitHeld(1));
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_EQ(WindowSays(), "Checking the picture...");
  EXPECT_TRUE(window->IsWindowVisible());
  EXPECT_EQ(view->m_pictureTargetObject, 0);
  EXPECT_EQ(g_deepSkyPictures[0].objectNumber, -1);
  EXPECT_FALSE(fs::exists(stored));
  EXPECT_TRUE(messages.empty());

  reads.Release();
  ScenePictureStore& store = *view->m_scenePictures;
  for (int i = 0; i < 100 && view->m_pictureTargetObject != -1; ++i) {
    view->WaitForScenePictures();
    if (store.ok.copy) store.ok.copy->Wait();
    frame();
  }
  EXPECT_EQ(view->m_pictureTargetObject, -1);
  EXPECT_FALSE(window->IsWindowVisible());
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(std::string(g_deepSkyPictures[0].fileName.c_str()), "m42.jpg");
  EXPECT_EQ(g_deepSkyPictures[0].objectNumber, 0);
  EXPECT_EQ(g_deepSkyPictures[1].objectNumber, -1);
  EXPECT_EQ(FileBytes(stored), FileBytes(photo));
  EXPECT_EQ(FolderNames(stored.parent_path()), std::vector<std::string>{"m42.jpg"}) << "no working file left";

  // The sky draws the placed picture from the frame that stored it.
  view->LookAt(azimuth, altitude, 0.05f);
  EXPECT_GT(CountPixels(view->DrawSky(), kWidth / 2, kHeight / 2, 4, Green), 70);
  EXPECT_EQ(view->PendingDeepSkyPictureCount(), 0);
  EXPECT_EQ(reads.ReadsOf(photo), 1);
  EXPECT_EQ(reads.ReadsOf(stored), 0);
  EXPECT_TRUE(DrawingThreadReads().empty()) << DrawingThreadReads()[0];
}

// Cancel, or the exit, while the placed picture is copied into textures/CP:
// the copy stops and leaves neither the picture nor its temporary file.
TEST_F(ScenePictures, AnAbandonedCopyLeavesNothingInThePicturesFolder) {
  const fs::path photo = folder.root / "photos" / "m42.jpg";
  ASSERT_TRUE(madepictures::WriteFile(photo, madepictures::Jpeg(640, 480, Flat(0, 200, 0))));
  const fs::path cp = folder.root / "textures" / "CP";
  std::atomic<bool> abandon{true};
  std::string name = "m42.jpg", problem = "?";
  EXPECT_FALSE(CopyPictureIntoFolder(folder.root.string(), photo.string(), name, &abandon, &problem));
  EXPECT_EQ(problem, "") << "an abandoned copy has nothing to say";
  EXPECT_TRUE(FolderNames(cp).empty());
  {
    PictureFolderCopy copy(folder.root.string(), photo.string(), "m42.jpg");
    copy.Abandon();
  }  // not waited for: its thread removes whatever it had written
  ASSERT_TRUE(CopiesEnded());
  // It may have ended before it was told to stop: then the picture is there
  // whole. Never a working file.
  const std::vector<std::string> left = FolderNames(cp);
  EXPECT_TRUE(left.empty() || (left == std::vector<std::string>{"m42.jpg"} &&
                               FileBytes(cp / "m42.jpg") == FileBytes(photo)))
      << left.size() << " names left";
  PictureFolderCopy copy(folder.root.string(), photo.string(), "m42.jpg");
  copy.Wait();
  ASSERT_TRUE(copy.Done());
  EXPECT_TRUE(copy.Copied());
  EXPECT_EQ(copy.Name(), "m42.jpg");
  EXPECT_EQ(FileBytes(cp / "m42.jpg"), FileBytes(photo));
  EXPECT_EQ(FolderNames(cp), std::vector<std::string>{"m42.jpg"});
}

// A copy whose read is held as a stalled network share or a slow stick
// holds it: the read blocks in the system, where no abandon flag reaches.
class StalledCopies : public ScenePictures {
 protected:
  void TearDown() override {
    gate.Release();
    ScenePictures::TearDown();
    EXPECT_TRUE(CopiesEnded());
  }
  // OK pressed for a picture, its copy started and held in its first read.
  void OkWithTheCopyHeld() {
    for (int i = 0; i <= kDeepSkyPictureLimit; ++i) g_deepSkyPictures[i] = DeepSkyPicture{"", -1, 1, 0, 0, 0};
    ASSERT_TRUE(madepictures::WriteFile(photo, madepictures::Jpeg(640, 480, Flat(0, 200, 0))));
    fs::create_directories(folder.root / "Textures" / "CP");  // where the list is saved
    view->OnAddPictureForObject(0);
    Type(photo);
    view->WaitForScenePictures();
    gate.Hold("photos/m42.jpg");
    view->m_pAddPictureDialog->SendControlNotify(1063, BN_CLICKED);
    ScenePictureStore& store = *view->m_scenePictures;
    for (int i = 0; i < 100 && !store.ok.copy; ++i) {
      view->UpdatePicturePlacement();
      view->WaitForScenePictures();
    }
    ASSERT_TRUE(store.ok.copy);
    ASSERT_TRUE(gate.WaitHeld(1));
    EXPECT_EQ(FolderNames(cp).size(), 1u) << "the working file, while the read is held";
  }
  // Lets the held read go and waits for the abandoned copy's thread to end.
  void ReleaseAndWait() {
    gate.Release();
    ASSERT_TRUE(CopiesEnded());
    EXPECT_EQ(gate.TimedOut(), 0);
  }
  static double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  copyreads::Gate& gate = copyreads::Gate::Get();
  const fs::path photo = folder.root / "photos" / "m42.jpg";
  const fs::path cp = folder.root / "textures" / "CP";
};

// Cancel hides the window at once, the read still held; once the read
// returns, the abandoned copy removes its working file itself and names
// nothing (the held read is the picture's last: a copy that went on to name
// it would place a picture nobody asked for). The same picture is then
// placed as ever.
TEST_F(StalledCopies, CancelDoesNotWaitForTheReadAndTheCopyLeavesNothing) {
  OkWithTheCopyHeld();
  AjouterImage* window = view->m_pAddPictureDialog;
  window->SendControlNotify(1065, BN_CLICKED);
  const auto start = std::chrono::steady_clock::now();
  view->UpdatePicturePlacement();
  RecordProperty("cancel_seconds", std::to_string(SecondsSince(start)));
  EXPECT_EQ(gate.Released(), 0) << "Cancel waited for the held read";
  EXPECT_FALSE(window->IsWindowVisible());
  EXPECT_EQ(view->m_pictureTargetObject, -1);
  EXPECT_FALSE(view->m_scenePictures->ok.copy);

  ReleaseAndWait();
  EXPECT_TRUE(FolderNames(cp).empty());
  EXPECT_EQ(g_deepSkyPictures[0].objectNumber, -1);
  EXPECT_TRUE(messages.empty()) << messages[0];

  view->OnAddPictureForObject(0);
  Type(photo);
  view->WaitForScenePictures();
  window->SendControlNotify(1063, BN_CLICKED);
  ScenePictureStore& store = *view->m_scenePictures;
  for (int i = 0; i < 100 && view->m_pictureTargetObject != -1; ++i) {
    view->UpdatePicturePlacement();
    view->WaitForScenePictures();
    if (store.ok.copy) store.ok.copy->Wait();
  }
  EXPECT_EQ(std::string(g_deepSkyPictures[0].fileName.c_str()), "m42.jpg");
  EXPECT_EQ(g_deepSkyPictures[0].objectNumber, 0);
  EXPECT_EQ(FolderNames(cp), std::vector<std::string>{"m42.jpg"});
  EXPECT_EQ(FileBytes(cp / "m42.jpg"), FileBytes(photo));
}

// The exit (the view going) does not wait for the read either; the copy
// left behind touches nothing of the view and removes its working file.
TEST_F(StalledCopies, TheExitDoesNotWaitForTheReadAndTheCopyLeavesNothing) {
  OkWithTheCopyHeld();
  const auto start = std::chrono::steady_clock::now();
  view.reset();
  RecordProperty("exit_seconds", std::to_string(SecondsSince(start)));
  EXPECT_EQ(gate.Released(), 0) << "the exit waited for the held read";
  ReleaseAndWait();
  EXPECT_TRUE(FolderNames(cp).empty());
}

// A copy the system refuses: its box says the system's reason, the list of
// pictures is left as it was, the window stays for another try, and the
// pictures folder holds nothing of it. A limit on the size of the files
// this process writes stands for a disk that fills during the copy; once
// there is room again, the same OK stores the picture.
TEST_F(ScenePictures, AFailedCopySaysTheSystemsReasonInItsBox) {
  for (int i = 0; i <= kDeepSkyPictureLimit; ++i) g_deepSkyPictures[i] = DeepSkyPicture{"", -1, 1, 0, 0, 0};
  const fs::path photo = folder.root / "photos" / "m42.jpg";
  ASSERT_TRUE(madepictures::WriteFile(photo, madepictures::Jpeg(640, 480, Flat(0, 200, 0), true)));
  const fs::path cp = folder.root / "textures" / "CP";
  fs::create_directories(folder.root / "Textures" / "CP");  // where the list is saved
  view->OnAddPictureForObject(0);
  AjouterImage* window = view->m_pAddPictureDialog;
  Type(photo);
  view->WaitForScenePictures();
  ScenePictureStore& store = *view->m_scenePictures;
  // OK, and the frames' updates until it has ended: the picture stored or
  // a box said (the preview's verdict, then the copy, are waited for; the
  // copy may begin and end within one update).
  auto pressOk = [&] {
    const size_t said = messages.size();
    window->SendControlNotify(1063, BN_CLICKED);
    for (int i = 0; i < 100 && messages.size() == said && g_deepSkyPictures[0].objectNumber == -1; ++i) {
      view->UpdatePicturePlacement();
      if (store.ok.copy)
        store.ok.copy->Wait();
      else
        view->WaitForScenePictures();
    }
  };
  {
    FileSizeLimit full(fs::file_size(photo) / 2);
    pressOk();
  }
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "The picture could not be copied into the pictures folder textures/CP, where the sky looks for it "
            "(file too large).\r\n\r\n" + photo.string() + "\r\n\r\nThe list of pictures is left as it was.");
  EXPECT_EQ(g_deepSkyPictures[0].objectNumber, -1);
  EXPECT_TRUE(window->IsWindowVisible());
  EXPECT_EQ(view->m_pictureTargetObject, 0);
  EXPECT_TRUE(FolderNames(cp).empty());

  pressOk();
  EXPECT_EQ(messages.size(), 1u) << messages.back();
  EXPECT_EQ(std::string(g_deepSkyPictures[0].fileName.c_str()), "m42.jpg");
  EXPECT_EQ(g_deepSkyPictures[0].objectNumber, 0);
  EXPECT_EQ(FileBytes(cp / "m42.jpg"), FileBytes(photo));
  EXPECT_EQ(FolderNames(cp), std::vector<std::string>{"m42.jpg"});
}

TEST_F(ScenePictures, ANewerPathAbandonsTheOlderDecodeAndARefusalIsSaidInTheWindow) {
  const fs::path first = folder.root / "photos" / "first.jpg";
  const fs::path second = folder.root / "photos" / "second.jpg";
  const fs::path cmyk = folder.root / "photos" / "cmyk.jpg";
  ASSERT_TRUE(madepictures::WriteFile(first, madepictures::Jpeg(640, 480, Flat(200, 0, 0), true)));
  ASSERT_TRUE(madepictures::WriteFile(second, madepictures::Jpeg(640, 480, Flat(0, 200, 0), true)));
  // A CMYK JPEG: a sound picture of a kind not read here.
  madejpeg::Options fourComponents;
  fourComponents.components = 4;
  fourComponents.width = fourComponents.height = 64;
  ASSERT_TRUE(madepictures::WriteFile(cmyk, madejpeg::Make(fourComponents)));
  view->OnAddPictureForObject(0);
  reads.Hold(first.string());
  Type(first);
  ASSERT_TRUE(reads.WaitHeld(1));
  // A newer path: the first decode is given up without being let go.
  Type(second);
  view->WaitForScenePictures();
  EXPECT_TRUE(reads.WaitAbandoned(1));
  EXPECT_EQ(reads.Abandoned(), 1);
  ASSERT_NE(view->m_placementPictureTexture, nullptr);
  double azimuth = 0.0, altitude = 0.0;
  HorizontalOf(view->DeepSkyScenePoint(kRa, kDec), azimuth, altitude);
  view->LookAt(azimuth, altitude, 0.05f);
  EXPECT_EQ(CountPixels(view->DrawSky(), kWidth / 2, kHeight / 2, 4, Green), 81) << "the second picture shows";

  // A refused picture: the window says why once the worker has refused it,
  // and at once (without reading it again) when it is typed again.
  Type(cmyk);
  view->WaitForScenePictures();
  EXPECT_EQ(view->m_placementPictureTexture, nullptr);
  EXPECT_NE(WindowSays().find("This picture cannot be shown"), std::string::npos) << WindowSays();
  Type(second);
  EXPECT_EQ(WindowSays(), "");
  view->WaitForScenePictures();
  EXPECT_NE(view->m_placementPictureTexture, nullptr);
  Type(cmyk);
  EXPECT_EQ(view->PendingScenePictureCount(), 0);
  EXPECT_NE(WindowSays().find("This picture cannot be shown"), std::string::npos) << WindowSays();
  EXPECT_EQ(reads.ReadsOf(cmyk), 1);
  EXPECT_EQ(reads.ReadsOf(second), 1) << "kept while unchanged";
  Type(folder.root / "photos" / "none.jpg");
  EXPECT_EQ(WindowSays(), "There is no such file.");
}

TEST_F(ScenePictures, TheExitDoesNotWaitForADecode) {
  ASSERT_TRUE(madepictures::WriteFile(milkyWay, madepictures::Jpeg(1024, 512, Flat(0, 200, 0))));
  const fs::path photo = folder.root / "photos" / "m42.jpg";
  ASSERT_TRUE(madepictures::WriteFile(photo, madepictures::Jpeg(640, 480, Flat(0, 200, 0))));
  reads.Hold(folder.root.string());
  view->m_milkyWay = 1;
  Resize();
  view->OnAddPictureForObject(0);
  Type(photo);
  ASSERT_TRUE(reads.WaitHeld(2));
  // Both reads are held until their readers give up: the view can only go
  // if the exit gives them up.
  view.reset();
  // The readers see they were given up on their own threads: the view went
  // without waiting for them.
  ASSERT_TRUE(DecodeWorkersEnded());
  EXPECT_EQ(reads.Held(), 2);
  EXPECT_EQ(reads.Abandoned(), 2);
}

// The picture being placed read from a network share that has stopped
// answering: its read blocks in the system, where no abandon flag reaches,
// until the test lets it go.
class StalledDecodes : public ScenePictures {
 protected:
  void SetUp() override {
    ScenePictures::SetUp();
    fs::create_directories(folder.root / "share");
    ASSERT_TRUE(madepictures::WriteFile(stalled, madepictures::Jpeg(640, 480, Flat(200, 0, 0))));
    ASSERT_TRUE(madepictures::WriteFile(local, madepictures::Jpeg(640, 480, Flat(0, 200, 0))));
    for (int i = 0; i <= kDeepSkyPictureLimit; ++i) g_deepSkyPictures[i] = DeepSkyPicture{"", -1, 1, 0, 0, 0};
    fs::create_directories(folder.root / "Textures" / "CP");  // where the list is saved
  }
  void TearDown() override {
    gate.Release();
    ScenePictures::TearDown();
    EXPECT_TRUE(DecodeWorkersEnded());
    EXPECT_TRUE(CopiesEnded());
  }
  // The add-a-picture window open with the share's picture typed, its read held.
  void TypedFromTheStalledShare() {
    view->OnAddPictureForObject(0);
    gate.Hold("share/");
    Type(stalled);
    ASSERT_TRUE(gate.WaitHeld(1));
  }
  // One frame, looking at the object; how long it took is noted.
  void Frame() {
    double azimuth = 0.0, altitude = 0.0;
    HorizontalOf(view->DeepSkyScenePoint(kRa, kDec), azimuth, altitude);
    view->LookAt(azimuth, altitude, 0.05f);
    const auto start = std::chrono::steady_clock::now();
    view->OnDraw(nullptr);
    longestFrame = std::max(longestFrame, SecondsSince(start));
  }
  // Frames until `done` holds (at most two minutes).
  template <class Done>
  bool FramesUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  static double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  copyreads::DecodeGate& gate = copyreads::DecodeGate::Get();
  const fs::path stalled = folder.root / "share" / "m31.jpg";
  const fs::path local = folder.root / "photos" / "m42.jpg";
  const fs::path cp = folder.root / "textures" / "CP";
  double longestFrame = 0.0;
};

// The exit while the preview's read is held: the view goes at once; the
// worker left with the read ends once it returns, and touches nothing of
// the view (the sanitizer build sees any use of what the view freed).
TEST_F(StalledDecodes, TheExitDoesNotWaitForThePreviewsRead) {
  view->m_showDeepSkyObjects = true;
  view->m_showDeepSkyPictures = true;
  TypedFromTheStalledShare();
  for (int i = 0; i < 5; ++i) Frame();
  // OK pressed too: the verdict waits for the held read.
  view->m_pAddPictureDialog->SendControlNotify(1063, BN_CLICKED);
  Frame();
  EXPECT_EQ(WindowSays(), "Checking the picture...");
  const auto start = std::chrono::steady_clock::now();
  view.reset();
  RecordProperty("exit_seconds", std::to_string(SecondsSince(start)));
  EXPECT_EQ(gate.Released(), 0) << "the exit waited for the held read";
  EXPECT_GE(PictureDecodeWorkersRunning(), 1) << "the held worker is still in its read";

  gate.Release();
  ASSERT_TRUE(DecodeWorkersEnded());
  EXPECT_EQ(gate.TimedOut(), 0);
  EXPECT_TRUE(FolderNames(cp).empty());
  EXPECT_EQ(g_deepSkyPictures[0].objectNumber, -1);
}

// Cancel while the preview's read is held, then a picture from the local
// disk: it is previewed, checked and placed while the first read is still
// held, the frames going on all the while; the share's picture, once its
// read returns, is dropped (nobody waits for it any more).
TEST_F(StalledDecodes, ALaterPictureIsPlacedWhileAnAbandonedReadIsHeld) {
  view->m_showDeepSkyObjects = true;
  view->m_showDeepSkyPictures = true;
  TypedFromTheStalledShare();
  AjouterImage* window = view->m_pAddPictureDialog;
  Frame();
  window->SendControlNotify(1065, BN_CLICKED);  // Cancel
  Frame();
  EXPECT_FALSE(window->IsWindowVisible());

  view->OnAddPictureForObject(0);
  window = view->m_pAddPictureDialog;
  const auto typed = std::chrono::steady_clock::now();
  Type(local);
  ASSERT_TRUE(FramesUntil([&] { return view->m_placementPictureTexture != nullptr; }))
      << "the local picture waited behind the held read";
  window->SendControlNotify(1063, BN_CLICKED);  // OK
  ASSERT_TRUE(FramesUntil([&] { return view->m_pictureTargetObject == -1; })) << WindowSays();
  RecordProperty("placed_seconds", std::to_string(SecondsSince(typed)));
  RecordProperty("longest_frame_seconds", std::to_string(longestFrame));
  EXPECT_EQ(gate.Released(), 0) << "the later picture waited for the held read";
  EXPECT_TRUE(messages.empty()) << messages[0];
  EXPECT_EQ(std::string(g_deepSkyPictures[0].fileName.c_str()), "m42.jpg");
  EXPECT_EQ(g_deepSkyPictures[0].objectNumber, 0);
  EXPECT_EQ(FileBytes(cp / "m42.jpg"), FileBytes(local));
  ASSERT_NE(view->m_scenePictures->previewLoader, nullptr);
  EXPECT_EQ(view->m_scenePictures->previewLoader->LeftBehind(), 1);

  // The held read returns: its worker ends, its picture goes nowhere.
  gate.Release();
  ASSERT_TRUE(FramesUntil([&] { return view->m_scenePictures->previewLoader->LeftBehind() == 0; }));
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(view->PendingScenePictureCount(), 0);
  EXPECT_EQ(g_deepSkyPictures[1].objectNumber, -1);
  EXPECT_EQ(gate.TimedOut(), 0);
}

// A whole share that does not answer: each path typed from it holds one
// more read. The loader leaves at most its bound of workers to such reads;
// past it a new picture waits for one to return (and the loader says so),
// the window never. The same path typed again joins the read on its way
// instead of starting another.
TEST_F(StalledDecodes, WorkersLeftToHeldReadsAreBounded) {
  constexpr int kMost = static_cast<int>(BodyTextureLoader::kMostLeftBehind);
  std::vector<fs::path> shared;
  for (int i = 0; i <= kMost + 1; ++i) {
    shared.push_back(folder.root / "share" / ("p" + std::to_string(i) + ".jpg"));
    ASSERT_TRUE(madepictures::WriteFile(shared.back(), madepictures::Jpeg(64, 64, Flat(200, 0, 0))));
  }
  view->OnAddPictureForObject(0);
  gate.Hold("share/");
  BodyTextureLoader* loader = nullptr;
  for (int i = 0; i <= kMost; ++i) {
    SCOPED_TRACE(i);
    Type(shared[i]);
    ASSERT_TRUE(gate.WaitHeld(i + 1));
    loader = view->m_scenePictures->previewLoader.get();
    EXPECT_EQ(loader->LeftBehind(), i);
    EXPECT_FALSE(loader->Stalled());
    EXPECT_EQ(WindowSays(), "");
  }
  // The same path again: joins the held read.
  Type(shared[kMost - 1]);
  Type(shared[kMost]);
  // One more: every worker is held, and no more may be left.
  Type(shared[kMost + 1]);
  EXPECT_EQ(loader->LeftBehind(), kMost);
  EXPECT_TRUE(loader->Stalled());
  EXPECT_EQ(WindowSays(), "Waiting: earlier pictures are still being read from a source that does not answer.");
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 5; ++i) Frame();
  RecordProperty("five_frames_seconds", std::to_string(SecondsSince(start)));
  EXPECT_EQ(view->m_placementPictureTexture, nullptr);

  // The share answers again: the last path typed is shown.
  gate.Release();
  ASSERT_TRUE(FramesUntil([&] { return view->m_placementPictureTexture != nullptr; }));
  EXPECT_EQ(WindowSays(), "");
  ASSERT_TRUE(FramesUntil([&] { return loader->LeftBehind() == 0; }));
  EXPECT_FALSE(loader->Stalled());
  EXPECT_EQ(reads.ReadsOf(shared[kMost + 1]), 1);
  EXPECT_EQ(reads.ReadsOf(shared[kMost - 1]), 1) << "typed twice, read once";
  EXPECT_EQ(gate.TimedOut(), 0);
}

}  // namespace
