// The observer's surroundings in the planetarium, drawn after the bodies:
// the landscape panorama and the ground disc (or, without a landscape, a red
// horizon line), the eyepiece, Telrad, Quickfinder and CCD fields at the
// window's centre, and the graduated altitude and azimuth rule.
#include "ObserverSurroundings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "MediaSearch.h"
#include "Nuvarine2View.h"
#include "ScenePictures.h"
#include "SkyMath.h"
#include "TextureFont.h"

namespace {

constexpr double kDegree = kPi / 180.0;
constexpr D3DCOLOR kRedLine = 0xffff0000;

// COLORREF keeps red in the low byte and blue in bits 16 to 23, while D3DCOLOR wants alpha, red,
// green, blue from the high byte down, so the bytes are picked out and reordered. For example,
// 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF, which becomes 0xFF0080FF.
D3DCOLOR OpaqueArgb(COLORREF c) { return D3DCOLOR_ARGB(255, c & 255, (c >> 8) & 255, (c >> 16) & 255); }

}  // namespace

// ---- Arithmetic --------------------------------------------------------------------

FinderCircles ChooseFinderCircles(float eyepieceFieldSize, bool& showQuickfinder, bool& showTelrad) {
  FinderCircles c;
  // A non-zero eyepiece size wins over both finders and clears both switches through the
  // references, so the caller's flags stay off afterwards.
  if (eyepieceFieldSize != 0.0f) {
    showQuickfinder = showTelrad = false;
    c.count = 1;
    c.scales[0] = eyepieceFieldSize;
  } else if (showQuickfinder && !showTelrad) {
    // Quickfinder alone draws two circles, at scales 2 and 0.5.
    c.count = 2;
    c.scales[0] = 2.0f, c.scales[1] = 0.5f;
  } else if (showTelrad && !showQuickfinder) {
    // Telrad alone draws three circles, at scales 4, 2 and 0.5.
    c.count = 3;
    c.scales[0] = 4.0f, c.scales[1] = 2.0f, c.scales[2] = 0.5f;
  }
  // With both finders on, or neither, count stays 0 and no circle is drawn.
  return c;
}

D3DXVECTOR2 CcdFrameHalfSize(float width, float height, float fieldOfView) {
  // The same factor scales both sides. For example, a frame 1 wide at a fieldOfView of 0.5 gives k
  // = 15.5 and a half-width of 15.5.
  const float k = 7.75f / fieldOfView;
  return D3DXVECTOR2(k * width, k * height);
}

void CcdFrameCorners(float cx, float cy, D3DXVECTOR2 half, double t, D3DXVECTOR2 out[5]) {
  const float c = static_cast<float>(std::cos(t)), s = static_cast<float>(std::sin(t));
  // The corners run top-left, top-right, bottom-right, bottom-left in screen terms, with y growing
  // downward.
  const float offsets[4][2] = {{-half.x, -half.y}, {half.x, -half.y}, {half.x, half.y}, {-half.x, half.y}};
  for (int i = 0; i < 4; ++i) {
    const float u = offsets[i][0], v = offsets[i][1];
    // This is a rotation with y flipped, so positive t turns counter-clockwise on the screen. At t
    // = pi/2 (c = 0, s = 1), an offset (u, 0) to the right lands at (cx, cy - u), which is
    // straight up.
    out[i] = D3DXVECTOR2(cx + u * c + v * s, cy - u * s + v * c);
  }
  // Repeating the first corner closes the outline, so the caller can draw four segments from the
  // consecutive pairs.
  out[4] = out[0];
}

