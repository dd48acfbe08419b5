// One frame: the sky, horizon and ambient colours, the clear, the horizon
// layers of the planetarium, the sky, the bodies, the Sun's lens flare and
// the text overlays, then the presentation and the result trail's
// end-of-frame rules.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "FrameColours.h"
#include "NumberFormat.h"
#include "Nuvarine2View.h"
#include "OverlayLayout.h"
#include "ProcessObjects.h"
#include "Resource.h"
#include "SkyMath.h"
#include "SolarSystemTypes.h"
#include "TextureFont.h"

namespace {

// A quarter turn in radians, used to stand the cloud dome and the haze band up by turning them
// about the X axis.
constexpr float kHalfPi = 1.5707963705062866f;
constexpr double kRadiansToDegrees = 180.0 / kPi;
// Scene positions are in millions of km, so this is 1 / 149.5978707: a camera 149.6 along x shows
// about 1.0 ua in the overlay.
constexpr double kMillionKmToAu = 0.006684587122670599;

double Length(const Vector3d& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Splits a packed 0xAARRGGBB colour into floats from 0 to 1; for example 0x80FF0000 gives r 1, g
// 0, b 0, a about 0.502.
D3DCOLORVALUE ArgbToColorValue(D3DCOLOR c) {
  return {((c >> 16) & 255) / 255.0f, ((c >> 8) & 255) / 255.0f, (c & 255) / 255.0f, ((c >> 24) & 255) / 255.0f};
}

}  // namespace

// Always returns true. With no device, or when BeginScene fails, nothing is drawn, but the trail,
// capture and screenshot steps at the end still run.
bool CNuvarine2View::Render() {
  IDirect3DDevice9* device = m_pd3dDevice;
  if (device) {
    HideLoadingDialogs();

    // Colours of the frame.
    const BodyState& sun = g_bodies[kBodySun];
    FrameColourInputs in;
    in.planetariumMode = m_planetariumMode;
    in.naturalSkyColor = m_naturalSkyColor;
    in.sunAltitudeDegrees = sun.altitude * kRadiansToDegrees;
    in.moonSunSeparationDegrees = m_moonSunSeparation;
    in.fixedRed = m_skyColorRed;
    in.fixedGreen = m_skyColorGreen;
    in.fixedBlue = m_skyColorBlue;
    // The Sun sits at the scene origin in solar-system mode, so the camera's distance from the
    // origin is its distance from the Sun.
    in.cameraSunDistance = Length(m_cameraPosition);
    D3DXVECTOR3 toSun;
    // In the planetarium the Sun's direction comes from its altitude and azimuth, taken 100 units
    // out. Otherwise it is the vector from the eye to the origin.
    if (m_planetariumMode)
      toSun = SkyToScenePoint(true, static_cast<float>(sun.altitude), static_cast<float>(sun.azimuth), 100.0f);
    else
      toSun = D3DXVECTOR3(static_cast<float>(-m_cameraPosition.x), static_cast<float>(-m_cameraPosition.y),
                          static_cast<float>(-m_cameraPosition.z)) -
              m_camera.m_eye;
    D3DXVec3Normalize(&toSun, &toSun);
    D3DXVECTOR3 view = m_camera.m_viewDirection;
    D3DXVec3Normalize(&view, &view);
    // The cosine between the view and the Sun: 1 when looking straight at it, -1 when facing away.
    // A Sun below the horizon counts as 0. DrawLensFlare reuses this value.
    float d = D3DXVec3Dot(&toSun, &view);
    if (m_planetariumMode && sun.altitude <= 0.0) d = 0.0f;
    in.sunDot = d;
    const FrameColours colours = ComputeFrameColours(in);
    m_skyColorValue = colours.sky;
    m_ambientGreyValue = colours.ambientGrey;
    m_horizonLightColorValue = colours.horizonLight;

    // The clear uses the sky colour worked out just above, so the colours must be computed before
    // this call.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, ColorValueToArgb(m_skyColorValue), 1.0f, 0);
    if (SUCCEEDED(device->BeginScene())) {
      device->SetTransform(D3DTS_PROJECTION, &m_camera.m_projectionMatrix);
      device->SetTransform(D3DTS_VIEW, &m_camera.m_viewMatrix);
      // The cached view-projection product is read by DrawHorizonLayers and DrawLensFlare. It must
      // be rebuilt before either one runs.
      D3DXMatrixMultiply(&m_viewProjectionMatrix, &m_camera.m_viewMatrix, &m_camera.m_projectionMatrix);
      device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);

      if (m_planetariumMode && m_showLandscape) DrawHorizonLayers();

      // The sky is drawn unlit, without depth testing and flat-shaded. The states after it restore
      // lighting, Gouraud shading and the depth mode FrameMove chose, so the bodies are lit and
      // depth-tested.
      device->SetRenderState(D3DRS_LIGHTING, FALSE);
      device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
      device->SetRenderState(D3DRS_NORMALIZENORMALS, FALSE);
      device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
      DrawSkyScene();
      device->SetRenderState(D3DRS_LIGHTING, TRUE);
      device->SetRenderState(D3DRS_ZENABLE, m_depthTestMode);
      device->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
      device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
      device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
      device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);

      if (m_planetariumMode)
        RenderBodiesFromEarth(ColorValueToArgb(m_ambientGreyValue));
      else
        RenderSolarSystem();
      device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
      device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);

