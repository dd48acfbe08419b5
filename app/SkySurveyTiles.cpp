// Sky-survey tiles: the one-degree photographs the download slots leave in
// the cache folder, drawn around the view centre at narrow fields, with a
// red frame on the tile each slot is fetching; and the requests that keep
// the three slots busy around the view centre.
#include "SkySurveyTiles.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Endpoints.h"
#include "Image.h"
#include "InternetServices.h"
#include "MainFrame.h"
#include "Nuvarine2View.h"
#include "ScreenLabel.h"
#include "SkyMath.h"
#include "SurveyTiles.h"
#include "TextureFont.h"

// One entry per download slot. RequestSurveyTiles sets it to 1 when it starts a fetch, and only
// slots at 1 get the red frame.
char g_dssSlotState[3] = {0, 0, 0};
// Degrees. [0] and [5] hold the truncated view-centre right ascension and declination, [1] and [6]
// the exact ones, and [2..4] and [7..9] the tile each of the three slots asked for.
double g_dssRequests[10] = {};
// Tile side in pixels for g_dssTileLevel, kept in step by StepSurveyTileLevel.
int g_dssTileSize = 300;
char g_dssTileLevel = 2;
// The field of view is recorded every fifth frame. Tiles are loaded only while the current field
// still equals it.
double g_dssSteadyFieldOfView = 0.0;
// Counts frames up to 10, then clears m_viewMovedByMouse.
BYTE g_dssFrameTicker = 0;

