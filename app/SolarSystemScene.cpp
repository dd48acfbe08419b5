// The solar system seen from the free camera: the Sun's lights, the bodies
// in view drawn camera-relative from the farthest, each at its true angular
// size with its spin, pole or attitude, its surface, atmosphere, clouds or
// rings, its glow and its name.
#include <algorithm>
#include <cmath>
#include <vector>

#include "BodyDrawTable.h"
#include "D3DFileMesh.h"
#include "Nuvarine2View.h"
#include "ProcessObjects.h"
#include "SolarSystemScene.h"
#include "SolarSystemTypes.h"
#include "TextureFont.h"
#include "Trajectory.h"

namespace {


// Brings an angle in radians into [0, 2π). fmod keeps the sign of `a`, so a negative remainder
// gets one turn added: -1 becomes 5.283.
double Wrap(double a) {
  a = std::fmod(a, kTwoPi);
  return a < 0.0 ? a + kTwoPi : a;
}

// COLORREF keeps red in the low byte and blue in the third, while D3DCOLOR_ARGB takes red first.
// The bytes are passed in swapped order and alpha is set to 255, so a COLORREF of 0x0000FF (red)
// becomes 0xFFFF0000.
D3DCOLOR OpaqueArgb(COLORREF c) { return D3DCOLOR_ARGB(255, c & 255, (c >> 8) & 255, (c >> 16) & 255); }

// One entry of the draw list. `number` is a body index below 1000, 1000 plus an asteroid record
// index, or 2000 plus a comet record index. `distance` is the camera distance the list is sorted
// by.
struct ListedObject {
  int number;
  double distance;
};

// Halo colour for one body. `inner` and `outer` are multiples of the drawn radius handed to
// DrawAtmosphereHalo.
struct Atmosphere {
  int body;
  float r, g, b, outer, inner;
};
// Scanned linearly by DrawSolarSystemObject, so a body listed twice would get two halos.
constexpr Atmosphere kAtmospheres[] = {
    {kBodyVenus, 0.953f, 0.933f, 0.859f, 1.012f, 0.987f}, {kBodyEarth, 0.48f, 0.62f, 0.73f, 1.02f, 0.979f},
    {kBodyMars, 0.7f, 0.4f, 0.3f, 1.022f, 0.978f},        {kBodyJupiter, 0.57f, 0.53f, 0.48f, 1.027f, 0.969f},
    {kBodySaturn, 0.57f, 0.53f, 0.48f, 1.068f, 0.886f},   {kBodyUranus, 0.43f, 0.4f, 0.5f, 1.031f, 0.967f},
    {kBodyNeptune, 0.4f, 0.43f, 0.5f, 1.03f, 0.961f},     {kBodyTitan, 0.7f, 0.4f, 0.3f, 1.024f, 0.976f}};

struct Attitude {
  int body, reference;
  D3DXVECTOR3 axis;
  float extra;
};

// Saturn's ring plane turned with the planet's place around the Sun, so that
// the planet's shadow stays where the shadow texture has it; its z axis is
// the planet's pole.
D3DXMATRIX SaturnRingRotation() {
  // Repeats the angle DrawSaturn computes, so the ring plane and the halo pole agree.
  const BodyState& saturn = g_bodies[kBodySaturn];
  const double ul = std::sqrt(saturn.position.x * saturn.position.x + saturn.position.y * saturn.position.y +
                              saturn.position.z * saturn.position.z);
  // a1 is the angle of Saturn's heliocentric position from the x axis. The clamp keeps rounding
  // from pushing acos outside ±1. A zero position gives cos 1, so a1 is 0.
  double a1 = std::acos(std::clamp(ul > 0 ? saturn.position.x / ul : 1.0, -1.0, 1.0));
  // acos gives 0..π only; the sign of y makes this a full-circle angle, negative on the +y side.
  if (saturn.position.y >= 0.0) a1 = -a1;
  D3DXMATRIX rotation;
  // Yaw and pitch are fixed; only the roll follows Saturn's place, by 1.41 - a1.
  D3DXMatrixRotationYawPitchRoll(&rotation, 0.482f, -0.09f, static_cast<float>(1.41 - a1));
  return rotation;
}

// Points squashed by `factor` along the unit axis `pole` through `centre`:
// the halo of a flattened planet then hugs its disc instead of leaving a
// gap of sky at the poles.
D3DXMATRIX FlattenAlong(const D3DXVECTOR3& pole, float factor, const D3DXVECTOR3& centre) {
  // I + (factor-1)·p·pᵀ scales the component along the unit vector p by `factor` and leaves
  // perpendicular components alone. With Saturn's 0.904, a point one unit along the pole ends at
  // 0.904. The matrix is symmetric, so D3DX's row-vector convention does not change it.
  const float k = factor - 1.0f;
  D3DXMATRIX m;
  D3DXMatrixIdentity(&m);
  const float p[3] = {pole.x, pole.y, pole.z};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m.m[r][c] += k * p[r] * p[c];
  D3DXMATRIX to, back;
  D3DXMatrixTranslation(&to, -centre.x, -centre.y, -centre.z);
  D3DXMatrixTranslation(&back, centre.x, centre.y, centre.z);
  // Row-vector order: move `centre` to the origin, squash, move back.
  return to * m * back;
}

}  // namespace

