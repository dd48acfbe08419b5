/*
 * Binds each window object to a toolkit widget by storing the object's address in the widget's
 * "nvwnd" property, so WndFromWidget finds the window from any widget and window calls become
 * widget calls. Top-level windows give and take outer rectangles that include decorations; the
 * last decorations seen are kept in CWndPrivate. A window that called UseDevicePixels reports its
 * client size and maps points at the screen's pixel ratio, kept within 0.25 to 16. Owned widgets
 * die with the window: deleted in the destructor, or hidden and deleted later by DestroyWindow,
 * and timers are deleted in both.
 */
#include <QApplication>
#include <QDialog>
#include <cmath>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "UiPrivate.h"

QColor ToQColor(COLORREF color) { return QColor(GetRValue(color), GetGValue(color), GetBValue(color)); }

CWnd* WndFromWidget(const QWidget* widget) {
  if (!widget) return nullptr;
  // A widget never attached, or detached, has no such property; its empty value converts to 0,
  // giving nullptr.
  return reinterpret_cast<CWnd*>(widget->property("nvwnd").value<quintptr>());
}

void SetWidgetWnd(QWidget* widget, CWnd* wnd) {
  if (widget) widget->setProperty("nvwnd", QVariant::fromValue(reinterpret_cast<quintptr>(wnd)));
}

CWnd::CWnd() : m_private(std::make_unique<CWndPrivate>()) {}

// Timers go first: their timeout lambdas capture this and must not fire into a half-destroyed
// object.
CWnd::~CWnd() {
  for (auto& t : m_private->timers) delete t.second;
  m_private->timers.clear();
  if (m_private->widget) {
    // Clearing the property means a widget that outlives this object no longer maps back to it.
    SetWidgetWnd(m_private->widget, nullptr);
    if (m_private->owned) delete m_private->widget.data();
  }
}

QWidget* CWnd::GetWidget() const { return m_private->widget.data(); }

// With owned true this window deletes the widget; CView::Create passes true only when there is no
// parent widget.
void CWnd::AttachWidget(QWidget* widget, bool owned) {
  m_private->widget = widget;
  m_private->owned = owned;
  SetWidgetWnd(widget, this);
}

// The widget is unlinked, not deleted.
void CWnd::DetachWidget() {
  if (m_private->widget) SetWidgetWnd(m_private->widget, nullptr);
  m_private->widget = nullptr;
  m_private->owned = false;
}

bool CWnd::HasWindow() const { return !m_private->widget.isNull(); }
// A handle is the window object itself, so FromHandle casts it back and a window without a widget
// has a null handle.
HWND CWnd::GetSafeHwnd() const { return HasWindow() ? const_cast<CWnd*>(this) : nullptr; }
CWnd* CWnd::FromHandle(HWND handle) { return dynamic_cast<CWnd*>(handle); }

// OnDestroy runs while the widget is still attached; returns FALSE when there is no widget to
// destroy.
BOOL CWnd::DestroyWindow() {
  if (!HasWindow()) return FALSE;
  OnDestroy();
  for (auto& t : m_private->timers) delete t.second;
  m_private->timers.clear();
  QWidget* w = m_private->widget.data();
  SetWidgetWnd(w, nullptr);
  m_private->widget = nullptr;
  if (m_private->owned) {
    w->hide();
    // Deletion is deferred to the event loop, since this may run inside the widget's own event
    // handling; hide makes it vanish at once.
    w->deleteLater();
  }
  m_private->owned = false;
  return TRUE;
}

namespace {
std::function<void(const CString&)>& WindowShownHandler() {
  // One handler for the whole program; each SetWindowShownHandler call replaces it.
  static std::function<void(const CString&)> handler;
  return handler;
}
}  // namespace

void SetWindowShownHandler(std::function<void(const CString& caption)> handler) {
  WindowShownHandler() = std::move(handler);
}

