// "What is that?", "where is it?" and "show me": the right double-click's
// pick and pop-up menu, the find command, and the body commands of the
// Observation menu. Each lands on an object, sets the target, turns,
// follows or locks the view, and shows the object's information.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "AjouterImage.h"
#include "Catalogues.h"
#include "ConstellationTables.h"
#include "FindDialogs.h"
#include "InfoDialogs.h"
#include "InstallPath.h"
#include "Menu.h"
#include "Notes.h"
#include "Nuvarine2View.h"
#include "PathText.h"
#include "ProcessObjects.h"
#include "Resource.h"
#include "SolarSystemTypes.h"
#include "Trajectory.h"
#include "UiDefs.h"

namespace {

// Command identifiers of the object pop-up menus. BuildObjectMenu deletes or rewrites items by
// these with MF_BYCOMMAND, and RunObjectCommand dispatches on the value that TrackPopupMenu
// returns.
constexpr UINT kInformation = 235;
constexpr UINT kFollow = 236;
constexpr UINT kCenter = 284;
constexpr UINT kAddImage = 237;
constexpr UINT kCallDss = 287;
constexpr UINT kNotes = 32780;
constexpr UINT kInformation3D = 144;
constexpr UINT kLock = 181;
// Caption of every message box raised by the find path. The body and work-unit commands pass their
// own caption text instead.
constexpr char kFindCaption[] = "Nuvarine\t2.0";

// Half-open range test used before every table access here. With count 0 it is false for every
// index, so an empty or unloaded table is never read.
bool ValidIndex(int index, int count) { return index >= 0 && index < count; }

// An out-of-range body gives an empty name, which becomes an empty menu title rather than a read
// past g_bodyNames.
CString BodyName(int body) { return ValidIndex(body, kBodyNameCount) ? g_bodyNames[body] : CString(); }

// The Moon and the Sun are tested first, so they keep their own kinds whatever their diameter. Any
// other valid body whose diameter is below the limit counts as a spacecraft. Callers pass 0.1, or
// -1.0; with -1.0 only a negative diameter could qualify, so a non-negative diameter always gives
// OBJECT_PLANET.
int BodyObjectKind(int body, double diameterLimit) {
  if (body == kBodyMoon) return OBJECT_MOON;
  if (body == kBodySun) return OBJECT_SUN;
  if (ValidIndex(body, kBodyCount) && g_bodies[body].diameter < diameterLimit) return OBJECT_SPACECRAFT;
  return OBJECT_PLANET;
}

}  // namespace

// ---- Picking ----------------------------------------------------------------------------------------

PickResult CNuvarine2View::PickObjectAt(CPoint point) {
  // Sky positions and Tycho-2 horizontal places are refreshed before the scan, so candidates are
  // measured against where objects are now and not against the last frame.
  UpdateSkyPositions();
  PrepareTycho2HorizontalPlaces(*this, m_tycho2Part2Loaded);
  float latitude = 0.0f, longitude = 0.0f;
  // Converts the clicked pixel to a sky latitude and longitude. The scan compares candidates
  // against these two values.
  ScreenToSky(point.x, point.y, latitude, longitude);
  PickContext context;
  context.planetarium = m_planetariumMode;
  context.fieldOfView = m_fieldOfView;
  context.deepSkyLimitingMagnitude = m_deepSkyLimitingMagnitude;
  context.tycho2Part2Loaded = m_tycho2Part2Loaded;
  context.showSetiWorkUnits = m_showSetiWorkUnits;
  // The scanner gets the view's cone test and its star-or-deep-sky chooser as callbacks. This
  // keeps the scanning code free of the view and its dialogs.
  context.inViewCone = [this](float x, float y, float z, float halfAngle) { return IsInViewCone(x, y, z, halfAngle); };
  // Runs the selection dialog with the two candidate lines and returns whatever the user selected,
  // so the choice between a star and a deep-sky object is left to the user.
  context.chooseStarOrDeepSky = [this](const CString& deepSkyLine, const CString& starLine) {
    CSelectObjectDialog dialog;
    dialog.m_deepSkyLine = deepSkyLine;
    dialog.m_starLine = starLine;
    RunDialog(dialog);
    return dialog.m_selection;
  };
  // Scanning fills the candidate distances and indices. DecidePickWinner must run afterwards,
  // because it sets the winning kind from those distances.
  PickResult pick = ScanPickCandidates(*this, context, longitude, latitude);
  DecidePickWinner(*this, context, pick);
  return pick;
}

void CNuvarine2View::OnRButtonDblClk(UINT, CPoint point) {
  const PickResult pick = PickObjectAt(point);
  RunObjectMenu(pick);
  // After the menu and any command have finished, the double-click is also passed to the default
  // window handling.
  Default();
}

// ---- The pop-up menu ----------------------------------------------------------------------------------

