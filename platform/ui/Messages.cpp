// Message boxes, the string table, the message pump and modal bookkeeping.
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <iterator>
#include <map>

#include "App.h"
#include "SysColors.h"
#include "UiPrivate.h"

namespace {

int g_modalDepth = 0;
MessageBoxHandler g_messageBoxHandler;

std::map<UINT, CString>& StringTable() {
  static std::map<UINT, CString> table;
  return table;
}

}  // namespace

struct OpenModal {
  OpenModalWindow window;
  QPointer<QWidget> dialog;
};

std::vector<OpenModal>& OpenModals() {
  static std::vector<OpenModal> list;
  return list;
}

std::function<void()>& ModalIdleHandler() {
  static std::function<void()> handler;
  return handler;
}

ModalScope::ModalScope() {
  ++g_modalDepth;
  // One timer for the whole process; it fires inside every nested loop.
  static QTimer* timer = nullptr;
  if (!timer && qApp) {
    timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [] {
      if (g_modalDepth > 0 && ModalIdleHandler()) ModalIdleHandler()();
    });
  }
  if (timer && !timer->isActive()) timer->start(200);
}
ModalScope::~ModalScope() { --g_modalDepth; }

OpenModalEntry::OpenModalEntry(bool popupMenu, const CString& title, QWidget* dialog) {
  OpenModals().push_back({{popupMenu, title, {}}, dialog});
}
OpenModalEntry::~OpenModalEntry() {
  if (!OpenModals().empty()) OpenModals().pop_back();
}

std::vector<OpenModalWindow> AfxOpenModalWindows() {
  std::vector<OpenModalWindow> windows;
  for (const OpenModal& open : OpenModals()) {
    windows.push_back(open.window);
    if (!open.dialog) continue;
    for (const QLabel* label : open.dialog->findChildren<QLabel*>())
      if (label->isVisible() && !label->text().isEmpty()) windows.back().labels.push_back(FromQ(label->text()));
  }
  return windows;
}
void SetModalIdleHandler(std::function<void()> handler) { ModalIdleHandler() = std::move(handler); }
int AfxModalDepth() { return g_modalDepth; }

void AfxRegisterStrings(const StringResource* table, size_t count) {
  for (size_t i = 0; i < count; ++i) StringTable()[table[i].id] = table[i].text ? table[i].text : "";
}

BOOL AfxLoadString(UINT id, CString& text) {
  auto it = StringTable().find(id);
  if (it == StringTable().end()) {
    text.clear();
    return FALSE;
  }
  text = it->second;
  return TRUE;
}

CString AfxString(UINT id) {
  CString text;
  AfxLoadString(id, text);
  return text;
}

void SetMessageBoxHandler(MessageBoxHandler handler) { g_messageBoxHandler = std::move(handler); }

int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  CString title = caption ? CString(caption) : AfxGetAppName();
  CString body = text ? text : "";
  if (AfxInsidePaint() && (type & MB_TYPEMASK) == MB_OK) {
    // Nothing to answer: the box waits for the main loop, where the views
    // draw again behind it.
    AfxCallFromMainLoop("message box\n" + title + "\n" + body,
                        [body, title, type] { MessageBox(nullptr, body.c_str(), title.c_str(), type); });
    return IDOK;
  }
  if (g_messageBoxHandler) {
    ModalScope modal;
    return g_messageBoxHandler(body, title, type);
  }
  if (!qApp) return IDCANCEL;
  CWnd* ownerWnd = CWnd::FromHandle(owner);
  QWidget* parent = ownerWnd ? ownerWnd->GetWidget() : nullptr;
  if (!parent && AfxGetMainWnd()) parent = AfxGetMainWnd()->GetWidget();
  QMessageBox box(parent);
  box.setWindowTitle(ToQ(title));
  box.setText(ToQ(body));
  switch (type & MB_ICONMASK) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  struct Button {
    const char* label;
    int result;
    QMessageBox::ButtonRole role;
  };
  std::vector<Button> buttons;
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: buttons = {{"OK", IDOK, QMessageBox::AcceptRole}, {"Cancel", IDCANCEL, QMessageBox::RejectRole}}; break;
    case MB_ABORTRETRYIGNORE:
      buttons = {{"&Abort", IDABORT, QMessageBox::RejectRole}, {"&Retry", IDRETRY, QMessageBox::AcceptRole},
                 {"&Ignore", IDIGNORE, QMessageBox::AcceptRole}};
      break;
    case MB_YESNOCANCEL:
      buttons = {{"&Yes", IDYES, QMessageBox::YesRole}, {"&No", IDNO, QMessageBox::NoRole},
                 {"Cancel", IDCANCEL, QMessageBox::RejectRole}};
      break;
    case MB_YESNO: buttons = {{"&Yes", IDYES, QMessageBox::YesRole}, {"&No", IDNO, QMessageBox::NoRole}}; break;
    case MB_RETRYCANCEL: buttons = {{"&Retry", IDRETRY, QMessageBox::AcceptRole}, {"Cancel", IDCANCEL, QMessageBox::RejectRole}}; break;
    default: buttons = {{"OK", IDOK, QMessageBox::AcceptRole}}; break;
  }
  std::vector<QPushButton*> widgets;
  for (const Button& b : buttons) widgets.push_back(box.addButton(QString::fromLatin1(b.label), b.role));
  size_t defaultIndex = (type & MB_DEFBUTTON2) && widgets.size() > 1 ? 1 : 0;
  box.setDefaultButton(widgets[defaultIndex]);
  // Escape closes a box only when it has a Cancel (or a single OK) button.
  for (size_t i = 0; i < buttons.size(); ++i)
    if (buttons[i].result == IDCANCEL || buttons.size() == 1) box.setEscapeButton(widgets[i]);
  {
    ModalScope modal;
    box.exec();
  }
  for (size_t i = 0; i < widgets.size(); ++i)
    if (box.clickedButton() == widgets[i]) return buttons[i].result;
  return buttons.size() == 1 ? IDOK : IDCANCEL;
}