// t is Julian centuries from JD 2415020. The polynomial plus the day fraction gives sidereal
// turns. Times 2π, then the nutation in longitude scaled by cos(obliquity) is added, the equation
// of the equinoxes. The sum is wrapped to [0, 2π).
double EarthSpinAngle(double julianDate, double utFraction, double nutationLongitude, double cosObliquity) {
  const double t = (julianDate - 2415020.0) / 36525.0;
  return Wrap(kTwoPi * ((t * 1.075e-6 + 100.0021359) * t + 0.276919398 + utFraction) +
              nutationLongitude * cosObliquity);
}

// The globe spins about its local z by minus the sidereal angle, then `turn` relates the stored
// pole to z. A pole whose first component is 0 counts as absent and leaves the identity.
D3DXMATRIX EarthGlobeOrientation(double julianDate, double utFraction, double nutationLongitude, double cosObliquity,
                                 const float pole[3]) {
  D3DXMATRIX spin, turn;
  D3DXMatrixRotationZ(&spin, -static_cast<float>(EarthSpinAngle(julianDate, utFraction, nutationLongitude, cosObliquity)));
  D3DXMatrixIdentity(&turn);
  if (pole[0] != 0.0f)
    BuildRotationBetweenVectors(&turn, D3DXVECTOR3(pole[0], pole[1], pole[2]), D3DXVECTOR3(0, 0, 1), 0.0f);
  // Row-vector order: the spin is applied first, then the pole turn.
  return spin * turn;
}

// A live map follows the Greenwich sidereal angle, negated, and its result is not wrapped.
// Otherwise the layer drifts 7 radians per day of Julian date. In both cases the shadow layer sits
// 0.004 rad ahead.
EarthCloudTurns EarthCloudTurnsAt(bool liveMap, double julianDate, double greenwichSiderealAngle) {
  const double layer = liveMap ? -greenwichSiderealAngle : Wrap(7.0 * julianDate);
  return {layer, liveMap ? layer + 0.004 : Wrap(7.0 * julianDate + 0.004)};
}

// Returns the factor that moves an object to its drawing distance without changing its angular
// size. d = 4 gives 0.25, placing it at 1. d = 0.00002 gives 5, lifting it to 0.0001. d = 0 gives
// 1. Distances between 0.0001 and 1 keep factor 1.
double ClampDrawingDistance(double d) {
  if (d >= 1.0) return 1.0 / d;
  // A camera at the very centre of a body has no direction to it: the body
  // is left where it is rather than scaled by an infinite factor.
  if (d < 0.0001) return d > 0.0 ? 0.0001 / d : 1.0;
  return 1.0;
}

// Splits the ring strip into at most two draws of 148 triangles in total, starting at the vertex
// that matches angle t.
int RingHalfDraws(double t, RingDraw out[2]) {
  // n = floor(fraction of a turn × 148), 0..147; k = 2n is the start vertex in the strip.
  const int n = static_cast<int>((Wrap(t) / kTwoPi) * 148.0);
  const int k = 2 * n;
  // No wrap when the 148 triangles from k end by 296: t = π gives n = 74, k = 148 and one draw
  // {148, 148}.
  if (k + 148 <= 296) {
    out[0] = {k, 148};
    return 1;
  }
  // Wrapping case, t = 1.5π: n = 111, k = 222. The first draw is {0, 74}, then {222, 74}, again
  // 148 triangles.
  int count = 0;
  const int first = std::min(k - 148, 296);
  if (first > 0) out[count++] = {0, first};
  const int second = std::min(std::max(296 - k, 0), 296);
  if (second != 0 && k + second <= 496) out[count++] = {k, second};
  return count;
}

// Point light at the Sun's camera-relative position with grey diffuse. Specular fills all four
// channels, alpha included. A failure is reported and drawing goes on.
void CNuvarine2View::SetSunLight(DWORD index, const D3DXVECTOR3& position, float diffuse, float specular, float range,
                                 float attenuation0, float attenuation1) {
  D3DLIGHT9 light{};
  light.Type = D3DLIGHT_POINT;
  light.Diffuse = {diffuse, diffuse, diffuse, 1.0f};
  light.Specular = {specular, specular, specular, specular};
  light.Position = position;
  light.Range = range;
  light.Attenuation0 = attenuation0;
  light.Attenuation1 = attenuation1;
  const HRESULT r = m_pd3dDevice->SetLight(index, &light);
  if (FAILED(r)) ReportLightFailure("Error SetLight", r);
}

void CNuvarine2View::EnableLight(DWORD index, bool enable) {
  const HRESULT r = m_pd3dDevice->LightEnable(index, enable ? TRUE : FALSE);
  if (FAILED(r)) ReportLightFailure("Error LightEnable", r);
}