CString CNuvarine2View::BuildObjectMenu(const PickResult& pick, CMenu& menu) {
  CString title;
  // The menu title is the picked object's name. A null table, a bad index or PICK_NONE leave it
  // empty.
  switch (pick.kind) {
    case PICK_DEEP_SKY:
      if (g_deepSkyObjects && ValidIndex(pick.deepSkyIndex, g_deepSkyCount))
        title = CString(g_deepSkyObjects[pick.deepSkyIndex].name);
      break;
    case PICK_BODY: title = BodyName(pick.bodyIndex); break;
    case PICK_STAR: title = StarTitle(pick); break;
    case PICK_COMET:
      if (g_comets && ValidIndex(pick.cometIndex, g_cometCount)) title = CString(g_comets[pick.cometIndex].name);
      break;
    case PICK_ASTEROID:
      if (g_asteroids && ValidIndex(pick.asteroidIndex, g_asteroidCount))
        title = CString(g_asteroids[pick.asteroidIndex].name);
      break;
    case PICK_WORK_UNIT: title = "Seti@Home"; break;
    default: break;
  }
  // Planetarium and 3D modes load different menu resources, so the items removed below differ
  // between the two modes.
  menu.LoadMenu(m_planetariumMode ? IDR_OBJECT_MENU : IDR_OBJECT_MENU_3D);
  CMenu* popup = menu.GetSubMenu(0);
  // Without the popup there are no items to edit, and the caller finds no popup either.
  if (!popup) return title;
  // Bodies, comets and asteroids are the kinds that LockOnObject can encode, so only they keep a
  // lock item in 3D mode.
  const bool movable = pick.kind == PICK_BODY || pick.kind == PICK_COMET || pick.kind == PICK_ASTEROID;
  if (m_planetariumMode) {
    if (movable) {
      popup->DeleteMenu(kCallDss, MF_BYCOMMAND);
      popup->DeleteMenu(kAddImage, MF_BYCOMMAND);
    } else if (pick.kind == PICK_STAR) {
      popup->DeleteMenu(kAddImage, MF_BYCOMMAND);
    } else if (pick.kind == PICK_WORK_UNIT) {
      // The image-server item is given command 0, the same value as a dismissed menu. Choosing it
      // for a work unit therefore does nothing.
      popup->ModifyMenu(kCallDss, MF_BYCOMMAND | MF_STRING, 0, nullptr);
      popup->DeleteMenu(kAddImage, MF_BYCOMMAND);
    }
  } else if (movable) {
    // The lock item's text toggles between two strings. String 3601 is used when the picked object
    // is already the locked one, and 3600 otherwise; RunObjectCommand applies the same toggle.
    popup->ModifyMenu(kLock, MF_BYCOMMAND | MF_STRING, kLock, AfxString(pick.lockedIsPicked ? 3601 : 3600).GetString());
  } else if (pick.kind != PICK_NONE) {
    // For a picked object that cannot be locked, the item is removed. With PICK_NONE the item
    // stays, and RunObjectCommand ignores it when nothing was picked.
    popup->DeleteMenu(kLock, MF_BYCOMMAND);
  }
  // The first separator becomes the title line (command 0).
  popup->ModifyMenu(0, MF_BYCOMMAND | MF_STRING, 0, title.GetString());
  // RunObjectMenu ignores this return value and uses only the filled menu.
  return title;
}

void CNuvarine2View::RunObjectMenu(const PickResult& pick) {
  // Stays 0 when no popup was loaded. That case then goes through the dismissal path below.
  UINT command = 0;
  {
    // The menu lives only inside this block, so it is released before any command below opens its
    // own dialog.
    CMenu menu;
    BuildObjectMenu(pick, menu);
    if (CMenu* popup = menu.GetSubMenu(0)) {
      POINT cursor{};
      GetCursorPos(&cursor);
      // With TPM_RETURNCMD the chosen command is returned here instead of being posted as
      // WM_COMMAND. TPM_NONOTIFY keeps the menu from sending notification messages to the view
      // while it is tracked.
      command = popup->TrackPopupMenu(TPM_NONOTIFY | TPM_RETURNCMD, cursor.x, cursor.y, this);
    }
  }
  if (command == 0) {
    // Dismissed (or the title chosen): the next mouse move must not drag the view.
    m_skipNextMouseMove = true;
    return;
  }
  // The target is set before the command runs, because Follow and Center read
  // m_targetRightAscension, m_targetDeclination and m_targetAzimuth and m_targetAltitude.
  SetTargetFromPick(pick);
  RunObjectCommand(command, pick);
}

// ---- Target and commands ---------------------------------------------------------------------------------

void CNuvarine2View::SetTargetFromPick(const PickResult& pick) {
  // For catalogue coordinates stored at J2000: they are precessed to the current epoch first, then
  // turned into azimuth and altitude with the current local sidereal time. The target is always
  // marked.
  auto fromJ2000 = [this](double ra, double dec) {
    PrecessFromJ2000(ra, dec);
    m_targetRightAscension = ra;
    m_targetDeclination = dec;
    EquatorialToHorizontal(m_targetAzimuth, m_targetAltitude, m_localSiderealTime, ra, dec);
    m_targetMarked = true;
  };
  // For records that already hold both equatorial and horizontal places: the values are copied as
  // they are. Each case decides for itself whether to mark the target.
  auto fromRecord = [this](double ra, double dec, double az, double alt) {
    m_targetRightAscension = ra;
    m_targetDeclination = dec;
    m_targetAzimuth = az;
    m_targetAltitude = alt;
  };
  switch (pick.kind) {
    case PICK_DEEP_SKY:
      if (g_deepSkyObjects && ValidIndex(pick.deepSkyIndex, g_deepSkyCount))
        fromJ2000(g_deepSkyObjects[pick.deepSkyIndex].rightAscension, g_deepSkyObjects[pick.deepSkyIndex].declination);
      break;
    case PICK_BODY:
      if (ValidIndex(pick.bodyIndex, kBodyCount)) {
        const BodyState& b = g_bodies[pick.bodyIndex];
        fromRecord(b.rightAscension, b.declination, b.azimuth, b.altitude);
        // A body's target is marked only in planetarium mode. In 3D mode its place is still
        // stored.
        m_targetMarked = m_planetariumMode;
      }
      break;
    case PICK_STAR: {
      const int i = pick.starIndex;
      // The star catalogues are tested in a fixed order. A catalogue whose table is null, or an
      // index out of range, leaves the previous target unchanged.
      if (pick.starCatalogue == STAR_BRIGHT && g_brightStars && ValidIndex(i, g_brightStarCount))
        fromJ2000(g_brightStars[i].rightAscension, g_brightStars[i].declination);
      else if (pick.starCatalogue == STAR_SKY2000 && g_sky2000Stars && ValidIndex(i, g_sky2000StarCount))
        fromJ2000(g_sky2000Stars[i].rightAscension, g_sky2000Stars[i].declination);
      else if (pick.starCatalogue == STAR_TYCHO2 && g_tycho2Stars && ValidIndex(i, g_tycho2StarCount))
        fromJ2000(g_tycho2Stars[i].rightAscension, g_tycho2Stars[i].declination);
      else if (pick.starCatalogue == STAR_TYCHO2_PART2 && g_tycho2Part2Stars && ValidIndex(i, g_tycho2Part2StarCount))
        fromJ2000(g_tycho2Part2Stars[i].rightAscension, g_tycho2Part2Stars[i].declination);
      break;
    }
    case PICK_COMET:
      if (g_comets && ValidIndex(pick.cometIndex, g_cometCount)) {
        const CometRecord& c = g_comets[pick.cometIndex];
        fromRecord(c.rightAscension, c.declination, c.azimuth, c.altitude);
        m_targetMarked = true;
      }
      break;
    case PICK_ASTEROID:
      if (g_asteroids && ValidIndex(pick.asteroidIndex, g_asteroidCount)) {
        const AsteroidRecord& a = g_asteroids[pick.asteroidIndex];
        fromRecord(a.rightAscension, a.declination, a.azimuth, a.altitude);
        m_targetMarked = true;
      }
      break;
    case PICK_WORK_UNIT:
      // The work unit's place comes from the view's own SETI fields and not from a table, so it
      // needs no index check.
      fromRecord(m_setiStartRa, m_setiStartDec, m_setiAzimuth, m_setiAltitude);
      m_targetMarked = true;
      break;
    default: break;
  }
}

