// The bodies' resources in video memory: which ones the view can show close
// up (the draw flags, rebuilt every frame), and the textures and meshes
// loaded and released to match them.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

#include "BodyTextureLoader.h"
#include "BoundedTextures.h"
#include "D3DFileMesh.h"
#include "MainFrame.h"
#include "MediaSearch.h"
#include "NumberFormat.h"
#include "Nuvarine2View.h"
#include "PathText.h"
#include "Resource.h"
#include "SolarSystemTypes.h"
#include "Trajectory.h"

namespace {

template <class T>
void ReleaseInterface(T*& p) {
  // The pointer is nulled after Release, so a second call does nothing.
  if (p) p->Release();
  p = nullptr;
}

constexpr UINT kStringLoadingObject = 3303;

void Set(CNuvarine2View::BodyDrawFlags& flags, std::initializer_list<int> slots) {
  for (int s : slots) flags[static_cast<size_t>(s)] = 1;
}

// The same test the planetarium pass uses: a trajectory counts as loaded when its first record has
// a non-zero date.
bool TrajectoryLoaded() { return g_trajectory[0].julianDate != 0.0; }

// Designed folders of the three resolution levels.
const char* LevelFolder(int level) {
  // Level 1 gives "Textures br" and level 2 gives "Textures". Every other level gives "Textures
  // hr".
  return level == 1 ? "Textures br" : level == 2 ? "Textures" : "Textures hr";
}

}  // namespace

void CNuvarine2View::ClearBodyDrawFlags() { m_bodyDrawFlags.fill(0); }

// The flags are rebuilt from zero at each call, so a body that moves out of range loses its slots
// in the same frame.
void CNuvarine2View::UpdateBodyDrawFlags() {
  ClearBodyDrawFlags();
  BodyDrawFlags& f = m_bodyDrawFlags;
  if (m_planetariumMode) {
    // Slot 0 drives the sun texture row and slot 10 the moon row in SyncBodyTexturesAndMeshes. In
    // planetarium mode both are kept.
    Set(f, {0, 10});
    // Planets are readied only in a field narrower than 0.1 and only when their direction, found
    // with the sky-point formula at distance 0.6, falls in the field plus 0.1.
    if (m_fieldOfView < 0.1f) {
      struct Planet {
        int body;
        std::initializer_list<int> slots;
      };
      const Planet planets[] = {{kBodyMercury, {1}},
                                {kBodyVenus, {2}},
                                {kBodyMars, {4, 20, 21}},
                                {kBodyJupiter, {5, 16, 17, 18, 19}},
                                {kBodySaturn, {6, 22, 23, 24, 26, 27, 30, 31}},
                                {kBodyUranus, {7, 25, 28, 29, 32, 34}},
                                {kBodyNeptune, {8, 22, 33}},
                                {kBodyPluto, {9, 22}}};
      for (const Planet& p : planets) {
        const double a = g_bodies[p.body].azimuth, h = g_bodies[p.body].altitude;
        const float x = static_cast<float>(-0.6 * std::sin(a) * std::cos(h));
        const float y = static_cast<float>(-0.6 * std::sin(h));
        const float z = static_cast<float>(0.6 * std::cos(a) * std::cos(h));
        if (IsInViewCone(x, y, z, m_fieldOfView + 0.1f)) Set(f, p.slots);
      }
    }
    return;
  }
  if (m_showAsteroids)
    for (int i = 0; i < g_displayedAsteroidCount && i < kMaxDisplayedObjects && g_asteroids; ++i) {
      const int index = g_displayedAsteroidIndices[i];
      if (index < 0 || index >= g_asteroidCount) continue;
      // The first displayed asteroid within 0.1 of the camera sets slot 42, which the asteroid
      // mesh row reads, and ends the search.
      if (g_asteroids[index].cameraDistance < 0.1) {
        f[42] = 1;
        break;
      }
    }
  if (m_showComets)
    for (int i = 0; i < g_displayedCometCount && i < kMaxDisplayedObjects && g_comets; ++i) {
      const int index = g_displayedCometIndices[i];
      if (index < 0 || index >= g_cometCount) continue;
      // Comets share that same slot 42, so one close comet or asteroid is enough to load the mesh.
      if (g_comets[index].cameraDistance < 0.1) {
        f[42] = 1;
        break;
      }
    }
  auto d = [](int body) { return g_bodies[body].cameraDistance; };
  // Each body's slots switch on within its own camera distance. Saturn's moons Dione, Rhea and
  // Enceladus need 0.1, much nearer than Saturn's 40.
  if (d(kBodySun) < 300) Set(f, {0});
  if (d(kBodyMercury) < 10) Set(f, {1});
  if (d(kBodyVenus) < 10) Set(f, {2});
  if (d(kBodyEarth) < 10) Set(f, {3, 35, 10});
  if (d(kBodyMars) < 10) Set(f, {4, 20, 21});
  if (d(kBodyJupiter) < 30) Set(f, {5, 16, 17, 18, 19});
  if (d(kBodySaturn) < 40) {
    Set(f, {6, 22, 23, 27, 31});
    if (d(kBodyDione) < 0.1) Set(f, {26});
    if (d(kBodyRhea) < 0.1) Set(f, {30});
    if (d(kBodyEncelade) < 0.1) Set(f, {24});
  }
  if (d(kBodyUranus) < 20) Set(f, {7, 25, 34, 28, 29, 32});
  if (d(kBodyNeptune) < 40) Set(f, {8, 22, 33});
  if (d(kBodyPluto) < 10) Set(f, {9, 22});
  if (d(kBodySedna) < 30) Set(f, {22});
  // Satellite slots are considered only while their positions are computed, and at far smaller
  // distances than the planets.
  if (m_computeSatellitePositions) {
    if (d(kBodyHubble) < 0.001) Set(f, {13});
    if (d(kBodyIss) < 0.0001) Set(f, {14});
    // Every NOAA satellite sets the one shared slot 47, the noaa.x mesh.
    for (int n = kBodyNoaa10; n <= kBodyNoaa18; ++n)
      if (d(n) < 0.0001) Set(f, {47});
  }
  if (TrajectoryLoaded()) {
    const int probes[][2] = {{kBodyGalileo, 15},     {kBodyVoyager2, 37},    {kBodySpirit, 38},
                             {kBodyCassini, 39},     {kBodyVoyager1, 37},    {kBodyPionner10, 41},
                             {kBodyRosetta, 43},     {kBodyDeepImpact, 44},  {kBodyTempel1, 42},
                             {kBodyNewHorizons, 45}, {kBodyMarsExpress, 46}, {kBodyVenusExpress, 48},
                             {kBodyNear, 49},        {kBodyHuygens, 40}};
    // Probes have a place only with a trajectory loaded. The two Voyagers share slot 37, and
    // Tempel1 uses slot 42, the asteroid mesh.
    for (const auto& p : probes)
      if (d(p[0]) < 0.3) f[static_cast<size_t>(p[1])] = 1;
  }
}

