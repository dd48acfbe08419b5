// The surface tiles of the Earth, Mars and the Moon at the highest texture
// level: tiles near the camera load from "Textures thr" once they have stayed
// near for a few frames, far ones are released. The near counters and a
// random draw spread the file loads over frames; the decoding itself runs on
// a worker, within the side the tile's level needs.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "BodyTextureLoader.h"
#include "BoundedTextures.h"
#include "InstallPath.h"
#include "Nuvarine2View.h"
#include "Schedules.h"
#include "SolarSystemTypes.h"

int g_tileNearCountsLevel0[128];
int g_tileNearCountsLevel1[512];
int g_tileNearCountsLevel2[2048];
int g_loadedTileCount = 0;

namespace {

// The body whose tiles the three levels hold. The arrays are shared by the
// Earth, Mars and the Moon, and a near tile that already has a texture is
// kept as it is: without this, tiles left from one body (say, while the
// texture level was lowered) would be drawn on the next one.
int g_tileBody = -1;

struct Thresholds {
  float factor, distance;  // of the body's camera distance; absolute (millions of km)
};

Thresholds ThresholdsOf(int body, int level) {
  static const Thresholds kEarth[3] = {{0.5f, 0.008f}, {0.3f, 0.003f}, {0.2f, 0.0015f}};
  static const Thresholds kMars[3] = {{0.6f, 0.008f}, {0.0f, 0.0f}, {0.0f, 0.0f}};
  static const Thresholds kMoon[3] = {{0.6f, 0.002f}, {0.25f, 0.001f}, {0.0f, 0.0f}};
  return body == kBodyEarth ? kEarth[level] : body == kBodyMars ? kMars[level] : kMoon[level];
}

// The tile file of a body and level; empty when the body has none there.
std::string TilePath(const CString& installFolder, int body, int level, int column, int row) {
  const char* folder = body == kBodyEarth ? "Earth-BlueMarble" : body == kBodyMars ? "Mars" : "Moon";
  if ((body == kBodyMars && level > 0) || (body == kBodyMoon && level > 1)) return {};
  char path[128];
  std::snprintf(path, sizeof path, "\\Textures thr\\%s\\%i\\tx_%i_%i.%s", folder, level, column, row,
                body == kBodyMars ? "jpg" : "dds");
  return ResolveInstallPath(installFolder, path);
}

}  // namespace

void CNuvarine2View::TakeDecodedSurfaceTiles(bool all) {
  if (!m_surfaceTileLoader) return;
  // The wanted flag of a tile's texture slot.
  auto flagOf = [this](IDirect3DTexture9** slot) -> BYTE* {
    if (slot >= m_tileTexturesLevel0 && slot < m_tileTexturesLevel0 + 128)
      return &m_tileVisibleLevel0[(slot - m_tileTexturesLevel0) / 16][(slot - m_tileTexturesLevel0) % 16];
    if (slot >= m_tileTexturesLevel1 && slot < m_tileTexturesLevel1 + 512)
      return &m_tileVisibleLevel1[(slot - m_tileTexturesLevel1) / 32][(slot - m_tileTexturesLevel1) % 32];
    if (slot >= m_tileTexturesLevel2 && slot < m_tileTexturesLevel2 + 2048)
      return &m_tileVisibleLevel2[(slot - m_tileTexturesLevel2) / 64][(slot - m_tileTexturesLevel2) % 64];
    return nullptr;
  };
  TakeDecodedPictures(m_surfaceTileLoader.get(), m_refusedSurfaceTiles, all, "The surface tile",
                      [&](IDirect3DTexture9** slot, bool made) {
                        if (made) {
                          ++g_loadedTileCount;
                        } else if (BYTE* flag = flagOf(slot)) {
                          *flag = 0;
                        }
                      });
}

int CNuvarine2View::PendingSurfaceTileCount() const {
  return m_surfaceTileLoader ? m_surfaceTileLoader->PendingCount() : 0;
}

void CNuvarine2View::WaitForSurfaceTiles() {
  while (m_surfaceTileLoader && m_surfaceTileLoader->PendingCount() > 0) {
    m_surfaceTileLoader->WaitForFinished();
    TakeDecodedSurfaceTiles(true);
  }
}

void CNuvarine2View::ForgetSurfaceTileRequests() {
  if (m_surfaceTileLoader) m_surfaceTileLoader->ForgetAll();
}

