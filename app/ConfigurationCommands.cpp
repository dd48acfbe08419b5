// File menu: open a configuration file, save the settings under a name, and
// import the first version's configuration file, each through the file
// chooser. The file formats are the settings base's.
#include "Dialog.h"
#include "Nuvarine2View.h"

namespace {

bool ChooseFile(bool open, const ConfigurationFileDialog& texts, bool english, CString& path) {
  return AfxChooseFile(open ? TRUE : FALSE, texts.defaultExtension, nullptr, texts.filter, nullptr, path, english) !=
         FALSE;
}

}  // namespace

void CNuvarine2View::OnFileOpen() {
  CString path;
  if (!ChooseFile(true, OpenDialogTexts(), m_englishUi, path)) return;
  const bool realTimeBefore = m_realTime;
  const SettingsCommandResult result = OpenConfigurationFile(path);
  if (!result.message.IsEmpty()) ::MessageBox(GetSafeHwnd(), result.message.c_str(), "Nuvarine 2.0", MB_OK);
  if (!result.done) return;
  // The file's place and time zone hold from the next frame on, and its 3D
  // settings take effect on a new device.
  TakeNewPlaceAndTime();
  CarryOnAnimationAfterLoad(realTimeBefore);
  ResetObjectsForSwitch();
}

// A running animation carries on from the instant on screen with the rate and
// time zone the file gave (else the next frame would compute the date from
// its start at the new rate and leap); real time the file turns on shows the
// clock itself.
void CNuvarine2View::CarryOnAnimationAfterLoad(bool realTimeBefore) {
  if (!m_animationRunning) return;
  if (m_realTime && !realTimeBefore) m_clockShift = 0.0;
  RestartAnimationFromShownInstant();
}

void CNuvarine2View::OnFileSaveAs() {
  CString path;
  if (!ChooseFile(false, SaveAsDialogTexts(), m_englishUi, path)) return;
  const SettingsCommandResult result = SaveConfigurationFileAs(path);
  if (!result.message.IsEmpty()) ::MessageBox(GetSafeHwnd(), result.message.c_str(), "Nuvarine 2.0", MB_OK);
}

void CNuvarine2View::OnImportConfigurationV1() {
  CString path;
  if (!ChooseFile(true, ImportV1DialogTexts(), m_englishUi, path)) return;
  const bool realTimeBefore = m_realTime;
  const SettingsCommandResult result = ImportConfigurationV1(path);
  if (!result.message.IsEmpty()) ::MessageBox(GetSafeHwnd(), result.message.c_str(), "Nuvarine 2.0", MB_OK);
  // The old file holds a place and a time zone too.
  if (!result.done) return;
  TakeNewPlaceAndTime();
  CarryOnAnimationAfterLoad(realTimeBefore);
}

void CNuvarine2View::MapConfigurationFileCommands() {
  MapCommand(57601, [this] { OnFileOpen(); });
  MapCommand(57604, [this] { OnFileSaveAs(); });
  MapCommand(230, [this] { OnImportConfigurationV1(); });
  MapCommand(32822, [this] { OnConfiguration(); });
}