void HorizontalToEquatorialForFrame(double azimuth, double altitude, double latitude, double siderealTime,
                                    double& rightAscension, double& declination) {
  const double sinP = std::sin(latitude), cosP = std::cos(latitude);
  // sin(declination) = sin(alt) sin(lat) + cos(alt) cos(lat) cos(az), with azimuth measured from
  // the north.
  const double s = std::sin(altitude) * sinP + std::cos(altitude) * cosP * std::cos(azimuth);
  // Rounding can push s just past ±1, where asin would fail, so it is clamped first.
  declination = std::asin(std::clamp(s, -1.0, 1.0));
  double hourAngle;
  // At a celestial pole the hour angle has no value, so 0 is used.
  if (s == 1.0 || s == -1.0) {
    hourAngle = 0.0;
  } else if (sinP == 1.0 || sinP == -1.0) {
    hourAngle = azimuth;
  } else {
    // cos(H) = (sin(alt) - sin(lat) sin(dec)) / (cos(dec) cos(lat)). It is clamped for the same
    // rounding reason as above.
    const double a = (std::sin(altitude) - sinP * s) / (std::cos(declination) * cosP);
    hourAngle = std::acos(std::clamp(a, -1.0, 1.0));
  }
  // acos only yields [0, pi]. Azimuths from the north through the east (sin >= 0) lie east of the
  // meridian, so their hour angle is taken as 2 pi - H.
  if (std::sin(azimuth) >= 0.0) hourAngle = 2.0 * kPi - hourAngle;
  rightAscension = siderealTime - hourAngle;
  if (rightAscension < 0.0) rightAscension += 2.0 * kPi;
}

double ScreenAngleOf(double dx, double dy) {
  if (dx == 0.0 && dy == 0.0) return 0.0;
  // The minus sign turns the y-down pixel direction into an angle measured up from the right. For
  // example, dx = -3, dy = -3 (up and left) gives atan(1) = pi/4, so t = -pi/4, and the dx < 0
  // step makes it 3pi/4.
  double t = -std::atan(dy / dx);
  if (dx < 0.0) t += kPi;
  t = std::fmod(t, 2.0 * kPi);
  // fmod keeps the sign of its argument, so a negative remainder is lifted into [0, 2 pi).
  if (t < 0.0) t += 2.0 * kPi;
  return t;
}

int AltitudeStrokeHalfLength(int degree) {
  // The tens have the longest stroke except 90, which falls through to the fives and gets 7. For
  // example, 40 gives 10, 45 gives 7 and 43 gives 4.
  if (degree % 10 == 0 && degree != 90) return 10;
  if (degree % 5 == 0) return 7;
  return 4;
}

CString AltitudeLabel(int degree) {
  CString text;
  if (degree == 90)
    AfxLoadString(1010, text);
  else
    text.Format("%i \xb0", degree);
  return text;
}

CString AzimuthLabel(int degree) {
  static constexpr struct {
    int degree;
    UINT id;
  } kNamed[] = {{0, 1011}, {90, 1013}, {180, 1012}, {270, 1014}, {45, 1015}, {135, 1016}, {225, 1017}, {315, 1018}};
  CString text;
  for (const auto& n : kNamed)
    if (n.degree == degree) {
      AfxLoadString(n.id, text);
      return text;
    }
  // Other tens are formatted three characters wide. Fives that are neither tens nor named (15, 25
  // and so on) stay empty.
  if (degree % 10 == 0) text.Format("%3i \xb0", degree);
  return text;
}

AzimuthStrokes AzimuthStrokesAt(int degree) {
  AzimuthStrokes s;
  // The strokes are drawn end to end by the caller, so 10 gives {12, 5, 8} (25 long in all), 15
  // gives {5, 8} and 17 gives {5}.
  if (degree % 10 == 0) s.lengths[s.count++] = 12.0f;
  s.lengths[s.count++] = 5.0f;
  if (degree % 5 == 0) s.lengths[s.count++] = 8.0f;
  return s;
}

float ZenithSlope(D3DXVECTOR2 p, D3DXVECTOR2 q, float middle) {
  float dx = q.x - p.x;
  // Straight above: the limit of a zenith a hair towards the middle, an
  // upright stroke (a flat one would cross the scale).
  if (dx == 0.0f) dx = p.x < middle ? 1e-10f : -1e-10f;
  const float m = (q.y - p.y) / dx;
  // A zero slope is replaced with 1e-10 so that -length / slope in AzimuthStrokeOffset never
  // divides by zero.
  return m == 0.0f ? 1e-10f : m;
}

