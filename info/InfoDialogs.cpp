/*
 * Runs the object information dialogs and the notes dialog. Each information dialog loads its
 * kind's banner and its rich text once in OnInitDialog. Its Center, Follow or Lock button only
 * records the choice in a public flag and closes through OnOK, which frees the banner, so the
 * caller reads the flags after DoModal. Notes turns m_text into edit text and, on OK, back into CR
 * LF text, and names the typed characters the notes file cannot keep.
 */
#include "InfoDialogs.h"

#include "Notes.h"
#include "Resource.h"
#include "UiDefs.h"

namespace {

constexpr int kCenterButton = 1007;
constexpr int kFollowButton = 1063;
constexpr int kPrintButton = 1066;
constexpr int kHelpButton = 1065;
constexpr int kRichEdit = 1123;
constexpr int kBanner2D = 1042;
constexpr int kBanner3D = 1041;
constexpr int kNoteEdit = 1019;

// Always replaces the owned bitmap with a new one before loading the picture of `kind`. A kind
// outside 0..8 or a failed load clears the control's picture instead.
void ShowBanner(CWnd* dialog, int control, int kind, std::unique_ptr<CBitmap>& banner) {
  banner = std::make_unique<CBitmap>();
  const UINT id = BannerBitmapOfKind(kind);
  if (!id || !banner->LoadBitmap(id)) {
    AfxSetDlgItemBitmap(dialog, control, 0);
    return;
  }
  AfxSetDlgItemBitmap(dialog, control, id);
}

CString Replaced(CString text, const char* from, const char* to) {
  text.Replace(from, to);
  return text;
}

}  // namespace

UINT BannerBitmapOfKind(int kind) {
  static const UINT kBanners[] = {IDB_BANNER_STAR,     IDB_BANNER_DEEP_SKY, IDB_BANNER_PLANET,
                                  IDB_BANNER_MOON,     IDB_BANNER_SUN,      IDB_BANNER_COMET,
                                  IDB_BANNER_ASTEROID, IDB_BANNER_WORK_UNIT, IDB_BANNER_SPACECRAFT};
  // Indexes follow the ObjectKind order, so OBJECT_COMET (5) gives IDB_BANNER_COMET, while 9 or -1
  // give 0.
  return kind >= 0 && kind <= 8 ? kBanners[kind] : 0;
}

// A screen of 96 pixels per inch gives 8 points; 120 or 144 give 10.
int InfoDialogFontPoints(int pixelsPerInchY) { return pixelsPerInchY == 96 ? 8 : 10; }

INT_PTR CObjectInfoDialog::DoModal() {
  SetTemplateFont(InfoDialogFontPoints(AfxScreenPixelsPerInchY()));
  return CDialog::DoModal();
}

INT_PTR CObjectInfoDialog3D::DoModal() {
  SetTemplateFont(InfoDialogFontPoints(AfxScreenPixelsPerInchY()));
  return CDialog::DoModal();
}

// ---- Planetarium mode -----------------------------------------------------------------

CObjectInfoDialog::CObjectInfoDialog() : CDialog(IDD_OBJECT_INFO) {
  // Center and Follow end the dialog only when the object is above the horizon. Print prints the
  // shown text, and Help forwards ID_HELP as a command.
  MapCommand(kCenterButton, [this] { OnCenter(); });
  MapCommand(kFollowButton, [this] { OnFollow(); });
  MapCommand(kPrintButton, [this] { m_richText.Print(true); });
  MapCommand(kHelpButton, [this] { OnCmdMsg(ID_HELP, nullptr); });
}

CObjectInfoDialog::~CObjectInfoDialog() = default;

void CObjectInfoDialog::DoDataExchange(CDataExchange* pDX) { DDX_Control(pDX, kRichEdit, m_richText); }

