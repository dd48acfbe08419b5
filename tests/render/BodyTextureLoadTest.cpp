// Body pictures decoded off the main thread: the slot stays empty on the
// frame that asks for it and is filled on a later one; a slot released while
// its picture is on the way is never filled (the view may even go); the same
// picture asked for twice is decoded once and fills both slots; failures
// leave the slot empty and a larger picture is reduced; a refused picture
// is read once until its file changes and said once; normal maps made off
// the device equal those made on it.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "../shell/ShellTestSupport.h"
#include "../support/MadeJpeg.h"
#include "../support/MadePictures.h"
#include "BodyTextureLoader.h"
#include "BodyViewSupport.h"
#include "PreparedTexture.h"
#include "ProcessObjects.h"
#include "SolarSystemTypes.h"
#include "UiDefs.h"

namespace fs = std::filesystem;
using namespace bodytest;

namespace {

class BodyTextureLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    ShellTestApplication();
    ResetFrameLoopGlobals();
    SetAdapterLimitsForLayer({});
    SetDisplayModeForLayer(1920, 1080);
    SetMessageBoxHandler([](const CString&, const CString&, UINT) { return IDOK; });
    for (BodyState& b : g_bodies) b = BodyState{};
    view = std::make_unique<BodyView>(folder.root);
    view->Start();
    view->m_decodeBodyTexturesInBackground = true;  // as the program runs
    view->m_textureLevel = 2;
    view->m_textureCompression = false;
    view->m_planetariumMode = false;
    view->m_bumpMapping = 10;
  }
  void TearDown() override {
    view.reset();
    SetMessageBoxHandler(nullptr);
    FreeCatalogueBuffers();
  }
  // The Moon's flag: its picture and its relief.
  void WriteMoon(int width, int height) {
    WritePicture(folder.root / "textures" / "moon.jpg", width, height);
    WritePicture(folder.root / "textures" / "moonbump1k.jpg", width / 2, height / 2);
  }
  static CNuvarine2View::BodyDrawFlags MoonFlags() {
    CNuvarine2View::BodyDrawFlags flags{};
    flags[10] = 1;
    return flags;
  }
  // Frames until nothing is on the way (bounded), as the frame loop runs them.
  void FramesUntilFilled(const CNuvarine2View::BodyDrawFlags& flags) {
    for (int i = 0; i < 500 && view->PendingBodyTextureCount() > 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      view->SyncBodyTexturesAndMeshes(flags);
    }
  }
  TempFolder folder;
  std::unique_ptr<BodyView> view;
};

}  // namespace

TEST_F(BodyTextureLoad, APictureOnItsWayFillsItsSlotOnALaterFrame) {
  WriteMoon(256, 128);
  const auto flags = MoonFlags();
  view->SyncBodyTexturesAndMeshes(flags);
  EXPECT_EQ(view->m_bodyTextures[12], nullptr) << "the asking frame does not wait for the decoding";
  EXPECT_EQ(view->m_bodyTextures[30], nullptr);
  EXPECT_EQ(view->PendingBodyTextureCount(), 2);
  EXPECT_EQ(view->LoadedBodyTextureCount(), 0);
  // Every frame until then asks nothing more: the slots wait or are filled.
  for (int i = 0; i < 3; ++i) {
    view->SyncBodyTexturesAndMeshes(flags);
    EXPECT_EQ(view->PendingBodyTextureCount() + view->LoadedBodyTextureCount(), 2);
  }
  FramesUntilFilled(flags);
  ASSERT_NE(view->m_bodyTextures[12], nullptr);
  ASSERT_NE(view->m_bodyTextures[30], nullptr);
  EXPECT_EQ(Describe(view->m_bodyTextures[12]).Width, 256u);
  EXPECT_EQ(Describe(view->m_bodyTextures[30]).Width, 128u);
  EXPECT_EQ(view->PendingBodyTextureCount(), 0);
  EXPECT_EQ(view->LoadedBodyTextureCount(), 2);
}