D3DXVECTOR2 AzimuthStrokeOffset(float length, float slope, bool leftOfMiddle) {
  // Each part is clamped to ±length. For example, a slope of 1e10 gives x ≈ 0 and y = -length, a
  // stroke straight up the screen. A slope of -2 with length 8 gives x = 4 and y = 16, clamped to
  // 8.
  const float x = std::clamp(-length / slope, -length, length);
  float y = std::clamp(-length * slope, -length, length);
  if (leftOfMiddle) y = -y;
  return D3DXVECTOR2(x, y);
}

// ---- The landscape's picture --------------------------------------------------------

void ShippedLandscapeInPlaceOfRefused(CNuvarine2View& view) {
  // Nothing is done when there is no store or a landscape texture is already loaded.
  if (!view.m_scenePictures || view.m_landscapeTexture) return;
  ScenePictureStore& store = *view.m_scenePictures;
  const ScenePictureStore::Wish& wish = store.WishOf(ScenePicture::Landscape);
  // Only a wanted landscape with at least one attempt whose key is recorded as refused goes on.
  if (!wish.wanted || wish.request.attempts.empty() || !store.kept.Refused(wish.key)) return;
  std::string shipped;
  const bool found =
      SUCCEEDED(FindMediaFile((view.m_installFolder + "\\textures\\landscapes\\landscape.tga").c_str(), shipped));
  // If the shipped file was itself among the attempts, asking for it again would only meet the
  // same refusal.
  for (const BodyTextureAttempt& a : wish.request.attempts)
    if (found && a.path == shipped) return;  // the shipped picture is the one refused
  if (!found) {
    // With no shipped file to offer, the landscape picture is released.
    view.ReleaseScenePicture(ScenePicture::Landscape);
    return;
  }
  // Made as the chosen one was: the same format, colour key and largest side.
  BodyTextureRequest request = wish.request;
  BodyTextureAttempt attempt = request.attempts.back();
  attempt.path = shipped;
  attempt.findResult = S_OK;
  // The new request has a single attempt, the last one's settings with the shipped path and a
  // found result.
  request.attempts.assign(1, attempt);
  view.AskScenePicture(ScenePicture::Landscape, std::move(request));
}

// ---- Drawing -----------------------------------------------------------------------

void CNuvarine2View::DrawObserverSurroundings(D3DCOLOR skyColour) {
  if (!m_pd3dDevice) return;
  // The landscape uses the device directly, so it is drawn before the line batch opens.
  if (m_showLandscape) DrawLandscape(skyColour);
  if (!m_pLine) return;
  // The horizon, the finder fields and the rule are all drawn inside one Begin/End of the line
  // object.
  m_pLine->Begin();
  if (!m_showLandscape) DrawHorizonLine();
  DrawFinderFields();
  if (m_showRule && !m_chartInverted) DrawCoordinateRule();
  m_pLine->End();
}

