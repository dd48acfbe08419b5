#pragma once
// Internal to the window layer: the Qt side of CWnd and the text and event
// conversions. Never included by the system's code.
#include <QEvent>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <map>

#include "Cp1252.h"
#include "Wnd.h"

class QTimer;
class QPainter;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

struct CWndPrivate {
  QPointer<QWidget> widget;
  bool owned = false;
  int controlId = 0;
  DWORD style = 0;
  std::map<UINT_PTR, QTimer*> timers;
  int wheelRemainder = 0;
  // Client coordinates in device pixels (views).
  bool devicePixels = false;
  // The painter of the paint message being handled (CPaintDC), else null.
  QPainter* painter = nullptr;
  // The widths of the decorations the window manager last drew around this
  // top-level window with its caption (a window given its caption back has
  // none drawn yet).
  QMargins frameMargins;
};

inline QString ToQ(const char* cp1252) { return QString::fromStdString(Cp1252ToUtf8(cp1252 ? cp1252 : "")); }
inline QString ToQ(const std::string& cp1252) { return QString::fromStdString(Cp1252ToUtf8(cp1252)); }
inline CString FromQ(const QString& text) { return CString(Utf8ToCp1252(text.toStdString())); }
inline COLORREF FromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }
QColor ToQColor(COLORREF color);

// The CWnd a widget belongs to (null for none).
CWnd* WndFromWidget(const QWidget* widget);
void SetWidgetWnd(QWidget* widget, CWnd* wnd);

// Delivers keyboard, mouse, wheel, resize and close events to the CWnd's
// handlers; true when the event was consumed.
bool DispatchWindowEvent(CWnd* wnd, QEvent* event);
UINT VirtualKeyFromQt(const QKeyEvent* event);
// A widget's size in the window's client coordinates (device pixels for a
// window that speaks them: the logical size times the scale, rounded as the
// toolkit sizes native windows).
void ClientSizeOf(const CWnd* wnd, int logicalWidth, int logicalHeight, int& width, int& height);

// Dialog units to pixels (the dialog font's average character cell).
int DialogUnitsToPixelsX(int units);
int DialogUnitsToPixelsY(int units);

// The room a window may take on the screen of `near` (the primary screen
// without one): the screen's free area less the window manager's title bar
// and borders; empty without a screen.
QSize WindowRoomOnScreen(const QWidget* near);
// The wheel in dialogs turns a box only while the person has given it the
// focus, and otherwise scrolls the window (installed once for the process).
void GuardDialogWheel();

// Modal loop bookkeeping (dialogs, boxes, file choosers).
struct ModalScope {
  ModalScope();
  ~ModalScope();
};
// Names a modal window in AfxOpenModalWindows while it lives; a dialog's
// labels are read from its widget when the list is asked for.
struct OpenModalEntry {
  OpenModalEntry(bool popupMenu, const CString& title, QWidget* dialog = nullptr);
  ~OpenModalEntry();
};

// Recolours the application from the system-colour table (night vision).
void ApplySysColorsToApplication();

// The read-only rich-text widget of a dialog's RichEdit control.
QWidget* CreateRichEditWidget(QWidget* parent);

// The image of a registered bitmap resource, drawn on first use (null when unknown).
const QImage* BitmapResourceImage(UINT id);

// Deletes the auto-deleting frames whose windows were destroyed and whose
// deletion still waits for the message loop.
void AfxDeletePendingFrames();