void CNuvarine2View::RunObjectCommand(UINT command, const PickResult& pick) {
  // PICK_NONE still reaches here for items that stay on the menu, such as the lock item in 3D
  // mode, so each command below checks what it needs.
  const bool picked = pick.kind != PICK_NONE;
  switch (command) {
    case kInformation:
    case kInformation3D:
      // With nothing picked there is nothing to describe.
      if (picked) ShowPickedInformation(pick);
      break;
    case kFollow:
      // Following and centring are planetarium actions. In 3D mode these commands do nothing.
      if (m_planetariumMode) FollowPickedObject(pick);
      break;
    case kCenter:
      if (m_planetariumMode) CenterOnTarget();
      break;
    case kLock:
      // The lock toggle works only in 3D mode and needs a picked object.
      if (m_planetariumMode || !picked) break;
      // Choosing the lock on the object that is already locked unlocks it (-1). Otherwise the
      // object is encoded as LockOnObject expects: a body by its index, a comet as 2000 plus its
      // index, an asteroid as 1000 plus its index. For example, asteroid 12 becomes 1012.
      if (pick.lockedIsPicked) m_lockedObject = -1;
      else if (pick.kind == PICK_BODY) LockOnObject(pick.bodyIndex);
      else if (pick.kind == PICK_COMET) LockOnObject(2000 + pick.cometIndex);
      else if (pick.kind == PICK_ASTEROID) LockOnObject(1000 + pick.asteroidIndex);
      break;
    case kAddImage:
      // Without a deep-sky candidate the index is only a default: the
      // picture of object 0 is not the user's choice.
      if (pick.distance[PICK_DEEP_SKY] < kNoCandidate) OnAddPictureForObject(pick.deepSkyIndex);
      break;
    // This passes no pick. Whatever the server call uses, the target has already been set just
    // before by SetTargetFromPick.
    case kCallDss: OnCallDssServer(); break;
    case kNotes: EditPickedNote(pick); break;
    default: break;
  }
}

void CNuvarine2View::ShowPickedInformation(const PickResult& pick) {
  // Starts as OBJECT_STAR. Every kind handled below overwrites it, and PICK_NONE returns before
  // any dialog.
  int kind = OBJECT_STAR;
  CString text;
  switch (pick.kind) {
    case PICK_DEEP_SKY:
      kind = OBJECT_DEEP_SKY;
      text = BuildDeepSkyInfoRtf(pick.deepSkyIndex);
      break;
    case PICK_BODY:
      // Bodies thinner than 0.1 are shown as spacecraft here. The find path uses -1.0 instead,
      // which keeps them as planets.
      kind = BodyObjectKind(pick.bodyIndex, 0.1);
      text = BuildBodyInfoRtf(pick.bodyIndex);
      break;
    case PICK_STAR:
      kind = OBJECT_STAR;
      // In 3D mode every star is described by the bright-star builder, whatever catalogue it came
      // from. In planetarium mode the builder matches the star's catalogue.
      if (!m_planetariumMode || pick.starCatalogue == STAR_BRIGHT) text = BuildBrightStarInfoRtf(pick.starIndex);
      else if (pick.starCatalogue == STAR_SKY2000) text = BuildSky2000StarInfoRtf(pick.starIndex);
      else if (pick.starCatalogue == STAR_TYCHO2) text = BuildNamedTychoStarInfoRtf(pick.starIndex);
      else text = BuildTychoStarInfoRtf(pick.starIndex);
      break;
    case PICK_COMET:
      kind = OBJECT_COMET;
      text = BuildCometInfoRtf(pick.cometIndex);
      break;
    case PICK_ASTEROID:
      kind = OBJECT_ASTEROID;
      text = BuildAsteroidInfoRtf(pick.asteroidIndex);
      break;
    case PICK_WORK_UNIT:
      kind = OBJECT_SETI_WORK_UNIT;
      text = BuildSetiWorkUnitInfoRtf();
      break;
    default: return;
  }
  if (m_planetariumMode) {
    CObjectInfoDialog dialog;
    dialog.m_belowHorizon = false;
    dialog.m_objectKind = kind;
    dialog.m_rtfText = text;
    RunDialog(dialog);
    // Azimuth is passed negated, as in every ResetAndRotateCamera call in this file, and altitude
    // is passed unchanged.
    if (dialog.m_center) ResetAndRotateCamera(static_cast<float>(-m_targetAzimuth), static_cast<float>(m_targetAltitude));
    // This range test relies on the declared order of the pick kinds. Kinds outside PICK_DEEP_SKY
    // to PICK_ASTEROID are not followed.
    if (dialog.m_follow && pick.kind >= PICK_DEEP_SKY && pick.kind <= PICK_ASTEROID) FollowPickedObject(pick);
    return;
  }
  CObjectInfoDialog3D dialog;
  dialog.m_objectKind = kind;
  dialog.m_rtfText = text;
  RunDialog(dialog);
  if (!dialog.m_lock) return;
  // Same unlock-or-lock toggle and encoding as the lock menu command.
  if (pick.lockedIsPicked) m_lockedObject = -1;
  else if (pick.kind == PICK_BODY) LockOnObject(pick.bodyIndex);
  else if (pick.kind == PICK_COMET) LockOnObject(2000 + pick.cometIndex);
  else if (pick.kind == PICK_ASTEROID) LockOnObject(1000 + pick.asteroidIndex);
}