HRESULT CNuvarine2View::CreateNormalMapTexture(const char* path, IDirect3DTexture9** out, float amplitude,
                                               D3DFORMAT format) {
  TraceCode(kTraceNormalMap);
  *out = nullptr;
  std::string resolved;
  if (FAILED(FindMediaFile(path, resolved))) return E_FAIL;
  IDirect3DTexture9* heights = nullptr;
  // The height picture is read as a single level, with opaque black as its colour key.
  HRESULT result = D3DXCreateTextureFromFileExA(m_pd3dDevice, resolved.c_str(), 0, 0, 1, 0, format, D3DPOOL_MANAGED,
                                                D3DX_FILTER_LINEAR, D3DX_DEFAULT, D3DCOLOR_ARGB(255, 0, 0, 0), nullptr,
                                                nullptr, &heights);
  TraceCode(result);
  if (FAILED(result) || !heights) return E_FAIL;
  D3DSURFACE_DESC description{};
  heights->GetLevelDesc(0, &description);
  // The normal map takes the height picture's size and level count, and D3DXComputeNormalMap
  // derives it from the red channel scaled by amplitude.
  result = m_pd3dDevice->CreateTexture(description.Width, description.Height, heights->GetLevelCount(), 0, format,
                                       D3DPOOL_MANAGED, out, nullptr);
  TraceCode(result);
  if (SUCCEEDED(result) && *out) {
    result = D3DXComputeNormalMap(*out, heights, nullptr, 0, D3DX_CHANNEL_RED, amplitude);
    TraceCode(result);
  }
  // Released on every path from here, whatever happened to the normal map.
  heights->Release();
  // A half-made texture would draw garbage relief: the slot stays empty and
  // the body is drawn as the plain textured sphere.
  if (FAILED(result) || !*out) {
    ReleaseInterface(*out);
    return FAILED(result) ? result : E_FAIL;
  }
  return S_OK;
}