// Returns the visibility before the call, as the Win32 call does.
BOOL CWnd::ShowWindow(int command) {
  QWidget* w = GetWidget();
  if (!w) return FALSE;
  BOOL wasVisible = w->isVisible();
  if (!w->isWindow()) {
    // Child windows are shown or hidden; their size follows the parent's layout.
    w->setVisible(command != SW_HIDE);
    return wasVisible;
  }
  switch (command) {
    case SW_HIDE: w->hide(); break;
    case SW_SHOWMAXIMIZED: w->showMaximized(); break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED: w->showMinimized(); break;
    case SW_RESTORE:
    case SW_SHOWNORMAL: w->showNormal(); break;
    default:
      if (w->isWindow() && (command == SW_SHOWNA || command == SW_SHOWNOACTIVATE))
        w->setAttribute(Qt::WA_ShowWithoutActivating);
      w->show();
      break;
  }
  // Fires only when a hidden top-level window becomes visible: two SW_SHOW calls in a row report
  // once, with the caption.
  if (!wasVisible && command != SW_HIDE && w->isVisible() && WindowShownHandler())
    WindowShownHandler()(GetWindowText());
  return wasVisible;
}

BOOL CWnd::IsWindowVisible() const {
  QWidget* w = GetWidget();
  return w && w->isVisible();
}
BOOL CWnd::IsIconic() const {
  QWidget* w = GetWidget();
  // Reads the state of the top-level window holding the widget, so a child reports its window's
  // state.
  return w && (w->window()->windowState() & Qt::WindowMinimized);
}
BOOL CWnd::IsZoomed() const {
  QWidget* w = GetWidget();
  return w && (w->window()->windowState() & Qt::WindowMaximized);
}

void CWnd::SetWindowText(const char* text) {
  QWidget* w = GetWidget();
  if (!w) return;
  QString q = ToQ(text);
  if (w->isWindow()) {
    w->setWindowTitle(q);
  } else {
    // Controls carry their text in their own property.
    if (w->metaObject()->indexOfProperty("plainText") >= 0)
      w->setProperty("plainText", q);
    else if (w->metaObject()->indexOfProperty("text") >= 0)
      w->setProperty("text", q);
    else if (w->metaObject()->indexOfProperty("title") >= 0)
      w->setProperty("title", q);
    else if (w->metaObject()->indexOfProperty("currentText") >= 0)
      w->setProperty("currentText", q);
  }
}

void CWnd::GetWindowText(CString& text) const {
  QWidget* w = GetWidget();
  text.clear();
  if (!w) return;
  if (w->isWindow()) {
    text = FromQ(w->windowTitle());
    return;
  }
  // The first of these properties the widget's class declares is read; a widget with none gives
  // empty text.
  for (const char* prop : {"plainText", "text", "currentText", "title"}) {
    if (w->metaObject()->indexOfProperty(prop) >= 0) {
      text = FromQ(w->property(prop).toString());
      return;
    }
  }
}

CString CWnd::GetWindowText() const {
  CString t;
  GetWindowText(t);
  return t;
}

// Schedules a toolkit repaint; UpdateWindow repaints at once. CView replaces both with its own
// paint message.
void CWnd::Invalidate(BOOL) {
  if (QWidget* w = GetWidget()) w->update();
}

void CWnd::UpdateWindow() {
  if (QWidget* w = GetWidget()) w->repaint();
}

// Left and top stay 0; right and bottom are the client size in the window's own units, so 800 x
// 600 logical at ratio 1.5 with device pixels gives 1200 x 900.
void CWnd::GetClientRect(RECT* rect) const {
  if (!rect) return;
  *rect = RECT{};
  if (QWidget* w = GetWidget()) {
    int width = 0, height = 0;
    ClientSizeOf(this, w->width(), w->height(), width, height);
    rect->right = width;
    rect->bottom = height;
  }
}

