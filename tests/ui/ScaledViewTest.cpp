// The view on a scaled desktop (the toolkit's scale set before the
// application starts): its client area, sizes and mouse positions are the
// screen's device pixels, and a device sized from it fills the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QWidget>
#include <cmath>
#include <vector>

#include "App.h"
#include "d3d9.h"

namespace {

// The scale comes from the build, so one binary tests one scale.
constexpr double kScale = NUVARINE_TEST_SCALE;

QApplication& ScaledApplication() {
  static int argc = 1;
  static char name[] = "ui_scaled_tests";
  static char* argv[] = {name, nullptr};
  // QT_SCALE_FACTOR takes effect only if set before the QApplication exists. argc and argv are
  // static because QApplication requires them to stay valid for its lifetime.
  static QApplication* app = [] {
    qputenv("QT_SCALE_FACTOR", QByteArray::number(kScale));
    return new QApplication(argc, argv);
  }();
  return *app;
}

// Logical to device pixels, rounded to nearest: at scale 1.5, 64 gives 96 and 48 gives 72.
int Device(int logical) { return static_cast<int>(std::lround(logical * kScale)); }

class ScaledView : public CView {
 public:
  void OnDraw(CDC*) override {}
  void OnSize(UINT, int cx, int cy) override { sizes.emplace_back(cx, cy); }
  void OnLButtonDown(UINT, CPoint p) override { points.push_back(p); }
  void OnMouseMove(UINT, CPoint p) override { points.push_back(p); }
  std::vector<std::pair<int, int>> sizes;
  std::vector<CPoint> points;
};

class ScaledViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScaledApplication();
    ASSERT_TRUE(view.Create(nullptr, nullptr));
    // resize takes logical pixels; the view should report the device sizes.
    view.GetWidget()->resize(64, 48);
    view.GetWidget()->show();
    QCoreApplication::processEvents();
    // Without a real device pixel ratio, every expectation below would pass or fail for the wrong
    // reason.
    ASSERT_DOUBLE_EQ(view.GetWidget()->devicePixelRatioF(), kScale) << "the toolkit does not scale";
  }
  void Send(QEvent* e) {
    // sendEvent delivers synchronously, so the event can be deleted right after.
    QCoreApplication::sendEvent(view.GetWidget(), e);
    delete e;
  }
  ScaledView view;
};

}  // namespace

TEST_F(ScaledViewTest, ClientAreaSizesAndMousePositionsAreDevicePixels) {
  int w = 0, h = 0;
  view.GetClientSize(w, h);
  EXPECT_EQ(w, Device(64));
  EXPECT_EQ(h, Device(48));
  RECT r{};
  view.GetClientRect(&r);
  EXPECT_EQ(r.right, Device(64));
  EXPECT_EQ(r.bottom, Device(48));
  ASSERT_FALSE(view.sizes.empty());
  EXPECT_EQ(view.sizes.back(), std::make_pair(Device(64), Device(48)));
  view.GetWidget()->resize(50, 30);
  QCoreApplication::processEvents();
  EXPECT_EQ(view.sizes.back(), std::make_pair(Device(50), Device(30)));

  // The toolkit gives the device pixel under the pointer divided by the scale.
  const struct {
    double x, y;
  } positions[] = {{0.0, 0.0}, {10.4, 20.8}, {49.6, 29.6}, {1.0 / kScale, 3.0 / kScale}};
  for (const auto& p : positions) {
    view.points.clear();
    Send(new QMouseEvent(QEvent::MouseButtonPress, QPointF(p.x, p.y), QPointF(p.x, p.y), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier));
    Send(new QMouseEvent(QEvent::MouseMove, QPointF(p.x, p.y), QPointF(p.x, p.y), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier));
    ASSERT_EQ(view.points.size(), 2u);
    for (const CPoint& point : view.points) {
      // At scale 1.5, x 10.4 becomes 15.6, which rounds to 16.
      EXPECT_EQ(point.x, std::lround(p.x * kScale)) << p.x;
      EXPECT_EQ(point.y, std::lround(p.y * kScale)) << p.y;
    }
  }
  // Client points go to the desktop's screen coordinates and back.
  POINT p{Device(32), Device(24)};
  view.ClientToScreen(&p);
  view.ScreenToClient(&p);
  EXPECT_EQ(p.x, Device(32));
  EXPECT_EQ(p.y, Device(24));
  // The DPI follows the scale: at 1.5 it is 144.
  EXPECT_EQ(GetDpiForWindow(view.GetSafeHwnd()), static_cast<UINT>(std::lround(96 * kScale)));
}

TEST_F(ScaledViewTest, ADeviceSizedFromTheViewFillsItsWindow) {
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  D3DPRESENT_PARAMETERS pp{};
  pp.Windowed = TRUE;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  IDirect3DDevice9* device = nullptr;
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, view.GetSafeHwnd(), D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
            D3D_OK);
  // With the back buffer sizes left at zero, CreateDevice fills them from the window's client area
  // in device pixels.
  EXPECT_EQ(pp.BackBufferWidth, static_cast<UINT>(Device(64)));
  EXPECT_EQ(pp.BackBufferHeight, static_cast<UINT>(Device(48)));
  device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(200, 40, 90), 1.0f, 0);
  ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

  std::vector<unsigned char> picture;
  int pw = 0, ph = 0;
  view.GetPicture(picture, pw, ph);
  ASSERT_EQ(pw, Device(64));
  ASSERT_EQ(ph, Device(48));
  // What the screen shows: every device pixel of the window is the frame's.
  QCoreApplication::processEvents();
  // grab renders at the widget's device pixel ratio, so the image is sized in device pixels.
  const QImage shown = view.GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shown.width(), Device(64));
  ASSERT_EQ(shown.height(), Device(48));
  int wrong = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) wrong += shown.pixel(x, y) != qRgb(200, 40, 90);
  EXPECT_EQ(wrong, 0) << "pixels of the window not covered by the frame";
  device->Release();
  d3d->Release();
}