bool CNuvarine2View::LoadBodyTexture(IDirect3DTexture9** slot, bool load, D3DFORMAT plainFormat,
                                     D3DFORMAT compressedFormat, unsigned mipLevels, CString name, CString extension,
                                     float bumpScale, bool showMessage) {
  // Unloading does not always free the texture: ReleaseBodyTexture may keep it marked for
  // replacement.
  if (!load) {
    ReleaseBodyTexture(*slot);
    return true;
  }
  // A texture to be replaced stays drawn until its successor is there.
  const bool replacing = m_bodyTextureOrigins && m_bodyTextureOrigins->Replaced(slot);
  // An existing texture not marked for replacement, or a missing device, means there is nothing to
  // do. The function returns true on every path.
  if ((*slot && !replacing) || !m_pd3dDevice) return true;
  // A request already with the background loader is not made twice.
  if (m_bodyTextureLoader && m_bodyTextureLoader->IsPending(slot)) return true;
  int level = std::min<int>(m_textureLevel, 3);
  // Planetarium mode uses level 2, and the Moon uses level 3 when the setting reaches 3.
  if (m_planetariumMode) level = name.Find("moon") >= 0 && m_textureLevel >= 3 ? 3 : 2;
  bool compressed = m_textureCompression;
  // The downloaded cloud map is a single JPEG for every level: it comes first
  // when present, the level folders after it.
  const CString cloudMap = m_installFolder + "\\textures\\nuagestr.jpg";
  std::string found;
  const bool downloaded = name == "nuagestr" && SUCCEEDED(FindMediaFile(cloudMap.c_str(), found));
  if (downloaded) compressed = false;
  // The files are looked up here; reading and decoding them is the slow part.
  BodyTextureRequest request;
  request.mipLevels = mipLevels;
  bool messageShown = false;
  // Three candidates, tried in order. For a compressed level-3 "mars" they are Textures
  // hr\mars.dds, then Textures hr\mars.jpg, then Textures\mars.jpg. With the downloaded map, that
  // map comes first and the two uncompressed names follow.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const CString file = downloaded && attempt == 0 ? std::string(cloudMap)
                         : compressed ? FormatC("%s\\%s\\%s.dds", m_installFolder.c_str(), LevelFolder(level), name.c_str())
                                      : FormatC("%s\\%s\\%s.%s", m_installFolder.c_str(), LevelFolder(level),
                                                name.c_str(), extension.c_str());
    BodyTextureAttempt a;
    a.format = compressed ? compressedFormat : plainFormat;
    a.level = level;
    a.normalMap = bumpScale != 0.0f;
    // The low byte of m_bumpMapping is read as signed and scaled. A setting of 3 with bumpScale
    // 0.3 gives an amplitude of 0.9.
    a.amplitude = static_cast<float>(static_cast<int8_t>(m_bumpMapping)) * bumpScale;
    std::string path;
    a.findResult = FindMediaFile(file.c_str(), path);
    if (SUCCEEDED(a.findResult)) a.path = path;
    // The loading window names the files up to the first one found.
    if (showMessage && !messageShown) ShowLoadingMessage(m_loadingWindow, IDS_LOADING_TEXTURE, path.c_str());
    messageShown = messageShown || SUCCEEDED(a.findResult);
    request.attempts.push_back(std::move(a));
    if (attempt == 0) compressed = false;
    if (attempt == 1) level = 2;
  }
  // The key is built from the attempts, so equal requests share it, whether checking whether they
  // are unchanged or refused.
  const std::string key = request.Key();
  // The same files as they were (a device reset, a level that names them
  // again): the texture is what they would make.
  if (replacing && m_bodyTextureOrigins->Unchanged(slot, key)) {
    m_bodyTextureOrigins->Keep(slot);
    return true;
  }
  // A request refused once waits for one of its files to change; a texture
  // it was to replace goes, as it would had the request been made.
  if (m_refusedBodyPictures && m_refusedBodyPictures->Refused(key)) {
    if (replacing) DropBodyTexture(slot);
    return true;
  }
  if (m_decodeBodyTexturesInBackground) {
    if (!m_bodyTextureLoader) {
      const unsigned cores = std::thread::hardware_concurrency();
      // Half the cores, held between 1 and 3: 8 cores give 3 threads, 2 cores give 1, and an
      // unknown count (0) gives 1.
      m_bodyTextureLoader = std::make_unique<BodyTextureLoader>(std::clamp(cores / 2, 1u, 3u));
    }
    m_bodyTextureLoader->Request(slot, std::move(request));
    return true;
  }
  BodyTextureOutcome outcome;
  // Without background decoding, the picture is decoded and placed within this call.
  PrepareBodyTexture(request, outcome);
  FillBodyTextureSlots({slot}, outcome, key);
  return true;
}