void CNuvarine2View::FollowPickedObject(const PickResult& pick) {
  switch (pick.kind) {
    case PICK_DEEP_SKY:
    case PICK_STAR:
      // Stars and deep-sky objects are followed by fixed equatorial coordinates copied from the
      // target. SetTargetFromPick must therefore have run first, or an older target is followed.
      m_followRightAscension = m_targetRightAscension;
      m_followDeclination = m_targetDeclination;
      m_lockedObject = -1;
      m_telescopeFollowTarget = true;
      break;
    // Moving objects are followed through the locked-object code instead, and telescope following
    // is left as it was.
    case PICK_BODY: m_lockedObject = pick.bodyIndex; break;
    case PICK_COMET: m_lockedObject = 2000 + pick.cometIndex; break;
    case PICK_ASTEROID: m_lockedObject = 1000 + pick.asteroidIndex; break;
    default: break;
  }
}

void CNuvarine2View::CenterOnTarget() {
  // Centring drops any lock and any following first, so the view stays where it is turned.
  m_lockedObject = -1;
  m_telescopeFollowTarget = false;
  // Only a target at or above the horizon turns the camera. Below the horizon the lock and follow
  // are cleared but the view does not move.
  if (m_targetAltitude >= 0.0)
    ResetAndRotateCamera(static_cast<float>(-m_targetAzimuth), static_cast<float>(m_targetAltitude));
}

void CNuvarine2View::EditPickedNote(const PickResult& pick) {
  // Stars outside the bright-star table are keyed by what identifies them
  // in their catalogue, never by their slot in the tile arrays.
  int category = -1;
  CString key;
  switch (pick.kind) {
    // The comma operator assigns the category before ObjectNoteKey is evaluated, so the key is
    // built with the new category.
    case PICK_DEEP_SKY: category = NOTE_DEEP_SKY, key = ObjectNoteKey(category, pick.deepSkyIndex); break;
    case PICK_BODY: category = NOTE_PLANETS, key = ObjectNoteKey(category, pick.bodyIndex); break;
    case PICK_STAR:
      category = NOTE_STARS;
      if (!m_planetariumMode || pick.starCatalogue == STAR_BRIGHT) key = ObjectNoteKey(category, pick.starIndex);
      else if (pick.starCatalogue == STAR_SKY2000) key = Sky2000NoteKey(pick.starIndex);
      else key = Tycho2NoteKey(pick.starCatalogue == STAR_TYCHO2 ? 1 : 2, pick.starIndex);
      break;
    case PICK_COMET: category = NOTE_COMETS, key = ObjectNoteKey(category, pick.cometIndex); break;
    case PICK_ASTEROID: category = NOTE_ASTEROIDS, key = ObjectNoteKey(category, pick.asteroidIndex); break;
    // There is only one work unit, so its key always uses index 0.
    case PICK_WORK_UNIT: category = NOTE_SETI, key = ObjectNoteKey(category, 0); break;
    default: break;
  }
  Notes dialog;
  // Existing note text is loaded into the dialog only for a known category. With PICK_NONE the
  // dialog opens empty.
  if (category >= 0) AppendObjectNoteByKey(m_installFolder, category, key, dialog.m_text, false);
  // Saving happens only when OK was pressed and a category is known. A failed save ends here with
  // no further message.
  if (RunDialog(dialog) != IDOK || category < 0 || !SaveObjectNoteByKey(category, key, dialog.m_text)) return;
  // The note was kept with "?" for what the file cannot hold: said, never silent.
  if (!dialog.m_charactersNotKept.IsEmpty())
    ::MessageBox(GetSafeHwnd(), dialog.m_charactersNotKept.GetString(), "Nuvarine 2.0", MB_OK | MB_ICONWARNING);
}

void CNuvarine2View::LockOnObject(int n) {
  // The look direction starts at the screen centre's sky direction.
  float latitude = 0.0f, longitude = 0.0f;
  // The screen centre is half the back-buffer size, so the look direction starts from where the
  // camera points now.
  ScreenToSky(static_cast<int>(m_halfBackBufferWidth), static_cast<int>(m_halfBackBufferHeight), latitude, longitude);
  m_flightLookDirection = SkyToScenePoint(false, latitude, longitude, 1.0f);
  // The flight target and the lock hold the same encoded number. Below kBodyCount it is a body,
  // 1000 to 1999 is an asteroid, and 2000 or more is a comet.
  m_flightTargetBody = n;
  m_lockedObject = n;
  Vector3d position{};
  // When no table matches the number, the position stays at the origin, and the direction below
  // points from the camera toward the origin.
  if (n >= 0 && n < kBodyCount) position = g_bodies[n].position;
  else if (n >= 1000 && n < 2000 && g_asteroids && ValidIndex(n - 1000, g_asteroidCount)) position = g_asteroids[n - 1000].position;
  else if (n >= 2000 && g_comets && ValidIndex(n - 2000, g_cometCount)) position = g_comets[n - 2000].position;
  D3DXVECTOR3 v(static_cast<float>(position.x - m_cameraPosition.x), static_cast<float>(position.y - m_cameraPosition.y),
                static_cast<float>(position.z - m_cameraPosition.z));
  D3DXVec3Normalize(&v, &v);
  const float halfPi = 1.5707964f;
  // pi/2 minus acos of the dot product is the signed angle between the direction and the plane at
  // right angles to the axis. A direction along m_cameraUp gives pi/2, and one at right angles to
  // it gives 0. The clamp keeps rounding just beyond ±1 out of acos's domain.
  m_centeringAngle2 = halfPi - std::acos(std::clamp(D3DXVec3Dot(&v, &m_cameraUp), -1.0f, 1.0f));
  m_centeringAngle1 = halfPi - std::acos(std::clamp(D3DXVec3Dot(&v, &m_cameraSide), -1.0f, 1.0f));
}

