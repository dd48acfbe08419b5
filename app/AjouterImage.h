#pragma once
// The modeless add-a-picture window: the user picks a JPEG file and adjusts
// its scale, position correction and rotation; the buttons only raise flags
// that the view's frame update polls.
#include <string>

#include "Dialog.h"

class AjouterImage : public CDialog {
 public:
  enum { IDD = 238 };
  AjouterImage() : CDialog(IDD, nullptr) {}

  // Copies the stored values into the edited ones, clears the button flags,
  // marks the picture as changed and shows the values.
  void LoadEditFields();
  void DoDataExchange(CDataExchange* pDX) override;
  // Closing the window counts as Cancel: the view hides it and ends the placement.
  void OnCancel() override;
  void OnOK() override;

  // Says in the window why the picture being placed cannot be shown (empty:
  // nothing to say).
  void ShowPictureProblem(const std::string& text);

  void OnPathChanged();
  void OnBrowse();
  void OnScaleStep(int delta);
  void OnRaCorrectionStep(int delta);
  void OnDecCorrectionStep(int delta);
  void OnRotationStep(int delta);
  BOOL OnInitDialog() override;

  // The file the path field names, as the file system names it: the stored
  // picture's own path while the field still holds it as proposed (its
  // shown text may have lost letters of the install folder that code page
  // 1252 cannot hold), else the field's text resolved as a typed path.
  std::string FileOf(const CString& path) const;

  bool m_okPressed = false;
  bool m_cancelPressed = false;
  // The stored picture: shown in the path field (system text, for showing)
  // and as the file system names it (empty when the object has none).
  CString m_currentPath;
  std::string m_currentFile;
  float m_scale = 1.0f;
  float m_raCorrection = 0.0f;
  float m_decCorrection = 0.0f;
  float m_rotation = 0.0f;
  int m_pictureChanged = 0;
  CString m_path;
  // Why the path typed cannot be used (a letter that code page 1252 cannot
  // hold, which m_path shows as '?'); empty when it can. The field then
  // keeps what was typed.
  std::string m_pathRefusal;
  float m_editScale = 1.0f;
  float m_editRaCorrection = 0.0f;
  float m_editDecCorrection = 0.0f;
  float m_editRotation = 0.0f;
  // Counts the openings (LoadEditFields): an OK pressed in one does not
  // store a picture in the next.
  int m_openings = 0;

 private:
  void MapHandlers();
  bool m_mapped = false;
};