namespace {

constexpr double kDegree = 3.14159265358979323846 / 180.0;
// Levels 2..5 give sides of 300, 512, 1024 and 1500 pixels.
constexpr int kTileSizes[6] = {0, 0, 300, 512, 1024, 1500};
// Field of view below which level L gives way to level L + 1.
constexpr float kLevelBounds[5] = {0.0f, 0.0f, 0.053f, 0.025f, 0.008f};

template <class T>
void ReleaseInterface(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// Mean of the pixels of one border line between 5 and the line's darkest
// non-zero pixel + 20: the sky background along that border.
int BorderLevel(const unsigned char* bits, int count, int step) {
  // First pass: the darkest non-zero pixel of the line.
  int darkest = 255;
  for (int i = 0; i < count; ++i) {
    const int v = bits[static_cast<long>(i) * step];
    if (v != 0 && v < darkest) darkest = v;
  }
  if (darkest == 0) darkest = 5;
  long sum = 0, n = 0;
  // Second pass: the mean of the pixels in [5, darkest + 20). For values 0, 30, 40 and 90, darkest
  // is 30 and the window [5, 50) averages 30 and 40 to 35. The result is 0 when no pixel
  // qualifies.
  for (int i = 0; i < count; ++i) {
    const int v = bits[static_cast<long>(i) * step];
    if (v >= 5 && v < darkest + 20) {
      sum += v;
      ++n;
    }
  }
  return n ? static_cast<int>(sum / n) : 0;
}

}  // namespace

void StepSurveyTileLevel(float fieldOfView, char& level, int& size) {
  // A level outside 2..5 restarts at 2.
  if (level < 2 || level > 5) level = 2;
  while (level < 5 && fieldOfView < kLevelBounds[static_cast<int>(level)]) ++level;
  while (level > 2 && fieldOfView > kLevelBounds[level - 1]) --level;
  // Level L holds while kLevelBounds[L] ≤ fov ≤ kLevelBounds[L-1]. From level 2 at fov 0.03 the
  // level rises to 3, since 0.03 < 0.053, and stops there, since 0.03 ≥ 0.025. The size becomes
  // 512.
  size = kTileSizes[static_cast<int>(level)];
}

// Width is size × |cos dec|, floored. With size 300 and declination 60 it is 150.
int SurveyTileWidth(int size, double declination) {
  // Near the poles the row shrinks to nothing; one column still keeps the
  // tile a texture and the flattening's divisions finite.
  return std::max(1, static_cast<int>(std::floor(size * std::fabs(std::cos(declination * kDegree)))));
}

void FlattenSurveyTile(unsigned char* bits, int width, int height, int pitch) {
  // The border lines sit 3 pixels in: too small a tile has none.
  if (!bits || width < 8 || height < 8 || pitch < width) return;
  // The border lines are row 3, column 3, column width - 4 and row height - 3.
  const int top = BorderLevel(bits + 3L * pitch, width, 1);
  const int left = BorderLevel(bits + 3, height, pitch);
  const int right = BorderLevel(bits + (width - 4), height, pitch);
  const int bottom = BorderLevel(bits + static_cast<long>(height - 3) * pitch, width, 1);
  int levels[4] = {top, left, right, bottom};

  // The whole-tile mean samples a grid with a step of width / 20, starting at row 1.
  const int step = std::max(1, width / 20);
  long sum = 0, n = 0;
  for (int y = 1; y < height; y += step)
    for (int x = 0; x < width; x += step) {
      sum += bits[static_cast<long>(y) * pitch + x];
      ++n;
    }
  const int mean = n ? static_cast<int>(sum / n) : 0;
  for (int& level : levels)
    if (std::abs(level - mean) > 70) level = mean;
  for (int level : levels)
    if (level <= 5 || level >= 250) return;

  const double t = levels[0], l = levels[1], r = levels[2], b = levels[3];
  for (int y = 0; y < height; ++y) {
    const double vertical = 50.0 / (t + y * (b - t) / height);
    unsigned char* row = bits + static_cast<long>(y) * pitch;
    for (int x = 0; x < width; ++x) {
      // The gain is the geometric mean of the two gains that bring the interpolated background to
      // 50. With all borders at 100 it is sqrt(0.5 × 0.5) = 0.5, so a pixel of 120 becomes 60. The
      // result is capped at 255 and truncated.
      const double gain = std::sqrt((50.0 / (l + x * (r - l) / width)) * vertical);
      row[x] = static_cast<unsigned char>(std::min(255.0, row[x] * gain));
    }
  }
}

void PrepareSurveyTileTexture(const SurveyTileJob& job, SurveyTileResult& result,
                              const std::atomic<bool>* abandon) {
  // The result is reset with decoded false, so every early return reports a failed tile.
  result = SurveyTileResult{};
  result.job = job;
  if (job.width <= 0 || job.height <= 0) return;
  nvd3dx::Image picture;
  {
    // Within the bound of a tile whatever the cache holds (a file of an
    // earlier run, or one put there by hand).
    CImage image;
    image.SetLoadLimit(kMostSurveyTilePixels);
    image.SetWholeRequired(true);
    // The abandon flag lets the decoder's stop cut a load short.
    image.SetAbandonFlag(abandon);
    if (!image.Load(job.path.c_str())) return;
    const int w = image.GetWidth(), h = image.GetHeight(), bits = image.GetBitCount();
    const int entries = image.GetPaletteEntries();
    const uint8_t* palette = image.GetPalette();
    // Only 24-bit pictures, or pictures of 8 bits or fewer with a palette, are converted.
    if (bits != 24 && (bits > 8 || !palette)) return;
    picture.width = static_cast<UINT>(w);
    picture.height = static_cast<UINT>(h);
    picture.fileFormat = D3DFMT_R8G8B8;
    picture.fileType = D3DXIFF_JPG;
    // Filled with 255, so every alpha byte stays opaque and only the colour bytes are written
    // below.
    picture.bgra.assign(static_cast<size_t>(w) * h * 4, 255);
    const uint8_t* pixels = image.GetBits();
    const size_t stride = static_cast<size_t>(image.GetStride());
    for (int y = 0; y < h; ++y) {
      // Source row h - 1 - y becomes output row y.
      const uint8_t* in = pixels + static_cast<size_t>(h - 1 - y) * stride;
      uint8_t* out = picture.bgra.data() + static_cast<size_t>(y) * w * 4;
      for (int x = 0; x < w; ++x, out += 4) {
        if (bits == 24) {
          std::memcpy(out, in + 3 * static_cast<size_t>(x), 3);
        } else {
          // 8-bit pixels index the palette directly, and fewer bits go through GetPixel. An index
          // past the palette's entries becomes black.
          const int index = bits == 8 ? in[x] : image.GetPixel(h - 1 - y, nullptr, x);
          if (index < entries) std::memcpy(out, palette + 4 * index, 3);
          else std::memset(out, 0, 3);
        }
      }
    }
  }
  // Colour tiles become R3G3B2, and all others one-channel L8.
  const D3DFORMAT format = job.colour ? D3DFMT_R3G3B2 : D3DFMT_L8;
  if (FAILED(nvd3dx::PrepareTexture(std::move(picture), static_cast<UINT>(job.width), static_cast<UINT>(job.height), 1,
                                    0, format, D3DX_FILTER_LINEAR, 0, result.texture)) ||
      result.texture.levels.empty()) {
    result.texture = nvd3dx::PreparedTexture{};
    return;
  }
  if (!job.colour) {
    std::vector<uint8_t>& level = result.texture.levels[0];
    // The pitch is derived from the first level's size and the job's height. A pitch narrower than
    // the width skips the flattening.
    const int pitch = static_cast<int>(level.size() / static_cast<size_t>(job.height));
    if (pitch >= job.width) {
      FlattenSurveyTile(level.data(), job.width, job.height, pitch);
      // Inversion comes after the flattening, so the flattening works on the picture's own grey
      // levels.
      if (job.inverted)
        for (int y = 0; y < job.height; ++y)
          for (int x = 0; x < job.width; ++x) {
            uint8_t& v = level[static_cast<size_t>(y) * pitch + x];
            v = static_cast<uint8_t>(255 - v);
          }
    }
  }
  result.decoded = true;
}

// The worker thread starts in the constructor and runs Run until the decoder is destroyed.
SurveyTileDecoder::SurveyTileDecoder() : m_worker([this] { Run(); }) {}

SurveyTileDecoder::~SurveyTileDecoder() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Queued jobs are dropped. A decode already running sees m_stop through its abandon flag and
    // its result is discarded.
    m_stop = true;
    m_queue.clear();
  }
  m_work.notify_all();
  if (m_worker.joinable()) m_worker.join();
}