// ---- Find -------------------------------------------------------------------------------------------------

void CNuvarine2View::OnFindObject() {
  // Following and the lock are cleared before the dialog opens. They stay cleared even if the find
  // is cancelled.
  m_telescopeFollowTarget = false;
  m_lockedObject = -1;
  NouvRecherche dialog;
  // Null star names are handed to the dialog as empty text.
  for (int i = 0; i < kStarNameCount; ++i) dialog.m_starNames[i] = g_starNames[i].name ? g_starNames[i].name : "";
  std::vector<CString> comets, asteroids;
  for (int i = 0; g_comets && i < g_cometCount; ++i) comets.emplace_back(g_comets[i].name);
  for (int i = 0; g_asteroids && i < g_asteroidCount; ++i) asteroids.emplace_back(g_asteroids[i].name);
  // The dialog gets raw pointers into these local vectors. They stay valid only until this
  // function returns, and OnFindObjectFromDialog runs before that.
  dialog.m_cometNames = comets.data();
  dialog.m_cometCount = static_cast<int>(comets.size());
  dialog.m_asteroidNames = asteroids.data();
  dialog.m_asteroidCount = static_cast<int>(asteroids.size());
  dialog.m_page = m_lastFindPage;
  if (RunDialog(dialog) != IDOK) return;
  OnFindObjectFromDialog(dialog);
}

void CNuvarine2View::ReleaseStarTiles() {
  // The counts are zeroed together with the tile slot tables, so nothing reads tile stars that are
  // no longer loaded.
  g_sky2000StarCount = 0;
  g_tycho2StarCount = 0;
  g_tycho2Part2StarCount = 0;
  std::fill(std::begin(m_sky2000TileSlots), std::end(m_sky2000TileSlots), 0);
  std::fill(std::begin(m_tycho2TileSlots), std::end(m_tycho2TileSlots), 0);
}

namespace {

// Shows a found comet or asteroid in its displayed list, which holds at
// most kMaxDisplayedObjects - 1 entries (a full list is left as it is).
void AddToDisplayedList(int index, const char* name, int* indices, CString* names, int& count) {
  // Brings an out-of-range count back into [0, kMaxDisplayedObjects - 1] before it is used as a
  // bound.
  count = std::clamp(count, 0, kMaxDisplayedObjects - 1);
  // An object that is already listed is not added twice.
  for (int j = 0; j < count; ++j)
    if (indices[j] == index) return;
  // A full list stays unchanged. For example, with kMaxDisplayedObjects of 10, a count of 9
  // returns here and the found object is not added.
  if (count >= kMaxDisplayedObjects - 1) return;
  indices[count] = index;
  names[count] = name;
  ++count;
}

}  // namespace

void CNuvarine2View::OnFindObjectFromDialog(NouvRecherche& dialog) {
  m_lastFindPage = dialog.m_page;
  // The time context is refreshed before searching, so the sidereal time and places used below
  // belong to the present instant.
  UpdateTimeContext();
  FindQuery query;
  query.symbol = dialog.m_symbol;
  query.constellation = dialog.m_constellation;
  query.starName = dialog.m_starName;
  query.hdNumber = dialog.m_hdNumber;
  query.saoNumber = dialog.m_saoNumber;
  query.objectName = dialog.m_objectName;
  query.planet = dialog.m_planet;
  query.comet = dialog.m_comet;
  query.asteroid = dialog.m_asteroid;
  query.constellationName = dialog.m_constellationName;
  FindContext context;
  context.planetarium = m_planetariumMode;
  context.showSetiWorkUnits = m_showSetiWorkUnits;
  context.useSky2000 = m_useSky2000;
  context.installFolder = m_installFolder;
  context.bodyNames = g_bodyNames;
  context.bodyNameCount = kBodyNameCount;
  const FindResult found = FindObject(*this, query, context);

  // A found comet is added to the displayed comets. If comets were hidden, they are shown and
  // positions are recomputed once; when comets were already shown, no recomputation runs.
  if (found.kind == FOUND_COMET && g_comets) {
    AddToDisplayedList(found.index, g_comets[found.index].name, g_displayedCometIndices, g_displayedCometNames,
                       g_displayedCometCount);
    if (!m_showComets) {
      m_showComets = true;
      UpdateSkyPositions();
    }
  }
  if (found.kind == FOUND_ASTEROID && g_asteroids) {
    AddToDisplayedList(found.index, g_asteroids[found.index].name, g_displayedAsteroidIndices,
                       g_displayedAsteroidNames, g_displayedAsteroidCount);
    if (!m_showAsteroids) {
      m_showAsteroids = true;
      UpdateSkyPositions();
    }
  }

  if (found.kind == FOUND_NONE) {
    // Tiles scanned by a search that found nothing are released before the message is shown.
    if (found.sky2000TilesScanned) ReleaseStarTiles();
    ::MessageBox(GetSafeHwnd(), AfxString(1039).GetString(), kFindCaption, MB_OK);
    return;
  }
  if (found.kind == FOUND_CONSTELLATION) {
    // A constellation has no information dialog. The view only turns to it when it is at or above
    // the horizon.
    const ConstellationEntry& c = g_constellations[found.index];
    double azimuth = 0.0, altitude = 0.0;
    EquatorialToHorizontal(azimuth, altitude, m_localSiderealTime, c.rightAscension, c.declination);
    if (altitude >= 0.0) {
      m_targetRightAscension = c.rightAscension;
      m_targetDeclination = c.declination;
      m_targetAzimuth = azimuth;
      m_targetAltitude = altitude;
      m_targetMarked = true;
      ResetAndRotateCamera(static_cast<float>(-azimuth), static_cast<float>(altitude));
    } else {
      ::MessageBox(GetSafeHwnd(), AfxString(1036).GetString(), kFindCaption, MB_OK);
    }
    return;
  }
  if (m_planetariumMode) ShowFoundObject(found);
  else ShowFoundObject3D(found);
  // Tiles are released only after the result has been shown, because ShowFoundObject reads a
  // SKY2000 star from those tiles.
  if (found.sky2000TilesScanned) ReleaseStarTiles();
}