TEST_F(BodyTextureLoad, ASlotReleasedWhileItsPictureIsOnTheWayStaysEmpty) {
  WriteMoon(256, 128);
  const auto flags = MoonFlags();
  CNuvarine2View::BodyDrawFlags none{};
  struct Case {
    const char* what;
    bool releaseScene;  // else the flag clears
  } cases[] = {{"flag cleared", false}, {"scene released", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view->SyncBodyTexturesAndMeshes(flags);
    ASSERT_EQ(view->PendingBodyTextureCount(), 2);
    if (c.releaseScene)
      view->ReleaseSceneResources();
    else
      view->SyncBodyTexturesAndMeshes(none);
    EXPECT_EQ(view->PendingBodyTextureCount(), 0);
    // Whether the workers had finished or not, nothing lands later.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (int i = 0; i < 3; ++i) view->SyncBodyTexturesAndMeshes(none);
    view->WaitForPendingBodyTextures();
    EXPECT_EQ(view->m_bodyTextures[12], nullptr);
    EXPECT_EQ(view->m_bodyTextures[30], nullptr);
    EXPECT_EQ(view->LoadedBodyTextureCount(), 0);
  }
}

TEST_F(BodyTextureLoad, AReleaseAndReloadWhilePendingEndsWithOneTexturePerSlot) {
  // The window resize: everything goes and the next frame asks again.
  WriteMoon(512, 256);
  const auto flags = MoonFlags();
  for (int round = 0; round < 3; ++round) {
    view->SyncBodyTexturesAndMeshes(flags);
    view->ReleaseSceneResources();
  }
  view->SyncBodyTexturesAndMeshes(flags);
  EXPECT_EQ(view->PendingBodyTextureCount(), 2);
  FramesUntilFilled(flags);
  EXPECT_EQ(view->LoadedBodyTextureCount(), 2);
  EXPECT_EQ(Describe(view->m_bodyTextures[12]).Width, 512u);
  // And the counts drop and come back once more after the textures are in.
  view->ReleaseSceneResources();
  EXPECT_EQ(view->LoadedBodyTextureCount(), 0);
  view->SyncBodyTexturesAndMeshes(flags);
  FramesUntilFilled(flags);
  EXPECT_EQ(view->LoadedBodyTextureCount(), 2);
}

TEST_F(BodyTextureLoad, TheViewCanGoWhileAPictureIsBeingDecoded) {
  WriteMoon(4096, 2048);
  view->SyncBodyTexturesAndMeshes(MoonFlags());
  ASSERT_EQ(view->PendingBodyTextureCount(), 2);
  view.reset();  // the workers are stopped and joined; the sanitizer run watches the slots
  SUCCEED();
}

TEST_F(BodyTextureLoad, ThePictureAskedForTwiceIsDecodedOnceForBothSlots) {
  WritePicture(folder.root / "textures" / "mars.jpg", 128, 64);
  IDirect3DTexture9* a = nullptr;
  IDirect3DTexture9* b = nullptr;
  for (IDirect3DTexture9** slot : {&a, &b, &a})
    view->LoadBodyTexture(slot, true, D3DFMT_R8G8B8, D3DFMT_DXT1, 1, "mars", "jpg", 0.0f, false);
  EXPECT_EQ(view->PendingBodyTextureCount(), 2) << "a slot already waiting is not asked for twice";
  view->WaitForPendingBodyTextures();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b) << "each slot owns its texture";
  EXPECT_EQ(Describe(a).Width, 128u);
  EXPECT_EQ(Describe(b).Width, 128u);
  view->LoadBodyTexture(&a, false, D3DFMT_R8G8B8, D3DFMT_DXT1, 1, "mars", "jpg", 0.0f, false);
  view->LoadBodyTexture(&b, false, D3DFMT_R8G8B8, D3DFMT_DXT1, 1, "mars", "jpg", 0.0f, false);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(b, nullptr);
}

