/*
 * Runs the add-a-picture window. Each OnInitDialog binds the path field, the browse button, the
 * four spin controls and the two buttons to handlers, and the binding is made once per object.
 * LoadEditFields seeds the m_edit* copies from the stored values at each opening. The handlers
 * change only those copies and push them back to the controls with UpdateData(FALSE). OK and
 * Cancel just raise flags, which the owner reads and clears. DoDataExchange keeps a refused path
 * in the field exactly as it was typed until another path replaces it.
 */
#include "AjouterImage.h"

#include "PathText.h"

namespace {

constexpr int IDC_PATH = 1020;
constexpr int IDC_BROWSE = 1007;
constexpr int IDC_SCALE = 1025;
constexpr int IDC_SCALE_SPIN = 1026;
constexpr int IDC_RA_CORRECTION = 1022;
constexpr int IDC_RA_SPIN = 1027;
constexpr int IDC_DEC_CORRECTION = 1040;
constexpr int IDC_DEC_SPIN = 1028;
constexpr int IDC_ROTATION = 1023;
constexpr int IDC_ROTATION_SPIN = 1029;
constexpr int IDC_PICTURE_OK = 1063;
constexpr int IDC_PICTURE_CANCEL = 1065;
constexpr int IDC_PICTURE_PROBLEM = 1041;

}  // namespace

void AjouterImage::MapHandlers() {
  // The flag limits the mapping to the first initialisation, so a later OnInitDialog on the same
  // object maps nothing again.
  if (m_mapped) return;
  m_mapped = true;
  MapNotify(IDC_PATH, EN_CHANGE, [this](int) { OnPathChanged(); });
  MapCommand(IDC_BROWSE, [this]() { OnBrowse(); });
  // UDN_DELTAPOS hands over the step direction as d. The step handlers act only on -1 and 1.
  MapNotify(IDC_SCALE_SPIN, UDN_DELTAPOS, [this](int d) { OnScaleStep(d); });
  MapNotify(IDC_RA_SPIN, UDN_DELTAPOS, [this](int d) { OnRaCorrectionStep(d); });
  MapNotify(IDC_DEC_SPIN, UDN_DELTAPOS, [this](int d) { OnDecCorrectionStep(d); });
  MapNotify(IDC_ROTATION_SPIN, UDN_DELTAPOS, [this](int d) { OnRotationStep(d); });
  MapCommand(IDC_PICTURE_OK, [this]() { m_okPressed = true; });
  MapCommand(IDC_PICTURE_CANCEL, [this]() { m_cancelPressed = true; });
}

BOOL AjouterImage::OnInitDialog() {
  MapHandlers();
  return CDialog::OnInitDialog();
}

void AjouterImage::DoDataExchange(CDataExchange* pDX) {
  if (pDX->m_bSaveAndValidate) {
    DDX_Text(pDX, IDC_PATH, m_path);
    // The refusal is judged from the field's UTF-8 text, because m_path holds the code-page text,
    // in which letters it cannot hold have already become '?'.
    m_pathRefusal = PathRefusal(AfxGetDlgItemUtf8(this, IDC_PATH), true);
  } else {
    // A refused name stays in the field as it was typed, not as its '?'
    // rendition; a path put in its place replaces it.
    CString shown;
    GetDlgItemText(IDC_PATH, shown);
    // With a refusal pending and the field still reading as m_path, the typed text is left alone.
    // Any other m_path, such as one set by OnBrowse, is written and clears the refusal.
    if (m_pathRefusal.empty() || shown != m_path) {
      m_pathRefusal.clear();
      DDX_Text(pDX, IDC_PATH, m_path);
    }
  }
  DDX_Text(pDX, IDC_SCALE, m_editScale);
  DDX_Text(pDX, IDC_RA_CORRECTION, m_editRaCorrection);
  DDX_Text(pDX, IDC_DEC_CORRECTION, m_editDecCorrection);
  DDX_Text(pDX, IDC_ROTATION, m_editRotation);
}

void AjouterImage::LoadEditFields() {
  m_path = m_currentPath;
  m_editScale = m_scale;
  m_editRaCorrection = m_raCorrection;
  m_editDecCorrection = m_decCorrection;
  m_editRotation = m_rotation;
  m_okPressed = false;
  m_cancelPressed = false;
  m_pictureChanged = 1;
  m_pathRefusal.clear();
  ++m_openings;
  UpdateData(FALSE);
}

std::string AjouterImage::FileOf(const CString& path) const {
  if (!m_currentFile.empty() && path == m_currentPath) return m_currentFile;
  return ResolveSystemPath("", path.c_str());
}

void AjouterImage::ShowPictureProblem(const std::string& text) {
  // Before the window exists, or once it is gone, there is no control to write to, and the text is
  // dropped.
  if (GetSafeHwnd()) SetDlgItemText(IDC_PICTURE_PROBLEM, text.c_str());
}

void AjouterImage::OnCancel() { m_cancelPressed = true; }
// The base OnOK would end the dialog. Here only the mapped IDC_PICTURE_OK command acts, and it
// only raises m_okPressed.
void AjouterImage::OnOK() {}

void AjouterImage::OnPathChanged() {
  // Reads the field first, so m_path and m_pathRefusal follow the new text.
  UpdateData(TRUE);
  m_pictureChanged = 1;
}

void AjouterImage::OnBrowse() {
  // Saves what was typed in the other fields first; otherwise the UpdateData(FALSE) at the end
  // would overwrite it.
  UpdateData(TRUE);
  CString chosen;
  if (!AfxChooseFile(TRUE, ".jpg", nullptr, "Fichier image n\xE9" "buleuses| *.jpg|", this, chosen, true)) return;
  // Picture files are named in either case ("M31.JPG" as cameras write it).
  CString lower = chosen;
  lower.MakeLower();
  // The test runs on a lowered copy, so "M31.JPG" passes. A name without ".jpg" anywhere is
  // ignored and the field keeps its text.
  if (lower.Find(".jpg") < 0) return;
  m_path = chosen;
  m_pathRefusal.clear();
  m_pictureChanged = 1;
  UpdateData(FALSE);
}

void AjouterImage::OnScaleStep(int delta) {
  // The two factors are inverses, so one step down undoes one step up: 2.0 becomes 2.02, then
  // about 2.0 again.
  if (delta == -1) m_editScale *= 1.01f;
  if (delta == 1) m_editScale *= 0.990099f;
  UpdateData(FALSE);
}

void AjouterImage::OnRaCorrectionStep(int delta) {
  // Position corrections move by 0.1 per click, against 1.0 per click for rotation.
  if (delta == -1) m_editRaCorrection += 0.1f;
  if (delta == 1) m_editRaCorrection -= 0.1f;
  UpdateData(FALSE);
}

void AjouterImage::OnDecCorrectionStep(int delta) {
  if (delta == -1) m_editDecCorrection += 0.1f;
  if (delta == 1) m_editDecCorrection -= 0.1f;
  UpdateData(FALSE);
}

void AjouterImage::OnRotationStep(int delta) {
  if (delta == -1) m_editRotation += 1.0f;
  if (delta == 1) m_editRotation -= 1.0f;
  UpdateData(FALSE);
}