namespace {

// The decorations around a top-level window with a caption: those drawn now,
// else those last drawn (the window manager draws them again some time after
// the caption comes back). None around a child or a window without caption.
QMargins FrameMargins(const QWidget* w, CWndPrivate& p) {
  if (!w->isWindow() || (w->windowFlags() & Qt::FramelessWindowHint)) return QMargins();
  const QRect frame = w->frameGeometry(), client = w->geometry();
  const QMargins drawn(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                       frame.bottom() - client.bottom());
  // Before the window manager draws decorations, frame equals geometry and the margins are null;
  // the last non-null margins are used instead.
  if (!drawn.isNull()) p.frameMargins = drawn;
  return p.frameMargins;
}

// A top-level window's outer rectangle (decorations included), as its
// position and size are given and taken.
QRect OuterRect(const QWidget* w, CWndPrivate& p) { return w->geometry().marginsAdded(FrameMargins(w, p)); }

// Places a top-level window so that its outer rectangle is `outer`.
void PlaceOuterRect(QWidget* w, CWndPrivate& p, const QRect& outer) {
  const QRect client = outer.marginsRemoved(FrameMargins(w, p));
  // A rectangle smaller than the margins still gives a window of at least 1 x 1.
  w->setGeometry(client.x(), client.y(), std::max(1, client.width()), std::max(1, client.height()));
}

}  // namespace