bool SurveyTileDecoder::Request(const SurveyTileJob& job) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A name stays pending from its request until TakeFinished hands it out, so a tile queued, in
    // decode or awaiting pickup is refused. A full queue refuses too. Both cases return false.
    if (m_pending.count(job.name) || m_queue.size() >= kMostQueued) return false;
    m_pending.insert(job.name);
    m_queue.push_back(job);
  }
  m_work.notify_one();
  return true;
}

bool SurveyTileDecoder::Pending(const std::string& name) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_pending.count(name) != 0;
}

int SurveyTileDecoder::PendingCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Counts queued, decoding and finished but untaken tiles.
  return static_cast<int>(m_pending.size());
}

bool SurveyTileDecoder::TakeFinished(SurveyTileResult& result) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_done.empty()) return false;
  result = std::move(m_done.front());
  m_done.pop_front();
  // Erasing the name lets the same tile be requested again.
  m_pending.erase(result.job.name);
  return true;
}

void SurveyTileDecoder::Run() {
  // Frames come first, as for the tile downloads: in the idle class the
  // decode takes only the time the drawing threads leave over.
  sched_param idle{};
  if (::pthread_setschedparam(::pthread_self(), SCHED_IDLE, &idle) != 0)
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 5);
  for (;;) {
    SurveyTileJob job;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_work.wait(lock, [this] { return m_stop || !m_queue.empty(); });
      if (m_stop) return;
      job = std::move(m_queue.front());
      m_queue.pop_front();
      // m_busy lets WaitIdle see a decode in progress after the queue has emptied.
      m_busy = true;
    }
    SurveyTileResult result;
    PrepareSurveyTileTexture(job, result, &m_stop);
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_busy = false;
      // On stop the result is dropped and nothing is pushed.
      if (m_stop) return;
      m_done.push_back(std::move(result));
    }
    m_idle.notify_all();
  }
}

void SurveyTileDecoder::WaitIdle(int seconds) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // Waits at most the given seconds and returns on timeout as well.
  m_idle.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_queue.empty() && !m_busy; });
}

void CNuvarine2View::WaitForSurveyTileDecodes() {
  if (m_surveyTileDecoder) m_surveyTileDecoder->WaitIdle();
}

void CNuvarine2View::TakeDecodedSurveyTiles() {
  if (!m_surveyTileDecoder) return;
  IDirect3DDevice9* device = m_pd3dDevice;
  // A texture handed to the device costs a little of the frame: a few a frame.
  SurveyTileResult done;
  // At most three textures are made per call. A failed decode, a tile already held, or a missing
  // device is skipped without counting.
  for (int made = 0; made < 3 && m_surveyTileDecoder->TakeFinished(done);) {
    if (!done.decoded) {
      // A cached picture that does not decode within the bound of a tile is
      // of no use: removed, so the tile is fetched (and checked) again.
      std::fprintf(stderr, "nuvarine2: the cached survey tile %s is no picture a tile can be; removed\n",
                   done.job.name.c_str());
      ::unlink(done.job.path.c_str());
      continue;
    }
    const CString name(done.job.name);
    bool held = false;
    for (int i = 0; i < kSurveyTileSlots && !held; ++i) held = m_dssTileNames[i] == name;
    if (held || !device) continue;
    // The first empty slot among all but the last is taken. Otherwise the last slot is replaced.
    int slot = kSurveyTileSlots - 1;
    for (int i = 0; i < kSurveyTileSlots - 1; ++i)
      if (m_dssTileNames[i].IsEmpty()) {
        slot = i;
        break;
      }
    DropSurveyTile(slot);
    IDirect3DTexture9* texture = nullptr;
    if (SUCCEEDED(nvd3dx::CreateTextureFromPrepared(device, std::move(done.texture), 0, D3DPOOL_MANAGED, &texture)) &&
        texture) {
      m_dssTileTextures[slot] = texture;
      m_dssTileNames[slot] = name;
      m_dssTileSizes[slot] = done.job.size;
    }
    // A failed texture creation still counts and leaves the slot empty.
    ++made;
  }
}

