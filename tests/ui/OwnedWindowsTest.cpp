#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <QWindow>
#include <memory>

#include "App.h"
#include "Dialog.h"
#include "UiTestSupport.h"

// Modeless windows belong to the main frame, so that window managers keep
// them above it: a click on the frame must not bury a hand panel behind it.

namespace {

const DialogControl kControls[] = {
    {ControlKind::PushButton, 10, "N", 0, 5, 5, 40, 14},
};
const DialogTemplate kTemplates[] = {
    {4100, "Panel", WS_POPUP | WS_CAPTION, 0, 0, 100, 60, kControls, 1},
    {4101, "Splash", WS_POPUP | WS_VISIBLE, 0, 0, 100, 60, kControls, 1},
};

class OwnedDoc : public CDocument {
  DECLARE_DYNCREATE(OwnedDoc)
};
IMPLEMENT_DYNCREATE(OwnedDoc)

// Like the program's view: its windows are made while the frame that holds
// it is itself being built, before there is any main window.
class OwnedView : public CView {
  DECLARE_DYNCREATE(OwnedView)
 public:
  OwnedView() {
    s_last = this;
    panel.Create(4100, nullptr);
    splash.Create(4101, nullptr);
  }
  ~OwnedView() override {
    if (s_last == this) s_last = nullptr;
  }
  void OnDraw(CDC*) override {}
  CDialog panel, splash;
  static OwnedView* s_last;
};
OwnedView* OwnedView::s_last = nullptr;
IMPLEMENT_DYNCREATE(OwnedView)

class OwnedFrame : public CFrameWnd {
  DECLARE_DYNCREATE(OwnedFrame)
};
IMPLEMENT_DYNCREATE(OwnedFrame)

const MenuItemResource kMenu[] = {
    {MF_POPUP, 0, "&File"}, {MF_STRING, 301, "One"}, {MF_END, 0, nullptr},
};

QWindow* TransientParentOf(CWnd& w) {
  QWidget* widget = w.GetWidget();
  if (!widget || !widget->windowHandle()) return nullptr;
  return widget->windowHandle()->transientParent();
}

class OwnedWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApplication();
    AfxRegisterMenu(901, kMenu, sizeof(kMenu) / sizeof(kMenu[0]));
    AfxRegisterDialogs(kTemplates, 2);
    CSingleDocTemplate tpl(901, RUNTIME_CLASS(OwnedDoc), RUNTIME_CLASS(OwnedFrame), RUNTIME_CLASS(OwnedView));
    ASSERT_NE(tpl.OpenDocumentFile(nullptr), nullptr);
    frame = dynamic_cast<CFrameWnd*>(app.m_pMainWnd);
    ASSERT_NE(frame, nullptr);
    view = OwnedView::s_last;
    ASSERT_NE(view, nullptr);
    frame->ShowWindow(SW_SHOW);
    ASSERT_NE(frame->GetWidget()->windowHandle(), nullptr);
  }
  void TearDown() override {
    if (app.m_pMainWnd) static_cast<CFrameWnd*>(app.m_pMainWnd)->DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  CWinApp app{"Owned windows test"};
  CFrameWnd* frame = nullptr;
  OwnedView* view = nullptr;
};

}  // namespace

TEST_F(OwnedWindows, WindowsMadeBeforeTheFrameExistedBelongToIt) {
  QWindow* frameWindow = frame->GetWidget()->windowHandle();
  // The panel is shown later, as on a telescope connection.
  EXPECT_FALSE(view->panel.IsWindowVisible());
  view->panel.ShowWindow(SW_SHOW);
  EXPECT_TRUE(view->panel.IsWindowVisible());
  EXPECT_EQ(TransientParentOf(view->panel), frameWindow);
  // A window already shown while the frame was built stays shown, and is
  // owned as well.
  EXPECT_TRUE(view->splash.IsWindowVisible());
  EXPECT_EQ(TransientParentOf(view->splash), frameWindow);
  // Each is still a window of its own, not a part of the frame.
  EXPECT_TRUE(view->panel.GetWidget()->isWindow());
  EXPECT_TRUE(view->splash.GetWidget()->isWindow());
}

TEST_F(OwnedWindows, AWindowMadeWithoutAnOwnerLaterBelongsToTheFrame) {
  CDialog later;
  ASSERT_TRUE(later.Create(4100, nullptr));
  later.ShowWindow(SW_SHOW);
  EXPECT_EQ(TransientParentOf(later), frame->GetWidget()->windowHandle());
  // One given an owner keeps that owner.
  CDialog owned;
  ASSERT_TRUE(owned.Create(4100, &later));
  owned.ShowWindow(SW_SHOW);
  EXPECT_EQ(TransientParentOf(owned), later.GetWidget()->windowHandle());
  owned.DestroyWindow();
  later.DestroyWindow();
}

// Full screen takes the frame's caption away and gives it back. The frame
// stays mapped meanwhile: a window taken down and mapped again is a new one
// to the window manager, which would then stack the windows the frame owns
// (a hand panel) below it, for good.
TEST_F(OwnedWindows, TheCaptionGoesAndComesBackWithoutTakingTheFrameDown) {
  view->panel.ShowWindow(SW_SHOW);
  QWidget* widget = frame->GetWidget();
  QWindow* native = widget->windowHandle();
  struct HideWatch : QObject {
    int hidden = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Hide) ++hidden;
      return false;
    }
  } watch;
  native->installEventFilter(&watch);
  widget->installEventFilter(&watch);
  for (bool caption : {false, true, false, true}) {
    SCOPED_TRACE(caption ? "caption back" : "caption away");
    frame->ModifyStyle(caption ? 0 : WS_CAPTION, caption ? WS_CAPTION : 0);
    QCoreApplication::processEvents();
    EXPECT_EQ((frame->GetStyle() & WS_CAPTION) == WS_CAPTION, caption);
    EXPECT_EQ(widget->windowHandle(), native);
    EXPECT_EQ(bool(native->flags() & Qt::FramelessWindowHint), !caption);
    EXPECT_TRUE(native->isVisible());
    EXPECT_EQ(watch.hidden, 0);
    EXPECT_TRUE(view->panel.IsWindowVisible());
    EXPECT_EQ(TransientParentOf(view->panel), native);
  }
  widget->removeEventFilter(&watch);
  native->removeEventFilter(&watch);
}