// A top-level window's rectangle is its outer one, decorations included, and
// MoveWindow and SetWindowPos take the same: what one gives back, the other
// places exactly there.
void CWnd::GetWindowRect(RECT* rect) const {
  if (!rect) return;
  *rect = RECT{};
  QWidget* w = GetWidget();
  if (!w) return;
  // A child reports the global position of its top-left corner and its logical size, unscaled.
  QRect g = w->isWindow() ? OuterRect(w, *m_private) : QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
  rect->left = g.left();
  rect->top = g.top();
  rect->right = g.left() + g.width();
  rect->bottom = g.top() + g.height();
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
  QWidget* w = GetWidget();
  if (!w) return;
  // A maximised or full-screen window is put back to normal first so it lands at the given
  // rectangle instead of filling the screen.
  if (w->isWindow() && (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
    w->setWindowState(w->windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
  if (w->isWindow())
    PlaceOuterRect(w, *m_private, QRect(x, y, width, height));
  else
    w->setGeometry(x, y, width, height);
  if (repaint) w->update();
}

void CWnd::MoveWindow(const RECT* rect, BOOL repaint) {
  if (rect) MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}

BOOL CWnd::SetWindowPos(const CWnd*, int x, int y, int cx, int cy, UINT flags) {
  QWidget* w = GetWidget();
  if (!w) return FALSE;
  // The z-order argument is ignored; with both SWP_NOMOVE and SWP_NOSIZE the geometry is left
  // untouched.
  if (!(flags & SWP_NOMOVE) || !(flags & SWP_NOSIZE)) {
    QRect g = w->isWindow() ? OuterRect(w, *m_private) : w->geometry();
    if (!(flags & SWP_NOMOVE)) g.moveTo(x, y);
    if (!(flags & SWP_NOSIZE)) g.setSize(QSize(cx, cy));
    if (w->isWindow() && (w->windowState() & Qt::WindowMaximized))
      w->setWindowState(w->windowState() & ~Qt::WindowMaximized);
    if (w->isWindow())
      PlaceOuterRect(w, *m_private, g);
    else
      w->setGeometry(g);
  }
  if (flags & SWP_SHOWWINDOW) w->show();
  return TRUE;
}

DWORD CWnd::GetStyle() const {
  // Stored style bits are overlaid with the widget's live state: visibility, enablement, a
  // frameless window losing WS_CAPTION, and maximisation.
  DWORD style = m_private->style;
  QWidget* w = GetWidget();
  if (w) {
    if (w->isVisible()) style |= WS_VISIBLE; else style &= ~WS_VISIBLE;
    if (!w->isEnabled()) style |= WS_DISABLED; else style &= ~WS_DISABLED;
    if (w->isWindow()) {
      if (w->windowFlags() & Qt::FramelessWindowHint) style &= ~WS_CAPTION;
      if (w->windowState() & Qt::WindowMaximized) style |= WS_MAXIMIZE;
    }
  }
  return style;
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT) {
  DWORD before = GetStyle();
  m_private->style = (m_private->style & ~remove) | add;
  QWidget* w = GetWidget();
  if (w && w->isWindow()) {
    bool hadCaption = (before & WS_CAPTION) == WS_CAPTION || !(w->windowFlags() & Qt::FramelessWindowHint);
    bool wantCaption = (m_private->style & WS_CAPTION) == WS_CAPTION;
    if (hadCaption != wantCaption) {
      const Qt::WindowFlags flags = wantCaption ? w->windowFlags() & ~Qt::FramelessWindowHint
                                                : w->windowFlags() | Qt::FramelessWindowHint;
      if (QWindow* native = w->windowHandle(); native && w->testAttribute(Qt::WA_WState_Created)) {
        // The window stays mapped: its decorations are asked of the window
        // manager in place. Taken down and mapped again (as the toolkit does
        // for a new set of flags), it would be a new window to the manager,
        // which then stacks the windows it owns (a hand panel) as any other,
        // below it, for good.
        w->overrideWindowFlags(flags);
        native->setFlags(flags);
      } else {
        // A widget not yet created has nothing mapped, so setting the flags the usual way changes
        // no window the manager knows.
        w->setWindowFlags(flags);
      }
    }
  }
  // Visibility bits act at once instead of being only stored.
  if (w && (remove & WS_VISIBLE)) w->hide();
  if (w && (add & WS_VISIBLE)) w->show();
  return TRUE;
}

BOOL CWnd::EnableWindow(BOOL enable) {
  QWidget* w = GetWidget();
  if (!w) return FALSE;
  // Returns TRUE when the window was disabled before, as the Win32 call does.
  BOOL wasDisabled = !w->isEnabled();
  w->setEnabled(enable != 0);
  return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const {
  QWidget* w = GetWidget();
  return w && w->isEnabled();
}

namespace {

// What takes the focus given to a page (a dialog inside another window): the
// control of the page that had it last, else its first control that Tab
// reaches, as the dialog manager passes it on; the page itself when it has
// no such control.
QWidget* FocusTargetOf(QWidget* w) {
  // Anything but a page inside another window takes the focus itself.
  if (!qobject_cast<QDialog*>(w) || w->isWindow()) return w;
  auto usable = [w](QWidget* c) {
    // A candidate lies inside the page, is enabled, is visible within the page and accepts Tab
    // focus.
    return c && c != w && w->isAncestorOf(c) && c->isEnabled() && c->isVisibleTo(w) && (c->focusPolicy() & Qt::TabFocus);
  };
  if (usable(w->focusWidget())) return w->focusWidget();
  // Walks the focus chain once round, stopping on return to the page.
  for (QWidget* n = w->nextInFocusChain(); n && n != w; n = n->nextInFocusChain())
    if (usable(n)) return n;
  return w;
}

}  // namespace

CWnd* CWnd::SetFocus() {
  CWnd* previous = WndFromWidget(QApplication::focusWidget());
  if (QWidget* w = GetWidget()) {
    QWidget* target = FocusTargetOf(w);
    if (target != w) {
      // The page's own choice, as a window's when it opens: nothing to
      // scroll to, and no box the wheel may turn before the person uses it.
      QWidget* window = target->window();
      // The previous value is put back afterwards, so the mark covers only this setFocus call,
      // nested or not.
      const QVariant before = window->property("nvOpeningFocus");
      window->setProperty("nvOpeningFocus", true);
      target->setFocus(Qt::OtherFocusReason);
      window->setProperty("nvOpeningFocus", before);
    } else {
      w->setFocus(Qt::OtherFocusReason);
    }
    w = target;
    // A dialog being set up is not shown yet: it gives the focus to this
    // control once it is (the dialog's own choice of focus).
    if (!w->window()->isVisible()) {
      // Only one control of the window carries the mark: the last SetFocus before the window shows
      // wins.
      for (QWidget* other : w->window()->findChildren<QWidget*>()) other->setProperty("nvWantsFocus", QVariant());
      w->setProperty("nvWantsFocus", true);
    }
  }
  return previous;
}

// Widgets with no window object attached are skipped on the way up.
CWnd* CWnd::GetParent() const {
  QWidget* w = GetWidget();
  for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
    if (CWnd* wnd = WndFromWidget(p)) return wnd;
  return nullptr;
}

void CWnd::ClientToScreen(POINT* point) const {
  QWidget* w = GetWidget();
  if (!w || !point) return;
  // Client points in device pixels are divided by the scale before mapping: (300, 150) at 1.5 maps
  // from logical (200, 100).
  const double scale = ClientPixelScale();
  QPoint p = scale == 1.0 ? w->mapToGlobal(QPoint(point->x, point->y))
                          : w->mapToGlobal(QPointF(point->x / scale, point->y / scale)).toPoint();
  point->x = p.x();
  point->y = p.y();
}

void CWnd::ScreenToClient(POINT* point) const {
  QWidget* w = GetWidget();
  if (!w || !point) return;
  const double scale = ClientPixelScale();
  QPoint p = w->mapFromGlobal(QPoint(point->x, point->y));
  // The inverse: a logical offset of (200, 100) at 1.5 becomes (300, 150), rounded to whole
  // pixels.
  if (scale != 1.0) p = QPoint(qRound(p.x() * scale), qRound(p.y() * scale));
  point->x = p.x();
  point->y = p.y();
}

void CWnd::UseDevicePixels() { m_private->devicePixels = true; }
bool CWnd::UsesDevicePixels() const { return m_private->devicePixels; }

double CWnd::ScreenPixelRatio() const {
  QWidget* w = GetWidget();
  const double ratio = w ? w->devicePixelRatioF() : 1.0;
  // A ratio the toolkit cannot mean (none, negative, absurd) counts as none.
  return ratio >= 0.25 && ratio <= 16.0 ? ratio : 1.0;
}

// Only windows that called UseDevicePixels scale; CView does so on creation.
double CWnd::ClientPixelScale() const { return m_private->devicePixels ? ScreenPixelRatio() : 1.0; }

void ClientSizeOf(const CWnd* wnd, int logicalWidth, int logicalHeight, int& width, int& height) {
  const double scale = wnd ? wnd->ClientPixelScale() : 1.0;
  if (scale == 1.0) {
    width = logicalWidth;
    height = logicalHeight;
    return;
  }
  // QSize times a ratio: how the toolkit sizes the native window.
  const QSize s = QSize(logicalWidth, logicalHeight) * scale;
  width = s.width();
  height = s.height();
}

UINT GetDpiForWindow(HWND window) {
  double ratio = 0.0;
  if (const CWnd* wnd = CWnd::FromHandle(window); wnd && wnd->GetWidget()) {
    ratio = wnd->ScreenPixelRatio();
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    ratio = screen->devicePixelRatio();
  }
  if (!(ratio >= 0.25 && ratio <= 16.0)) ratio = 1.0;
  // 96 per unit of ratio: 1.5 gives 144, 1.25 gives 120.
  return static_cast<UINT>(std::lround(96.0 * ratio));
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs, void*) {
  // The first use of an id makes a null entry; a later SetTimer with the same id restarts the
  // existing timer at the new interval without a second connection.
  QTimer*& timer = m_private->timers[id];
  if (!timer) {
    timer = new QTimer();
    QObject::connect(timer, &QTimer::timeout, [this, id]() { OnTimer(id); });
  }
  timer->start(static_cast<int>(elapseMs));
  return id;
}

BOOL CWnd::KillTimer(UINT_PTR id) {
  auto it = m_private->timers.find(id);
  if (it == m_private->timers.end()) return FALSE;
  delete it->second;
  m_private->timers.erase(it);
  return TRUE;
}

CWnd* CWnd::GetDlgItem(int id) const {
  QWidget* w = GetWidget();
  if (!w) return nullptr;
  // Searches all descendants, not only direct children, and returns the first match, never this
  // window itself.
  const auto children = w->findChildren<QWidget*>();
  for (QWidget* child : children) {
    CWnd* wnd = WndFromWidget(child);
    if (wnd && wnd != this && wnd->m_private->controlId == id) return wnd;
  }
  return nullptr;
}

int CWnd::GetDlgCtrlID() const { return m_private->controlId; }
void CWnd::SetDlgCtrlID(int id) { m_private->controlId = id; }

void CWnd::SetDlgItemText(int id, const char* text) {
  if (CWnd* item = GetDlgItem(id)) item->SetWindowText(text);
}

int CWnd::GetDlgItemText(int id, CString& text) const {
  text.clear();
  if (CWnd* item = GetDlgItem(id)) item->GetWindowText(text);
  // 0 when no control has the id.
  return text.GetLength();
}

void CWnd::CheckDlgButton(int id, UINT check) {
  CWnd* item = GetDlgItem(id);
  // On a widget without a declared "checked" property this creates a dynamic one.
  if (item && item->GetWidget()) item->GetWidget()->setProperty("checked", check != 0);
}

UINT CWnd::IsDlgButtonChecked(int id) const {
  CWnd* item = GetDlgItem(id);
  return item && item->GetWidget() && item->GetWidget()->property("checked").toBool() ? 1 : 0;
}

void CWnd::DoDataExchange(CDataExchange*) {}

int CWnd::MessageBox(const char* text, const char* caption, UINT type) {
  // The message box is owned by this window, or by none when it has no widget.
  return ::MessageBox(GetSafeHwnd(), text, caption, type);
}

void CWnd::GetClientSize(int& width, int& height) const {
  QWidget* w = GetWidget();
  width = height = 0;
  if (w) ClientSizeOf(this, w->width(), w->height(), width, height);
}

// The base window drops frames; CView shows them.
void CWnd::PresentFrame(const unsigned char*, int, int, int) {}

// Returning -1 makes CView::Create destroy the window and fail.
int CWnd::OnCreate(CREATESTRUCT*) { return 0; }
void CWnd::OnDestroy() {}
void CWnd::OnClose() { DestroyWindow(); }
void CWnd::OnTimer(UINT_PTR) {}
void CWnd::OnSize(UINT, int, int) {}
void CWnd::OnPaint() {}
BOOL CWnd::OnEraseBkgnd(CDC*) { return TRUE; }
void CWnd::OnKeyDown(UINT, UINT, UINT) {}
void CWnd::OnKeyUp(UINT, UINT, UINT) {}
void CWnd::OnKillFocus(CWnd*) {}
void CWnd::OnChar(UINT, UINT, UINT) {}
void CWnd::OnLButtonDown(UINT, CPoint) {}
void CWnd::OnLButtonUp(UINT, CPoint) {}
void CWnd::OnLButtonDblClk(UINT, CPoint) {}
void CWnd::OnRButtonDown(UINT, CPoint) {}
void CWnd::OnRButtonUp(UINT, CPoint) {}
void CWnd::OnRButtonDblClk(UINT, CPoint) {}
void CWnd::OnMButtonDown(UINT, CPoint) {}
void CWnd::OnMButtonUp(UINT, CPoint) {}
void CWnd::OnMouseMove(UINT, CPoint) {}
// FALSE reports the wheel as not handled.
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return FALSE; }

void SetCapture(CWnd* window) {
  // All mouse events then go to this widget until ReleaseCapture.
  if (window && window->GetWidget()) window->GetWidget()->grabMouse();
}

void ReleaseCapture() {
  // Releases whichever widget holds the grab, whether or not SetCapture took it.
  if (QWidget* w = QWidget::mouseGrabber()) w->releaseMouse();
}

int GetSystemMetrics(int index) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return 0;
  QRect g = screen->geometry();
  // Sizes of the primary screen's logical geometry; any other index gives 0.
  if (index == SM_CXSCREEN) return g.width();
  if (index == SM_CYSCREEN) return g.height();
  return 0;
}