void CNuvarine2View::DrawLandscape(D3DCOLOR skyColour) {
  IDirect3DDevice9* device = m_pd3dDevice;
  ShippedLandscapeInPlaceOfRefused(*this);
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  // The height setting (-20 to 20) is kept in a byte as a signed value.
  const float lift = 0.01f * static_cast<float>(static_cast<signed char>(m_landscapeElevation));
  D3DXMATRIX scale, tilt, turn, move, world, wvp;

  // The panorama: a band about the eye, its see-through sky keyed out by the
  // alpha test, dimmed with the daylight.
  if (m_landscapeTexture && m_tubeVB && m_tubeShader && m_tubeDeclaration) {
    D3DXMatrixScaling(&scale, 0.5f, 0.5f, 0.7f);
    D3DXMatrixRotationX(&tilt, static_cast<float>(kPi / 2.0));
    D3DXMatrixRotationY(&turn, static_cast<float>(m_landscapeOrientation * kDegree));
    D3DXMatrixTranslation(&move, 0.0f, lift, 0.0f);
    // D3DX multiplies row vectors, so points are scaled first, then tilted upright about X, then
    // turned by the orientation about Y, then lifted.
    world = scale * tilt * turn * move;
    wvp = world * m_viewProjectionMatrix;
    // The transposed matrix is what goes into constant registers 1 to 4 below.
    D3DXMatrixTranspose(&m_shaderMatrix, &wvp);
    device->SetTexture(0, m_landscapeTexture);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAREF, 0x7f);
    // Only texels with alpha above 0x7f are drawn, so half-transparent and clearer texels are
    // discarded.
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    device->SetFVF(kSpriteVertexFvf);
    device->SetVertexDeclaration(m_tubeDeclaration);
    device->SetVertexShader(m_tubeShader);
    device->SetVertexShaderConstantF(1, &m_shaderMatrix._11, 4);
    // Only the lowest byte of skyColour (its blue channel) is passed, scaled to 0..1 in c0.x. For
    // example, 0x80 gives about 0.502.
    const float light[4] = {static_cast<float>(skyColour & 255) / 255.0f, 0.0f, 0.0f, 0.0f};
    device->SetVertexShaderConstantF(0, light, 1);
    device->SetStreamSource(0, m_tubeVB, 0, sizeof(SpriteVertex));
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 60);
    device->SetTexture(0, nullptr);
  }

  // The ground: a dark disc under the panorama's lower edge.
  if (m_discVB && m_discShader && m_discDeclaration) {
    D3DXMatrixScaling(&scale, 0.5f, 0.5f, 0.5f);
    D3DXMatrixRotationX(&tilt, static_cast<float>(-kPi / 2.0));
    D3DXMatrixTranslation(&move, 0.0f, lift + 0.2f, 0.0f);
    // The disc is not turned, only tilted flat and raised 0.2 above the panorama's lift.
    world = scale * tilt * move;
    wvp = world * m_viewProjectionMatrix;
    D3DXMatrixTranspose(&m_shaderMatrix, &wvp);
    device->SetTexture(0, nullptr);
    device->SetFVF(kLineVertexFvf);
    device->SetVertexDeclaration(m_discDeclaration);
    device->SetVertexShader(m_discShader);
    // This shader takes the matrix in registers 2 to 5, with c0 and c1 holding the axes and the
    // grey.
    device->SetVertexShaderConstantF(2, &m_shaderMatrix._11, 4);
    const float axes[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    const float grey[4] = {0.1f, 0.1f, 0.1f, 0.0f};
    device->SetVertexShaderConstantF(0, axes, 1);
    device->SetVertexShaderConstantF(1, grey, 1);
    device->SetStreamSource(0, m_discVB, 0, sizeof(LineVertex));
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 40);
  }

  // The shader, alpha test, lighting and depth-test states are put back so later drawing starts
  // from them.
  device->SetVertexShader(nullptr);
  device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  device->SetRenderState(D3DRS_LIGHTING, TRUE);
  device->SetRenderState(D3DRS_ZENABLE, m_depthTestMode);
}

void CNuvarine2View::DrawHorizonLine() {
  // Altitude 0 at nine azimuths round the full turn. The chords all lie in
  // the horizon's plane, so they show the horizon itself. They are clipped
  // at the camera: a point at right angles to the view has no pixel.
  static constexpr int kAzimuths[9] = {0, 10, 60, 110, 160, 210, 260, 310, 360};
  D3DXVECTOR3 points[9];
  for (int i = 0; i < 9; ++i)
    points[i] = SkyToScenePoint(true, 0.0f, static_cast<float>(kAzimuths[i] * kDegree), 2.01f);
  // The nine projected points are drawn as one red polyline.
  m_pLine->DrawTransform(points, 9, &m_viewProjectionMatrix, kRedLine);
}