void CNuvarine2View::DropSurveyTile(int slot) {
  m_dssTileNames[slot].Empty();
  m_dssTileSizes[slot] = 0;
  ReleaseInterface(m_dssTileTextures[slot]);
}

int CNuvarine2View::LoadedSurveyTileCount() const {
  int count = 0;
  for (int i = 0; i < kSurveyTileSlots; ++i) count += m_dssTileTextures[i] ? 1 : 0;
  return count;
}

void CNuvarine2View::ReleaseSurveyTileCache() {
  for (int i = 0; i < kSurveyTileSlots; ++i) DropSurveyTile(i);
}

// Takes right ascension and declination of the date. The pixel is always written, but the result
// is true only when clip w > 0, that is, in front of the camera.
bool CNuvarine2View::SurveyPlacePixel(double rightAscension, double declination, float radius, D3DXVECTOR2& pixel) {
  double azimuth = 0.0, altitude = 0.0;
  EquatorialToHorizontal(azimuth, altitude, m_localSiderealTime, rightAscension, declination);
  const D3DXVECTOR3 p = SkyToScenePoint(true, static_cast<float>(altitude), static_cast<float>(azimuth), radius);
  D3DXVECTOR4 clip;
  D3DXVec3Transform(&clip, &p, &m_viewProjectionMatrix);
  pixel = ScenePointToPixel(p);
  return clip.w > 0.0f;
}

bool CNuvarine2View::SurveyTileVisible(double alpha, double delta, bool sampleEdges) {
  double a = alpha * kDegree, d = delta * kDegree;
  // Degrees of J2000 become radians of the date before any projection.
  PrecessFromJ2000(a, d);
  const float width = static_cast<float>(m_backBufferWidth), height = static_cast<float>(m_backBufferHeight);
  auto inside = [&](double da, double dd) {
    D3DXVECTOR2 px;
    return SurveyPlacePixel(a + da * kDegree, d + dd * kDegree, 2.01f, px) && px.x > 0.0f && px.x < width &&
           px.y > 0.0f && px.y < height;
  };
  // Corners ±0.5° in both coordinates must fall strictly inside the back buffer. The offset is not
  // scaled by cos declination.
  if (inside(-0.5, -0.5) || inside(-0.5, 0.5) || inside(0.5, -0.5) || inside(0.5, 0.5)) return true;
  if (!sampleEdges) return false;
  // With sampleEdges, 16 points per edge, from -0.5 to 0.5, are tested as well.
  for (int k = 0; k <= 15; ++k) {
    const double s = -0.5 + k / 15.0;
    if (inside(s, -0.5) || inside(s, 0.5) || inside(-0.5, s) || inside(0.5, s)) return true;
  }
  return false;
}

