// The refreshes the frame loop runs on the computer's own date: the weekly
// offer of fresh orbital elements and the real-time cloud map. Their last
// runs are kept in the per-user registry so that the intervals count across
// runs of the program.
#include "InternetServices.h"
#include "Nuvarine2View.h"
#include "Registry.h"
#include "RunStatus.h"
#include "Schedules.h"

namespace {

void StoreRefreshDate(const char* valueName, double julianDate) {
  CRegKey key;
  if (key.Create(HKEY_CURRENT_USER, "Software\\Nuvarine2") != ERROR_SUCCESS) return;
  char text[32];
  FormatRefreshDate(text, julianDate);
  key.SetStringValue(valueName, text);
}

}  // namespace

void CNuvarine2View::RunAutomaticRefreshes(double computerJulianDate) {
  // Both open windows of their own (a question, a progress window), which
  // the main loop opens after the frame: while a dialog, a menu or a
  // download runs its own loop they wait for a frame of the main loop,
  // rather than open over it or find the download busy.
  if (AfxInsideOtherLoop()) return;
  RunElementRefresh(computerJulianDate);
  RunCloudMapRefresh(computerJulianDate);
}

void CNuvarine2View::RunElementRefresh(double jd) {
  if (!ElementPromptDue(m_autoUpdateElements, static_cast<long>(m_frameCounter), jd, m_lastElementsUpdateDate)) return;
  // Stored at once: declining postpones the question by a week, and the
  // frames drawn while it waits or is open do not ask again.
  m_lastElementsUpdateDate = jd;
  // Unattended runs have nobody to answer the question: it counts as No.
  if (RunningUnattended()) return;
  AfxCallFromMainLoop("weekly element question", [this, jd] { AskWeeklyElementUpdate(jd); }, this);
}

void CNuvarine2View::AskWeeklyElementUpdate(double jd) {
  bool disableAutomatic = false;
  if (AskElementUpdate(m_installFolder, disableAutomatic)) {
    if (m_autoUpdateComets) DownloadCometElements(true);
    if (m_autoUpdateAsteroids) DownloadAsteroidElements(true);
    if (m_autoUpdateSatellites) DownloadSatelliteElements(true);
    StoreRefreshDate("ActualisationPO", jd);
  }
  if (disableAutomatic) m_autoUpdateElements = false;
}

void CNuvarine2View::RunCloudMapRefresh(double jd) {
  if (!CloudMapDue(m_planetariumMode, m_realTimeCloudMap, m_showAtmospheres, static_cast<long>(m_frameCounter), jd,
                   m_lastCloudMapDate, m_animationRunning, m_realTime))
    return;
  // The attempt counts whatever its outcome: the next one comes three hours
  // later. The download with its progress window runs after the frame.
  m_lastCloudMapDate = jd;
  AfxCallFromMainLoop("cloud map refresh", [this, jd] { RefreshCloudMap(jd); }, this);
}

void CNuvarine2View::RefreshCloudMap(double jd) {
  DownloadCloudMap(false);
  StoreRefreshDate("ChargementNuages", jd);
  // Only a cloud texture in use is replaced by the new picture (the shipped
  // clouds stay while no map has arrived); the Earth keeps its clouds until
  // the new ones are there, and an unchanged map is not read again.
  IDirect3DTexture9** clouds = &m_bodyTextures[2];
  if (m_showAtmospheres && *clouds) {
    MarkBodyTextureReplaced(clouds);
    LoadEarthCloudTexture(true, false);
  }
}