// Lists bodies, asteroids and comets in view, sorts them farthest first, and draws each. The Sun
// sits at the world origin, so its camera-relative position is the negated camera position.
void CNuvarine2View::RenderSolarSystem() {
  IDirect3DDevice9* device = m_pd3dDevice;
  if (!device) return;
  const D3DXVECTOR3 sunPosition(static_cast<float>(-m_cameraPosition.x), static_cast<float>(-m_cameraPosition.y),
                                static_cast<float>(-m_cameraPosition.z));
  // 1. Lights.
  SetSunLight(0, sunPosition, 1.0f, 0.3f, 25000000.0f, 0.321f, 0.00016f);
  // Lights 1 and 2 are the dim and half-strength lights DrawEarthClouds switches on for the cloud
  // shadow. Only light 0 is enabled here.
  SetSunLight(1, sunPosition, 0.01f, 0.0f, 25000.0f, 0.321f, 0.00016f);
  SetSunLight(2, sunPosition, 0.5f, 0.0f, 25000.0f, 0.5f, 0.0002f);
  EnableLight(0, true);

  // 2. Objects in view or near the camera.
  const bool trajectory = g_trajectory[0].julianDate != 0.0;
  // Cone widened by 10% so objects at the very edge of the view keep their glow and sphere.
  const float cone = m_fieldOfView * 1.1f;
  std::vector<ListedObject> list;
  const Vector3d& earth = g_bodies[kBodyEarth].position;
  auto relative = [&](const Vector3d& p) {
    return Vector3d{p.x - m_cameraPosition.x, p.y - m_cameraPosition.y, p.z - m_cameraPosition.z};
  };
  auto length = [](const Vector3d& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); };
  for (int n = 0; n < kBodyCount; ++n) {
    const BodyState& b = g_bodies[n];
    // A satellite whose position matches Earth's within 0.001 on each axis is left out rather than
    // drawn inside the globe.
    if (IsComputedSatellite(n)) {
      if (std::fabs(b.position.x - earth.x) < 0.001 && std::fabs(b.position.y - earth.y) < 0.001 &&
          std::fabs(b.position.z - earth.z) < 0.001)
        continue;
    } else if (b.diameter < 1.0 && !trajectory) {
      continue;
    }
    // Tempel 1 needs its draw flag 44.
    if (n == kBodyTempel1 && !m_bodyDrawFlags[44]) continue;
    const Vector3d p = relative(b.position);
    const double d = length(p);
    // Objects within 0.5 are listed even outside the cone, since a near body can fill the view
    // while its centre is off-screen.
    if (IsInViewCone(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z), cone) || d < 0.5)
      list.push_back({n, d});
  }
  // Shared listing for asteroids and comets. It takes at most kMaxDisplayedObjects indices, skips
  // any index outside the record count, and adds `base` so the kind can be told from the number
  // later.
  auto listSmall = [&](bool shown, const int* indices, int count, int records, int base, auto positionOf) {
    if (!shown) return;
    for (int i = 0; i < count && i < kMaxDisplayedObjects; ++i) {
      const int index = indices[i];
      if (index < 0 || index >= records) continue;
      const Vector3d p = relative(positionOf(index));
      const double d = length(p);
      if (IsInViewCone(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z), cone) ||
          d < 0.5 || d < 0.1)
        list.push_back({base + index, d});
    }
  };
  if (g_asteroids)
    listSmall(m_showAsteroids, g_displayedAsteroidIndices, g_displayedAsteroidCount, g_asteroidCount, 1000,
              [](int i) { return g_asteroids[i].position; });
  if (g_comets)
    listSmall(m_showComets, g_displayedCometIndices, g_displayedCometCount, g_cometCount, 2000,
              [](int i) { return g_comets[i].position; });
  // Exchange sort, descending by distance, so nearer objects paint over farther ones. This matters
  // because glows and halos draw with depth testing off.
  for (size_t i = 0; i + 1 < list.size(); ++i)
    for (size_t j = i + 1; j < list.size(); ++j)
      if (list[j].distance > list[i].distance) std::swap(list[i], list[j]);

  // 3. Each object, farthest first.
  for (const ListedObject& object : list) {
    const int n = object.number;
    // Numbers below 1000 are bodies; 1000–1999 asteroids; 2000 and up comets.
    const bool isBody = n < 1000;
    Vector3d position;
    double radius, cameraDistance, magnitude, apparentDiameter;
    COLORREF colour;
    if (n >= 2000) {
      const CometRecord& c = g_comets[n - 2000];
      // Diameters are in km: × 5e-7 halves them and turns km into the units of cameraDistance
      // (millions of km). 12742 km gives a radius of 0.006371.
      position = c.position, radius = c.displaySize * 5e-7, cameraDistance = c.cameraDistance;
      magnitude = c.magnitude, apparentDiameter = c.apparentDiameter, colour = m_cometNameColor;
    } else if (n >= 1000) {
      const AsteroidRecord& a = g_asteroids[n - 1000];
      position = a.position, radius = a.displaySize * 5e-7, cameraDistance = a.cameraDistance;
      magnitude = a.magnitude, apparentDiameter = a.apparentDiameter, colour = m_asteroidNameColor;
    } else {
      const BodyState& b = g_bodies[n];
      position = b.position, radius = b.diameter * 5e-7, cameraDistance = b.cameraDistance;
      magnitude = b.magnitude, apparentDiameter = b.apparentDiameter;
      // Bodies of diameter 0.1 or more take the planet name colour; smaller ones, the probe
      // colour.
      colour = b.diameter >= 0.1 ? m_planetNameColor : m_probeNameColor;
    }
    // b. Radii.
    double flattening = 0.0;
    if (n == kBodyJupiter) flattening = 0.062;
    if (n == kBodySaturn) flattening = 0.096;
    if (n == kBodyNeptune) flattening = 0.02;
    // Polar radius from the flattening: Saturn's 0.096 gives 0.904 × the equatorial radius.
    double polar = radius * (1.0 - flattening);
    // c. The distance clamp: far objects at distance 1, very near ones at 0.0001.
    Vector3d p = relative(position);
    const double d = length(p);
    // Position and both radii get the same factor, keeping the angular size. At d = 5, the factor
    // 0.2 puts the body at distance 1 with a fifth of its radius.
    const double scale = ClampDrawingDistance(d);
    p = {p.x * scale, p.y * scale, p.z * scale};
    radius *= scale;
    polar *= scale;
    const D3DXVECTOR3 drawing(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
    // d-g. Spin, pole or attitude, world.
    D3DXMATRIX world, spin, scaling, translation, turn;
    // The polar radius goes on local z, which is the pole for the spin and pole turn below.
    D3DXMatrixScaling(&scaling, static_cast<float>(radius), static_cast<float>(radius), static_cast<float>(polar));
    D3DXMatrixTranslation(&translation, drawing.x, drawing.y, drawing.z);
    D3DXMatrixIdentity(&spin);
    D3DXMatrixIdentity(&turn);
    // The Earth takes the sidereal orientation. Bodies of diameter 1 or less turn about local y.
    // Larger ones turn about z, with fixed offsets for Mars and the Moon.
    if (isBody) {
      const BodyState& b = g_bodies[n];
      if (n == kBodyEarth) {
        spin = EarthGlobeOrientation(m_julianDate, m_utFraction, m_nutationLongitude, m_cosObliquity,
                                     g_bodyPoles[kBodyEarth]);
      } else if (b.diameter <= 1.0) {
        D3DXMatrixRotationY(&spin, -static_cast<float>(b.rotationAngle));
      } else {
        const double k = n == kBodyMars ? 2.41 : n == kBodyMoon ? -0.08 : 0.0;
        D3DXMatrixRotationZ(&spin, static_cast<float>(k - b.rotationAngle));
      }
      // The Earth's pole is already inside EarthGlobeOrientation, so it is not applied twice.
      if (n != kBodyEarth && g_bodyPoles[n][0] != 0.0f)
        BuildRotationBetweenVectors(&turn, D3DXVECTOR3(g_bodyPoles[n][0], g_bodyPoles[n][1], g_bodyPoles[n][2]),
                                    D3DXVECTOR3(0, 0, 1), 0.0f);
      const BodyDrawResource res = BodyDrawResourceOf(n);
      // Only mesh objects whose draw flag is on get an attitude. By default they point their y
      // axis along their direction from the Earth, with no extra roll.
      if (res.mesh >= 0 && res.flag >= 0 && m_bodyDrawFlags[static_cast<size_t>(res.flag)]) {
        const D3DXVECTOR3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
        int reference = kBodyEarth;
        D3DXVECTOR3 axis = y;
        float extra = 0.0f;
        const float pi = static_cast<float>(kPi);
        switch (n) {
          case kBodyHubble: axis = x, extra = 2.5f; break;
          case kBodyIss: axis = z; break;
          case kBodyVoyager1: case kBodyVoyager2: case kBodyCassini: case kBodyPionner10: case kBodyNewHorizons:
            extra = pi;
            break;
          case kBodySpirit: reference = kBodyMars; break;
          case kBodyRosetta: axis = z; break;
          case kBodyDeepImpact: axis = z, reference = kBodyTempel1; break;
          case kBodyHuygens:
            // Before this Julian date Huygens rides with Cassini, turned by π; from it on, it
            // faces Titan.
            if (m_julianDate >= 2453374.535465081)
              reference = kBodyTitan;
            else
              reference = kBodyCassini, extra = pi;
            break;
          default:
            // Relies on the NOAA constants being consecutive from kBodyNoaa10 to kBodyNoaa18.
            if (n >= kBodyNoaa10 && n <= kBodyNoaa18) axis = x, extra = 2.5f;
            break;
        }
        // Tempel 1 keeps its spin and pole only: its nucleus has no
        // partner to face.
        if (n != kBodyTempel1) {
          const Vector3d& r = g_bodies[reference].position;
          const D3DXVECTOR3 direction(static_cast<float>(b.position.x - r.x), static_cast<float>(b.position.y - r.y),
                                      static_cast<float>(b.position.z - r.z));
          D3DXMATRIX attitude;
          BuildRotationBetweenVectors(&attitude, direction, axis, extra);
          // The attitude is applied after the pole turn.
          turn = turn * attitude;
        }
      }
    }
    // Row-vector order: squash along the local pole, spin, turn, then move to the drawing point.
    // Scaling first keeps the flattening on the body's own axis.
    world = scaling * spin * turn * translation;
    device->SetTransform(D3DTS_WORLD, &world);
    // h. Detail level from the angular size.
    const double sizeKm = isBody ? g_bodies[n].diameter : radius / std::max(scale, 1e-30) / 5e-7;
    // Angular size = atan(km / camera distance in km). The Moon at 0.384 gives 3474 / 384000 ≈
    // 0.009 rad; SphereLevelOf maps that to a detail level.
    const int level = SphereLevelOf(std::atan(sizeKm / std::max(cameraDistance * 1e6, 1e-30)));
    // i. Sunlight or shadow.
    if (n != kBodySun) EnableLight(0, IsBodySunlit(n));
    // j. The surface.
    DrawSolarSystemObject(n, world, drawing, static_cast<float>(radius), static_cast<float>(polar), level,
                          cameraDistance);
    // k. The glow.
    const bool knownBrightness = !isBody || (n != kBodyMoon && g_bodies[n].absoluteMagnitude != 100.0);
    if (knownBrightness && m_lensShader && m_lensDeclaration && m_spriteQuadVB) {
      // Magnitude is floored at 0.5, and at 3 for numbers above 10.
      double m = std::max(magnitude, 0.5);
      if (n > 10) m = std::max(m, 3.0);
      // Sprite size grows with the drawing distance and falls by 1.5 per magnitude. At m = 3 the
      // factor is 0.296.
      double s = D3DXVec3Length(&drawing) * m_starSizeScale * std::pow(1.5, -m);
      // The glow fades as the disc grows: an apparent diameter of 0.009 gives f = 0.1, and the
      // test below then skips the glow.
      double f = 1.0 - 100.0 * apparentDiameter;
      if (n == kBodySun) {
        // The Sun's halo shrinks with the square root of its distance: 150 at 1, 75 at 4.
        s = 150.0 / std::sqrt(std::max(g_bodies[kBodySun].cameraDistance, 1e-30));
        f = 5.0 - 50.0 * apparentDiameter;
      }
      f = std::min(f, 1.0);
      IDirect3DTexture9* texture = n == kBodySun ? m_haloTexture : m_starPictureTexture;
      if (f > 0.1 && s > 0.0 && texture) {
        // Additive blend with depth off, so glows brighten what is behind them.
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetFVF(kSpriteVertexFvf);
        device->SetVertexDeclaration(m_lensDeclaration);
        device->SetVertexShader(m_lensShader);
        // The billboard matrix faces the quad to the camera; the translation puts it on the
        // object.
        D3DXMATRIX glow = m_camera.GetBillboardMatrix() * translation;
        const D3DXMATRIX wvp = glow * m_viewProjectionMatrix;
        D3DXMatrixTranspose(&m_shaderMatrix, &wvp);
        // The transposed world-view-projection goes in c2..c5, the alpha f in c1.w and the size in
        // c0.x.
        device->SetVertexShaderConstantF(2, &m_shaderMatrix._11, 4);
        const float c1[4] = {1, 1, 1, static_cast<float>(f)};
        device->SetVertexShaderConstantF(1, c1, 1);
        device->SetStreamSource(0, m_spriteQuadVB, 0, sizeof(SpriteVertex));
        const float c0[4] = {static_cast<float>(s), 1, 1, 0};
        device->SetVertexShaderConstantF(0, c0, 1);
        device->SetTexture(0, texture);
        device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        // The Sun gets a second, smaller sprite at a fixed fraction of the halo's size.
        if (n == kBodySun && m_starSpriteTexture) {
          const float c0b[4] = {static_cast<float>(s * 0.5882353), 1, 1, 0};
          device->SetVertexShaderConstantF(0, c0b, 1);
          device->SetTexture(0, m_starSpriteTexture);
          device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        }
        // Restores the states the sphere draws of later objects expect.
        device->SetTexture(0, nullptr);
        device->SetVertexShader(nullptr);
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        device->SetRenderState(D3DRS_ZENABLE, m_depthTestMode);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
      }
    }
    // l. The name.
    if (!IsInViewCone(drawing.x, drawing.y, drawing.z, cone)) continue;
    CTextureFont* font = nullptr;
    CString label;
    if (n >= 2000) {
      if (m_showPlanetNames) font = m_labelFonts[7], label = g_comets[n - 2000].name;
    } else if (n >= 1000) {
      if (m_showPlanetNames) font = m_labelFonts[8], label = g_asteroids[n - 1000].name;
    } else {
      const BodyState& b = g_bodies[n];
      label = g_bodyNames[n];
      // Bodies numbered 10 and up, except Sedna, lose their names beyond 30 units.
      if (n >= 10 && n != kBodySedna && b.cameraDistance > 30.0) label.clear();
      // Bodies below 0.1 in diameter use the satellite font and switch.
      if (b.diameter < 0.1) {
        if (m_showSatelliteNames) font = m_labelFonts[11];
      } else if (m_showPlanetNames) {
        font = m_labelFonts[0];
      }
    }
    if (font && !label.empty()) {
      D3DXVECTOR3 projected;
      D3DXVec3TransformCoord(&projected, &drawing, &m_viewProjectionMatrix);
      // Maps projected x and y, each in -1..1, to pixels, flipping y: (0,0) lands at the centre of
      // the back buffer.
      font->DrawString((projected.x + 1.0f) * m_backBufferWidth / 2.0f, (1.0f - projected.y) * m_backBufferHeight / 2.0f,
                       OpaqueArgb(colour), label.c_str(), 0);
    }
  }
  // The last object may leave light 0 off, lighting off or a shader bound; the defaults are
  // restored for what draws next.
  EnableLight(0, true);
  device->SetRenderState(D3DRS_LIGHTING, TRUE);
  device->SetRenderState(D3DRS_ZENABLE, m_depthTestMode);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  device->SetVertexShader(nullptr);
}

