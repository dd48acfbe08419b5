#pragma once
// A view on the headless device over its own install folder, for the tests
// of what the sky shows after a command: it draws the sky pass of a frame
// and hands back the pixels of the back buffer as shown.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QEvent>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../shell/ShellTestSupport.h"
#include "Catalogues.h"
#include "Dialog.h"
#include "Nuvarine2View.h"
#include "SolarSystemTypes.h"
#include "TimePlace.h"
#include "UiDefs.h"

namespace viewtest {

namespace fs = std::filesystem;

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;
constexpr int kWidth = 256, kHeight = 192;

class TempFolder {
 public:
  TempFolder() {
    root = fs::temp_directory_path() / ("nv-appview-" + std::to_string(::getpid()) + "-" + std::to_string(++s_count));
    fs::create_directories(root);
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  fs::path root;

 private:
  static inline int s_count = 0;
};

class SkyView : public CNuvarine2View {
 public:
  // The frames run past the seventh: its start-up box counts as closed at once.
  int RunStartupBox(const CString&, int& choice) override {
    choice = 0;
    return IDCANCEL;
  }
  explicit SkyView(const fs::path& folder) {
    m_installFolder = folder.string();
    m_millisecondClock = [this] { return clock += 20.0; };
  }
  void GetClientSize(int& width, int& height) const override { width = kWidth, height = kHeight; }
  // The device and the scene objects, with the planet library of the
  // program's install folder; the view then works in its own folder.
  void Start() {
    const fs::path own(m_installFolder.GetString());
    m_installFolder = NUVARINE_INSTALL_DIR;
    libraryLoaded = LoadPlanetLibrary();
    m_installFolder = own.string();
    fs::create_directories(own / "VS");
    for (const char* name : {"plan.vs", "lens.vs", "tube.vs", "disque.vs", "anneaux.vs"})
      fs::copy_file(fs::path(NUVARINE_VS_SOURCES) / name, own / "VS" / name, fs::copy_options::overwrite_existing);
    m_planetariumMode = true;
    m_milkyWay = 0;
    m_useSky2000 = m_useTycho2 = false;
    m_animationRunning = false;
    OnInitialUpdate();
    Frames();
  }
  // The place and instant of the view's fields taken as the time-and-place
  // dialog's OK takes them.
  void TakePlace() {
    UpdateObserverTerms();
    DialogParallaxTerms(m_observerLatitude, m_observerElevation, m_rhoSinPhi, m_rhoCosPhi);
    UpdateSkyPositions();
  }
  // Frames enough for the scene objects after a device reset.
  void Frames() {
    for (int i = 0; i < 6; ++i) OnDraw(nullptr);
  }
  // The camera turned to a place of the sky, with the given field; below
  // the horizon too, where the mouse cannot turn it.
  void LookAt(double azimuth, double altitude, float field) {
    m_fieldOfView = field;
    const D3DXVECTOR3 at = SkyToScenePoint(true, static_cast<float>(altitude), static_cast<float>(azimuth), 1.0f);
    m_camera.SetViewParameters(D3DXVECTOR3(0, 0, 0), at, D3DXVECTOR3(0, -1, 0));
    m_camera.SetProjectionParameters(field, static_cast<float>(kWidth) / kHeight, 1e-5f, 2.3f);
    D3DXMatrixMultiply(&m_viewProjectionMatrix, &m_camera.m_viewMatrix, &m_camera.m_projectionMatrix);
  }
  // The sky pass of a frame on a black background, as the frame draws it;
  // the picture shown, RGB, rows top to bottom.
  std::vector<uint8_t> DrawSky() {
    IDirect3DDevice9* device = m_pd3dDevice;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    device->BeginScene();
    device->SetTransform(D3DTS_PROJECTION, &m_camera.m_projectionMatrix);
    device->SetTransform(D3DTS_VIEW, &m_camera.m_viewMatrix);
    D3DXMatrixMultiply(&m_viewProjectionMatrix, &m_camera.m_viewMatrix, &m_camera.m_projectionMatrix);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    DrawSkyScene();
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
    std::vector<uint8_t> out;
    IDirect3DSurface9* copy = nullptr;
    device->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr);
    device->GetFrontBufferData(0, copy);
    D3DLOCKED_RECT locked{};
    copy->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    for (int y = 0; y < kHeight; ++y) {
      const auto* row = static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch;
      for (int x = 0; x < kWidth; ++x) out.insert(out.end(), {row[x * 4 + 2], row[x * 4 + 1], row[x * 4]});
    }
    copy->UnlockRect();
    copy->Release();
    return out;
  }
  bool libraryLoaded = false;
  double clock = 1000.0;
};

// Pixels of a square around (x, y) for which `test` holds.
template <class Test>
int CountPixels(const std::vector<uint8_t>& rgb, int x, int y, int half, Test test) {
  int n = 0;
  for (int j = std::max(0, y - half); j <= std::min(kHeight - 1, y + half); ++j)
    for (int i = std::max(0, x - half); i <= std::min(kWidth - 1, x + half); ++i) {
      const uint8_t* p = &rgb[static_cast<size_t>((j * kWidth + i) * 3)];
      n += test(p[0], p[1], p[2]) ? 1 : 0;
    }
  return n;
}

// The catalogues a test draws: one faint bright star (the sky pass needs
// one) and the given deep-sky objects, each in a zone of its own centred
// on it.
class TestCatalogues {
 public:
  explicit TestCatalogues(const std::vector<DeepSkyObject>& objects) {
    g_brightStars = new BrightStar[kBrightStarCapacity]();
    g_brightStars[0].magnitude = 9.0f;
    g_brightStars[0].altitude = static_cast<float>(-80.0 * kDeg);
    std::memcpy(g_brightStars[0].spectralType, "  A0V", 6);
    std::memcpy(g_brightStars[0].bayer, "   ", 4);
    g_brightStarCount = 1;
    for (auto& z : g_brightStarZones) z.endIndex = 1;
    g_brightStarZones[0].endIndex = 0;
    g_deepSkyObjects = new DeepSkyObject[kDeepSkyCapacity]();
    g_deepSkyCount = static_cast<int>(objects.size());
    for (size_t i = 0; i < objects.size(); ++i) g_deepSkyObjects[i] = objects[i];
    g_deepSkyZones[0] = DeepSkyZone{0.0, 0.0, 0.0, 0};
    for (int z = 1; z <= kZoneCount; ++z) {
      const int n = std::min(z, g_deepSkyCount);
      const DeepSkyObject* o = z <= g_deepSkyCount ? &objects[static_cast<size_t>(z - 1)] : nullptr;
      g_deepSkyZones[z] = DeepSkyZone{o ? o->rightAscension : 0.0, o ? o->declination : 0.0, -1.0, n};
    }
  }
  ~TestCatalogues() {
    delete[] g_brightStars;
    g_brightStars = nullptr;
    g_brightStarCount = 0;
    for (auto& z : g_brightStarZones) z.endIndex = 0;
    delete[] g_deepSkyObjects;
    g_deepSkyObjects = nullptr;
    g_deepSkyCount = 0;
    for (auto& z : g_deepSkyZones) z = DeepSkyZone{};
  }
  TestCatalogues(const TestCatalogues&) = delete;
  TestCatalogues& operator=(const TestCatalogues&) = delete;
};

// A nebula of the deep-sky catalogue (J2000 place in radians).
inline DeepSkyObject Nebula(const char* name, double rightAscension, double declination, float size) {
  DeepSkyObject o{};
  o.rightAscension = static_cast<float>(rightAscension);
  o.declination = static_cast<float>(declination);
  o.magnitude = 4.0f;
  o.surfaceBrightness = 79.0f;
  o.largeSize = size;
  o.smallSize = size;
  o.positionAngle = 0;
  std::snprintf(o.name, sizeof o.name, "%s", name);
  std::memcpy(o.objectType, "Neb", 4);
  o.altitude = -kPi / 2;
  return o;
}

class AppView : public ::testing::Test {
 protected:
  void SetUp() override {
    ShellTestApplication();
    ResetFrameLoopGlobals();
    SetAdapterLimitsForLayer({});
    SetDisplayModeForLayer(1920, 1080);
    SetMessageBoxHandler([this](const CString& text, const CString&, UINT) {
      messages.push_back(text.c_str());
      return IDOK;
    });
    for (BodyState& b : g_bodies) b = BodyState{};
    for (BodyState& b : g_bodies) b.cameraDistance = 1e7;
  }
  void TearDown() override {
    SetMessageBoxHandler(nullptr);
    SetFileChooserHandler(nullptr);
    // The view's windows are deleted later: before any other window takes
    // the focus, so that none of them is told of it after its dialog is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  std::vector<std::string> messages;
  TempFolder folder;
};

}  // namespace viewtest