      // No flare while the Sun is above the horizon and the Moon's separation from it is below
      // 0.1.
      if (m_lensFlare && !(m_moonSunSeparation < 0.1f && sun.altitude > 0.0)) DrawLensFlare(d);
      if (m_showInfoOverlay) DrawOverlays();

      TraceCode(kTraceEndOfFrame);
      const HRESULT ended = device->EndScene();
      // A frame is presented only after a successful EndScene. When a recording is running, the
      // frame is marked to be kept before it is presented.
      if (ended == D3D_OK) {
        // A recording takes every frame as it is shown.
        if (m_capturing) device->KeepNextPresentedFrameForLayer();
        device->Present(nullptr, nullptr, nullptr, nullptr);
      }
    }
  }
  // These run on every call, drawn or not, so the trail's end-of-frame rules hold even for frames
  // that drew nothing.
  FinishFrameTrail();
  AddCapturedFrame();
  TellFinishedScreenshots();
  return true;
}

// Turns off depth testing and lighting for its layers. Render sets its own states again for the
// sky, so nothing here needs restoring.
void CNuvarine2View::DrawHorizonLayers() {
  IDirect3DDevice9* device = m_pd3dDevice;
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  // The height setting (-20 to 20) is kept in a byte as a signed value.
  const float elevation = static_cast<signed char>(m_landscapeElevation) * 0.01f;

  // The overcast dome turns once every three days. A dome without its
  // program or its picture would cover the sky with garbage: it is left out.
  if (m_showCloudySky && m_planetShader && m_planetDeclaration && m_cloudySkyTexture && m_domeVB) {
    D3DXMATRIX tilt, spin, lift, world;
    D3DXMatrixRotationX(&tilt, kHalfPi);
    // One full turn every three days. For a date of 2451545.0 the fraction of 2451545/3 is 2/3,
    // giving 4π/3 (about 4.19 rad). fmod keeps the sign of a negative date, so 2π is added to
    // bring the angle back into range.
    double angle = std::fmod(m_julianDate * 2.0 * kPi / 3.0, 2.0 * kPi);
    if (angle < 0.0) angle += 2.0 * kPi;
    D3DXMatrixRotationY(&spin, static_cast<float>(angle));
    D3DXMatrixTranslation(&lift, 0.0f, elevation, 0.0f);
    // D3DX multiplies row vectors, so the dome is tilted first, then spun, then raised to the
    // landscape height.
    world = tilt * spin * lift;
    D3DXMATRIX wvp = world * m_viewProjectionMatrix;
    // The shader takes the transposed world-view-projection in c2 to c5, a factor in c0, and in c1
    // the sky colour brightened by 0.05.
    D3DXMatrixTranspose(&m_shaderMatrix, &wvp);
    device->SetTexture(0, m_cloudySkyTexture);
    device->SetFVF(kSpriteVertexFvf);
    device->SetVertexDeclaration(m_planetDeclaration);
    device->SetVertexShader(m_planetShader);
    device->SetVertexShaderConstantF(2, &m_shaderMatrix._11, 4);
    const float factor[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    const float tint[4] = {m_skyColorValue.r + 0.05f, m_skyColorValue.g + 0.05f, m_skyColorValue.b + 0.05f, 0.0f};
    device->SetVertexShaderConstantF(0, factor, 1);
    device->SetVertexShaderConstantF(1, tint, 1);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetStreamSource(0, m_domeVB, 0, sizeof(SpriteVertex));
    // A strip of 218 triangles reads 220 vertices from m_domeVB.
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 218);
    device->SetVertexShader(nullptr);
  }
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);

  // The haze band: the horizon's light at its lower rim, the sky's colour at
  // its upper rim.
  if (m_horizonBandVB) {
    // The band's two colours follow this frame's horizon light and sky, so its buffer is released
    // and built again on every frame.
    m_horizonBandVB->Release();
    m_horizonBandVB = nullptr;
  }
  TraceCode(CreateTubeVertexBuffer(device, ColorValueToArgb(m_horizonLightColorValue), &m_horizonBandVB, 30,
                                   ColorValueToArgb(m_skyColorValue)));
  if (m_horizonBandVB) {
    D3DXMATRIX scale, tilt, lift;
    D3DXMatrixScaling(&scale, 0.6f, 0.6f, 1.2f);
    D3DXMatrixRotationX(&tilt, kHalfPi);
    // The band is widened, stood up and set 0.3 below the landscape height.
    D3DXMatrixTranslation(&lift, 0.0f, elevation - 0.3f, 0.0f);
    D3DXMATRIX world = scale * tilt * lift;
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetTexture(0, nullptr);
    device->SetFVF(kSpriteVertexFvf);
    device->SetStreamSource(0, m_horizonBandVB, 0, sizeof(SpriteVertex));
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 60);
  }
}