// Draws the halo first, then the surface for near objects only. The surface is skipped while its
// main picture is awaited. The world transform is restored before the surface is drawn.
void CNuvarine2View::DrawSolarSystemObject(int n, const D3DXMATRIX& world, const D3DXVECTOR3& drawing, float radius,
                                           float polar, int level, double cameraDistance) {
  IDirect3DDevice9* device = m_pd3dDevice;
  const D3DXVECTOR3 sunVector(static_cast<float>(-m_cameraPosition.x), static_cast<float>(-m_cameraPosition.y),
                              static_cast<float>(-m_cameraPosition.z));
  // 1. The atmosphere halo: its vertices are built relative to the eye, so
  // it is drawn under the identity world, squashed along the pole for a
  // flattened planet.
  if (n < 1000 && m_showAtmospheres)
    for (const Atmosphere& a : kAtmospheres)
      if (a.body == n) {
        // Lighting and depth off so the halo blends over the sphere and the sky around it.
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        D3DXMATRIX haloWorld;
        D3DXMatrixIdentity(&haloWorld);
        // Only flattened bodies get squashed. Saturn's pole comes from the ring rotation; the
        // other bodies use the world's third row, the image of the local pole.
        if (polar < radius && radius > 0.0f) {
          D3DXVECTOR3 pole;
          if (n == kBodySaturn) {
            const D3DXMATRIX r = SaturnRingRotation();
            pole = D3DXVECTOR3(r._31, r._32, r._33);
          } else {
            pole = D3DXVECTOR3(world._31, world._32, world._33);
          }
          // A zero-length pole row is left unsquashed rather than normalised.
          if (D3DXVec3Length(&pole) > 0.0f) {
            D3DXVec3Normalize(&pole, &pole);
            haloWorld = FlattenAlong(pole, polar / radius, drawing);
          }
        }
        device->SetTransform(D3DTS_WORLD, &haloWorld);
        DrawAtmosphereHalo(device, drawing, radius, a.inner, a.outer, sunVector, D3DXCOLOR(a.r, a.g, a.b, 1.0f),
                           D3DXCOLOR(m_skyColorValue.r, m_skyColorValue.g, m_skyColorValue.b, 1.0f), true);
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        device->SetRenderState(D3DRS_ZENABLE, m_depthTestMode);
        // Restores the body's world for the surface draw that follows.
        device->SetTransform(D3DTS_WORLD, &world);
      }
  // 2. Only near objects are drawn.
  const bool near = n < 1000 ? (n == kBodySun || cameraDistance < 30.0) : cameraDistance < 1.0;
  if (!near) return;
  // Every asteroid and comet shares mesh 10, under flag 42. The material is reset after it.
  if (n >= 1000) {
    if (m_bodyDrawFlags[42] && m_meshes[10]) {
      m_meshes[10]->DrawSubsets(device, true, true);
      device->SetMaterial(m_pMaterial);
    }
    return;
  }
  const BodyDrawResource res = BodyDrawResourceOf(n);
  if (res.flag < 0 || !m_bodyDrawFlags[static_cast<size_t>(res.flag)]) return;
  IDirect3DTexture9** t = m_bodyTextures;
  // A body whose picture is on its way is drawn once it is there: without
  // it its sphere would flash plain white for those frames. A body with its
  // picture is drawn while its relief or reflection is still coming (a
  // stage without its texture passes the colour on), and one whose
  // pictures are being replaced keeps its old ones meanwhile.
  bool awaited = false;
  switch (n) {
    case kBodySun: awaited = BodyTexturesAwaited({&t[3]}); break;
    case kBodyMercury: awaited = BodyTexturesAwaited({&t[4]}); break;
    case kBodyMars: awaited = BodyTexturesAwaited({&t[6]}); break;
    case kBodyPluto: awaited = BodyTexturesAwaited({&t[11]}); break;
    case kBodyEarth: awaited = BodyTexturesAwaited({&t[0]}); break;
    case kBodyMoon: awaited = BodyTexturesAwaited({&t[12]}); break;
    case kBodySaturn: awaited = BodyTexturesAwaited({&t[8]}); break;
    // Only plain textured spheres wait; mesh objects never do.
    default: awaited = res.mesh < 0 && res.texture >= 0 && BodyTexturesAwaited({&t[res.texture]}); break;
  }
  if (awaited) return;
  switch (n) {
    case kBodySun:
      device->SetRenderState(D3DRS_LIGHTING, FALSE);
      DrawSphere(t[3], level);
      device->SetRenderState(D3DRS_LIGHTING, TRUE);
      break;
    case kBodyMercury: DrawBumpMappedSphere(t[33], t[4], level); break;
    // Mars's first-level tiles are streamed like the Earth's and the Moon's,
    // but its close-up stays the bump-mapped sphere: the tiles are never drawn.
    case kBodyMars: DrawBumpMappedSphere(t[31], t[6], level); break;
    case kBodyPluto: DrawBumpMappedSphere(t[34], t[11], level); break;
    case kBodyEarth:
      DrawBumpMappedSphere(t[32], t[0], level);
      // Texture level 4 lays the streamed tiles over the sphere.
      if (m_textureLevel == 4) DrawTiledSphere(world, kBodyEarth);
      if (m_showAtmospheres) DrawEarthClouds(drawing, radius);
      break;
    case kBodyMoon:
      DrawBumpMappedSphere(t[30], t[12], level);
      if (m_textureLevel == 4) DrawTiledSphere(world, kBodyMoon);
      break;
    case kBodySaturn: DrawSaturn(drawing, radius, polar, level); break;
    default:
      if (res.mesh >= 0) {
        if (m_meshes[res.mesh]) {
          // Tempel 1's mesh is drawn with depth testing off, then restored.
          if (n == kBodyTempel1) device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
          m_meshes[res.mesh]->DrawSubsets(device, true, true);
          if (n == kBodyTempel1) device->SetRenderState(D3DRS_ZENABLE, m_depthTestMode);
          // A mesh's last material would tint every later sphere.
          device->SetMaterial(m_pMaterial);
        }
      } else if (res.texture >= 0) {
        DrawSphere(t[res.texture], level);
      }
      break;
  }
}