void CNuvarine2View::LoadEarthCloudTexture(bool load, bool showMessage) {
  IDirect3DTexture9** slot = &m_bodyTextures[2];
  const bool replacing = m_bodyTextureOrigins && m_bodyTextureOrigins->Replaced(slot);
  // A new choice between the live map and the shipped clouds is made only when a request would
  // actually go out. Otherwise the earlier choice stands, so unloading and pending checks address
  // the same row.
  const bool asks = (!*slot || replacing) && !(m_bodyTextureLoader && m_bodyTextureLoader->IsPending(slot));
  if (load && asks) {
    // Before the first download there is no map to show: the shipped clouds
    // stand in, and the refresh that brings a map loads it in their place
    // (they stay drawn until it is there).
    std::string found;
    m_earthCloudsAskedLiveMap =
        m_realTimeCloudMap && SUCCEEDED(FindMediaFile((m_installFolder + "\\textures\\nuagestr.jpg").c_str(), found));
  }
  // The two sources differ in format: the live map is a JPEG without alpha, while the shipped
  // clouds are a PNG with alpha, compressed to DXT5.
  if (m_earthCloudsAskedLiveMap)
    LoadBodyTexture(slot, load, D3DFMT_R8G8B8, D3DFMT_DXT1, 1, "nuagestr", "jpg", 0.0f, showMessage);
  else
    LoadBodyTexture(slot, load, D3DFMT_A8R8G8B8, D3DFMT_DXT5, 1, "clouds", "png", 0.0f, showMessage);
}

void CNuvarine2View::TellRefusedPicture(const std::string& path, const std::string& text, bool inStatusBar) {
  const FileStamp stamp = StampOfFile(path);
  // Said once where it is said: a refusal told only on standard error (the
  // add-a-picture window says it in its own line) is still said in the
  // status bar when the sky meets the same file.
  const std::string told = std::string(inStatusBar ? "bar|" : "err|") + path + "|" + stamp.Text();
  if (std::find(m_toldRefusals.begin(), m_toldRefusals.end(), told) != m_toldRefusals.end()) return;
  // Only the last 1000 keys are kept, dropping the oldest first.
  if (m_toldRefusals.size() >= 1000) m_toldRefusals.erase(m_toldRefusals.begin());
  m_toldRefusals.push_back(told);
  if (inStatusBar)
    ShowRefusedPicture(text);
  else
    std::fprintf(stderr, "nuvarine2: %s\n", text.c_str());
}

void CNuvarine2View::ShowRefusedPicture(const std::string& text) {
  std::fprintf(stderr, "nuvarine2: %s\n", text.c_str());
  SetStatusText(0, text.c_str());
}

void CNuvarine2View::TakeDecodedPictures(BodyTextureLoader* loader, std::unique_ptr<PictureRefusals>& refusals,
                                         bool all, const char* what,
                                         const std::function<void(IDirect3DTexture9**, bool)>& placed) {
  if (!loader) return;
  // 8u << 20 is 8 MiB of decoded texture per call unless all is set.
  constexpr size_t kBytesPerFrame = 8u << 20;
  size_t bytes = 0;
  BodyTextureLoader::Finished finished;
  while ((all || bytes < kBytesPerFrame) && loader->TakeFinished(finished)) {
    BodyTextureOutcome& outcome = finished.outcome;
    bytes += outcome.texture.Bytes();
    if (FAILED(outcome.result)) {
      if (!refusals) refusals = std::make_unique<PictureRefusals>();
      // A failed request is refused until one of its files changes. Each empty slot waiting on it
      // is told false through placed.
      refusals->Refuse(finished.key, outcome.read);
      if (!outcome.refusedPath.empty())
        TellRefusedPicture(outcome.refusedPath, std::string(what) + " " + ShownPath(outcome.refusedPath) + " cannot be used (" +
                                                    PictureProblemText(outcome.problem) +
                                                    "); it is not read again until the file changes.");
      for (IDirect3DTexture9** slot : finished.waiting)
        if (!*slot && placed) placed(slot, false);
    } else {
      for (size_t i = 0; i < finished.waiting.size(); ++i) {
        IDirect3DTexture9** slot = finished.waiting[i];
        if (*slot) continue;
        nvd3dx::PreparedTexture texture =
            i + 1 == finished.waiting.size() ? std::move(outcome.texture) : outcome.texture;
        const bool made =
            m_pd3dDevice &&
            SUCCEEDED(nvd3dx::CreateTextureFromPrepared(m_pd3dDevice, std::move(texture), 0, D3DPOOL_MANAGED, slot)) &&
            *slot;
        if (!made) *slot = nullptr;
        if (placed) placed(slot, made);
      }
    }
    // Reset so that the next TakeFinished starts from an empty record.
    finished = BodyTextureLoader::Finished{};
  }
}