void CNuvarine2View::ShowFoundObject(const FindResult& found) {
  const int i = found.index;
  double ra = 0.0, dec = 0.0, azimuth = 0.0, altitude = 0.0;
  int kind = OBJECT_STAR;
  CString text;
  // Recomputes azimuth and altitude from the current ra and dec with the current sidereal time.
  auto horizontal = [&] { EquatorialToHorizontal(azimuth, altitude, m_localSiderealTime, ra, dec); };
  // Catalogue J2000 coordinates are precessed to the current epoch before the horizontal place is
  // worked out.
  auto j2000 = [&](double r, double d) {
    ra = r, dec = d;
    PrecessFromJ2000(ra, dec);
    horizontal();
  };
  switch (found.kind) {
    case FOUND_BRIGHT_STAR:
      j2000(g_brightStars[i].rightAscension, g_brightStars[i].declination);
      text = BuildBrightStarInfoRtf(i);
      break;
    case FOUND_SKY2000_STAR:
      j2000(g_sky2000Stars[i].rightAscension, g_sky2000Stars[i].declination);
      text = BuildSky2000StarInfoRtf(i);
      break;
    case FOUND_DEEP_SKY:
      j2000(g_deepSkyObjects[i].rightAscension, g_deepSkyObjects[i].declination);
      kind = OBJECT_DEEP_SKY;
      text = BuildDeepSkyInfoRtf(i);
      break;
    case FOUND_COMET:
      // Comet and asteroid records are already of date, so only their horizontal place is
      // recomputed.
      ra = g_comets[i].rightAscension, dec = g_comets[i].declination;
      horizontal();
      kind = OBJECT_COMET;
      text = BuildCometInfoRtf(i);
      break;
    case FOUND_ASTEROID:
      ra = g_asteroids[i].rightAscension, dec = g_asteroids[i].declination;
      horizontal();
      kind = OBJECT_ASTEROID;
      text = BuildAsteroidInfoRtf(i);
      break;
    case FOUND_WORK_UNIT:
      ra = m_setiStartRa, dec = m_setiStartDec;
      horizontal();
      kind = OBJECT_SETI_WORK_UNIT;
      text = BuildSetiWorkUnitInfoRtf();
      break;
    case FOUND_PLANET: {
      const BodyState& b = g_bodies[i];
      // Planets take their stored horizontal place unchanged. Their kind uses -1.0, so any
      // non-negative diameter stays a planet.
      ra = b.rightAscension, dec = b.declination, azimuth = b.azimuth, altitude = b.altitude;
      kind = BodyObjectKind(i, -1.0);
      text = BuildBodyInfoRtf(i);
      break;
    }
    default: return;
  }
  // Only a found object at or above the horizon becomes the target and turns the view. A found
  // planet is also locked.
  if (altitude >= 0.0) {
    m_targetRightAscension = ra;
    m_targetDeclination = dec;
    m_targetAzimuth = azimuth;
    m_targetAltitude = altitude;
    m_targetMarked = true;
    if (found.kind == FOUND_PLANET) m_lockedObject = i;
    ResetAndRotateCamera(static_cast<float>(-azimuth), static_cast<float>(altitude));
  } else {
    ::MessageBox(GetSafeHwnd(), AfxString(1037).GetString(), kFindCaption, MB_OK);
  }
  CObjectInfoDialog dialog;
  dialog.m_objectKind = kind;
  dialog.m_rtfText = text;
  // For an object below the horizon the message has already been shown, and the dialog is still
  // opened, flagged as below the horizon.
  dialog.m_belowHorizon = altitude < 0.0;
  RunDialog(dialog);
  // Declining to follow clears any following and any lock, including the planet lock set just
  // above.
  if (!dialog.m_follow) {
    m_telescopeFollowTarget = false;
    m_lockedObject = -1;
    return;
  }
  m_followRightAscension = m_targetRightAscension;
  m_followDeclination = m_targetDeclination;
  // The follow coordinates come from the target. Comets and asteroids are additionally locked with
  // the 2000 and 1000 offsets.
  if (found.kind == FOUND_COMET) m_lockedObject = 2000 + i;
  if (found.kind == FOUND_ASTEROID) m_lockedObject = 1000 + i;
  m_telescopeFollowTarget = true;
  EquatorialToHorizontal(m_followAzimuth, m_followAltitude, m_localSiderealTime, m_followRightAscension,
                         m_followDeclination);
  // Following starts only while the followed place is at or above the horizon. Otherwise both
  // following and the lock are undone and the user is told.
  if (m_followAltitude >= 0.0) {
    ResetAndRotateCamera(static_cast<float>(-m_followAzimuth), static_cast<float>(m_followAltitude));
  } else {
    m_telescopeFollowTarget = false;
    m_lockedObject = -1;
    ::MessageBox(GetSafeHwnd(), AfxString(1038).GetString(), kFindCaption, MB_OK);
  }
}