TEST_F(BodyTextureLoad, FailuresLeaveTheSlotEmptyAndLargePicturesAreReduced) {
  std::ofstream(folder.root / "broken.jpg") << "not a picture";
  fs::create_directories(folder.root / "Textures br");
  fs::copy_file(folder.root / "broken.jpg", folder.root / "Textures br" / "venus.jpg");
  fs::create_directories(folder.root / "textures");
  fs::copy_file(folder.root / "broken.jpg", folder.root / "textures" / "venus.jpg");
  WritePicture(folder.root / "Textures br" / "earth.jpg", 2048, 1024);
  WritePicture(folder.root / "Textures br" / "mars.jpg", 2048, 1024);
  view->m_textureLevel = 1;
  struct Case {
    const char* name;
    UINT width;  // of the texture; 0: none
  } cases[] = {
      {"pluto", 0},     // no file at any level
      {"venus", 0},     // files that are not pictures
      {"earth", 1024},  // larger than the low level takes: reduced to it
      {"mars", 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IDirect3DTexture9* slot = nullptr;
    view->LoadBodyTexture(&slot, true, D3DFMT_R8G8B8, D3DFMT_DXT1, 1, c.name, "jpg", 0.0f, false);
    view->WaitForPendingBodyTextures();
    EXPECT_EQ(slot ? Describe(slot).Width : 0u, c.width);
    EXPECT_EQ(view->PendingBodyTextureCount(), 0);
    if (slot) slot->Release();
  }
}

// The Moon's picture of 101 scans with no .dds beside it, and the installed
// cloud map of the same: refused, then not asked for again frame after frame
// until the file changes; said once, naming the file, with no box.
TEST_F(BodyTextureLoad, ARefusedPictureIsReadOnceUntilItsFileChanges) {
  const fs::path hostile = fs::path(NUVARINE_TEST_DATA) / "hostile" / "texture-progressive-101-scans.jpg";
  fs::create_directories(folder.root / "textures");
  view->m_showAtmospheres = true;
  view->m_realTimeCloudMap = true;
  struct Case {
    const char* what;
    fs::path file;
    bool compression;
    IDirect3DTexture9** slot;
    std::function<void()> ask;  // one frame's request of the slot
  } cases[] = {
      {"moon", folder.root / "textures" / "moon.jpg", true, &view->m_bodyTextures[12],
       [this] {
         view->LoadBodyTexture(&view->m_bodyTextures[12], true, D3DFMT_R8G8B8, D3DFMT_DXT1, 1, "moon", "jpg", 0.0f,
                               false);
       }},
      {"cloud map", folder.root / "textures" / "nuagestr.jpg", false, &view->m_bodyTextures[2],
       [this] { view->LoadEarthCloudTexture(true, false); }},
  };
  int read = 0;
  auto readNow = [&] { return view->m_bodyTextureLoader ? view->m_bodyTextureLoader->PicturesRead() : 0; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::copy_file(hostile, c.file);
    view->m_textureCompression = c.compression;
    view->refusals.clear();
    c.ask();
    view->WaitForPendingBodyTextures();
    EXPECT_EQ(*c.slot, nullptr);
    EXPECT_EQ(readNow() - read, 1) << "the fallbacks naming the same file read it once";
    ASSERT_EQ(view->refusals.size(), 1u);
    EXPECT_NE(view->refusals[0].find(c.file.string()), std::string::npos) << view->refusals[0];
    for (int frame = 0; frame < 20; ++frame) {
      c.ask();
      EXPECT_EQ(view->PendingBodyTextureCount(), 0) << "asked for again at frame " << frame;
      view->WaitForPendingBodyTextures();
    }
    EXPECT_EQ(readNow() - read, 1);
    EXPECT_EQ(view->refusals.size(), 1u);
    // Another picture in the file's place is read at the next request.
    fs::remove(c.file);
    WritePicture(c.file, 256, 128);
    c.ask();
    view->WaitForPendingBodyTextures();
    ASSERT_NE(*c.slot, nullptr);
    EXPECT_EQ(Describe(*c.slot).Width, 256u);
    EXPECT_EQ(readNow() - read, 2);
    read = readNow();
  }
}

TEST_F(BodyTextureLoad, BothWaysOfLoadingGiveTheSameTextures) {
  // A picture with detail, so that the normal map has slopes.
  bodies::Image heights = bodies::MakeImage(64, 32, 0, 0, 0, 255);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) {
      uint8_t* p = heights.At(x, y);
      p[0] = static_cast<uint8_t>((x * 7 + y * 13) % 256), p[1] = static_cast<uint8_t>(x * 4), p[2] = 90;
    }
  std::string error;
  const fs::path file = folder.root / "textures" / "moonbump1k.png";
  fs::create_directories(file.parent_path());
  ASSERT_TRUE(bodies::WritePng(file.string(), heights, false, error)) << error;
  IDirect3DTexture9* made = nullptr;
  ASSERT_EQ(view->CreateNormalMapTexture(file.c_str(), &made, 3.0f, D3DFMT_R8G8B8), S_OK);
  nvd3dx::Image image;
  ASSERT_EQ(nvd3dx::LoadPicture(file.c_str(), image), D3D_OK);
  nvd3dx::PreparedTexture prepared;
  ASSERT_EQ(nvd3dx::PrepareNormalMap(std::move(image), D3DFMT_R8G8B8, D3DCOLOR_ARGB(255, 0, 0, 0), D3DX_CHANNEL_RED,
                                     3.0f, prepared),
            D3D_OK);
  IDirect3DTexture9* prepared3d = nullptr;
  ASSERT_EQ(nvd3dx::CreateTextureFromPrepared(view->m_pd3dDevice, std::move(prepared), 0, D3DPOOL_MANAGED,
                                              &prepared3d),
            D3D_OK);
  ASSERT_EQ(made->GetLevelCount(), prepared3d->GetLevelCount());
  std::vector<uint8_t> a, b;
  ASSERT_TRUE(made->ReadLevel(0, a));
  ASSERT_TRUE(prepared3d->ReadLevel(0, b));
  EXPECT_EQ(a, b);
  made->Release();
  prepared3d->Release();
  // The decoded picture in the slot equals the one the device path makes.
  IDirect3DTexture9* direct = nullptr;
  ASSERT_EQ(D3DXCreateTextureFromFileExA(view->m_pd3dDevice, file.c_str(), 0, 0, 1, 0, D3DFMT_R8G8B8, D3DPOOL_MANAGED,
                                         D3DX_FILTER_LINEAR, D3DX_DEFAULT, D3DCOLOR_ARGB(255, 0, 0, 0), nullptr, nullptr,
                                         &direct),
            D3D_OK);
  fs::copy_file(file, folder.root / "textures" / "moon.png");
  IDirect3DTexture9* slot = nullptr;
  view->LoadBodyTexture(&slot, true, D3DFMT_R8G8B8, D3DFMT_DXT1, 1, "moon", "png", 0.0f, false);
  view->WaitForPendingBodyTextures();
  ASSERT_NE(slot, nullptr);
  ASSERT_TRUE(direct->ReadLevel(0, a));
  ASSERT_TRUE(slot->ReadLevel(0, b));
  EXPECT_EQ(a, b);
  direct->Release();
  slot->Release();
  // A compressed format cannot hold a normal map.
  ASSERT_EQ(nvd3dx::LoadPicture(file.c_str(), image), D3D_OK);
  EXPECT_TRUE(FAILED(nvd3dx::PrepareNormalMap(std::move(image), D3DFMT_DXT1, 0, D3DX_CHANNEL_RED, 1.0f, prepared)));
}