// Draws the cloud shadow, then the cloud layer, both at sphere level 1 under the same pole turn.
void CNuvarine2View::DrawEarthClouds(const D3DXVECTOR3& drawing, float radius) {
  IDirect3DDevice9* device = m_pd3dDevice;
  IDirect3DTexture9* clouds = m_bodyTextures[2];
  D3DXMATRIX pole;
  D3DXMatrixIdentity(&pole);
  if (g_bodyPoles[kBodyEarth][0] != 0.0f)
    BuildRotationBetweenVectors(&pole, D3DXVECTOR3(g_bodyPoles[kBodyEarth][0], g_bodyPoles[kBodyEarth][1],
                                                   g_bodyPoles[kBodyEarth][2]),
                                D3DXVECTOR3(0, 0, 1), 0.0f);
  const bool liveMap = m_earthCloudsAreLiveMap;
  const EarthCloudTurns turns =
      EarthCloudTurnsAt(liveMap, m_julianDate, LocalSiderealTime(m_julianDate, m_utFraction, 0.0));
  // Sets the world for one layer: turn about the pole axis by `angle`, apply the pole turn, then
  // scale to `radius × scale` and move. The shadow (1.0005) sits between the ground and the clouds
  // (1.001).
  auto layer = [&](double angle, float scale) {
    D3DXMATRIX turn;
    D3DXMatrixRotationZ(&turn, static_cast<float>(angle));
    const D3DXMATRIX w =
        turn * pole * BuildScaleTranslationMatrix(radius * scale, drawing.x, drawing.y, drawing.z);
    device->SetTransform(D3DTS_WORLD, &w);
  };
  // Depth off, so the slightly larger spheres blend instead of fighting with the surface.
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  if (m_cloudShadows && clouds) {
    // Sunlight is turned off for the shadow.
    EnableLight(0, false);
    // The live map uses light 2 with reverse subtraction, destination minus source × source
    // colour, which darkens the ground under bright clouds. Otherwise light 1, at 0.01 diffuse,
    // draws an almost black layer with the normal alpha blend.
    if (liveMap) {
      EnableLight(2, true);
      layer(turns.shadow, 1.0005f);
      device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_REVSUBTRACT);
      device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCCOLOR);
      device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
      DrawSphere(clouds, 1);
      // The blend op is set back to add before anything else draws.
      device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    } else {
      EnableLight(1, true);
      layer(turns.shadow, 1.0005f);
      DrawSphere(clouds, 1);
    }
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  }
  // Back to sunlight alone for the clouds themselves.
  EnableLight(0, true);
  EnableLight(1, false);
  EnableLight(2, false);
  if (clouds) {
    // Live-map clouds are added by colour, brightening only. The other map alpha blends.
    if (liveMap) {
      layer(turns.layer, 1.001f);
      device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
      device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCCOLOR);
      device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    } else {
      layer(turns.layer, 1.001f);
    }
    DrawSphere(clouds, 1);
  }
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  device->SetRenderState(D3DRS_ZENABLE, m_depthTestMode);
}

