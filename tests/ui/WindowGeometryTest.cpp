// A top-level window's rectangle in the window layer: GetWindowRect gives the
// outer rectangle (decorations included) and MoveWindow and SetWindowPos take
// one, so a rectangle taken and given back leaves the window as it was, also
// across the removal and return of its caption (pseudo full screen).
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include "UiTestSupport.h"
#include "Wnd.h"

namespace {

QRect Outer(const CWnd& wnd) {
  RECT r;
  wnd.GetWindowRect(&r);
  return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

QSize Client(const CWnd& wnd) {
  RECT r;
  wnd.GetClientRect(&r);
  return QSize(r.right - r.left, r.bottom - r.top);
}

void Settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

}  // namespace

TEST(WindowGeometry, TheOuterRectangleTakenIsTheOneGivenBack) {
  TestApplication();
  CWnd wnd;
  wnd.AttachWidget(new QWidget, true);
  wnd.ModifyStyle(0, WS_CAPTION);
  QWidget* w = wnd.GetWidget();
  w->setGeometry(120, 90, 640, 480);
  w->show();
  Settle();
  const QRect outer = Outer(wnd);
  const QSize client = Client(wnd);
  ASSERT_EQ(client, QSize(640, 480));
  // The decorations lie outside the client area, around it.
  EXPECT_EQ(outer, w->frameGeometry());
  EXPECT_TRUE(outer.contains(w->geometry()));

  RECT saved;
  wnd.GetWindowRect(&saved);
  wnd.MoveWindow(&saved, TRUE);
  Settle();
  EXPECT_EQ(Outer(wnd), outer);
  EXPECT_EQ(Client(wnd), client);

  // SetWindowPos places the outer rectangle too.
  wnd.SetWindowPos(nullptr, 200, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  Settle();
  EXPECT_EQ(Outer(wnd).topLeft(), QPoint(200, 150));
  EXPECT_EQ(Client(wnd), client);
  wnd.SetWindowPos(nullptr, 0, 0, outer.width(), outer.height(), SWP_NOMOVE | SWP_NOZORDER);
  Settle();
  EXPECT_EQ(Outer(wnd), QRect(QPoint(200, 150), outer.size()));
  EXPECT_EQ(Client(wnd), client);

  // Pseudo full screen: the caption goes, the window covers more than the
  // screen, the caption comes back and the window returns to the rectangle
  // taken before.
  wnd.MoveWindow(&saved, TRUE);
  Settle();
  wnd.GetWindowRect(&saved);
  wnd.ModifyStyle(WS_CAPTION, 0);
  wnd.SetWindowPos(nullptr, -2, -4, 806, 608, SWP_NOZORDER);
  Settle();
  EXPECT_EQ(Outer(wnd), QRect(-2, -4, 806, 608));
  EXPECT_EQ(Client(wnd), QSize(806, 608));
  wnd.ModifyStyle(0, WS_CAPTION);
  wnd.MoveWindow(&saved, TRUE);
  Settle();
  EXPECT_EQ(Outer(wnd), outer);
  EXPECT_EQ(Client(wnd), client);
}
