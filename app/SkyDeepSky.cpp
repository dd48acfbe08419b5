// Deep-sky objects: shaded ellipses turned to their position angle, the
// pictures of the picture list in 15 cached slots, the picture being placed,
// and their names.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "AjouterImage.h"
#include "BodyTextureLoader.h"
#include "BoundedTextures.h"
#include "Catalogues.h"
#include "InstallPath.h"
#include "Nuvarine2View.h"
#include "PathText.h"
#include "ScreenLabel.h"

namespace {

// Releases the interface only when it is set and always clears the pointer, so a second call on
// the same pointer does nothing.
template <class T>
void ReleaseInterface(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// Copies at most size characters and stops at the first NUL, so a fixed-size field without a
// terminator is read within its bounds. Only the text is lowered, so part must already be
// lowercase: "OC" in the field matches "oc".
bool ContainsIgnoringCase(const char* text, size_t size, const char* part) {
  std::string s(text, strnlen(text, size));
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s.find(part) != std::string::npos;
}

}  // namespace

// In solar-system mode declination and right ascension go straight onto the sphere of radius 2.01.
// In planetarium mode the J2000 place is first precessed in place to the date, then turned into
// azimuth and altitude with the local sidereal time.
D3DXVECTOR3 CNuvarine2View::DeepSkyScenePoint(double rightAscension, double declination) {
  if (!m_planetariumMode)
    return SkyToScenePoint(false, static_cast<float>(declination), static_cast<float>(rightAscension), 2.01f);
  PrecessFromJ2000(rightAscension, declination);
  double azimuth = 0.0, altitude = 0.0;
  EquatorialToHorizontal(azimuth, altitude, m_localSiderealTime, rightAscension, declination);
  return SkyToScenePoint(true, static_cast<float>(altitude), static_cast<float>(azimuth), 2.01f);
}

// Screen turn of a position angle at P: the direction of decreasing
// declination (right ascension in solar-system mode) on the screen.
float CNuvarine2View::ScreenPositionAngle(const D3DXVECTOR3& p, const D3DXVECTOR3& q, double positionAngleDegrees) {
  // Both points go through the view-projection matrix to NDC and then to pixels, so the angle is
  // measured on the screen, not on the sphere.
  D3DXVECTOR3 sp, sq;
  D3DXVec3TransformCoord(&sp, &p, &m_viewProjectionMatrix);
  D3DXVec3TransformCoord(&sq, &q, &m_viewProjectionMatrix);
  NdcToScreen(sp.x, sp.y);
  NdcToScreen(sq.x, sq.y);
  const double dx = sq.x - sp.x, dy = sq.y - sp.y;
  // atan(dy/dx) gives the direction of the screen vector from p to q. When dx is 0 the vertical
  // case is chosen by the sign of dy. That direction is subtracted from the position angle in
  // radians.
  double a = positionAngleDegrees * kPi / 180.0 - (dx != 0.0 ? std::atan(dy / dx) : (dy >= 0 ? kPi / 2 : -kPi / 2));
  // atan covers only -pi/2..pi/2, so a vector pointing left gets pi added. For dx = -10 and dy =
  // 0, atan gives 0 and the result becomes PA + pi. The result is not normalised: callers pass it
  // through NormalizeAngleFloat.
  if (dx < 0.0) a += kPi;
  return static_cast<float>(a);
}

// Marks every slot free with -1 and releases its texture, together with any request still on its
// way to it.
void CNuvarine2View::ReleasePictureCache() {
  for (int i = 0; i < kPictureSlots; ++i) {
    m_pictureCacheObjects[i] = -1;
    ReleaseDeepSkyPictureSlot(i);
  }
}

// When there is no device or the caps query fails, the device limit passed on is 0.
UINT CNuvarine2View::DeepSkyPictureLimit() const {
  D3DCAPS9 caps{};
  UINT device = 0;
  if (m_pd3dDevice && SUCCEEDED(m_pd3dDevice->GetDeviceCaps(&caps)))
    device = static_cast<UINT>(std::min(caps.MaxTextureWidth, caps.MaxTextureHeight));
  return DeepSkyPictureSideLimit(static_cast<UINT>(m_backBufferWidthPixels),
                                 static_cast<UINT>(m_backBufferHeightPixels), device);
}

void CNuvarine2View::ReleaseDeepSkyPictureSlot(int slot) {
  // A picture on its way to the slot is no longer waited for (its decode is
  // abandoned when no other slot waits for it).
  if (m_deepSkyPictureLoader) m_deepSkyPictureLoader->Forget(&m_pictureCacheTextures[slot]);
  // The slot pointer is left null, so drawing sees an empty slot until a new texture is delivered
  // to it.
  ReleaseInterface(m_pictureCacheTextures[slot]);
}

void CNuvarine2View::RequestDeepSkyPicture(int slot, const std::string& file) {
  // A picture missing from the folder is simply not drawn, as before.
  if (!StampOfFile(file).exists) return;
  // The request key is built from the file, the format and the current side limit. A change of
  // back-buffer size can therefore give the same file a different key.
  BodyTextureRequest request = OneFileRequest(file, D3DFMT_R8G8B8, DeepSkyPictureLimit());
  // A key the refused list holds is never requested again, so a picture that failed once is not
  // decoded on every frame.
  if (m_refusedDeepSkyPictures && m_refusedDeepSkyPictures->Refused(request.Key())) return;
  // One worker: the pictures come one after the other as objects enter the view.
  if (!m_deepSkyPictureLoader) m_deepSkyPictureLoader = std::make_unique<BodyTextureLoader>(1);
  // The address of the slot's texture pointer is the destination. ReleaseDeepSkyPictureSlot
  // forgets by that same address.
  m_deepSkyPictureLoader->Request(&m_pictureCacheTextures[slot], std::move(request));
}

// Returns the slot already holding the object, refreshing its drawn pass when drawn is true.
// Otherwise it takes a free slot or evicts one. It returns -1 only for an ahead-of-time request
// that finds no free slot.
int CNuvarine2View::HoldDeepSkyPicture(int object, const DeepSkyPicture& picture, bool drawn) {
  for (int s = 0; s < kPictureSlots; ++s)
    if (m_pictureCacheObjects[s] == object) {
      if (drawn) m_pictureCacheDrawnPass[s] = m_deepSkyPass;
      return s;
    }
  int slot = -1;
  // The search for a free slot stops short of the last slot. That slot is kept as the fallback for
  // a picture that must be drawn.
  for (int s = 0; s < kPictureSlots - 1 && slot < 0; ++s)
    if (m_pictureCacheObjects[s] == -1) slot = s;
  // A picture asked for ahead takes only a free slot.
  if (slot < 0 && !drawn) return -1;
  // Only slots not drawn in this pass or the one before are candidates, and the one with the
  // oldest stamp wins. In pass 10, stamps 9 and 10 are excluded, and between 3 and 7 the slot
  // stamped 3 is taken.
  if (slot < 0) {
    // A picture to be drawn takes the slot whose picture has gone undrawn
    // longest (not drawn in this pass or the last), else the last slot.
    for (int s = 0; s < kPictureSlots; ++s)
      if (m_pictureCacheDrawnPass[s] + 1 < m_deepSkyPass &&
          (slot < 0 || m_pictureCacheDrawnPass[s] < m_pictureCacheDrawnPass[slot]))
        slot = s;
    // When every slot was drawn recently, the last slot is overwritten, even if its picture was
    // drawn in this pass.
    if (slot < 0) slot = kPictureSlots - 1;
  }
  ReleaseDeepSkyPictureSlot(slot);
  // In wireframe mode the slot is still claimed for the object, but no picture is requested, so it
  // stays null and nothing is drawn from it.
  if (!m_wireframe) {
    // The designed "\textures\CP\" name, matched on this file system (the
    // list keeps system text).
    const std::string file =
        ResolveSystemPath(m_installFolder.c_str(), std::string("textures\\CP\\") + picture.fileName.c_str());
    RequestDeepSkyPicture(slot, file);
  }
  m_pictureCacheObjects[slot] = object;
  // Pictures asked for ahead are stamped 0, which makes them the first to be evicted once the pass
  // count passes 1.
  m_pictureCacheDrawnPass[slot] = drawn ? m_deepSkyPass : 0;
  return slot;
}

// The frame path passes all = false, and WaitForDeepSkyPictures passes true.
void CNuvarine2View::TakeDecodedDeepSkyPictures(bool all) {
  TakeDecodedPictures(m_deepSkyPictureLoader.get(), m_refusedDeepSkyPictures, all, "The deep-sky picture", nullptr);
}

// Returns 0 until the first request has made the loader.
int CNuvarine2View::PendingDeepSkyPictureCount() const {
  return m_deepSkyPictureLoader ? m_deepSkyPictureLoader->PendingCount() : 0;
}

void CNuvarine2View::WaitForDeepSkyPictures() {
  // Alternates waiting and taking until nothing is pending. It returns at once when no loader
  // exists.
  while (m_deepSkyPictureLoader && m_deepSkyPictureLoader->PendingCount() > 0) {
    m_deepSkyPictureLoader->WaitForFinished();
    TakeDecodedDeepSkyPictures(true);
  }
}

void CNuvarine2View::DrawPicturePlacementPreview() {
  IDirect3DDevice9* device = m_pd3dDevice;
  AjouterImage* window = m_pAddPictureDialog;
  const int n = m_pictureTargetObject;
  // The preview is drawn only in planetarium mode, for a valid object index with the add-picture
  // dialog open.
  if (!m_planetariumMode || n < 0 || n >= g_deepSkyCount || !window || !g_deepSkyObjects) return;
  // UpdateData(FALSE) writes the dialog's members to its controls. The corrections are then read
  // from those members.
  window->UpdateData(FALSE);
  const DeepSkyObject& o = g_deepSkyObjects[n];
  // The corrections are in thousandths of the coordinate unit, as the picture list's own offsets
  // are.
  const double ra = o.rightAscension + window->m_editRaCorrection * 0.001;
  const double dec = o.declination + window->m_editDecCorrection * 0.001;
  const D3DXVECTOR3 p = DeepSkyScenePoint(ra, dec);
  // No picture (none chosen, or refused): nothing is drawn, not a white sheet.
  if (!IsInViewCone(p.x, p.y, p.z, m_fieldOfView) || !m_spriteQuadVB || !m_placementPictureTexture) return;
  // An opaque white vertex colour leaves the texture's colours unchanged.
  FillSpriteQuad(1.0f, 1.0f, 1.0f, 1.0f);
  device->SetFVF(kSpriteVertexFvf);
  device->SetStreamSource(0, m_spriteQuadVB, 0, sizeof(SpriteVertex));
  device->SetTexture(0, m_placementPictureTexture);
  // q lies 0.01 south of p, so the screen angle measured is that of decreasing declination.
  const D3DXVECTOR3 q = DeepSkyScenePoint(ra, dec - 0.01);
  const float r = static_cast<float>(NormalizeAngleFloat(static_cast<float>(kPi - ScreenPositionAngle(p, q, o.positionAngle))));
  // The side is largeSize times 60, the same factor that decides in DrawDeepSkyObjects whether an
  // object is large, times the dialog's scale.
  const float size = o.largeSize * window->m_editScale * 60.0f;
  D3DXMATRIX scale, turn, move;
  D3DXMatrixScaling(&scale, size, size, size);
  // The turn is about the axis through the origin and p, which faces the eye. The user's rotation
  // in degrees is added to r, plus pi.
  D3DXMatrixRotationAxis(&turn, &p, -(r + window->m_editRotation * static_cast<float>(kPi) / 180.0f + static_cast<float>(kPi)));
  D3DXMatrixTranslation(&move, p.x, p.y, p.z);
  // D3DX row-vector order: the billboard faces the quad to the camera first, then it is scaled,
  // turned and moved to p.
  const D3DXMATRIX world = m_camera.GetBillboardMatrix() * scale * turn * move;
  device->SetTransform(D3DTS_WORLD, &world);
  device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
}

void CNuvarine2View::DrawDeepSkyObjects() {
  IDirect3DDevice9* device = m_pd3dDevice;
  // Deep-sky objects are not drawn while a picture is being placed on an object.
  if (!m_showDeepSkyObjects || m_pictureTargetObject != -1 || !g_deepSkyObjects || !device) return;
  if (!m_discShader || !m_discDeclaration || !m_discVB) return;
  const float f = m_fieldOfView;
  // An object counts as large when largeSize × 60 exceeds w. For f = 0.5, w = 2·tan(0.15) ≈ 0.302,
  // so largeSize must exceed about 0.00504.
  const double w = 2.0 * std::tan(0.3 * f);
  const D3DXMATRIX billboard = m_camera.GetBillboardMatrix();
  const int width = static_cast<int>(m_backBufferWidthPixels), height = static_cast<int>(m_backBufferHeightPixels);
  // The pictures decoded since the last frame go to their slots.
  TakeDecodedDeepSkyPictures(false);
  // The pass count rises once a frame, after the decoded pictures have been taken. Slot stamps are
  // compared against it.
  ++m_deepSkyPass;
  // The picture of an object, when it has one and pictures are shown.
  auto pictureOf = [](int object) -> const DeepSkyPicture* {
    // Scans the picture list up to the -1 sentinel or kDeepSkyPictureLimit and returns the first
    // match.
    for (int k = 0; k < kDeepSkyPictureLimit && g_deepSkyPictures[k].objectNumber != -1; ++k)
      if (g_deepSkyPictures[k].objectNumber == object) return &g_deepSkyPictures[k];
    return nullptr;
  };
  device->SetVertexDeclaration(m_discDeclaration);
  device->SetVertexShader(m_discShader);

  // Sets the fixed-function world matrix as well. The transposed world-view-projection fills the
  // four constant registers from 2.
  auto setMatrix = [&](const D3DXMATRIX& world) {
    device->SetTransform(D3DTS_WORLD, &world);
    D3DXMATRIX wvp = world * m_viewProjectionMatrix;
    D3DXMatrixTranspose(&m_shaderMatrix, &wvp);
    device->SetVertexShaderConstantF(2, &m_shaderMatrix._11, 4);
  };

  for (int zone = 1; zone <= kZoneCount; ++zone) {
    // Zone z covers the objects from the previous zone's end index, clamped to 0, up to its own
    // end, clamped to the object count.
    const int first = zone > 1 ? std::max(g_deepSkyZones[zone - 1].endIndex, 0) : 0;
    const int end = std::min(g_deepSkyZones[zone].endIndex, g_deepSkyCount);
    // In planetarium mode a zone whose altitude value is at or below -0.2617994 rad (-15°) is
    // skipped whole.
    if (m_planetariumMode && g_deepSkyZones[zone].altitude <= -0.2617994) continue;
    for (int i = first; i < end; ++i) {
      const DeepSkyObject& o = g_deepSkyObjects[i];
      if (m_planetariumMode && o.altitude < 0.0) continue;
      // Both magnitude limits apply. A larger magnitude is fainter, so either limit can drop the
      // object.
      if (o.magnitude > m_deepSkyLimitingMagnitude || o.magnitude > m_deepSkyMagnitudeLimit) continue;
      // In planetarium mode the stored altitude and azimuth are used here, not a fresh precession.
      const D3DXVECTOR3 p0 = m_planetariumMode
                                 ? SkyToScenePoint(true, static_cast<float>(o.altitude), static_cast<float>(o.azimuth), 2.01f)
                                 : SkyToScenePoint(false, o.declination, o.rightAscension, 2.01f);
      // Far from the view, the object's picture goes.
      if (!IsInViewCone(p0.x, p0.y, p0.z, kDeepSkyHoldCone * f)) {
        // An object outside the hold cone gives up its picture slot, so the slots stay with
        // objects near the view.
        for (int s = 0; s < kPictureSlots; ++s)
          if (m_pictureCacheObjects[s] == i) {
            m_pictureCacheObjects[s] = -1;
            ReleaseDeepSkyPictureSlot(s);
          }
        continue;
      }
      // Open clusters never get a picture or an ellipse, only their name.
      const bool openCluster = ContainsIgnoringCase(o.objectType, sizeof o.objectType, "oc");
      const bool large = o.largeSize * 60.0 > w;
      // Between 1.1·f and the hold cone the object is not drawn and has no name. At most its
      // picture is fetched ahead.
      if (!IsInViewCone(p0.x, p0.y, p0.z, 1.1f * f)) {
        // Near the view and large enough to be drawn: its picture is asked
        // for ahead of the turn that brings it in.
        if (large && !openCluster && m_showDeepSkyPictures)
          if (const DeepSkyPicture* picture = pictureOf(i)) HoldDeepSkyPicture(i, *picture, false);
        continue;
      }
      // Too small to be drawn at this field, but drawn after a zoom of two
      // (which keeps it in view): asked for ahead of that zoom.
      if (!large && o.largeSize * 60.0 > w / 2 && !openCluster && m_showDeepSkyPictures &&
          IsInViewCone(p0.x, p0.y, p0.z, 0.55f * f))
        if (const DeepSkyPicture* picture = pictureOf(i)) HoldDeepSkyPicture(i, *picture, false);
      // A small object draws no shape here, but its name below is still queued.
      if (large && !openCluster) {
        const DeepSkyPicture* picture = m_showDeepSkyPictures ? pictureOf(i) : nullptr;
        if (picture) {
          // With drawn = true a slot index is always returned, never -1.
          const int slot = HoldDeepSkyPicture(i, *picture, true);
          // Nothing is drawn until the picture is there: an empty slot
          // would draw the square in the vertex colour.
          if (IDirect3DTexture9* texture = m_pictureCacheTextures[slot]) {
            device->SetTexture(0, texture);
            // The picture's own offsets, in thousandths, move its centre from the catalogue place.
            const double ra = o.rightAscension + picture->raOffset * 0.001;
            const double dec = o.declination + picture->decOffset * 0.001;
            const D3DXVECTOR3 p = DeepSkyScenePoint(ra, dec);
            // In solar-system mode q lies lower in right ascension, and the added pi/2 below turns
            // that into the declination direction the planetarium branch measures.
            const D3DXVECTOR3 q = m_planetariumMode ? DeepSkyScenePoint(ra, dec - 0.01) : DeepSkyScenePoint(ra - 0.01, dec);
            float a = ScreenPositionAngle(p, q, o.positionAngle);
            if (!m_planetariumMode) a += static_cast<float>(kPi / 2);
            const float r = static_cast<float>(NormalizeAngleFloat(static_cast<float>(kPi) - a));
            // Brightness is 250 / (max(mag, 3)·f·10), capped at 180 and scaled to 0..1. For mag 8
            // and f = 0.5 that is 250/40 = 6.25, so v ≈ 0.0245. Magnitudes below 3 count as 3.
            const double v = std::min(250.0 / (std::max(static_cast<double>(o.magnitude), 3.0) * f * 10.0), 180.0) / 255.0;
            const float size = picture->scale * o.largeSize * 60.0f;
            D3DXMATRIX turn, move;
            D3DXMatrixRotationAxis(&turn, &p, -(picture->rotation * static_cast<float>(kPi) / 180.0f + r + static_cast<float>(kPi)));
            D3DXMatrixTranslation(&move, p.x, p.y, p.z);
            setMatrix(billboard * turn * move);
            // The textured quad needs the planet shader. The disc shader and declaration are put
            // back after the draw, for the next object's ellipse.
            device->SetVertexDeclaration(m_planetDeclaration);
            device->SetVertexShader(m_planetShader);
            device->SetFVF(kSpriteVertexFvf);
            // c0.x carries the picture side to the shader, and c1 carries the grey brightness.
            const float c0[4] = {size, 1.0f, 1.0f, 0.0f};
            const float c1[4] = {static_cast<float>(v), static_cast<float>(v), static_cast<float>(v), 0.0f};
            device->SetVertexShaderConstantF(0, c0, 1);
            device->SetVertexShaderConstantF(1, c1, 1);
            device->SetStreamSource(0, m_spriteQuadVB, 0, sizeof(SpriteVertex));
            device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
            device->SetVertexDeclaration(m_discDeclaration);
            device->SetVertexShader(m_discShader);
          }
        } else {
          // Ellipse grey is 250 / (mag·f·3), capped at 70, and is drawn only above 20. With mag
          // 10, f = 0.5 gives 16.7, which is not drawn, while f = 0.2 gives 41.7, which is drawn.
          const double g = std::min(250.0 / (o.magnitude * f * 3.0), 70.0);
          if (g > 20.0) {
            const D3DXVECTOR3 q = m_planetariumMode ? DeepSkyScenePoint(o.rightAscension, o.declination - 0.01)
                                                    : DeepSkyScenePoint(o.rightAscension - 0.01, o.declination);
            float a = ScreenPositionAngle(p0, q, o.positionAngle);
            if (!m_planetariumMode) a += static_cast<float>(kPi / 2);
            const float r = static_cast<float>(NormalizeAngleFloat(static_cast<float>(kPi) - a));
            D3DXMATRIX turn, move;
            // The ellipse turns by -r alone, without the extra pi the picture quad gets.
            D3DXMatrixRotationAxis(&turn, &p0, -r);
            D3DXMatrixTranslation(&move, p0.x, p0.y, p0.z);
            setMatrix(billboard * turn * move);
            device->SetFVF(kLineVertexFvf);
            device->SetTexture(0, nullptr);
            const float grey = static_cast<float>(g / 255.0);
            const float c1[4] = {grey, grey, grey, 0.0f};
            // The two sizes in c0 stretch the disc strip into the ellipse. The strip has 40
            // triangles.
            const float c0[4] = {o.largeSize, o.smallSize, 0.01f, 0.0f};
            device->SetVertexShaderConstantF(0, c0, 1);
            device->SetVertexShaderConstantF(1, c1, 1);
            device->SetStreamSource(0, m_discVB, 0, sizeof(LineVertex));
            device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 40);
            // A galaxy whose class does not contain "ir" gets a second ellipse at half size inside
            // the first.
            const bool galaxy = ContainsIgnoringCase(o.objectType, sizeof o.objectType, "gx") &&
                                !ContainsIgnoringCase(o.objectClass, sizeof o.objectClass, "ir");
            if (galaxy) {
              const float inner[4] = {o.largeSize / 2.0f, o.smallSize / 2.0f, 0.01f, 0.0f};
              device->SetVertexShaderConstantF(0, inner, 1);
              device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 40);
            }
          }
        }
      }
      if (m_showDeepSkyNames && m_screenLabels) {
        // In planetarium mode the label is placed from the precessed catalogue place, not from the
        // stored altitude and azimuth used for p0.
        const D3DXVECTOR3 p = m_planetariumMode ? DeepSkyScenePoint(o.rightAscension, o.declination) : p0;
        D3DXVECTOR3 ndc;
        D3DXVec3TransformCoord(&ndc, &p, &m_viewProjectionMatrix);
        // NDC is converted to pixels with the back buffer's pixel size, with y flipped because
        // pixel rows grow downwards.
        const float x = (ndc.x + 1.0f) * width / 2.0f, y = (1.0f - ndc.y) * height / 2.0f;
        // The name is only queued here. DrawSkyTexts draws the queued labels later in the frame.
        m_screenLabels->Add(x, y, CString(o.name, strnlen(o.name, sizeof o.name)), kLabelDeepSky);
      }
    }
  }
  // The fixed-function vertex pipeline is restored for whatever is drawn next.
  device->SetVertexShader(nullptr);
}
