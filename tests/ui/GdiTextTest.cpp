// Text through device contexts: what a font height means (a positive height
// is the whole cell, a negative one the letters' em size, zero the default),
// the extents reported for it, and ink that stays inside those extents at
// the desktop scales.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <cmath>
#include <string>

#include "UiTestSupport.h"
#include "Wnd.h"

namespace {

// CP1252: accented capitals reach highest, g j p q y lowest.
const char* const kSample = "\xC5\xC9\xC7 Hamburgefonts gjpqy";

QFont Face(const char* face, int weight, int pixels) {
  QFont font(QString::fromLatin1(face));
  font.setWeight(weight >= 700 ? QFont::Bold : QFont::Normal);
  font.setPixelSize(pixels);
  return font;
}

// The platform's cell: ascent plus descent, internal leading included, each
// in whole pixels rounded up.
int Cell(const char* face, int weight, int pixels) {
  const QFontMetricsF m(Face(face, weight, pixels));
  return static_cast<int>(std::ceil(m.ascent() - 1e-3) + std::ceil(m.descent() - 1e-3));
}

int Advance(const char* face, int weight, int pixels, const char* text) {
  return QFontMetrics(Face(face, weight, pixels)).horizontalAdvance(QString::fromLatin1(text));
}

// The em size the device context drew at, found from the extents it reports
// for the sample; 0 when no size gives them.
int EmOfSelectedFont(const char* face, int weight, int height) {
  QImage image(8, 8, QImage::Format_RGB32);
  CDC dc(&image);
  dc.SelectFont(face, height, weight);
  const SIZE extent = dc.GetTextExtent(kSample);
  for (int em = 1; em <= 200; ++em)
    if (Advance(face, weight, em, kSample) == extent.cx && Cell(face, weight, em) == extent.cy) return em;
  return 0;
}

TEST(DeviceContextFonts, PositiveHeightIsTheCellNegativeTheCharacterHeight) {
  TestApplication();
  struct Face {
    const char* name;
    int weight;
  } faces[] = {{"Arial", 400}, {"Arial", 700}, {"Times New Roman", 700}, {"DejaVu Sans", 400}};
  for (const Face& f : faces)
    for (int height : {8, 11, 15, 16, 17, 19, 21, 22, 30, 44, 100, -12, -16, -22, -30, 0}) {
      SCOPED_TRACE(std::string(f.name) + " weight " + std::to_string(f.weight) + " height " + std::to_string(height));
      const int em = EmOfSelectedFont(f.name, f.weight, height);
      ASSERT_GT(em, 0) << "the extents match no size of the face";
      if (height > 0) {
        // The tallest cell that fits: ascent + descent <= height, the next size up exceeds it.
        EXPECT_LE(Cell(f.name, f.weight, em), height);
        EXPECT_GT(Cell(f.name, f.weight, em + 1), height);
      } else if (height < 0) {
        EXPECT_EQ(em, -height);
      } else {
        EXPECT_EQ(em, 12);
      }
    }
}

struct InkBox {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
  bool Empty() const { return right < 0; }
};

InkBox Ink(const QImage& image) {
  InkBox box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 250) {
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y);
      }
  return box;
}

// Text drawn at (x, y) and centred in a rectangle of its own extent stays in
// the cell the extents give, at every desktop scale: lines laid out by their
// extents neither overlap nor get cut.
TEST(DeviceContextFonts, InkStaysInsideTheReportedExtent) {
  TestApplication();
  struct Case {
    const char* face;
    int height;
    int weight;
  } cases[] = {{"Arial", 16, 400},           {"Arial", 15, 400},       {"Arial", 21, 700}, {"Arial", -16, 400},
               {"Times New Roman", 22, 700}, {"DejaVu Sans", 26, 700}, {"Arial", 9, 400}};
  for (double scale : {1.0, 1.5, 2.0})
    for (const Case& c : cases)
      for (bool centred : {false, true}) {
        SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.height) + " at " + std::to_string(scale) +
                     (centred ? " centred" : " at a point"));
        constexpr int kMargin = 20;
        QImage probe(8, 8, QImage::Format_RGB32);
        CDC measure(&probe);
        measure.SelectFont(c.face, c.height, c.weight);
        const SIZE extent = measure.GetTextExtent(kSample);
        if (c.height > 0) EXPECT_LE(extent.cy, c.height);
        QImage image(static_cast<int>(std::ceil((extent.cx + 2 * kMargin) * scale)),
                     static_cast<int>(std::ceil((extent.cy + 2 * kMargin) * scale)), QImage::Format_RGB32);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::white);
        {
          CDC dc(&image);
          dc.SetBkMode(TRANSPARENT);
          dc.SelectFont(c.face, c.height, c.weight);
          const RECT r{kMargin, kMargin, kMargin + extent.cx, kMargin + extent.cy};
          if (centred)
            dc.DrawCenteredText(&r, kSample);
          else
            dc.TextOut(kMargin, kMargin, kSample);
        }
        const InkBox ink = Ink(image);
        ASSERT_FALSE(ink.Empty());
        // Rows: inside the cell's device rows. Columns: inside the advance,
        // give or take an antialiased pixel of a glyph's side bearing.
        EXPECT_GE(ink.top, static_cast<int>(std::floor(kMargin * scale)));
        EXPECT_LT(ink.bottom, static_cast<int>(std::ceil((kMargin + extent.cy) * scale)));
        EXPECT_GE(ink.left, static_cast<int>(std::floor(kMargin * scale)) - 1);
        EXPECT_LE(ink.right, static_cast<int>(std::ceil((kMargin + extent.cx) * scale)));
      }
}

}  // namespace