// `d` is Render's cosine between view and Sun. The flare is sized from it and drawn as four
// sprites along the line from the Sun's screen spot through the screen centre.
void CNuvarine2View::DrawLensFlare(float d) {
  IDirect3DDevice9* device = m_pd3dDevice;
  const BodyState& sun = g_bodies[kBodySun];
  D3DXVECTOR3 point;
  double a;
  if (m_planetariumMode) {
    point = SkyToScenePoint(true, static_cast<float>(sun.altitude), static_cast<float>(sun.azimuth), 2.0f);
    // Planetarium size: d = 1 gives 0.5 × 1.5³ = 1.6875, and d = 0.5 gives 0.5.
    a = 0.5 * std::pow(d + 0.5, 3.0);
  } else {
    point = D3DXVECTOR3(static_cast<float>(-m_cameraPosition.x), static_cast<float>(-m_cameraPosition.y),
                        static_cast<float>(-m_cameraPosition.z));
    const double distance = std::max(Length(m_cameraPosition), 1e-30);
    // In the solar system the size shrinks with distance from the Sun and is capped at 4. For
    // example, d = 1 at 149.6 gives 230 × 1.6^1.2 / 149.6, about 2.70. The 1e-30 floor avoids
    // dividing by zero at the origin.
    a = std::min(230.0 * std::pow(std::max(d + 0.6, 0.0), 1.2) / distance, 4.0);
  }
  a = std::max(a, 0.0);
  const double d6 = std::pow(static_cast<double>(d), 6.0);
  // The sprite alpha stays between 0 and 30 in the planetarium and between 0 and 80 otherwise, so
  // colourB's alpha + 80 stays within a byte (at most 160).
  const double b = std::clamp(120.0 - std::sqrt(1000.0 * std::max(1.0 - d6, 0.0)), 0.0,
                              m_planetariumMode ? 30.0 : 80.0);
  const int alpha = static_cast<int>(b);
  const D3DCOLOR colourA = D3DCOLOR_ARGB(alpha, 100, 50, 50);
  const D3DCOLOR colourB = D3DCOLOR_ARGB(alpha + 80, 100, 80, 80);

  // The size and colours are computed before this check, but nothing is drawn unless the Sun's
  // point is inside the view cone and the Sun is visible from the camera.
  if (!IsInViewCone(point.x, point.y, point.z, m_fieldOfView) || !IsSunVisibleFromCamera()) return;
  // Without its program a sprite would be drawn untransformed: no flare.
  if (!m_lensShader || !m_lensDeclaration || !m_spriteQuadVB) return;

  device->SetFVF(kSpriteVertexFvf);
  device->SetVertexDeclaration(m_lensDeclaration);
  device->SetVertexShader(m_lensShader);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetTexture(0, m_lensTexture);

  D3DXVECTOR3 screen;
  D3DXVec3TransformCoord(&screen, &point, &m_viewProjectionMatrix);
  // Projects the Sun's point to normalized coordinates, then turns them into pixels in place.
  NdcToScreen(screen.x, screen.y);
  const float cx = m_halfBackBufferWidth, cy = m_halfBackBufferHeight;

  struct Sprite {
    float k, size;
    D3DCOLOR colour;
    IDirect3DTexture9* texture;
  };
  const float size = static_cast<float>(a);
  const Sprite sprites[4] = {{1.0f / 6.0f, size, colourA, m_lensTexture},
                             {-1.0f / 3.0f, size / 2.0f, colourA, m_lensTexture},
                             {-0.25f, size, colourB, m_lens2Texture},
                             {0.25f, size / 2.0f, colourB, m_lens2Texture}};
  const D3DXMATRIX billboard = m_camera.GetBillboardMatrix();
  bool first = true;
  for (const Sprite& s : sprites) {
    // Each sprite is placed at centre + k·(centre − Sun). With cx = 400 and the Sun at x = 700, k
    // = 1/6 lands at 350, on the far side of the centre, while k = -1/3 lands at 500, between the
    // centre and the Sun.
    const int px = static_cast<int>(cx + s.k * (cx - screen.x));
    const int py = static_cast<int>(cy + s.k * (cy - screen.y));
    float latitude = 0.0f, longitude = 0.0f;
    // The pixel is taken back to a sky direction, then placed 0.1 units out, so the billboard sits
    // just in front of the camera.
    ScreenToSky(px, py, latitude, longitude);
    const D3DXVECTOR3 place = SkyToScenePoint(m_planetariumMode, latitude, longitude, 0.1f);
    D3DXMATRIX world = billboard * BuildScaleTranslationMatrix(s.size, place.x, place.y, place.z);
    device->SetTransform(D3DTS_WORLD, &world);
    // Depth testing is switched off once, at the first sprite. It is restored to m_depthTestMode
    // after the loop, even when every sprite is skipped.
    if (first) device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    first = false;
    // A missing picture would draw a plain square: that sprite is left out.
    if (!s.texture) continue;
    device->SetTexture(0, s.texture);
    D3DXMATRIX wvp = world * m_viewProjectionMatrix;
    D3DXMatrixTranspose(&m_shaderMatrix, &wvp);
    device->SetVertexShaderConstantF(2, &m_shaderMatrix._11, 4);
    // Uses the same constant layout as the cloud dome: c0 scale, c1 colour, and c2 to c5 the
    // transposed matrix.
    const float scale[4] = {s.size, 1.0f, 1.0f, 0.0f};
    const D3DCOLORVALUE c = ArgbToColorValue(s.colour);
    const float colour[4] = {c.r, c.g, c.b, c.a};
    device->SetVertexShaderConstantF(0, scale, 1);
    device->SetVertexShaderConstantF(1, colour, 1);
    device->SetStreamSource(0, m_spriteQuadVB, 0, sizeof(SpriteVertex));
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
  }
  device->SetVertexShader(nullptr);
  device->SetRenderState(D3DRS_ZENABLE, m_depthTestMode);
}