void CNuvarine2View::DrawSurveyTiles() {
  IDirect3DDevice9* device = m_pd3dDevice;
  const float f = m_fieldOfView;
  // Tiles are drawn only in planetarium mode, with the survey enabled, at a field of 0.08 or less.
  if (!m_planetariumMode || !g_dssEnabled || f > 0.08f || !device) return;
  const double savedPressure = m_pressure;
  // Held at 0 for the whole draw. Every path after this reaches the restore at the end.
  m_pressure = 0.0;
  CString downloading;
  AfxLoadString(1059, downloading);

  // The mouse-moved flag is cleared once in every 11 calls.
  if (++g_dssFrameTicker > 10) {
    g_dssFrameTicker = 0;
    m_viewMovedByMouse = false;
  }

  // The tile each busy slot asked for last, framed in red.
  if (g_internetReachable && g_dssInternetAvailable && !g_dssCacheUnusable && m_pLine) {
    for (int s = 0; s < 3; ++s) {
      if (g_dssSlotState[s] != 1) continue;
      double a = g_dssRequests[2 + s] * kDegree, d = g_dssRequests[7 + s] * kDegree;
      PrecessFromJ2000(a, d);
      const double corners[4][2] = {{-0.495, -0.495}, {-0.495, 0.495}, {0.495, 0.495}, {0.495, -0.495}};
      D3DXVECTOR2 px[4];
      bool front = true;
      for (int c = 0; c < 4; ++c)
        front = SurveyPlacePixel(a + corners[c][0] * kDegree, d + corners[c][1] * kDegree, 2.0f, px[c]) && front;
      if (!front) continue;
      m_pLine->Begin();
      for (int c = 0; c < 4; ++c) {
        const D3DXVECTOR2 ends[2] = {px[c], px[(c + 1) % 4]};
        m_pLine->Draw(ends, 2, D3DCOLOR_ARGB(255, 255, 0, 0));
      }
      m_pLine->End();
      // The label is centred between corners 0 and 2, shifted 70 pixels left at screen scale 1.
      if (m_labelFonts[3])
        m_labelFonts[3]->DrawString((px[0].x + px[2].x) / 2.0f - 70.0f * ScreenScale(), (px[0].y + px[2].y) / 2.0f,
                                    D3DCOLOR_ARGB(255, 255, 0, 0), downloading.c_str(), 0);
    }
  }

  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  // A tile replaces what is beneath it, weighted by its alpha, and the destination does not blend
  // in.
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);

  StepSurveyTileLevel(f, g_dssTileLevel, g_dssTileSize);
  // One width, from the truncated centre declination, serves every tile of this frame.
  const int tileWidth = SurveyTileWidth(g_dssTileSize, g_dssRequests[5]);
  // Steady means an even frame, an unchanged field and no mouse move.
  const bool steady = m_frameCounter % 2 == 0 && static_cast<double>(f) == g_dssSteadyFieldOfView && !m_viewMovedByMouse;

  // At most one tile of another size is dropped per steady frame, so a level change empties the
  // slots gradually.
  if (steady)
    for (int i = 0; i < kSurveyTileSlots; ++i)
      if (!m_dssTileNames[i].IsEmpty() && m_dssTileSizes[i] != g_dssTileSize) {
        DropSurveyTile(i);
        break;
      }

  // Colour tiles only for server 3 with option 3.
  const bool colour = g_dssServer == 3 && g_dssOptions == 3;
  if (!m_surveyTileDecoder) m_surveyTileDecoder = std::make_shared<SurveyTileDecoder>();
  TakeDecodedSurveyTiles();
  const std::string cacheFolder = DssCacheFolder(m_installFolder.c_str());
  // An 11 × 9 grid of one-degree tiles around the truncated centre: right ascension ±5 and
  // declination ±4.
  for (double alpha = g_dssRequests[0] - 5.0; alpha <= g_dssRequests[0] + 5.0; alpha += 1.0)
    for (double delta = g_dssRequests[5] - 4.0; delta <= g_dssRequests[5] + 4.0; delta += 1.0) {
      const CString name(DssTileName(alpha, delta, g_dssServer, g_dssMode, g_dssOptions) + ".jpg");
      int slot = -1;
      for (int i = 0; i < kSurveyTileSlots; ++i)
        if (m_dssTileNames[i] == name) {
          slot = i;
          break;
        }
      auto dropNode = [&] {
        if (slot >= 0) DropSurveyTile(slot);
      };

      std::string file;
      if (slot < 0) {
        // By its exact name: the cache may hold many thousand tiles, and a
        // missing one is the common case while tiles arrive.
        file = cacheFolder + "/" + name.c_str();
        struct stat st;
        if (::stat(file.c_str(), &st) != 0) continue;
        if (st.st_size == 0) {
          // An empty answer left by a failed download: removed so the tile is fetched again.
          ::unlink(file.c_str());
          continue;
        }
      }

      bool visible = SurveyTileVisible(alpha, delta, true);
      // Below a field of 0.008, a tile whose centre is within 0.013962634 rad (0.8°) of the exact
      // view centre counts as visible even without a corner on screen.
      if (!visible && f < 0.008f) {
        const double da = (g_dssRequests[1] - alpha) * kDegree, dd = (g_dssRequests[6] - delta) * kDegree;
        double d = std::sqrt(da * da + dd * dd);
        visible = d < 0.013962634;
      }
      if (!visible) {
        // A tile no longer on screen gives its slot back.
        dropNode();
        continue;
      }

      if (slot < 0) {
        // Decoded on the worker; drawn from a later frame on.
        const bool mayLoad = !m_wireframe && m_frameCounter % 2 == 0 &&
                             static_cast<double>(f) == g_dssSteadyFieldOfView && !m_viewMovedByMouse;
        // A request that the decoder refuses as a duplicate or over its queue limit is asked for
        // again on a later steady frame.
        if (mayLoad) {
          SurveyTileJob job;
          job.path = file;
          job.name = name.c_str();
          job.width = tileWidth;
          job.height = g_dssTileSize;
          job.size = g_dssTileSize;
          job.colour = colour;
          job.inverted = g_dssOptions == 2;
          m_surveyTileDecoder->Request(job);
        }
        continue;
      }
      // A slot holding a name but no texture, or a missing sprite quad, draws nothing.
      if (!m_dssTileTextures[slot] || !m_spriteQuadVB) continue;

      // Tile centre and a point just north of it give the screen turn.
      // `turn` first holds the screen angle of north, counter-clockwise
      // from the screen's right (pixel rows grow downwards, hence the minus).
      // The picture's north edge is the quad's -x side, which the billboard
      // lays toward the screen's left (angle pi), and a turn about P seen
      // from the eye goes counter-clockwise: north lands on its angle after
      // a turn of that angle less pi.
      double a = alpha * kDegree, d = delta * kDegree;
      PrecessFromJ2000(a, d);
      double azimuth = 0.0, altitude = 0.0;
      EquatorialToHorizontal(azimuth, altitude, m_localSiderealTime, a, d);
      const D3DXVECTOR3 p = SkyToScenePoint(true, static_cast<float>(altitude), static_cast<float>(azimuth), 2.01f);
      D3DXVECTOR2 centre, north;
      SurveyPlacePixel(a, d, 2.01f, centre);
      SurveyPlacePixel(a, d + 0.0101 * kDegree, 2.01f, north);
      const double dx = north.x - centre.x, dy = north.y - centre.y;
      // atan covers half the circle, and the added pi below completes it for vectors pointing
      // left.
      double turn = dx != 0.0 ? -std::atan(dy / dx) : (dy > 0.0 ? -kPi / 2 : kPi / 2);
      if (dx < 0.0) turn += kPi;
      // The angle less pi is wrapped into [0, 2pi).
      turn = std::fmod(turn - kPi, 2.0 * kPi);
      if (turn < 0.0) turn += 2.0 * kPi;

      D3DXMATRIX rotation, move;
      D3DXMatrixRotationAxis(&rotation, &p, static_cast<float>(turn));
      D3DXMatrixTranslation(&move, p.x, p.y, p.z);
      const D3DXMATRIX world = m_camera.GetBillboardMatrix() * rotation * move;
      device->SetTransform(D3DTS_WORLD, &world);
      device->SetVertexDeclaration(m_planetDeclaration);
      device->SetVertexShader(m_planetShader);
      const D3DXMATRIX wvp = world * m_viewProjectionMatrix;
      D3DXMatrixTranspose(&m_shaderMatrix, &wvp);
      device->SetVertexShaderConstantF(2, &m_shaderMatrix._11, 4);
      // Every tile uses the same c0 scale and a white c1.
      const float c0[4] = {1.7554f, 1.0f, 1.0f, 0.0f}, c1[4] = {1.0f, 1.0f, 1.0f, 0.0f};
      device->SetVertexShaderConstantF(0, c0, 1);
      device->SetVertexShaderConstantF(1, c1, 1);
      device->SetTexture(0, m_dssTileTextures[slot]);

      // A fresh vertex buffer is made for each tile in each frame and released after its draw.
      // When it cannot be made, the tile is skipped.
      IDirect3DVertexBuffer9* quad = nullptr;
      if (FAILED(device->CreateVertexBuffer(4 * sizeof(SpriteVertex), D3DUSAGE_WRITEONLY, kSpriteVertexFvf,
                                            D3DPOOL_MANAGED, &quad, nullptr)) ||
          !quad)
        continue;
      const float c1North = static_cast<float>(std::cos((delta + 0.5) * kDegree));
      const float c2South = static_cast<float>(std::cos((delta - 0.5) * kDegree));
      // The north side is narrowed by cos of the north edge's declination and the south side by
      // that of the south edge. At declination 60 these are about 0.492 and 0.508. North vertices
      // take v = 0 and south vertices v = 1.
      const SpriteVertex vertices[4] = {{-0.01f, -0.01f * c1North, 0.0f, 0xffffffff, 0.0f, 0.0f},
                                        {-0.01f, 0.01f * c1North, 0.0f, 0xffffffff, 1.0f, 0.0f},
                                        {0.01f, -0.01f * c2South, 0.0f, 0xffffffff, 0.0f, 1.0f},
                                        {0.01f, 0.01f * c2South, 0.0f, 0xffffffff, 1.0f, 1.0f}};
      void* data = nullptr;
      if (SUCCEEDED(quad->Lock(0, 0, &data, 0)) && data) {
        std::memcpy(data, vertices, sizeof vertices);
        quad->Unlock();
        device->SetFVF(kSpriteVertexFvf);
        device->SetStreamSource(0, quad, 0, sizeof(SpriteVertex));
        device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
      }
      // The stream is unset before the buffer is released.
      device->SetStreamSource(0, nullptr, 0, 0);
      quad->Release();
      // The disc shader and declaration are restored after each tile.
      device->SetVertexDeclaration(m_discDeclaration);
      device->SetVertexShader(m_discShader);
    }

  device->SetVertexShader(nullptr);
  // The field is recorded on frames that are multiples of 5. After a zoom stops on frame 100,
  // frame 102 is the first steady one.
  if (m_frameCounter % 5 == 0) g_dssSteadyFieldOfView = f;
  m_pressure = savedPressure;
}