void CNuvarine2View::ShowFoundObject3D(const FindResult& found) {
  const int i = found.index;
  // The work unit is shown with the planetarium dialog even in 3D mode, and nothing is locked.
  if (found.kind == FOUND_WORK_UNIT) {
    CObjectInfoDialog dialog;
    dialog.m_belowHorizon = false;
    dialog.m_objectKind = OBJECT_SETI_WORK_UNIT;
    dialog.m_rtfText = BuildSetiWorkUnitInfoRtf();
    RunDialog(dialog);
    return;
  }
  CObjectInfoDialog3D dialog;
  switch (found.kind) {
    case FOUND_BRIGHT_STAR:
      dialog.m_objectKind = OBJECT_STAR;
      dialog.m_rtfText = BuildBrightStarInfoRtf(i);
      break;
    case FOUND_DEEP_SKY:
      dialog.m_objectKind = OBJECT_DEEP_SKY;
      dialog.m_rtfText = BuildDeepSkyInfoRtf(i);
      break;
    case FOUND_COMET:
      dialog.m_objectKind = OBJECT_COMET;
      dialog.m_rtfText = BuildCometInfoRtf(i);
      break;
    case FOUND_ASTEROID:
      dialog.m_objectKind = OBJECT_ASTEROID;
      dialog.m_rtfText = BuildAsteroidInfoRtf(i);
      break;
    case FOUND_PLANET:
      dialog.m_objectKind = BodyObjectKind(i, -1.0);
      dialog.m_rtfText = BuildBodyInfoRtf(i);
      break;
    default: return;  // the tile steps do not run in this mode
  }
  RunDialog(dialog);
  if (!dialog.m_lock) return;
  // Comets and asteroids set the flight target and the lock directly, so the centring angles that
  // LockOnObject computes are not refreshed for them. Planets go through LockOnObject.
  if (found.kind == FOUND_COMET) m_flightTargetBody = m_lockedObject = 2000 + i;
  if (found.kind == FOUND_ASTEROID) m_flightTargetBody = m_lockedObject = 1000 + i;
  if (found.kind == FOUND_PLANET) LockOnObject(i);
}

// ---- Body commands ---------------------------------------------------------------------------------------

void CNuvarine2View::ShowBodyInformation(int body, int kind) {
  // An out-of-range body returns here. The 3D variant depends on this check, because it indexes
  // g_bodies without its own check.
  if (m_suppressObjectInfo || !ValidIndex(body, kBodyCount)) return;
  if (!m_planetariumMode) return ShowBodyInformation3D(body, kind);
  CObjectInfoDialog dialog;
  dialog.m_belowHorizon = false;
  dialog.m_objectKind = kind;
  if (body == kBodyMoon) dialog.m_objectKind = OBJECT_MOON;
  if (body == kBodySun) dialog.m_objectKind = OBJECT_SUN;
  const BodyState& b = g_bodies[body];
  // A diameter below 1.0 makes the body a spacecraft. This overrides the Moon and Sun kinds set
  // just above.
  if (b.diameter >= 1.0) {
    dialog.m_rtfText = BuildBodyInfoRtf(body);
  } else {
    dialog.m_objectKind = OBJECT_SPACECRAFT;
    dialog.m_rtfText = BuildSpacecraftInfoRtf(body);
  }
  // Elements too far from the instant: no place to mark, to turn to or to
  // call below the horizon; the text says why.
  if (SatelliteElementsOutOfDate(body)) {
    RunDialog(dialog);
    return;
  }
  // The target is set and marked before the dialog, so it is already in place while the dialog is
  // open. Earth never becomes a target here and always gets the below-horizon message.
  if (b.altitude > 0.0 && body != kBodyEarth) {
    m_targetAzimuth = b.azimuth;
    m_targetAltitude = b.altitude;
    m_targetRightAscension = b.rightAscension;
    m_targetDeclination = b.declination;
    m_targetMarked = true;
    // Anything but OK leaves the target marked without turning the view.
    if (RunDialog(dialog) != IDOK) return;
    ResetAndRotateCamera(static_cast<float>(-m_targetAzimuth), static_cast<float>(m_targetAltitude));
    if (dialog.m_follow) m_lockedObject = body;
    if (dialog.m_center)
      ResetAndRotateCamera(static_cast<float>(-m_targetAzimuth), static_cast<float>(m_targetAltitude));
    return;
  }
  ::MessageBox(GetSafeHwnd(), AfxString(1037).GetString(), "Nuvarine 2", MB_OK);
  RunDialog(dialog);
}

void CNuvarine2View::ShowBodyInformation3D(int body, int kind) {
  CObjectInfoDialog3D dialog;
  dialog.m_objectKind = kind;
  if (body == kBodyMoon) dialog.m_objectKind = OBJECT_MOON;
  if (body == kBodySun) dialog.m_objectKind = OBJECT_SUN;
  const BodyState& b = g_bodies[body];
  if (b.diameter >= 1.0) {
    dialog.m_rtfText = BuildBodyInfoRtf(body);
  } else {
    dialog.m_objectKind = OBJECT_SPACECRAFT;
    dialog.m_rtfText = BuildSpacecraftInfoRtf(body);
  }
  if (SatelliteElementsOutOfDate(body)) {
    RunDialog(dialog);
    return;
  }
  // In 3D mode the body is locked and targeted before the dialog, with no horizon test.
  // m_targetMarked is left as it was.
  m_lockedObject = body;
  m_targetAzimuth = b.azimuth;
  m_targetAltitude = b.altitude;
  m_targetRightAscension = b.rightAscension;
  m_targetDeclination = b.declination;
  RunDialog(dialog);
}

void CNuvarine2View::OnWorkUnitInfo() {
  // In 3D mode the work unit becomes the marked target without a horizon test.
  if (!m_planetariumMode) {
    CObjectInfoDialog3D dialog;
    dialog.m_objectKind = OBJECT_SETI_WORK_UNIT;
    dialog.m_rtfText = BuildSetiWorkUnitInfoRtf();
    m_targetAzimuth = m_setiAzimuth;
    m_targetAltitude = m_setiAltitude;
    m_targetRightAscension = m_setiStartRa;
    m_targetDeclination = m_setiStartDec;
    m_targetMarked = true;
    RunDialog(dialog);
    return;
  }
  CObjectInfoDialog dialog;
  dialog.m_belowHorizon = false;
  dialog.m_objectKind = OBJECT_SETI_WORK_UNIT;
  dialog.m_rtfText = BuildSetiWorkUnitInfoRtf();
  // The planetarium needs an altitude strictly above 0. A work unit exactly on the horizon gets
  // the below-horizon message.
  if (m_setiAltitude > 0.0) {
    m_targetAzimuth = m_setiAzimuth;
    m_targetAltitude = m_setiAltitude;
    m_targetRightAscension = m_setiStartRa;
    m_targetDeclination = m_setiStartDec;
    m_targetMarked = true;
    if (RunDialog(dialog) != IDOK) return;
    ResetAndRotateCamera(static_cast<float>(-m_targetAzimuth), static_cast<float>(m_targetAltitude));
    if (dialog.m_center)
      ResetAndRotateCamera(static_cast<float>(-m_targetAzimuth), static_cast<float>(m_targetAltitude));
    return;
  }
  ::MessageBox(GetSafeHwnd(), AfxString(1037).GetString(), "Nuvarine 2", MB_OK);
  RunDialog(dialog);
}

