// The view's information texts and notes: the texts are built from the view's
// sky model, name tables and camera; a note that cannot be saved is reported.
#include "InfoTexts.h"
#include "Notes.h"
#include "Nuvarine2View.h"
#include "PathText.h"
#include "ProcessObjects.h"
#include "UiDefs.h"

namespace {

// Each call below builds a fresh builder from the shared name tables, this view and the camera
// position as it stands at that moment; the builder is not kept between calls.
CInfoTextBuilder Builder(CNuvarine2View& view) {
  InfoNameTables names;
  names.bodyNames = g_bodyNames;
  names.bodyNameCount = kBodyNameCount;
  names.monthNames = g_monthNames;
  names.greekLetters = g_greekLetterNames;
  return CInfoTextBuilder(view, names, view.m_cameraPosition);
}

}  // namespace

// The index or body number goes unchanged to the builder method of the same name, and its text is
// returned as it comes.
CString CNuvarine2View::BuildBodyInfoRtf(int body) { return Builder(*this).BuildBodyInfoRtf(body); }
CString CNuvarine2View::BuildCometInfoRtf(int index) { return Builder(*this).BuildCometInfoRtf(index); }
CString CNuvarine2View::BuildAsteroidInfoRtf(int index) { return Builder(*this).BuildAsteroidInfoRtf(index); }
CString CNuvarine2View::BuildDeepSkyInfoRtf(int index) { return Builder(*this).BuildDeepSkyInfoRtf(index); }
CString CNuvarine2View::BuildBrightStarInfoRtf(int index) { return Builder(*this).BuildBrightStarInfoRtf(index); }
CString CNuvarine2View::BuildSetiWorkUnitInfoRtf() { return Builder(*this).BuildSetiWorkUnitInfoRtf(); }
CString CNuvarine2View::BuildTychoStarInfoRtf(int index) { return Builder(*this).BuildTychoStarInfoRtf(index); }
CString CNuvarine2View::BuildNamedTychoStarInfoRtf(int index) {
  return Builder(*this).BuildNamedTychoStarInfoRtf(index);
}
CString CNuvarine2View::BuildSky2000StarInfoRtf(int index) { return Builder(*this).BuildSky2000StarInfoRtf(index); }
CString CNuvarine2View::BuildSpacecraftInfoRtf(int body) { return Builder(*this).BuildSpacecraftInfoRtf(body); }

// Returns true when the notes module saved the note. Otherwise the notes file's path and the
// problem the module reported are shown in a box owned by this view, and false is returned.
bool CNuvarine2View::SaveObjectNoteByKey(int category, const CString& key, const CString& text) {
  CString problem;
  if (::SaveObjectNoteByKey(m_installFolder, category, key, text, &problem)) return true;
  const CString message =
      CString("The note could not be saved in the file:\r\n") + ShownPath(NotesFilePath(m_installFolder)) + "\r\n" + ShownText(problem);
  ::MessageBox(GetSafeHwnd(), message.GetString(), "Nuvarine 2.0", MB_OK);
  return false;
}

// A numbered object is turned into its note key and saved through the key form, so both forms
// report a failed save the same way.
bool CNuvarine2View::SaveObjectNote(int category, int objectNumber, const CString& text) {
  return SaveObjectNoteByKey(category, ObjectNoteKey(category, objectNumber), text);
}
