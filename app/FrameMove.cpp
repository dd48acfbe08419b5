// The per-frame update: device checks, animated time, following a locked
// object, the camera's flight to an object, picture placement, and the steps
// of the downloads, telescope and survey tiles, in their fixed order.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>

#include "AjouterImage.h"
#include "BodyTextureLoader.h"
#include "BoundedTextures.h"
#include "InstallPath.h"
#include "PathText.h"
#include "MediaSearch.h"
#include "Nuvarine2View.h"
#include "ScenePictures.h"
#include "SolarSystemTypes.h"
#include "Trajectory.h"

double g_flightAcceleration = 1e-07;
Vector3d g_previousCameraPosition{};

namespace {

constexpr double kSecondsPerDay = 1.1574074074074073e-05;  // days in a second
constexpr int kPictureCacheSlots = 15;

double Length(const Vector3d& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Position, camera distance and size (km) of an object number; false for a
// number without a record.
bool ObjectPlace(int n, Vector3d*& position, double*& cameraDistance, double& size) {
  if (n >= 0 && n < kBodyCount) {
    position = &g_bodies[n].position;
    cameraDistance = &g_bodies[n].cameraDistance;
    size = g_bodies[n].diameter;
    return true;
  }
  if (n >= 1000 && n < 2000 && g_asteroids && n - 1000 < g_asteroidCount) {
    position = &g_asteroids[n - 1000].position;
    cameraDistance = &g_asteroids[n - 1000].cameraDistance;
    size = g_asteroids[n - 1000].displaySize;
    return true;
  }
  if (n >= 2000 && n < 3000 && g_comets && n - 2000 < g_cometCount) {
    position = &g_comets[n - 2000].position;
    cameraDistance = &g_comets[n - 2000].cameraDistance;
    size = g_comets[n - 2000].displaySize;
    return true;
  }
  return false;
}

// What the preview's worker has made of the picture chosen for placing, for
// its file as it is now.
enum class PlacementVerdict { Taken, Refused, Waiting };

// The request that decodes the chosen picture as the sky will draw it: the
// file the preview reads and OK copies (the window's text named as the file
// system names it; a path may have backslashes between its folders, or other
// letter cases than the disk's names), at the size of a deep-sky picture.
BodyTextureRequest PlacementRequest(const CNuvarine2View& view, const std::string& chosenPath) {
  const std::string file =
      view.m_pAddPictureDialog ? view.m_pAddPictureDialog->FileOf(chosenPath.c_str()) : ResolveSystemPath("", chosenPath);
  return OneFileRequest(file, D3DFMT_R8G8B8, view.DeepSkyPictureLimit());
}

// Whether the picture chosen for placing can be shown on the sky, as the
// preview's worker found it for the file as it is now (its path, size,
// times and inode unchanged since it was read). Not known yet: the worker is
// asked, unless it is on it already. Nothing is decoded here. When refused,
// `reason` is what the window's reason line says.
PlacementVerdict JudgePlacedPicture(CNuvarine2View& view, const std::string& chosenPath, std::string& reason) {
  reason.clear();
  const BodyTextureRequest request = PlacementRequest(view, chosenPath);
  const std::string& file = request.attempts.front().path;
  if (!StampOfFile(file).exists) {
    reason = "There is no such file.";
    return PlacementVerdict::Refused;
  }
  if (!view.m_scenePictures) view.m_scenePictures = std::make_unique<ScenePictureStore>();
  const KeptScenePictures& kept = view.m_scenePictures->kept;
  const std::string key = request.Key();
  auto refused = [&]() {
    if (const KeptScenePictures::Refusal* refusal = kept.Refused(key)) reason = PreviewProblemText(*refusal);
    if (reason.empty()) reason = "This picture cannot be shown: " + PictureProblemText({}) + ".";
    return PlacementVerdict::Refused;
  };
  if (kept.Refused(key)) return refused();
  if (kept.Pixels(key)) return PlacementVerdict::Taken;
  switch (view.AskScenePicture(ScenePicture::Preview, request)) {
    case ScenePictureState::Shown: return PlacementVerdict::Taken;
    case ScenePictureState::Refused: return refused();
    case ScenePictureState::OnItsWay: break;
  }
  return PlacementVerdict::Waiting;
}

// The first entry of the picture list the object's picture goes to: its own,
// or the end of the list; -1 when every entry is taken.
int PictureListEntryFor(int object) {
  for (int i = 0; i < kDeepSkyPictureLimit; ++i) {
    const int number = g_deepSkyPictures[i].objectNumber;
    if (number == -1 || number == object) return i;
  }
  return -1;
}

constexpr const char* kCheckingPicture = "Checking the picture...";
constexpr const char* kCopyingPicture = "Copying the picture into textures/CP...";

}  // namespace

double CNuvarine2View::AbsoluteTime() const { return ApplyTimerCommand(TIMER_ABSOLUTE_TIME); }

bool CNuvarine2View::LocalClock(double& year, double& month, double& day, double& hour, double& minute,
                                double& second) const {
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
  tm local{};
  if (!localtime_r(&now.tv_sec, &local)) return false;
  year = local.tm_year + 1900.0;
  month = local.tm_mon + 1.0;
  day = local.tm_mday;
  hour = local.tm_hour;
  minute = local.tm_min;
  second = local.tm_sec + std::floor(now.tv_nsec / 1e6) * 0.001;
  return true;
}

// A clock that cannot be read keeps the instant shown (rather than year 0
// and hour -1).
bool CNuvarine2View::TakeClockTime() {
  double y, mo, d, h, mi, s;
  if (!LocalClock(y, mo, d, h, mi, s)) return false;
  m_year = y, m_month = mo, m_day = d, m_hour = h, m_minute = mi, m_second = s;
  return true;
}

bool CNuvarine2View::ClockJulianDate(double& julianDate) {
  const double shown[6] = {m_year, m_month, m_day, m_hour, m_minute, m_second};
  const bool read = TakeClockTime();
  if (read) {
    UpdateTimeContext();
    julianDate = m_julianDate;
  }
  m_year = shown[0], m_month = shown[1], m_day = shown[2], m_hour = shown[3], m_minute = shown[4], m_second = shown[5];
  UpdateTimeContext();
  return read;
}

void CNuvarine2View::FrameMove(float frameTime) {
  // 1. The trail restarts every frame once the first frame's copy exists.
  BeginFrameTrail();

  // 2. Options the device cannot honour.
  if (const D3DCAPS9* caps = m_pDeviceCaps) {
    if (!(caps->PrimitiveMiscCaps & D3DPMISCCAPS_TSSARGTEMP)) m_reflection = false;
    if (!(caps->TextureOpCaps & D3DTEXOPCAPS_DOTPRODUCT3)) m_bumpMapping = 0;
    if (!(caps->TextureCaps & D3DPTEXTURECAPS_MIPMAP)) m_mipMapping = false;
    m_depthTestMode = 1;
    if (caps->MaxSimultaneousTextures < 3) m_bumpMapping = 0;
    if (caps->MaxSimultaneousTextures < 4) m_reflection = false;
  }

  // 3. A lost device is reset once it can be.
  if (m_videoConfigValid && m_pd3dDevice && m_pd3dDevice->TestCooperativeLevel() == D3DERR_DEVICENOTRESET)
    ResetObjects(static_cast<int>(m_backBufferWidth), static_cast<int>(m_backBufferHeight));

  // 4. Huygens drawn on Cassini until the separation.
  UpdateHuygensMaterials();

  // 5-7. Downloads and surface tiles work on the computer's own date.
  const double computerJulianDate = JulianDayOfSystemClock();
  RunAutomaticRefreshes(computerJulianDate);
  RunSurfaceTiles();

  // 8. Time and following.
  if (m_animationRunning) AdvanceAnimation();

  // 9. Picture placement. The scene's pictures decoded since the last frame
  // are taken first (the Milky Way, the landscape, the cloudy sky, the
  // picture being placed).
  if (m_sceneReady) TakeDecodedScenePictures(false);
  if (m_planetariumMode && m_pictureTargetObject != -1) UpdatePicturePlacement();

  // 10. Flight to an object.
  if (m_flightTargetBody != -1) FlyCamera();

  // 11-12. Telescope.
  FollowObjectWithTelescope();
  WatchTelescopeDriver();
  CloseIdleTelescopePort();

  // 13. Survey tiles.
  RequestSurveyTiles();

  // 14. Camera speed in km/s, smoothed while it moves.
  const Vector3d moved{g_previousCameraPosition.x - m_cameraPosition.x, g_previousCameraPosition.y - m_cameraPosition.y,
                       g_previousCameraPosition.z - m_cameraPosition.z};
  double speed = frameTime > 0.0f ? Length(moved) * 1000000.0 / frameTime : 0.0;
  if (speed != 0.0) speed = (speed - m_cameraSpeed) * 0.5 + m_cameraSpeed;
  m_cameraSpeed = speed;

  // 15. Bodies' draw flags to the texture and mesh manager.
  UpdateBodyDrawFlags();
  SyncBodyTexturesAndMeshes();

  // 16.
  g_previousCameraPosition = m_cameraPosition;
}

void CNuvarine2View::AdvanceAnimation() {
  if (m_realTime) {
    // Shifted by a date applied while it runs: the clock's pace from there.
    if (TakeClockTime() && m_clockShift != 0.0) {
      UpdateTimeContext();
      const double date = m_julianDate + m_clockShift;
      if (std::isfinite(date)) CalendarFromJulianDay(m_year, m_month, m_day, m_hour, m_minute, m_second, date);
    }
  } else if (m_animationMethod == 1) {
    const double elapsed = (AbsoluteTime() - m_animationStartTime) * m_animationSpeedFactor * kSecondsPerDay;
    const double date = m_animationStartDate + (m_animationReversed ? -elapsed : elapsed);
    // A date that is no number would stay so for the rest of the run.
    if (std::isfinite(date)) m_julianDate = date;
    CalendarFromJulianDay(m_year, m_month, m_day, m_hour, m_minute, m_second, m_julianDate);
  } else if (m_animationMethod == 2) {
    const int n = m_animationStepCount;
    if (m_animationFps > 0.0 && n / m_animationFps <= AbsoluteTime() - m_animationStartTime) {
      m_animationStepCount = n + 1;
      const double step = m_animationStepDays + m_animationStepHours * 0.041666666666666664 +
                          m_animationStepMinutes * 0.0006944444444444445 + m_animationStepSeconds * kSecondsPerDay;
      m_julianDate += m_animationReversed ? -step : step;
      CalendarFromJulianDay(m_year, m_month, m_day, m_hour, m_minute, m_second, m_julianDate);
    }
    if (!m_animationAutomatic) m_animationRunning = false;
  }

  // A probe's trajectory holds only for its own dates.
  if (g_trajectory[0].julianDate != 0.0 && !IsDateInTrajectory()) {
    std::memset(g_trajectory, 0, sizeof g_trajectory);
    m_lockedObject = -1;
    m_trajectoryBody = -1;
  }

  // The camera keeps its offset to the locked object.
  Vector3d* position = nullptr;
  double* distance = nullptr;
  double size = 0.0;
  if (m_lockedObject == -1 || !ObjectPlace(m_lockedObject, position, distance, size)) {
    UpdateSkyPositions();
    return;
  }
  const Vector3d offset{m_cameraPosition.x - position->x, m_cameraPosition.y - position->y,
                        m_cameraPosition.z - position->z};
  UpdateSkyPositions();
  m_cameraPosition = Vector3d{position->x + offset.x, position->y + offset.y, position->z + offset.z};
}

void CNuvarine2View::UpdatePicturePlacement() {
  AjouterImage* window = m_pAddPictureDialog;
  if (!window) return;
  window->UpdateData(TRUE);
  // The preview is decoded on a worker: the sky is drawn without it until
  // it arrives.
  const bool pathChanged = window->m_pictureChanged != 0;
  window->m_pictureChanged = 0;
  UpdatePreviewPicture(pathChanged);
  if (!m_scenePictures) m_scenePictures = std::make_unique<ScenePictureStore>();
  ScenePictureStore::PlacementOk& ok = m_scenePictures->ok;
  if (window->m_cancelPressed) {
    // Cancel abandons the placement (a check or a copy under way too, whose
    // read from a slow source is not waited for): the preview ends and the
    // deep-sky objects are drawn again.
    window->m_cancelPressed = false;
    window->m_okPressed = false;
    ok = ScenePictureStore::PlacementOk{};
    window->ShowWindow(SW_HIDE);
    ReleaseScenePicture(ScenePicture::Preview);
    m_pictureTargetObject = -1;
    return;
  }
  const std::string path = window->m_path.c_str();
  if (window->m_okPressed) {
    window->m_okPressed = false;
    if (!ok.copy && !window->m_pathRefusal.empty()) {
      // A name the list could not keep: nothing is copied or stored, and
      // the window stays open for another choice.
      ok = ScenePictureStore::PlacementOk{};
      window->ShowPictureProblem(window->m_pathRefusal);
      AfxMessageBox(("The picture cannot be placed. " + window->m_pathRefusal +
                     "\r\n\r\nThe list of pictures is left as it was: choose another picture, or Cancel.")
                        .c_str(),
                    MB_OK | MB_ICONWARNING);
      return;
    }
    // Pressed again while the picture is being copied: the copy goes on.
    if (!ok.copy) {
      ok.waiting = true;
      ok.chosen = path;
      ok.object = m_pictureTargetObject;
      ok.opening = window->m_openings;
    }
  } else if (ok.waiting && !ok.copy &&
             (ok.chosen != path || ok.object != m_pictureTargetObject || ok.opening != window->m_openings)) {
    // Another picture chosen, or the window opened again, while the one of
    // OK was being checked: OK stood for that one, and waits no more.
    ok = ScenePictureStore::PlacementOk{};
    if (!pathChanged) UpdatePreviewPicture(true);  // the reason line of the picture now chosen
  }
  if (!ok.waiting) return;

  const int object = m_pictureTargetObject;
  if (!ok.copy) {
    if (PictureListEntryFor(object) < 0) {
      // Every entry is taken: say so and keep the list as it is.
      ok = ScenePictureStore::PlacementOk{};
      window->ShowWindow(SW_HIDE);
      AfxMessageBox("The picture could not be placed: the list already holds 500 pictures.", MB_OK | MB_ICONWARNING);
      m_pictureTargetObject = -1;
      return;
    }
    // OK stores only a picture the sky can show, as the preview's worker
    // finds its file as it is now: until it has answered, the window says
    // so and the frames go on. One refused leaves the list and the window as
    // they are, for another choice.
    const std::string chosen = ok.chosen;
    if (!chosen.empty()) {
      std::string refusal;
      switch (JudgePlacedPicture(*this, chosen, refusal)) {
        case PlacementVerdict::Waiting: window->ShowPictureProblem(kCheckingPicture); return;
        case PlacementVerdict::Refused:
          ok = ScenePictureStore::PlacementOk{};
          window->ShowPictureProblem(refusal);
          AfxMessageBox(("The picture cannot be placed. " + refusal + "\r\n\r\n" + chosen +
                         "\r\n\r\nThe list of pictures is left as it was: choose another picture, or Cancel.")
                            .c_str(),
                        MB_OK | MB_ICONWARNING);
          return;
        case PlacementVerdict::Taken: break;
      }
    }
    // The list keeps the file name only: the path may come from either kind
    // of file chooser, with '\\' or '/' between its folders. The picture is
    // in textures/CP before the list names it there: copied on a thread of
    // its own (a large file takes seconds), the frames going on.
    // The copy works with the file system's names; the list keeps the
    // name placed as system text.
    const size_t cut = chosen.find_last_of("\\/");
    const std::string name = cut == std::string::npos ? chosen : chosen.substr(cut + 1);
    ok.copy = std::make_unique<PictureFolderCopy>(m_installFolder, window->FileOf(chosen.c_str()), FileSystemPath(name));
    window->ShowPictureProblem(kCopyingPicture);
  }
  if (!ok.copy->Done()) return;
  const std::string chosen = ok.chosen;
  // Made from the chosen name (system text) and a number: it has system text.
  std::string name;
  const bool copied = ok.copy->Copied() && SystemTextOfPath(ok.copy->Name(), name);
  const std::string problem = ShownPath(ok.copy->Problem());
  ok = ScenePictureStore::PlacementOk{};
  window->ShowPictureProblem("");
  if (!copied) {
    const std::string reason = problem.empty() ? "" : " (" + problem + ")";
    AfxMessageBox(("The picture could not be copied into the pictures folder textures/CP, where the sky looks for "
                   "it" + reason + ".\r\n\r\n" + chosen + "\r\n\r\nThe list of pictures is left as it was.").c_str(),
                  MB_OK | MB_ICONWARNING);
    return;
  }
  const int slot = PictureListEntryFor(object);
  if (slot < 0) {
    window->ShowWindow(SW_HIDE);
    AfxMessageBox("The picture could not be placed: the list already holds 500 pictures.", MB_OK | MB_ICONWARNING);
    m_pictureTargetObject = -1;
    return;
  }
  window->ShowWindow(SW_HIDE);
  DeepSkyPicture& entry = g_deepSkyPictures[slot];
  const bool wasEnd = entry.objectNumber == -1;
  entry.scale = window->m_editScale;
  entry.fileName = name.c_str();
  entry.objectNumber = object;
  entry.raOffset = window->m_editRaCorrection;
  entry.decOffset = window->m_editDecCorrection;
  entry.rotation = window->m_editRotation;
  // The list ends at the first free entry: a new last picture moves the end.
  if (wasEnd && slot + 1 <= kDeepSkyPictureLimit) g_deepSkyPictures[slot + 1].objectNumber = -1;
  if (!chosen.empty()) {
    // The object's picture changed: a slot that held the old one lets it go
    // (the others keep theirs: their files are as they were).
    for (int s = 0; s < kPictureSlots; ++s)
      if (m_pictureCacheObjects[s] == object) {
        m_pictureCacheObjects[s] = -1;
        ReleaseDeepSkyPictureSlot(s);
      }
    HandPreviewToSky(object, chosen);
    ReleaseScenePicture(ScenePicture::Preview);
  }
  if (!SaveDeepSkyPictures()) AfxMessageBox("The list of pictures could not be saved.", MB_OK | MB_ICONWARNING);
  m_pictureTargetObject = -1;
}

void CNuvarine2View::HandPreviewToSky(int object, const std::string& chosenPath) {
  // The preview is the stored picture decoded as the sky decodes it (the
  // same bytes, format and size): when it shows the file as it is now, the
  // sky takes its texture for the object, and nothing is decoded again.
  IDirect3DTexture9* preview = m_placementPictureTexture;
  if (!preview || m_wireframe || !m_scenePictures) return;
  const ScenePictureStore::Wish& wish = m_scenePictures->WishOf(ScenePicture::Preview);
  const std::string key = PlacementRequest(*this, chosenPath).Key();
  if (!wish.wanted || wish.key != key || !m_scenePictures->kept.Pixels(key)) return;
  int slot = -1;
  for (int s = 0; s < kPictureSlots - 1 && slot < 0; ++s)
    if (m_pictureCacheObjects[s] == -1) slot = s;
  if (slot < 0) return;  // no free slot: the sky decodes it when it is drawn
  ReleaseDeepSkyPictureSlot(slot);
  m_pictureCacheTextures[slot] = preview;
  m_pictureCacheObjects[slot] = object;
  m_pictureCacheDrawnPass[slot] = m_deepSkyPass;
  m_placementPictureTexture = nullptr;  // now the sky's
}

void CNuvarine2View::FlyCamera() {
  const int t = m_flightTargetBody;
  UpdateSkyPositions();
  Vector3d* position = nullptr;
  double* distance = nullptr;
  double size = 0.0;
  if (!ObjectPlace(t, position, distance, size)) {
    m_flightTargetBody = -1;
    return;
  }
  m_flightSpeed += g_flightAcceleration;
  g_flightAcceleration *= 1.1;
  m_flightSpeed = std::min(m_flightSpeed, 20.0);
  if (*distance < 30.0) m_flightSpeed = 0.0402264605 * std::pow(*distance, 0.992551548199);

  Vector3d u{position->x - m_cameraPosition.x, position->y - m_cameraPosition.y, position->z - m_cameraPosition.z};
  const double length = Length(u);
  if (length > 0.0) {
    u = Vector3d{u.x / length, u.y / length, u.z / length};
    // Never past the target: the last step lands on it.
    const double step = std::min(m_flightSpeed, length);
    m_cameraPosition = Vector3d{m_cameraPosition.x + u.x * step, m_cameraPosition.y + u.y * step,
                                m_cameraPosition.z + u.z * step};

    D3DXVECTOR3 look = m_flightLookDirection;
    D3DXVec3Normalize(&look, &look);
    const D3DXVECTOR3 towards(static_cast<float>(u.x), static_cast<float>(u.y), static_cast<float>(u.z));
    D3DXVECTOR3 axis;
    D3DXVec3Cross(&axis, &towards, &look);
    const float cosine = std::clamp(D3DXVec3Dot(&towards, &look), -1.0f, 1.0f);
    if (D3DXVec3Length(&axis) < 1e-12f && cosine < 0.0f) {
      // Looking exactly away from the target: turn about any perpendicular.
      const D3DXVECTOR3 other = std::fabs(look.x) < 0.9f ? D3DXVECTOR3(1, 0, 0) : D3DXVECTOR3(0, 1, 0);
      D3DXVec3Cross(&axis, &look, &other);
    }
    if (D3DXVec3Length(&axis) >= 1e-12f) {
      D3DXVec3Normalize(&axis, &axis);
      D3DXMATRIX turn;
      D3DXMatrixRotationAxis(&turn, &axis, -0.9f * std::acos(cosine));
      D3DXVec3TransformNormal(&look, &look, &turn);
    }
    m_flightLookDirection = look;
    m_camera.SetViewParameters(D3DXVECTOR3(0.0f, 0.0f, 0.0f), m_flightLookDirection, -m_cameraUp);
  }

  // Arrival: within the distance at which the object fills the view, or at it.
  const Vector3d d{position->x - m_cameraPosition.x, position->y - m_cameraPosition.y, position->z - m_cameraPosition.z};
  *distance = Length(d);
  if (t < kBodyCount) g_bodies[t].surfaceDistance = *distance - size * 5e-07;
  const double arrival = size / (std::tan(0.4) * 1000000.0);
  if (*distance > arrival && length > 0.0) return;
  m_cameraPosition = *position;
  *distance = arrival;
  if (t < kBodyCount) g_bodies[t].surfaceDistance = arrival - size * 5e-07;
  const int locked = m_lockedObject;
  m_lockedObject = t;
  const D3DXVECTOR3 look = m_flightLookDirection;
  PlaceCameraNearObject(t, look.x, look.y, look.z);
  if (locked != -1) {
    m_centeringPending = true;
  } else {
    m_lockedObject = -1;
  }
  m_flightTargetBody = -1;
  m_flightSpeed = 0.0;
  g_flightAcceleration = 1e-07;
}

void CNuvarine2View::MoveCameraAlongView(short delta) {
  const D3DXVECTOR3 v = CameraBackAxis();
  double step = 30.0;
  // A body whose step would exceed 20 million km is too far to slow the
  // camera: far from every body a notch moves the full 30.
  auto consider = [&step](double distance) {
    const double t = 0.04022646 * std::pow(distance, 0.99255157);
    if (t > 0.0 && t <= 20.0 && t < step) step = t;
  };
  for (int k = 0; k <= 71 && k < kBodyCount; ++k) {
    const bool satellite = k == 11 || k == 12 || (k >= 49 && k <= 56) || (k >= 59 && k <= 70);
    if (g_bodies[k].diameter >= 1.0 || k == m_lockedObject || satellite) consider(g_bodies[k].surfaceDistance);
  }
  if (m_showComets && g_comets)
    for (int i = 0; i < std::min(g_displayedCometCount, kDisplayListSize); ++i) {
      const int c = g_displayedCometIndices[i];
      if (c >= 0 && c < g_cometCount) consider(g_comets[c].cameraDistance);
    }
  if (m_showAsteroids && g_asteroids)
    for (int i = 0; i < std::min(g_displayedAsteroidCount, kDisplayListSize); ++i) {
      const int a = g_displayedAsteroidIndices[i];
      if (a >= 0 && a < g_asteroidCount) consider(g_asteroids[a].cameraDistance);
    }
  const double sign = delta < 0 ? -1.0 : delta > 0 ? 1.0 : 0.0;
  m_cameraPosition = Vector3d{m_cameraPosition.x + sign * step * v.x, m_cameraPosition.y + sign * step * v.y,
                              m_cameraPosition.z + sign * step * v.z};
  Vector3d* position = nullptr;
  double* distance = nullptr;
  double size = 0.0;
  if (m_lockedObject != -1 && ObjectPlace(m_lockedObject, position, distance, size)) {
    const Vector3d d{position->x - m_cameraPosition.x, position->y - m_cameraPosition.y,
                     position->z - m_cameraPosition.z};
    *distance = Length(d);
    if (m_lockedObject < kBodyCount) g_bodies[m_lockedObject].surfaceDistance = *distance - size * 5e-7;
  }
  RebuildCameraView(-m_cameraUp);
}

void CNuvarine2View::PlaceCameraNearObject(int objectNumber, double dx, double dy, double dz) {
  Vector3d* position = nullptr;
  double* distance = nullptr;
  double size = 0.0;
  if (ObjectPlace(objectNumber, position, distance, size))
    m_cameraPosition = Vector3d{position->x - *distance * dx, position->y - *distance * dy,
                                position->z - *distance * dz};
  m_camera.SetViewParameters(D3DXVECTOR3(0.0f, 0.0f, 0.0f),
                             D3DXVECTOR3(static_cast<float>(dx), static_cast<float>(dy), static_cast<float>(dz)),
                             -m_cameraUp);
}