namespace {

// How far the normals of a normal map lean, on average (0: flat).
double MeanLean(IDirect3DTexture9* normals) {
  std::vector<uint8_t> bytes;
  if (!normals || !normals->ReadLevel(0, bytes)) return 0.0;
  const D3DSURFACE_DESC d = Describe(normals);
  double sum = 0.0;
  // R8G8B8 rows of the device's pitch: blue, green, red.
  const size_t pitch = bytes.size() / d.Height;
  for (UINT y = 0; y < d.Height; ++y)
    for (UINT x = 0; x < d.Width; ++x) sum += std::abs(bytes[y * pitch + x * 3 + 2] - 128.0);
  return sum / (static_cast<double>(d.Width) * d.Height);
}

// Heights in ridges `period` pixels apart, across the picture.
madepictures::Paint Ridges(int period) {
  return [period](int x, int) {
    const double h = 128.0 + 100.0 * std::sin(2.0 * 3.14159265358979 * x / period);
    const uint8_t v = static_cast<uint8_t>(h);
    return madepictures::Rgba{v, v, v, 255};
  };
}

}  // namespace

// A height picture of up to 4096 pixels a side keeps its relief at every
// texture level; a larger one is reduced to 4096 with its slopes kept as
// they were (the same ridges twice as fine give the same relief).
TEST_F(BodyTextureLoad, HeightPicturesKeepTheirReliefAtEveryLevel) {
  const std::vector<uint8_t> heights = madepictures::Jpeg(4096, 2048, Ridges(32));
  struct Case {
    int level;
    const char* folder;
    std::vector<uint8_t> bytes;
    float bumpScale;
  } cases[] = {
      {1, "Textures br", heights, 0.15f},
      {2, "Textures", heights, 0.15f},
      {3, "Textures hr", heights, 0.15f},
      {2, "Textures", madepictures::Jpeg(8192, 2048, Ridges(64)), 0.3f},  // twice as fine, twice the scale
  };
  double lean = 0.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.level) + " " + std::to_string(c.bytes.size()));
    view->m_textureLevel = c.level;
    const fs::path file = folder.root / c.folder / "moonbump1k.jpg";
    ASSERT_TRUE(madepictures::WriteFile(file, c.bytes));
    view->refusals.clear();
    IDirect3DTexture9* slot = nullptr;
    view->LoadBodyTexture(&slot, true, D3DFMT_R8G8B8, D3DFMT_DXT1, 1, "moonbump1k", "jpg", c.bumpScale, false);
    view->WaitForPendingBodyTextures();
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(Describe(slot).Width, 4096u);
    EXPECT_TRUE(view->refusals.empty()) << view->refusals[0];
    const double leans = MeanLean(slot);
    EXPECT_GT(leans, 5.0) << "the relief is flat";
    if (lean == 0.0) lean = leans;
    EXPECT_NEAR(leans, lean, lean * 0.1);
    slot->Release();
    fs::remove(file);
  }
}