// Draws the far half of the rings, then the planet, then the near half, so the planet hides the
// far half and the near half covers it.
void CNuvarine2View::DrawSaturn(const D3DXVECTOR3& drawing, float radius, float polar, int level) {
  IDirect3DDevice9* device = m_pd3dDevice;
  const BodyState& saturn = g_bodies[kBodySaturn];
  // a. The ring plane and the camera's angle around it.
  const double ul = std::sqrt(saturn.position.x * saturn.position.x + saturn.position.y * saturn.position.y +
                              saturn.position.z * saturn.position.z);
  // The same a1 as SaturnRingRotation, needed for the ring angle below.
  double a1 = std::acos(std::clamp(ul > 0 ? saturn.position.x / ul : 1.0, -1.0, 1.0));
  if (saturn.position.y >= 0.0) a1 = -a1;
  const D3DXMATRIX rotation = SaturnRingRotation();
  D3DXMATRIX base, scaling, translation;
  D3DXMatrixScaling(&scaling, radius, radius, polar);
  D3DXMatrixTranslation(&translation, drawing.x, drawing.y, drawing.z);
  base = scaling * rotation * translation;
  double vx = saturn.position.x - m_cameraPosition.x, vy = saturn.position.y - m_cameraPosition.y;
  const double vl = std::sqrt(vx * vx + vy * vy);
  if (vl > 0) vx /= vl, vy /= vl;
  // a2 is the angle in the xy plane of the camera's direction to Saturn, measured from y and
  // signed by x.
  double a2 = std::acos(std::clamp(vl > 0 ? vy : 1.0, -1.0, 1.0));
  if (vx >= 0.0) a2 = -a2;
  // t is the camera's angle around the rings in the ring frame; it picks which part of the strip
  // is far.
  const double t = Wrap(a2 + a1 - 1.41);

  // Without any ring resource, or while the shadow texture is awaited, only the planet is drawn.
  const bool rings = m_ringShader && m_ringDeclaration && m_ringVB && m_saturnRingTexture &&
                     !BodyTexturesAwaited({&m_ringShadowTexture});
  D3DXMATRIX ringScale, turnY;
  // Rings drawn at 2.27 times the planet's scaled size.
  D3DXMatrixScaling(&ringScale, 2.27f, 2.27f, 2.27f);
  // Half a turn about y turns the ring strip over for its other face.
  D3DXMatrixRotationY(&turnY, static_cast<float>(kPi));
  // The ring program's registers: the camera's and Saturn's directions from
  // the Sun and the ring plane's normal, which tell the face turned from
  // the Sun.
  // The program reads only c5 - c7, the camera's offset from Saturn in units
  // of Saturn's distance from the Sun: it is taken from the positions
  // themselves, because the difference of the two unit directions loses the
  // offset along the line of sight (a camera straight between the Sun and
  // Saturn would see the lit face at random).
  D3DXVECTOR3 planet(static_cast<float>(saturn.position.x), static_cast<float>(saturn.position.y),
                     static_cast<float>(saturn.position.z));
  D3DXVec3Normalize(&planet, &planet);
  const double su = ul > 0.0 ? 1.0 / ul : 0.0;
  // Adding the unit direction to the scaled offset gives the camera position over Saturn's
  // distance: a camera at the Sun gives (0, 0, 0).
  const D3DXVECTOR3 camera(planet.x + static_cast<float>((m_cameraPosition.x - saturn.position.x) * su),
                           planet.y + static_cast<float>((m_cameraPosition.y - saturn.position.y) * su),
                           planet.z + static_cast<float>((m_cameraPosition.z - saturn.position.z) * su));
  D3DXVECTOR3 normal(rotation._31, rotation._32, rotation._33);
  // Puts one face's transposed world-view-projection in c1..c4, then draws the strip part that
  // RingHalfDraws picks for `angle`.
  auto half = [&](const D3DXMATRIX& world, double angle) {
    const D3DXMATRIX wvp = world * m_viewProjectionMatrix;
    D3DXMatrixTranspose(&m_shaderMatrix, &wvp);
    device->SetVertexShaderConstantF(1, &m_shaderMatrix._11, 4);
    RingDraw draws[2];
    const int count = RingHalfDraws(angle, draws);
    for (int i = 0; i < count; ++i) device->DrawPrimitive(D3DPT_TRIANGLESTRIP, draws[i].start, draws[i].triangles);
  };
  // On: the ring texture modulates the current colour, and the shadow texture, on stage 1,
  // modulates that. Off: stage 1 is disabled and stage 0 is restored to texture × current for
  // later spheres.
  auto ringStates = [&](bool on) {
    if (on) {
      device->SetRenderState(D3DRS_LIGHTING, FALSE);
      device->SetFVF(kRingVertexFvf);
      device->SetVertexDeclaration(m_ringDeclaration);
      device->SetVertexShader(m_ringShader);
      device->SetStreamSource(0, m_ringVB, 0, sizeof(RingVertex));
      device->SetTexture(0, m_saturnRingTexture);
      device->SetTexture(1, m_ringShadowTexture);
      device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
      device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_CURRENT);
      device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TEXTURE);
      device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
      device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
      device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TEXTURE);
      const float c0[4] = {0.5f, 0.5f, 0.5f, 0.0f};
      const float c5[4] = {camera.x, camera.y, camera.z, 0.0f};
      const float c6[4] = {normal.x, normal.y, normal.z, 0.0f};
      const float c7[4] = {planet.x, planet.y, planet.z, 0.0f};
      device->SetVertexShaderConstantF(0, c0, 1);
      device->SetVertexShaderConstantF(5, c5, 1);
      device->SetVertexShaderConstantF(6, c6, 1);
      device->SetVertexShaderConstantF(7, c7, 1);
    } else {
      device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
      device->SetTexture(1, nullptr);
      device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
      device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
      device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
      device->SetVertexShader(nullptr);
      device->SetRenderState(D3DRS_LIGHTING, TRUE);
    }
  };
  const D3DXMATRIX ringWorld = ringScale * base;
  const D3DXMATRIX backWorld = turnY * ringWorld;
  // b. The far half of the rings, both faces.
  if (rings) {
    ringStates(true);
    half(ringWorld, t);
    // The flipped face mirrors the angle, so it takes -t.
    half(backWorld, Wrap(-t));
    ringStates(false);
  }
  // c. The planet.
  device->SetTransform(D3DTS_WORLD, &base);
  // The planet draws under the unringed world, after the far half and before the near half.
  DrawSphere(m_bodyTextures[8], level);
  // d. The near half.
  if (rings) {
    ringStates(true);
    // The near half is the half-turn opposite the far one, on each face.
    half(ringWorld, Wrap(t + kPi));
    half(backWorld, Wrap(kPi - t));
    ringStates(false);
  }
}