// Does nothing without the overlay font. Otherwise it collects the texts with their measured
// sizes, moves them apart, draws them, and keeps them in m_overlayTexts.
void CNuvarine2View::DrawOverlays() {
  CTextureFont* font = m_overlayFont;
  if (!font) return;
  const D3DCOLOR colour = D3DCOLOR_ARGB(255, 240, 240, 240);
  const float w = m_backBufferWidth, h = m_backBufferHeight;
  // Every text is measured where it is designed to go; once all are known
  // they are moved apart where they would overlap, then drawn.
  std::vector<OverlayText> texts;
  auto draw = [&](float x, float y, const std::string& text) {
    OverlayText t;
    t.x = x, t.y = y, t.text = text;
    font->MeasureString(text.c_str(), t.width, t.height);
    texts.push_back(std::move(t));
  };
  // The places are screen distances: on a scaled screen they grow with the text.
  const float k = ScreenScale();

  draw(10.0f * k, 10.0f * k,
       FormatOverlayLine(m_hour, m_minute, m_second, m_month, m_day, m_year, m_fieldOfView, w, h));
  if (m_showFrameRate) draw(w - 90.0f * k, 40.0f * k, FormatC("FPS:%4.1f", g_frameRate));
  if (m_animationRunning)
    draw(w - 80.0f * k, 10.0f * k,
         FormatAnimationText(AfxString(IDS_ANIMATION), m_realTime, m_animationMethod, m_animationSpeedFactor));
  if (m_lockedObject != -1) {
    draw(10.0f * k, 50.0f * k, LockedObjectText());
  } else if (m_telescopeFollowTarget) {
    draw(10.0f * k, 50.0f * k, AfxString(IDS_LOCKED));
  }
  if (m_planetariumMode && m_gpsActive == 1) {
    std::string text;
    if (!m_gpsFixValid) {
      text = AfxString(IDS_GPS_WAITING);
    } else {
      CString latitude, longitude;
      const double latDeg = m_observerLatitude * kRadiansToDegrees, lonDeg = m_observerLongitude * kRadiansToDegrees;
      FormatAngle(latitude, false, false, std::fabs(latDeg));
      FormatAngle(longitude, false, false, std::fabs(lonDeg));
      text = FormatC(AfxString(IDS_GPS_FIX).c_str(), latitude.c_str(),
                     AfxString(latDeg < 0.0 ? IDS_SOUTH : IDS_NORTH).c_str(), longitude.c_str(),
                     AfxString(lonDeg < 0.0 ? IDS_EAST : IDS_WEST).c_str(), m_observerElevation);
    }
    draw(w - 150.0f * k, h - 70.0f * k, text);
  }
  if (m_planetariumMode && m_telescopeConnected) draw(w - 150.0f * k, h - 30.0f * k, AfxString(IDS_TELESCOPE_MODE));
  if (!m_planetariumMode && m_animationRunning && m_flightTargetBody == -1 &&
      (m_realTime || m_animationSpeedFactor == 1.0))
    draw(w - 120.0f * k, h - 90.0f * k,
         FormatC(AfxString(IDS_CAMERA_SPEED).c_str(), RoundHalfAwayFromZero(m_cameraSpeed * 10.0) / 10.0));
  if (!m_planetariumMode)
    draw(w - 120.0f * k, h - 70.0f * k,
         FormatC("x= %3.8f ua\r\ny= %3.8f ua\r\nz= %3.8f ua", m_cameraPosition.x * kMillionKmToAu,
                 m_cameraPosition.y * kMillionKmToAu, m_cameraPosition.z * kMillionKmToAu));
  draw(10.0f * k, h - 40.0f * k, AfxString(m_planetariumMode ? IDS_PLANETARIUM_MODE : IDS_SOLAR_SYSTEM_MODE));
  if (m_capturing) draw(w - 180.0f * k, 10.0f * k, AfxString(IDS_RECORDING_VIDEO));

  // Positions are final only after this call; drawing before it could overlap texts.
  ArrangeOverlayTexts(texts, w, h, 10.0f * k, 4.0f * k);
  for (const OverlayText& t : texts) font->DrawString(t.x, t.y, colour, t.text.c_str(), 0);
  // The list is moved, not copied, into the member after drawing, so later code can read where
  // each text went.
  m_overlayTexts = std::move(texts);
}