// A texture that cannot be used is said once with its true reason.
TEST_F(BodyTextureLoad, ARefusedTextureIsSaidWithItsReason) {
  madejpeg::Options cmyk;
  cmyk.components = 4;
  madejpeg::Options grey;
  view->m_textureLevel = 3;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  } cases[] = {
      {"moon", madejpeg::Make(cmyk), "it is a kind of JPEG that is not supported"},
      {"mars", std::vector<uint8_t>(200, 'x'), "it is not a picture of a kind read here"},
      {"venus", madejpeg::Claiming(madejpeg::Make(grey), 4096, 4096),
       "its JPEG data is damaged, cut short, or far less than its header claims"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(madepictures::WriteFile(folder.root / "Textures hr" / (std::string(c.name) + ".jpg"), c.bytes));
    view->refusals.clear();
    for (int frame = 0; frame < 3; ++frame) {
      IDirect3DTexture9* slot = nullptr;
      view->LoadBodyTexture(&slot, true, D3DFMT_R8G8B8, D3DFMT_DXT1, 1, c.name, "jpg", 0.0f, false);
      view->WaitForPendingBodyTextures();
      EXPECT_EQ(slot, nullptr);
    }
    ASSERT_EQ(view->refusals.size(), 1u);
    EXPECT_NE(view->refusals[0].find(c.reason), std::string::npos) << view->refusals[0];
  }
}