void CNuvarine2View::OnInfoEarth() {
  // In 3D mode the view goes to Earth before its information is shown.
  if (!m_planetariumMode) GoToBody(kBodyEarth, 0.0);
  // The mode switch runs this twice with the counter at 0: no dialog then.
  if (m_frameCounter > 10) ShowBodyInformation(kBodyEarth, OBJECT_PLANET);
}

void CNuvarine2View::OnAddPictureForObject(int deepSkyIndex) {
  AjouterImage* window = m_pAddPictureDialog;
  // Needs the modeless picture window and a valid deep-sky index. Otherwise the lock and following
  // are left untouched.
  if (!window || !g_deepSkyObjects || !ValidIndex(deepSkyIndex, g_deepSkyCount)) return;
  m_lockedObject = -1;
  m_telescopeFollowTarget = false;
  int i = 0;
  // Scans the picture table until it finds this object's entry, or the first entry numbered -1,
  // which ends the used part of the table.
  while (i < kDeepSkyPictureLimit && g_deepSkyPictures[i].objectNumber != deepSkyIndex &&
         g_deepSkyPictures[i].objectNumber != -1)
    ++i;
  const DeepSkyPicture& entry = g_deepSkyPictures[i];
  // An existing entry loads its file and its scale, offset and rotation corrections into the
  // window.
  if (entry.objectNumber == deepSkyIndex) {
    // The stored picture as this file system names it: the path edit shows
    // it, and while it is left as proposed the preview and OK take this
    // file, whatever letters of the install folder the shown text lost. An
    // entry without a file name has no picture to show.
    window->m_currentPath.Empty();
    window->m_currentFile.clear();
    if (!entry.fileName.IsEmpty()) {
      window->m_currentFile =
          ResolveSystemPath(m_installFolder.c_str(), std::string("textures\\CP\\") + entry.fileName.c_str());
      window->m_currentPath = ShownPath(window->m_currentFile);
    }
    window->m_scale = entry.scale;
    window->m_raCorrection = entry.raOffset;
    window->m_decCorrection = entry.decOffset;
    window->m_rotation = entry.rotation;
  } else {
    // A new picture starts from the plain values.
    window->m_currentPath.Empty();
    window->m_currentFile.clear();
    window->m_scale = 1.0f;
    window->m_raCorrection = 0.0f;
    window->m_decCorrection = 0.0f;
    window->m_rotation = 0.0f;
  }
  // The window's fields are all set before LoadEditFields copies them into its controls.
  window->LoadEditFields();
  // Records which object the window is editing, since the window stays open after this function
  // returns.
  m_pictureTargetObject = deepSkyIndex;
  window->ShowWindow(SW_SHOWNORMAL);
}

void CNuvarine2View::MapObjectCommands() {
  struct BodyCommand {
    UINT command;
    int body;
    // Cleared with memset over the whole of g_trajectory before the satellite is shown.
    bool satellite;  // empties the loaded trajectory first
  };
  // Each row links a menu command to a body index. More than one command can lead to the same
  // body; for example 183 and 32799 both show body 5.
  static const BodyCommand kCommands[] = {
      {32805, 0, false},    {32796, 1, false},    {32797, 2, false},    {32798, 4, false},    {183, 5, false},
      {32799, 5, false},    {193, 6, false},      {204, 7, false},      {210, 8, false},      {214, 9, false},
      {32804, 10, false},   {154, 11, true},      {155, 12, true},      {182, 13, false},     {184, 14, false},
      {185, 15, false},     {186, 16, false},     {189, 18, false},     {191, 19, false},     {192, 20, false},
      {194, 21, false},     {195, 22, false},     {1225, 23, false},    {197, 24, false},     {198, 25, false},
      {199, 26, false},     {202, 27, false},     {203, 28, false},     {205, 29, false},     {206, 30, false},
      {207, 31, false},     {208, 32, false},     {209, 33, false},     {211, 34, false},     {212, 35, false},
      {213, 36, false},     {215, 37, false},     {306, 44, false},     {42791, 49, true},    {42792, 50, true},
      {42793, 51, true},    {42794, 52, true},    {42795, 53, true},    {42796, 54, true},    {42797, 55, true},
      {42798, 56, true},    {10001, 59, true},    {10002, 60, true},    {10007, 61, true},    {10008, 62, true},
      {10009, 63, true},    {10010, 64, true},    {10006, 65, true},    {10003, 66, true},    {10011, 67, true},
      {10012, 68, true},    {10013, 69, true},    {10005, 70, true},
  };
  for (const BodyCommand& c : kCommands)
    MapCommand(c.command, [this, c] {
      if (c.satellite) std::memset(static_cast<void*>(g_trajectory), 0, sizeof g_trajectory);
      // A satellite without a place is not gone to: its text says why.
      if (!m_planetariumMode && !SatelliteElementsOutOfDate(c.body)) GoToBody(c.body, 0.0);
      ShowBodyInformation(c.body, OBJECT_PLANET);
    });
  // Earth has its own handler because of its go-to and frame-counter rules in OnInfoEarth.
  MapCommand(134, [this] { OnInfoEarth(); });
  MapCommand(32783, [this] { OnWorkUnitInfo(); });
  MapCommand(32813, [this] { OnFindObject(); });
}