void CNuvarine2View::ShowSurveyCacheProblem(const std::string& text) { SetStatusText(0, text.c_str()); }

void CNuvarine2View::RequestSurveyTiles() {
  // Runs only every fifth frame, with the survey enabled, at a field of 0.08 or less.
  if (!g_dssEnabled || m_fieldOfView > 0.08f || m_frameCounter % 5 != 0) return;
  // A server that keeps answering badly is told once; its tiles are then
  // asked for less and less often.
  std::string badServer;
  while (TakeDssServerComplaint(badServer)) {
    const std::string message = "The sky-survey server " + badServer +
                                " answers badly (no answer, an error, or no picture).\r\n"
                                "Its tiles will be asked for less and less often.";
    std::fprintf(stderr, "nuvarine2: the sky-survey server %s answers badly; its tiles are asked for less often\n",
                 badServer.c_str());
    ::MessageBox(nullptr, message.c_str(), "Nuvarine 2.0", MB_OK | MB_ICONWARNING);
  }
  // A cache folder that could not be made again keeps no tile: said once,
  // and nothing is asked for or awaited any more.
  std::string cacheProblem;
  if (TakeDssCacheComplaint(cacheProblem)) {
    const std::string text = "Sky-survey tiles cannot be kept: " + cacheProblem + ". No tile is fetched in this run.";
    std::fprintf(stderr, "nuvarine2: %s\n", text.c_str());
    ShowSurveyCacheProblem(text);
  }
  // Once the cache is unusable, no tile is requested again.
  if (g_dssCacheUnusable) return;
  // A tile that could not be written there (a full disk): said once, and
  // tiles are asked for again now and then.
  while (TakeDssCacheWriteProblem(cacheProblem)) {
    std::fprintf(stderr, "nuvarine2: %s\n", cacheProblem.c_str());
    ShowSurveyCacheProblem(cacheProblem);
  }
  // A tile whose picture was refused: why, once a server and reason.
  std::string refusedTile;
  while (TakeDssTileRefusal(refusedTile)) ShowRefusedPicture(refusedTile);
  // The servers may come from the install folder's endpoints file.
  LoadInstallEndpoints(m_installFolder);

  // The view centre, freed of refraction, back to J2000.
  float altitudeF = 0.0f, azimuthF = 0.0f;
  ScreenToSky(static_cast<int>(m_halfBackBufferWidth), static_cast<int>(m_halfBackBufferHeight), altitudeF, azimuthF);
  double h = altitudeF;
  const double azimuth = azimuthF;
  // Refraction is removed only at 0.1° and above.
  if (h >= 0.0017453292519943296) {
    if (h > 0.2617993877991494) {
      const double z = std::fabs(std::tan(kPi / 2 - h));
      // Above 15° the correction grows with the tangent of the zenith distance. At 45°, z = 1,
      // giving 0.016188 - 0.0000229 ≈ 0.016165° times the refraction factor.
      h -= z * (0.016187777777777777 - 2.2888888888888888e-05 * z * z) * kDegree * m_refractionFactor;
    } else {
      const double degrees = h / kDegree;
      const bool low = h < 0.06981317007977318;
      // Below 15° a logarithmic fit is used, with one coefficient set under 4° and another above.
      // r² is taken in arcminutes, at 0.000290888 rad each.
      const double a = low ? 2.6 : -1.1, b = low ? 7.5262 : 4.401, c = low ? -2.2204 : -0.9603;
      const double r = c * std::log(degrees + a) + b;
      h -= r * r * 0.0002908882086657216 * m_refractionFactor;
    }
  }
  const double phi = m_observerLatitude;
  const double s = std::sin(h) * std::sin(phi) + std::cos(h) * std::cos(azimuth) * std::cos(phi);
  double delta = std::asin(std::clamp(s, -1.0, 1.0));
  double hourAngle = 0.0;
  // At a celestial pole (s = ±1) the hour angle stays 0. For an observer on a pole it equals the
  // azimuth.
  if (s != 1.0 && s != -1.0) {
    if (std::sin(phi) == 1.0 || std::sin(phi) == -1.0)
      hourAngle = azimuth;
    else
      hourAngle = std::acos(std::clamp((std::sin(h) - std::sin(phi) * s) / (std::cos(delta) * std::cos(phi)), -1.0, 1.0));
  }
  // The hour angle is mirrored to 2pi - H when sin azimuth ≥ 0.
  if (std::sin(azimuth) >= 0.0) hourAngle = 2.0 * kPi - hourAngle;
  // Right ascension is the local sidereal time less the hour angle, wrapped into [0, 2pi).
  double alpha = m_localSiderealTime - hourAngle;
  if (alpha < 0.0) alpha += 2.0 * kPi;
  PrecessToJ2000(alpha, delta);
  // Wrapped again after precession, then stored in degrees.
  alpha = std::fmod(alpha, 2.0 * kPi);
  if (alpha < 0.0) alpha += 2.0 * kPi;
  g_dssRequests[1] = alpha / kDegree;
  g_dssRequests[6] = delta / kDegree;
  double truncatedAlpha = g_dssRequests[1], truncatedDelta = g_dssRequests[6];
  TruncateInPlace(truncatedAlpha);
  TruncateInPlace(truncatedDelta);
  g_dssRequests[0] = truncatedAlpha;
  g_dssRequests[5] = truncatedDelta;

  for (int slot = 0; slot < 3; ++slot) {
    // Only a free slot starts a fetch. It is marked taken before the tile is checked.
    if (!g_dssThreadFree[slot]) continue;
    g_dssThreadFree[slot] = false;
    double a = g_dssRequests[0], d = g_dssRequests[5];
    // With chance 3/16 the tile lies within ±1° of the centre. Otherwise it lies within ±5 in
    // right ascension and -3..+2 in declination.
    if (std::rand() % 16 <= 2) {
      a += std::rand() % 3 - 1;
      d += std::rand() % 3 - 1;
    } else {
      a += std::rand() % 11 - 5;
      d += std::rand() % 6 - 3;
    }
    bool wanted = SurveyTileVisible(a, d, false);
    // Below a field of 0.015, a tile within 0.8° of the exact centre is wanted too. The right
    // ascension difference is folded into [0, pi] first.
    if (!wanted && m_fieldOfView < 0.015f) {
      double da = std::fmod((g_dssRequests[1] - a) * kDegree, 2.0 * kPi);
      if (da < 0.0) da += 2.0 * kPi;
      if (da > kPi) da = 2.0 * kPi - da;
      const double dd = (g_dssRequests[6] - d) * kDegree;
      double distance = std::fmod(std::sqrt(dd * dd + da * da), 2.0 * kPi);
      if (distance > kPi) distance = 2.0 * kPi - distance;
      wanted = distance < 0.013962634015954637;
    }
    if (!wanted) {
      // An unwanted tile frees the slot for the next frame.
      g_dssThreadFree[slot] = true;
      continue;
    }
    g_dssRequests[2 + slot] = a;
    g_dssRequests[7 + slot] = d;
    DssTileRequest& request = m_dssTileRequests[slot];
    request.rightAscension = a;
    request.declination = d;
    request.server = static_cast<char>(g_dssServer);
    request.imageType = static_cast<char>(g_dssMode);
    request.option = static_cast<char>(g_dssOptions);
    request.go = true;
    request.installFolder = m_installFolder.c_str();
    request.useProxy = m_useProxy;
    request.proxyName = m_proxyName.c_str();
    // A server number outside 1..3 uses the third host.
    const int server = g_dssServer >= 1 && g_dssServer <= 3 ? g_dssServer : 3;
    request.host = g_endpoints().surveyHost[server - 1];
    g_dssSlotState[slot] = 1;
    StartDssTileThread(slot, request);  // frees the slot itself when no thread starts
  }
}

// Delegates to StopDssTileThreads.
void CNuvarine2View::StopDownloadThreads() { StopDssTileThreads(); }