void CNuvarine2View::FillBodyTextureSlots(const std::vector<IDirect3DTexture9**>& slots, BodyTextureOutcome& outcome,
                                          const std::string& requestKey) {
  HRESULT result = outcome.result;
  // An abandoned decode is not refused, so it can be asked for again.
  if (FAILED(result) && !outcome.abandoned) {
    // Asked for again only once one of its files has changed: a picture
    // that cannot be used costs its decoding once, not once a frame.
    if (!m_refusedBodyPictures) m_refusedBodyPictures = std::make_unique<PictureRefusals>();
    m_refusedBodyPictures->Refuse(requestKey, outcome.read);
    if (!outcome.refusedPath.empty())
      TellRefusedPicture(outcome.refusedPath, "The texture " + ShownPath(outcome.refusedPath) + " cannot be used (" +
                                                  PictureProblemText(outcome.problem) +
                                                  "); it is not read again until the file changes.");
  }
  // Without a device nothing can be made, so the result counts as a failure and marked textures
  // are dropped below.
  if (SUCCEEDED(result) && !m_pd3dDevice) result = E_FAIL;
  if (SUCCEEDED(result)) {
    for (size_t i = 0; i < slots.size(); ++i) {
      IDirect3DTexture9** slot = slots[i];
      const bool replacing = m_bodyTextureOrigins && m_bodyTextureOrigins->Replaced(slot);
      if (*slot && !replacing) continue;  // filled some other way meanwhile
      // The last slot takes the data by move; earlier ones take copies.
      nvd3dx::PreparedTexture texture = i + 1 == slots.size() ? std::move(outcome.texture) : outcome.texture;
      IDirect3DTexture9* made = nullptr;
      result = nvd3dx::CreateTextureFromPrepared(m_pd3dDevice, std::move(texture), 0, D3DPOOL_MANAGED, &made);
      if (FAILED(result) || !made) {
        ReleaseInterface(made);
        // A failed creation leaves a marked slot empty rather than showing the old texture any
        // longer.
        if (replacing) DropBodyTexture(slot);
        continue;
      }
      // The new texture takes the old one's place in the same frame.
      DropBodyTexture(slot);
      *slot = made;
      BodyOrigins().Placed(slot, made, requestKey, outcome.read);
      // The cloud slot now holds what was asked for, the live map or the shipped clouds.
      if (slot == &m_bodyTextures[2]) m_earthCloudsAreLiveMap = m_earthCloudsAskedLiveMap;
    }
  } else {
    // Nothing came to replace the old texture: the slot ends as it would
    // have without it.
    for (IDirect3DTexture9** slot : slots)
      if (m_bodyTextureOrigins && m_bodyTextureOrigins->Replaced(slot)) DropBodyTexture(slot);
  }
  TraceCode(result);
}

void CNuvarine2View::FillDecodedBodyTextures(bool all) {
  if (!m_bodyTextureLoader) return;
  // A large picture handed to the device costs a good part of a frame: one
  // of those per frame, or several small ones.
  constexpr size_t kBytesPerFrame = 8u << 20;
  size_t bytes = 0;
  BodyTextureLoader::Finished finished;
  // The budget is checked before each take, so one large picture still passes. Two of 6 MB are
  // both placed (0, then 6, then 12), and then taking stops.
  while ((all || bytes < kBytesPerFrame) && m_bodyTextureLoader->TakeFinished(finished)) {
    bytes += finished.outcome.texture.Bytes();
    FillBodyTextureSlots(finished.waiting, finished.outcome, finished.key);
    finished = BodyTextureLoader::Finished{};
  }
}

int CNuvarine2View::PendingBodyTextureCount() const {
  // Without a loader, nothing is pending.
  return m_bodyTextureLoader ? m_bodyTextureLoader->PendingCount() : 0;
}

// Blocks until the loader has nothing pending, placing each finished picture with no byte budget.
void CNuvarine2View::WaitForPendingBodyTextures() {
  while (m_bodyTextureLoader && m_bodyTextureLoader->PendingCount() > 0) {
    m_bodyTextureLoader->WaitForFinished();
    FillDecodedBodyTextures(true);
  }
}

// A slot counts as awaited only while it is empty and a request for it is pending.
bool CNuvarine2View::BodyTexturesAwaited(std::initializer_list<IDirect3DTexture9* const*> slots) const {
  if (!m_bodyTextureLoader) return false;
  for (IDirect3DTexture9* const* slot : slots)
    if (!*slot && m_bodyTextureLoader->IsPending(const_cast<IDirect3DTexture9**>(slot))) return true;
  return false;
}

void CNuvarine2View::ReleaseBodyTexture(IDirect3DTexture9*& slot) {
  if (m_bodyTextureLoader) m_bodyTextureLoader->Forget(&slot);
  // When textures are kept for replacement, the old one is only marked, so it stays drawn until a
  // successor is placed or SyncBodyTexturesAndMeshes drops it.
  if (m_keepBodyTexturesForReplacement && slot) {
    BodyOrigins().MarkReplaced(&slot);
    return;
  }
  DropBodyTexture(&slot);
}