void CNuvarine2View::RunSurfaceTiles() {
  if (m_textureLevel != 4) return;
  // The tiles decoded since the last frame go to their slots.
  TakeDecodedSurfaceTiles(false);
  // 1. The body the camera is close to; the Moon, tested last, wins.
  int body = -1;
  for (const int b : {kBodyEarth, kBodyMars, kBodyMoon}) {
    const float dx = static_cast<float>(g_bodies[b].position.x - m_cameraPosition.x);
    const float dy = static_cast<float>(g_bodies[b].position.y - m_cameraPosition.y);
    const float dz = static_cast<float>(g_bodies[b].position.z - m_cameraPosition.z);
    if (std::sqrt(dx * dx + dy * dy + dz * dz) < 0.1f) body = b;
  }
  if (body < 0) return;
  const BodyState& state = g_bodies[body];

  // 2. The body's orientation, as the tiled sphere is drawn.
  double angle = 0.0;
  if (body == kBodyEarth) angle = -LocalSiderealTime(m_julianDate, m_utFraction, 0.0);
  else if (body == kBodyMars) angle = 2.41 - state.rotationAngle;
  else angle = -state.rotationAngle - 0.08;
  D3DXMATRIX turn, pole;
  D3DXMatrixRotationZ(&turn, static_cast<float>(angle));
  D3DXMatrixIdentity(&pole);
  if (g_bodyPoles[body][0] != 0.0f)
    BuildRotationBetweenVectors(&pole, D3DXVECTOR3(g_bodyPoles[body][0], g_bodyPoles[body][1], g_bodyPoles[body][2]),
                                D3DXVECTOR3(0, 0, 1), 0.0f);
  const D3DXMATRIX orientation = turn * pole;

  const float radius = static_cast<float>(state.diameter * 5e-07);
  const float cameraDistance = static_cast<float>(state.cameraDistance);
  const D3DXVECTOR3 centre(static_cast<float>(state.position.x - m_cameraPosition.x),
                           static_cast<float>(state.position.y - m_cameraPosition.y),
                           static_cast<float>(state.position.z - m_cameraPosition.z));
  struct Level {
    BYTE* flags;
    int rowStride;
    IDirect3DTexture9** textures;
    int* nearCounts;
    float halfLatitude;   // degrees
    float halfLongitude;  // radians
  };
  const Level levels[3] = {
      {&m_tileVisibleLevel0[0][0], 20, m_tileTexturesLevel0, g_tileNearCountsLevel0, 11.25f, 0.19634955f},
      {&m_tileVisibleLevel1[0][0], 40, m_tileTexturesLevel1, g_tileNearCountsLevel1, 5.6f, 0.09773844f},
      {&m_tileVisibleLevel2[0][0], 80, m_tileTexturesLevel2, g_tileNearCountsLevel2, 2.8f, 0.04886922f}};
  if (body != g_tileBody) {
    ForgetSurfaceTileRequests();
    for (int L = 0; L < 3; ++L) {
      const int rows = kSurfaceTileLevels[L].rows, columns = kSurfaceTileLevels[L].columns;
      for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
          levels[L].flags[r * levels[L].rowStride + c] = 0;
          levels[L].nearCounts[r * columns + c] = 0;
          IDirect3DTexture9*& texture = levels[L].textures[r * columns + c];
          if (texture) {
            texture->Release();
            texture = nullptr;
            --g_loadedTileCount;
          }
        }
    }
    g_tileBody = body;
  }
  const float degree = 3.14159265f / 180.0f;
  const D3DFORMAT format = body == kBodyMars ? D3DFMT_R8G8B8 : D3DFMT_DXT1;
  for (int L = 0; L < 3; ++L) {
    const Level& level = levels[L];
    const int rows = kSurfaceTileLevels[L].rows, columns = kSurfaceTileLevels[L].columns;
    const Thresholds near = ThresholdsOf(body, L);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c) {
        const int index = r * columns + c;
        BYTE& flag = level.flags[r * level.rowStride + c];
        IDirect3DTexture9*& texture = level.textures[index];
        // 4. The tile's centre on the surface.
        const float latitude = (static_cast<float>(r) * (180.0f / static_cast<float>(rows)) - 90.0f +
                                level.halfLatitude) * degree;
        const float longitude = static_cast<float>(c) * (360.0f / static_cast<float>(columns)) * degree -
                                level.halfLongitude;
        const D3DXVECTOR3 v(radius * std::cos(latitude) * std::sin(longitude),
                            radius * std::cos(latitude) * std::cos(longitude), radius * std::sin(latitude));
        D3DXVECTOR3 turned;
        D3DXVec3TransformCoord(&turned, &v, &orientation);
        const D3DXVECTOR3 point = centre - turned;
        const float distance = D3DXVec3Length(&point);
        // 5. Far: released.
        if (distance >= near.factor * cameraDistance || distance >= near.distance) {
          flag = 0;
          level.nearCounts[index] = 0;
          if (m_surfaceTileLoader) m_surfaceTileLoader->Forget(&texture);
          if (texture) {
            texture->Release();
            texture = nullptr;
            --g_loadedTileCount;
          }
          continue;
        }
        // 6. Near: loaded after a few frames, on a random hit. A tile on
        // its way keeps its flag and is drawn once its picture arrives.
        ++level.nearCounts[index];
        if (texture || (flag && m_surfaceTileLoader && m_surfaceTileLoader->IsPending(&texture)) ||
            !SurfaceTileLoadDue(L, level.nearCounts[index], std::rand()))
          continue;
        flag = 0;
        const std::string path =
            TilePath(m_installFolder, body, L, SurfaceTileFileColumn(body, c, columns), r);
        // A missing file leaves the tile without picture until a later hit.
        if (path.empty() || !m_pd3dDevice || !StampOfFile(path).exists) continue;
        BodyTextureRequest request = OneFileRequest(path, format, SurfaceTileSideLimit(L));
        if (m_refusedSurfaceTiles && m_refusedSurfaceTiles->Refused(request.Key())) continue;
        // One worker: the near tiles come one after the other.
        if (!m_surfaceTileLoader) m_surfaceTileLoader = std::make_unique<BodyTextureLoader>(1);
        m_surfaceTileLoader->Request(&texture, std::move(request));
        flag = 1;
      }
  }
}