int AfxMessageBox(const char* text, UINT type, UINT) { return MessageBox(nullptr, text, nullptr, type); }

int AfxMessageBox(UINT stringId, UINT type, UINT) {
  return MessageBox(nullptr, AfxString(stringId).c_str(), nullptr, type);
}

BOOL MessageBeep(UINT) {
  if (qApp) QApplication::beep();
  return TRUE;
}

namespace {
int g_pumpDepth = 0;
}  // namespace

void PumpMessages() {
  if (!qApp) return;
  ++g_pumpDepth;
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  --g_pumpDepth;
}

bool InsideMessagePump() { return g_pumpDepth > 0; }

namespace {

// The palette roles the system colours drive, and the element each follows.
struct RoleElement {
  QPalette::ColorRole role;
  int element;
};
constexpr RoleElement kRoleElements[] = {
    {QPalette::Window, COLOR_BTNFACE},      {QPalette::Button, COLOR_BTNFACE},
    {QPalette::Base, COLOR_WINDOW},         {QPalette::Text, COLOR_WINDOWTEXT},
    {QPalette::WindowText, COLOR_WINDOWTEXT}, {QPalette::ButtonText, COLOR_WINDOWTEXT},
    {QPalette::Highlight, 13},              {QPalette::HighlightedText, 14},
    {QPalette::Light, 20},                  {QPalette::Midlight, 22},
    {QPalette::Dark, 16},
};

// The desktop's palette as the program found it, and the system colours it
// gave. Several roles share one element (the window and the button faces,
// the three texts) and each role has inactive and disabled shades, which the
// one colour of an element cannot carry: a role whose element holds its
// starting colour again gets its own starting colours back.
struct StartColours {
  bool taken = false;
  QPalette palette;
  COLORREF colors[kSysColorCount] = {};
};
StartColours& Start() {
  static StartColours start;
  return start;
}

COLORREF ToColorRef(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

}  // namespace

void AfxTakeSysColorsFromApplication() {
  if (!qApp) return;
  StartColours& start = Start();
  start.palette = QApplication::palette();
  // First role of each element decides (the window face before the button's).
  int elements[std::size(kRoleElements)];
  COLORREF colors[std::size(kRoleElements)];
  int count = 0;
  for (const RoleElement& r : kRoleElements) {
    bool seen = false;
    for (int i = 0; i < count; ++i) seen = seen || elements[i] == r.element;
    if (seen) continue;
    elements[count] = r.element;
    colors[count] = ToColorRef(start.palette.color(QPalette::Active, r.role));
    ++count;
  }
  // Set before the listener is in place: the palette is left as it is.
  SetSysColorsListener(nullptr);
  SetSysColors(count, elements, colors);
  for (int e = 0; e < kSysColorCount; ++e) start.colors[e] = GetSysColor(e);
  start.taken = true;
  SetSysColorsListener(ApplySysColorsToApplication);
}

void ApplySysColorsToApplication() {
  if (!qApp) return;
  const StartColours& start = Start();
  QPalette palette = start.taken ? start.palette : QApplication::palette();
  for (const RoleElement& r : kRoleElements) {
    const COLORREF color = GetSysColor(r.element);
    if (start.taken && color == start.colors[r.element]) continue;
    palette.setColor(r.role, ToQColor(color));
  }
  QApplication::setPalette(palette);
}