void CNuvarine2View::DropBodyTexture(IDirect3DTexture9** slot) {
  // The origin record goes first, then the texture is released and the slot nulled.
  if (m_bodyTextureOrigins) m_bodyTextureOrigins->Forget(slot);
  ReleaseInterface(*slot);
}

BodyTextureOrigins& CNuvarine2View::BodyOrigins() {
  // Created on first use.
  if (!m_bodyTextureOrigins) m_bodyTextureOrigins = std::make_unique<BodyTextureOrigins>();
  return *m_bodyTextureOrigins;
}

void CNuvarine2View::MarkBodyTextureReplaced(IDirect3DTexture9** slot) {
  // An empty slot has nothing to replace.
  if (!*slot) return;
  // A request on its way may have read the files before they changed.
  if (m_bodyTextureLoader) m_bodyTextureLoader->Forget(slot);
  BodyOrigins().MarkReplaced(slot);
}

void CNuvarine2View::SyncBodyTexturesAndMeshes() { SyncBodyTexturesAndMeshes(m_bodyDrawFlags); }

// The flags arrive by value, so the rows below read a fixed copy.
void CNuvarine2View::SyncBodyTexturesAndMeshes(BodyDrawFlags flags) {
  TraceCode(kTraceSyncBodies);
  // Decoded pictures are placed first, within the per-frame byte budget.
  FillDecodedBodyTextures(false);
  // The mesh files and their texture names below are relative paths.
  if (chdir(m_installFolder.c_str()) != 0) {
    // Relative names then resolve against wherever the program stands.
  }
  // Zero asks D3DX for the full mip chain. One gives a single level.
  const unsigned ringMips = m_mipMapping ? 0u : 1u;
  // Loading messages appear only when the loading window state is 1 or 2.
  const bool message = m_loadingWindow == 1 || m_loadingWindow == 2;
  ApplyLoadingWindowState();
  const bool level4 = m_textureLevel >= 4;
  const bool solar = !m_planetariumMode;
  auto on = [&](int flag) { return flags[static_cast<size_t>(flag)] != 0; };
  auto row = [&](IDirect3DTexture9** slot, int flag, const char* name, const char* extension, float bump = 0.0f,
                 D3DFORMAT plain = D3DFMT_R8G8B8, D3DFORMAT compressed = D3DFMT_DXT1, unsigned mips = 1) {
    LoadBodyTexture(slot, on(flag), plain, compressed, mips, name, extension, bump, message);
  };
  // In wireframe no texture row runs, so textures already loaded stay where they are.
  if (!m_wireframe) {
    IDirect3DTexture9** t = m_bodyTextures;
    row(&t[0], 3, "earth", "jpg");
    // At level 4 the relief slots take "blanc" with a bump of 0, so no normal map is computed for
    // them.
    if (level4)
      row(&t[32], 3, "blanc", "jpg");
    else
      row(&t[32], 3, "bumpearth", "jpg", 1.0f);
    if (m_reflection)
      row(&t[1], 3, level4 ? "blanc" : "earthspecular", "jpg");
    else
      ReleaseBodyTexture(t[1]);
    if (m_showAtmospheres) LoadEarthCloudTexture(on(35), message);
    row(&t[3], 0, "sun", "bmp");
    row(&t[4], 1, "mercury", "jpg");
    // Relief textures are loaded only outside planetarium mode.
    if (solar) row(&t[33], 1, "mercurybump", "jpg", 0.2f);
    row(&t[5], 2, m_showAtmospheres ? "venus" : "venus2", "jpg");
    row(&t[6], 4, "mars", "jpg");
    if (solar) {
      if (level4)
        row(&t[31], 4, "blanc", "jpg");
      else
        row(&t[31], 4, "marsbump1k", "jpg", 2.0f);
    }
    row(&t[7], 5, "jupiter", "jpg");
    row(&t[8], 6, "saturn", "jpg");
    // Rings and their shadow need alpha-capable formats, unlike the plain planet textures.
    row(&m_saturnRingTexture, 6, "saturn-rings", "png", 0.0f, D3DFMT_A8R8G8B8, D3DFMT_DXT3, ringMips);
    row(&m_ringShadowTexture, 6, "ombre", "png", 0.0f, D3DFMT_R3G3B2, D3DFMT_DXT3);
    row(&t[9], 7, "uranus", "jpg");
    row(&t[10], 8, "neptune", "jpg");
    row(&t[11], 9, "pluto", "jpg");
    if (solar) row(&t[34], 9, "plutobump1k", "jpg", 1.0f);
    row(&t[12], 10, "moon", "jpg");
    if (solar) {
      if (level4)
        row(&t[30], 10, "blanc", "jpg");
      else
        row(&t[30], 10, "moonbump1k", "jpg", 0.3f);
    }
    row(&t[13], 16, "io", "jpg");
    row(&t[14], 17, "europa", "jpg");
    row(&t[15], 18, "ganymede", "jpg");
    row(&t[16], 19, "callisto", "jpg");
    row(&t[17], 22, "mimas", "jpg");
    row(&t[18], 23, m_showAtmospheres ? "titan-clouds" : "titan", "jpg");
    row(&t[20], 24, "enceladus", "jpg");
    row(&t[23], 25, "ariel", "jpg");
    row(&t[21], 26, "dione", "jpg");
    row(&t[22], 27, "iapetus", "jpg");
    row(&t[24], 28, "miranda", "jpg");
    row(&t[25], 29, "oberon", "jpg");
    row(&t[19], 30, "rhea", "jpg");
    row(&t[26], 31, "tethys", "jpg");
    row(&t[27], 32, "titania", "jpg");
    row(&t[28], 33, "triton", "jpg");
    row(&t[29], 34, "umbriel", "jpg");
  }
  // Textures to be replaced that no row asked for again (wireframe, the
  // other mode's relief, clouds without atmospheres) go now.
  if (!m_keepBodyTexturesForReplacement && m_bodyTextureOrigins && m_bodyTextureOrigins->AnyReplaced())
    for (IDirect3DTexture9** slot : m_bodyTextureOrigins->ReplacedSlots())
      if (!(m_bodyTextureLoader && m_bodyTextureLoader->IsPending(slot))) DropBodyTexture(slot);

  // Meshes: 'a' the first material's ambient set to white, 'w' every
  // diffuse set to white, otherwise every diffuse times the factor.
  struct MeshRow {
    int index, flag;
    const char* file;
    const char* texture;
    char adjust;
    float factor;
  };
  static const MeshRow kMeshRows[] = {
      {3, 20, "Objets\\phobos.x", "Textures\\phobos.jpg", 'a', 0},
      {4, 21, "Objets\\Deimos.x", "Textures\\Deimos.jpg", 'a', 0},
      {10, 42, "Objets\\asteroide.x", "Textures\\asteroid.jpg", 'a', 0},
      {5, 37, "Objets\\voyager.x", "", 'f', 0.9f},
      {6, 38, "Objets\\mer.x", "", 'f', 0.8f},
      {7, 39, "Objets\\cassini.x", "", 'f', 0.8f},
      {8, 40, "Objets\\Huygens.x", "", 'f', 0.8f},
      {9, 41, "Objets\\pioneer.x", "", 'f', 0.8f},
      {0, 13, "Objets\\hubble.x", "", 'f', 0.8f},
      {1, 14, "Objets\\iss.x", "", 'f', 0.8f},
      {2, 15, "Objets\\galileo.x", "", 'f', 1.2f},
      {11, 43, "Objets\\rosetta.x", "", 'f', 0.8f},
      {12, 44, "Objets\\deepimpact.x", "", 'f', 0.8f},
      {13, 45, "Objets\\newhorizons.x", "", 'f', 0.8f},
      {14, 46, "Objets\\marsexpress.x", "", 'f', 0.8f},
      {15, 47, "Objets\\noaa.x", "", 'w', 0},
      {16, 48, "Objets\\venusexpress.x", "", 'f', 0.8f},
      {17, 49, "Objets\\near.x", "", 'f', 0.8f},
      {18, 50, "Objets\\jason1.x", "", 'f', 0.8f},
      {19, 51, "Objets\\envisat.x", "", 'f', 0.8f},
      {20, 52, "Objets\\cluster.x", "", 'f', 0.8f},
      {21, 53, "Objets\\calipso.x", "", 'f', 0.8f},
      {22, 54, "Objets\\demeter.x", "", 'f', 0.8f},
      {23, 55, "Objets\\spot.x", "", 'f', 0.8f},
      {24, 56, "Objets\\corot.x", "", 'f', 0.6f},
  };
  for (const MeshRow& r : kMeshRows) {
    CD3DFile_Mesh*& mesh = m_meshes[r.index];
    // A mesh is made when its flag is on and none exists, and deleted when its flag is off.
    if (on(r.flag) && !mesh) {
      std::string path;
      const HRESULT found = FindMediaFile(r.file, path);
      if (message) ShowLoadingMessage(m_loadingWindow, kStringLoadingObject, ShownPath(path).c_str());
      if (SUCCEEDED(found)) {
        mesh = new CD3DFile_Mesh();
        if (SUCCEEDED(mesh->LoadFromFile(m_pd3dDevice, path.c_str(), r.texture))) {
          for (DWORD k = 0; k < mesh->m_materialCount; ++k) {
            D3DMATERIAL9& m = mesh->m_pMaterials[k];
            if (r.adjust == 'a') {
              // Only the first material's ambient is set to white; its alpha is kept.
              if (k == 0) m.Ambient = {1.0f, 1.0f, 1.0f, m.Ambient.a};
            } else if (r.adjust == 'w') {
              m.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
            } else {
              // The factor scales colour but not alpha: 0.8 turns a diffuse of 1.0 into 0.8.
              m.Diffuse.r *= r.factor;
              m.Diffuse.g *= r.factor;
              m.Diffuse.b *= r.factor;
            }
          }
          mesh->RestoreLocalMesh(m_pd3dDevice);
        }
      }
    } else if (!on(r.flag) && mesh) {
      mesh->ReleaseLocalMesh();
      mesh->ReleaseResources();
      delete mesh;
      mesh = nullptr;
    }
  }

  // Tile patches are used only outside planetarium mode at texture level 4. A level's buffers are
  // built once, when its first vertex buffer is still empty: 8, 16 and 32 patches for types 1 to
  // 3.
  if (solar && m_textureLevel == 4 && m_pd3dDevice) {
    struct TileLevel {
      IDirect3DVertexBuffer9** vb;
      IDirect3DIndexBuffer9** ib;
      int count, type;
    };
    const TileLevel levels[] = {{m_tilePatchVBLevel0, m_tilePatchIBLevel0, 8, 1},
                                {m_tilePatchVBLevel1, m_tilePatchIBLevel1, 16, 2},
                                {m_tilePatchVBLevel2, m_tilePatchIBLevel2, 32, 3}};
    for (const TileLevel& l : levels)
      if (!l.vb[0])
        for (int k = 0; k < l.count; ++k) {
          const HRESULT r = CreateTilePatchBuffers(l.type, m_pd3dDevice, &l.vb[k], &l.ib[k], k);
          if (l.type == 1) TraceCode(r);
        }
  }

  D3DMATERIAL9& material = *m_pMaterial;
  // The shared material is reset on each call: white diffuse and ambient, a faint specular with
  // power 30. Specular colour is then taken from the vertices' second colour.
  material = {};
  material.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
  material.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
  material.Specular = {0.2f, 0.2f, 0.2f, 0.2f};
  material.Emissive = {0.0f, 0.0f, 0.0f, 0.0f};
  material.Power = 30.0f;
  if (m_pd3dDevice) {
    m_pd3dDevice->SetMaterial(&material);
    m_pd3dDevice->SetRenderState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2);
  }
}