void CNuvarine2View::DrawFinderFields() {
  const bool ccd = m_selectedCcdSize1 != 0.0f;
  // Nothing is computed when no finder, eyepiece or CCD frame is active.
  if (!m_showQuickfinderField && !m_showTelradField && !ccd && m_eyepieceFieldSize == 0.0f) return;
  int width = 0, height = 0;
  GetClientSize(width, height);
  float altitude = 0.0f, azimuth = 0.0f;
  // The sky position of the client centre is reused below to orient an equatorial CCD frame.
  ScreenToSky(width / 2, height / 2, altitude, azimuth);
  const D3DXVECTOR2 centre = ScenePointToPixel(SkyToScenePoint(true, altitude, azimuth, 2.01f));

  // This call may switch off m_showQuickfinderField and m_showTelradField for good when an
  // eyepiece field is set.
  const FinderCircles circles = ChooseFinderCircles(m_eyepieceFieldSize, m_showQuickfinderField, m_showTelradField);
  for (int i = 0; i < circles.count; ++i) DrawMarkerCircle(centre.x, centre.y, circles.scales[i]);

  if (!ccd) return;
  double t = 0.0;
  if (m_selectedCcdType == 2.0f) {
    // On an equatorial mount the frame's first side follows increasing
    // right ascension through the centre.
    double rightAscension, declination, az, alt;
    HorizontalToEquatorialForFrame(azimuth, altitude, m_observerLatitude, m_localSiderealTime, rightAscension,
                                   declination);
    // Right ascension is nudged by 0.1 rad at the same declination, converted back to horizontal
    // and projected, giving a second pixel.
    EquatorialToHorizontal(az, alt, m_localSiderealTime, rightAscension + 0.1, declination);
    const D3DXVECTOR2 east =
        ScenePointToPixel(SkyToScenePoint(true, static_cast<float>(alt), static_cast<float>(az), 2.01f));
    // The frame's turn is the screen angle from the centre to that nudged pixel. Other CCD types
    // keep t = 0, with sides along the screen axes.
    t = ScreenAngleOf(east.x - centre.x, east.y - centre.y);
  }
  D3DXVECTOR2 corners[5];
  // Sizes on the screen: on a scaled screen they grow with the screen's pixels.
  const D3DXVECTOR2 half = CcdFrameHalfSize(m_selectedCcdSize1, m_selectedCcdSize2, m_fieldOfView);
  CcdFrameCorners(centre.x, centre.y, D3DXVECTOR2(half.x * ScreenScale(), half.y * ScreenScale()), t, corners);
  // Each segment joins corner i to corner i + 1, and the repeated fifth corner closes the
  // rectangle.
  for (int i = 0; i < 4; ++i) m_pLine->Draw(&corners[i], 2, kRedLine);
}