BOOL CObjectInfoDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  ShowBanner(this, kBanner2D, m_objectKind, m_pBanner);
  // Cleared here so that a dialog object shown again does not report the previous run's choice.
  m_center = false;
  m_follow = false;
  // The text is loaded once: reloading it at each repaint would throw the
  // reader back to its beginning.
  m_richText.SetRtf(m_rtfText);
  m_richText.HideCaret();
  UpdateData(FALSE);
  return TRUE;
}

void CObjectInfoDialog::OnCenter() {
  // Below the horizon the choice is refused with a message, nothing is set and the dialog stays
  // open.
  if (m_belowHorizon) {
    MessageBox(AfxString(590).GetString(), "Nuvarine 2.0", MB_OK);
    return;
  }
  m_center = true;
  OnOK();
}

void CObjectInfoDialog::OnFollow() {
  if (m_belowHorizon) {
    MessageBox(AfxString(591).GetString(), "Nuvarine 2.0", MB_OK);
    return;
  }
  m_follow = true;
  OnOK();
}

void CObjectInfoDialog::OnOK() {
  // Releases the banner bitmap before the dialog ends.
  m_pBanner.reset();
  CDialog::OnOK();
}

// ---- Solar-system mode --------------------------------------------------------------------

CObjectInfoDialog3D::CObjectInfoDialog3D() : CDialog(IDD_OBJECT_INFO_3D) {
  // Lock uses the Center button's id: it records the choice and closes, and the caller reads
  // m_lock after DoModal.
  MapCommand(kCenterButton, [this] {
    m_lock = true;
    OnOK();
  });
  MapCommand(kPrintButton, [this] { m_richText.Print(true); });
  MapCommand(kHelpButton, [this] { OnCmdMsg(ID_HELP, nullptr); });
}

CObjectInfoDialog3D::~CObjectInfoDialog3D() = default;

void CObjectInfoDialog3D::DoDataExchange(CDataExchange* pDX) { DDX_Control(pDX, kRichEdit, m_richText); }

BOOL CObjectInfoDialog3D::OnInitDialog() {
  CDialog::OnInitDialog();
  ShowBanner(this, kBanner3D, m_objectKind, m_pBanner);
  // Stars, deep-sky objects and the work unit have no place to fly to.
  if (m_objectKind == OBJECT_STAR || m_objectKind == OBJECT_DEEP_SKY || m_objectKind == OBJECT_SETI_WORK_UNIT)
    if (CWnd* lock = GetDlgItem(kCenterButton)) lock->EnableWindow(FALSE);
  // Reset so that a reused object starts without a lock choice.
  m_lock = false;
  m_richText.SetRtf(m_rtfText);
  m_richText.HideCaret();
  UpdateData(FALSE);
  return TRUE;
}

void CObjectInfoDialog3D::OnOK() {
  m_pBanner.reset();
  CDialog::OnOK();
}

// ---- Notes ----------------------------------------------------------------------------------

Notes::Notes() : CDialog(IDD_NOTES) {}

void Notes::DoDataExchange(CDataExchange* pDX) { DDX_Text(pDX, kNoteEdit, m_editText); }

BOOL Notes::OnInitDialog() {
  CDialog::OnInitDialog();
  if (CWnd* hidden = GetDlgItem(1007)) hidden->ShowWindow(SW_HIDE);
  // The edit control separates lines with LF alone.
  m_editText = Replaced(m_text, "\r\n", "\n");
  UpdateData(FALSE);
  return TRUE;
}

void Notes::OnOK() {
  // A failed exchange keeps the dialog open and leaves m_text unchanged.
  if (!UpdateData(TRUE)) return;
  // Folding CR LF to LF first keeps existing pairs from doubling: "a\r\nb\nc" becomes "a\nb\nc",
  // then "a\r\nb\r\nc".
  m_text = Replaced(Replaced(m_editText, "\r\n", "\n"), "\n", "\r\n");
  // Reads the control's text again as UTF-8 so that characters lost in m_text can be named.
  m_charactersNotKept = NoteCharactersNotKept(AfxGetDlgItemUtf8(this, kNoteEdit));
  EndDialog(IDOK);
}