int CNuvarine2View::LoadedBodyTextureCount() const {
  // The ring and ring-shadow textures are counted along with the body slots.
  int n = (m_saturnRingTexture ? 1 : 0) + (m_ringShadowTexture ? 1 : 0);
  for (IDirect3DTexture9* t : m_bodyTextures) n += t ? 1 : 0;
  return n;
}

int CNuvarine2View::LoadedBodyMeshCount() const {
  int n = 0;
  for (CD3DFile_Mesh* m : m_meshes) n += m ? 1 : 0;
  return n;
}

void CNuvarine2View::ShowLightFailureBox(const char* text) { ::MessageBox(GetSafeHwnd(), text, "Error", MB_OK); }

void CNuvarine2View::ReportLightFailure(const char* text, HRESULT result) {
  TraceCode(result);
  // One box per distinct failure and run: a box per object and frame would
  // stop the program being used at all.
  if (std::find(m_reportedLightFailures.begin(), m_reportedLightFailures.end(), text) !=
      m_reportedLightFailures.end())
    return;
  m_reportedLightFailures.emplace_back(text);
  ShowLightFailureBox(text);
}

void CNuvarine2View::UpdateHuygensMaterials() {
  CD3DFile_Mesh* cassini = m_meshes[7];
  // The guard requires more than 300 materials, so the indices 90 to 109 used below exist. Nothing
  // changes unless spacecraft 40 is selected.
  if (m_selectedSpacecraft != 40 || !cassini || !cassini->m_pMaterials || cassini->m_materialCount <= 300) return;
  // The probe rides on the orbiter until the separation, then only the
  // probe's own mesh shows it.
  const float alpha = m_julianDate <= 2453364.584076192 ? 1.0f : 0.0f;
  // The twenty materials 90 to 109 get a diffuse alpha of 1 up to the fixed date and 0 after it.
  for (DWORD k = 90; k <= 109; ++k) cassini->m_pMaterials[k].Diffuse.a = alpha;
}