void CNuvarine2View::DrawCoordinateRule() {
  const D3DCOLOR colour = OpaqueArgb(m_ruleColor);
  // Without this font the strokes are still drawn but the labels are skipped.
  CTextureFont* font = m_labelFonts[3];
  int width = 0, height = 0;
  GetClientSize(width, height);
  // Its places and strokes are screen distances: on a scaled screen they grow
  // with the texts.
  const float scale = ScreenScale();
  auto pixels = [scale](float length) { return static_cast<int>(std::lround(length * scale)); };
  auto toPixel = [&](const D3DXVECTOR3& ndc) {
    // NDC is mapped to back-buffer pixels with y flipped: (0, 0) goes to the buffer's centre and
    // (-1, 1) to its top-left corner.
    return D3DXVECTOR2((ndc.x + 1.0f) * m_backBufferWidth / 2.0f, (1.0f - ndc.y) * m_backBufferHeight / 2.0f);
  };

  // Altitude scale, up the azimuth under the window's lower middle.
  float altitude0 = 0.0f, azimuth0 = 0.0f;
  // The altitude scale follows the azimuth seen 100 scaled pixels above the bottom middle of the
  // client area.
  ScreenToSky(width / 2, height - pixels(100.0f), altitude0, azimuth0);
  D3DXVECTOR2 altitudePixels[91];
  bool altitudeShown[91] = {};
  for (int i = 0; i <= 90; ++i) {
    const D3DXVECTOR3 p = SkyToScenePoint(true, static_cast<float>(i * kDegree), azimuth0, 2.01f);
    D3DXVECTOR3 ndc;
    D3DXVec3TransformCoord(&ndc, &p, &m_viewProjectionMatrix);
    // Only the vertical NDC range is tested here, and skipped degrees are also left out of the
    // labels below.
    altitudeShown[i] = ndc.y > -1.0f && ndc.y < 1.0f;
    if (!altitudeShown[i]) continue;
    const D3DXVECTOR2 px = altitudePixels[i] = toPixel(ndc);
    const float half = static_cast<float>(AltitudeStrokeHalfLength(i)) * scale;
    const D3DXVECTOR2 stroke[2] = {{px.x - half, px.y}, {px.x + half, px.y}};
    m_pLine->Draw(stroke, 2, colour);
  }
  // Labels go at every tenth degree that was drawn, 20 scaled pixels right and 5 up from the
  // stroke.
  if (font)
    for (int i = 0; i <= 90; i += 10)
      if (altitudeShown[i])
        font->DrawString(altitudePixels[i].x + 20.0f * scale, altitudePixels[i].y - 5.0f * scale, colour,
                         AltitudeLabel(i).c_str(), 0);

  // Azimuth scale, along the altitude of the window's lower edge.
  float altitude1 = 0.0f, azimuth1 = 0.0f;
  // The azimuth scale runs along the altitude seen 30 scaled pixels above the bottom middle.
  ScreenToSky(width / 2, height - pixels(30.0f), altitude1, azimuth1);
  D3DXVECTOR2 azimuthPixels[360];
  bool azimuthShown[360] = {};
  for (int j = 0; j < 360; ++j) {
    const float az = static_cast<float>(j * kDegree);
    const D3DXVECTOR3 p = SkyToScenePoint(true, altitude1, az, 2.01f);
    D3DXVECTOR3 ndc;
    D3DXVec3TransformCoord(&ndc, &p, &m_viewProjectionMatrix);
    // A degree is shown only when it is horizontally on screen, inside the view cone and in the
    // lower half of the window (ndc.y < 0).
    azimuthShown[j] = ndc.x > -1.0f && ndc.x < 1.0f && IsInViewCone(p.x, p.y, p.z, m_fieldOfView) &&
                      ndc.y < 0.0f;
    if (!azimuthShown[j]) continue;
    D3DXVECTOR2 at = azimuthPixels[j] = toPixel(ndc);
    // A point 0.01 rad below the zenith at the same azimuth gives the on-screen direction in which
    // the strokes point.
    const D3DXVECTOR3 zenith = SkyToScenePoint(true, static_cast<float>(kPi / 2.0 - 0.01), az, 2.01f);
    D3DXVECTOR3 zenithNdc;
    D3DXVec3TransformCoord(&zenithNdc, &zenith, &m_viewProjectionMatrix);
    const float slope = ZenithSlope(at, toPixel(zenithNdc), m_halfBackBufferWidth);
    const AzimuthStrokes strokes = AzimuthStrokesAt(j);
    for (int k = 0; k < strokes.count; ++k) {
      const D3DXVECTOR2 offset = AzimuthStrokeOffset(strokes.lengths[k] * scale, slope, at.x < m_halfBackBufferWidth);
      const D3DXVECTOR2 stroke[2] = {at, D3DXVECTOR2(at.x + offset.x, at.y + offset.y)};
      m_pLine->Draw(stroke, 2, colour);
      // Each stroke starts where the previous one ended, so a degree's strokes form one chained
      // mark.
      at = stroke[1];
    }
  }
  // Labels are placed every 5 degrees where shown. Unnamed fives give empty text.
  if (font)
    for (int j = 0; j < 360; j += 5)
      if (azimuthShown[j])
        font->DrawString(azimuthPixels[j].x - 10.0f * scale, azimuthPixels[j].y, colour, AzimuthLabel(j).c_str(), 0);
}