// Object numbers follow the same ranges as the camera code: below kBodyCount a body, 1000 to 1999
// an asteroid, 2000 to 2999 a comet. For example, 1005 is asteroid record 5.
std::string CNuvarine2View::LockedObjectText() {
  const int n = m_lockedObject;
  // A comet or an asteroid: its record's name, and its distance from the
  // Earth in the planetarium or from the camera in the solar system. A record
  // gone with a reload of a shorter file leaves the plain word.
  auto smallBody = [&](const std::string& name, double earthDistanceAu, double cameraDistance) {
    // In the planetarium, the Earth distance in ua times 149597870.691 km per ua. Otherwise, the
    // camera distance in millions of km times 1e6.
    const double km = m_planetariumMode ? earthDistanceAu * 149597870.691 : cameraDistance * 1e6;
    return FormatC(AfxString(IDS_LOCKED_ON).c_str(), name.c_str(), km);
  };
  if (n >= 1000 && n < 2000 && g_asteroids && n - 1000 < g_asteroidCount) {
    const AsteroidRecord& a = g_asteroids[n - 1000];
    // strnlen stops at the field's size, so a name filling its whole field without an ending zero
    // still makes a bounded string.
    return smallBody(std::string(a.name, strnlen(a.name, sizeof a.name)), a.earthDistance, a.cameraDistance);
  }
  if (n >= 2000 && n < 3000 && g_comets && n - 2000 < g_cometCount) {
    const CometRecord& c = g_comets[n - 2000];
    return smallBody(std::string(c.name, strnlen(c.name, sizeof c.name)), c.earthDistance, c.cameraDistance);
  }
  // Numbers in no known range, such as 500 or 3000, show only the plain locked word.
  if (n < 0 || n >= kBodyCount) return AfxString(IDS_LOCKED);
  std::string name = g_bodyNames[n];
  // For the French interface the Sun gets "le" and the Earth and the Moon get "la".
  if (!m_englishUi) {
    if (n == kBodySun) name = "le " + name;
    if (n == kBodyEarth || n == kBodyMoon) name = "la " + name;
  }
  double km;
  if (m_planetariumMode) {
    if (n == kBodySun) {
      // The Sun's distance uses the stored Earth-Sun distance in ua. Other bodies use the
      // Earth-to-body distance between positions in millions of km, times 1e6.
      km = m_earthSunDistance * 149597870.691;
    } else {
      const Vector3d& p = g_bodies[n].position;
      const Vector3d& e = g_bodies[kBodyEarth].position;
      const double dx = p.x - e.x, dy = p.y - e.y, dz = p.z - e.z;
      km = std::sqrt(dx * dx + dy * dy + dz * dz) * 1e6;
    }
  } else {
    // Outside the planetarium this is the surface distance that the camera code keeps: the
    // camera's distance minus size × 5e-7.
    km = g_bodies[n].surfaceDistance * 1e6;
  }
  return FormatC(AfxString(IDS_LOCKED_ON).c_str(), name.c_str(), km);
}
