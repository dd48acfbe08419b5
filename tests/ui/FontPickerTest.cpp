// The system's font picker as the label fonts use it: it opens on the family
// the font system really draws a designed face with, and OK keeps a font the
// user did not change exactly as it was.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QListView>
#include <QStringListModel>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "Dialog.h"
#include "UiTestSupport.h"

namespace {

LOGFONT Font(const char* face, LONG height, LONG weight, bool italic) {
  LOGFONT f;
  std::snprintf(f.lfFaceName, sizeof(f.lfFaceName), "%s", face);
  f.lfHeight = height;
  f.lfWeight = weight;
  f.lfItalic = italic ? 1 : 0;
  return f;
}

// "P052 [urw]" and "P052 [UKWN]" name the same family.
std::string WithoutFoundry(const QString& family) {
  const qsizetype bracket = family.indexOf(QStringLiteral(" ["));
  return (bracket > 0 ? family.left(bracket) : family).toStdString();
}

// Runs the real picker on `font`; `act` sees the open picker, then OK is pressed.
BOOL RunPicker(LOGFONT& font, const std::function<void(QFontDialog&)>& act) {
  bool seen = false;
  QTimer::singleShot(0, [&]() {
    auto* dialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    seen = true;
    act(*dialog);
    dialog->accept();
  });
  const BOOL result = AfxChooseFont(font, nullptr);
  EXPECT_TRUE(seen) << "the picker did not open";
  return result;
}

// The picker's list of the shown family's styles.
QListView* StyleList(QFontDialog& dialog) {
  const QStringList styles = QFontDatabase::styles(dialog.currentFont().family());
  for (QListView* list : dialog.findChildren<QListView*>()) {
    auto* model = qobject_cast<QStringListModel*>(list->model());
    if (model && !styles.isEmpty() && model->stringList() == styles) return list;
  }
  return nullptr;
}

QString HighlightedStyle(QFontDialog& dialog) {
  QListView* list = StyleList(dialog);
  return list ? list->currentIndex().data().toString() : QString();
}

// Highlights a style of the shown family as a click on it does.
bool ChooseStyle(QFontDialog& dialog, const QString& style) {
  QListView* list = StyleList(dialog);
  if (!list) return false;
  const QStringList styles = qobject_cast<QStringListModel*>(list->model())->stringList();
  const qsizetype row = styles.indexOf(style);
  if (row < 0) return false;
  list->setCurrentIndex(list->model()->index(static_cast<int>(row), 0));
  return true;
}

// Italic or oblique (the font database's italic() leaves oblique styles out).
bool Slanted(const QString& family, const QString& style) {
  return QFontDatabase::font(family, style, 12).italic();
}

// The style of `family` with this slant and the weight nearest to `weight`.
QString StyleOf(const QString& family, bool italic, int weight) {
  QString best;
  int distance = 1 << 20;
  for (const QString& style : QFontDatabase::styles(family)) {
    if (Slanted(family, style) != italic || style.contains(QStringLiteral("Condensed"))) continue;
    const int d = std::abs(QFontDatabase::weight(family, style) - weight);
    if (d < distance) distance = d, best = style;
  }
  return best;
}

}  // namespace

TEST(FontPicker, OpensOnTheFamilyInUseAndOkWithoutChangeKeepsTheFont) {
  TestApplication();
  // Label fonts of the default settings.
  const LOGFONT fonts[] = {
      Font("Arial", -12, 400, true),         Font("Arial", -10, 600, false), Font("Verdana", -11, 400, true),
      Font("Georgia", -15, 200, true),       Font("Arial Narrow", -11, 400, false),
      Font("Palatino Linotype", -29, 400, true), Font("Quartz", -12, 400, false), Font("Symbol", -10, 600, false),
  };
  for (const LOGFONT& original : fonts) {
    SCOPED_TRACE(original.lfFaceName);
    LOGFONT font = original;
    QString shownFamily;
    ASSERT_TRUE(RunPicker(font, [&](QFontDialog& d) { shownFamily = d.currentFont().family(); }));
    EXPECT_STREQ(font.lfFaceName, original.lfFaceName);
    EXPECT_EQ(font.lfHeight, original.lfHeight);
    EXPECT_EQ(font.lfWeight, original.lfWeight);
    EXPECT_EQ(font.lfItalic, original.lfItalic);
    EXPECT_EQ(WithoutFoundry(shownFamily),
              WithoutFoundry(QFontInfo(QFont(QString::fromLatin1(original.lfFaceName))).family()));
  }
  // With the metric-compatible faces installed, "Arial" opens on the one
  // that stands in for it, not on the generic sans family.
  if (QFontDatabase::families().contains(QStringLiteral("Liberation Sans"))) {
    LOGFONT font = Font("Arial", -12, 400, true);
    QString shownFamily;
    ASSERT_TRUE(RunPicker(font, [&](QFontDialog& d) { shownFamily = d.currentFont().family(); }));
    EXPECT_EQ(shownFamily.toStdString(), "Liberation Sans");
  }
}

TEST(FontPicker, TakesWhatTheUserChanged) {
  TestApplication();
  if (!QFontDatabase::families().contains(QStringLiteral("DejaVu Serif")))
    GTEST_SKIP() << "DejaVu Serif missing (package fonts-dejavu-core)";
  LOGFONT font = Font("Arial", -12, 400, true);
  ASSERT_TRUE(RunPicker(font, [](QFontDialog& d) {
    QFont other(QStringLiteral("DejaVu Serif"));
    other.setPointSize(20);
    other.setItalic(d.currentFont().italic());
    other.setWeight(d.currentFont().weight());
    d.setCurrentFont(other);
  }));
  EXPECT_STREQ(font.lfFaceName, "DejaVu Serif");
  EXPECT_EQ(font.lfHeight, -27);  // 20 points at 96 pixels per inch
  // Cancel leaves the font alone.
  LOGFONT kept = Font("Arial", -12, 400, true);
  QTimer::singleShot(0, []() {
    if (auto* d = qobject_cast<QFontDialog*>(QApplication::activeModalWidget())) d->reject();
  });
  EXPECT_FALSE(AfxChooseFont(kept, nullptr));
  EXPECT_STREQ(kept.lfFaceName, "Arial");
  EXPECT_EQ(kept.lfHeight, -12);
}

// The picker highlights the style the label is drawn with, even where the
// family has no style of the generic name ("Book" for "Normal"), and the
// style the user picks is the one kept.
TEST(FontPicker, ShowsTheStyleInUseAndKeepsTheStyleChosen) {
  TestApplication();
  const LOGFONT fonts[] = {
      Font("Quartz", -12, 400, false),  Font("Verdana", -11, 400, true),   Font("Georgia", -15, 200, true),
      Font("Arial", -10, 600, false),   Font("Arial", -12, 400, true),     Font("Arial Narrow", -11, 400, false),
      Font("Palatino Linotype", -29, 400, true),
  };
  for (const LOGFONT& original : fonts) {
    SCOPED_TRACE(std::string(original.lfFaceName) + (original.lfItalic ? " italic" : ""));
    LOGFONT font = original;
    QString family, highlighted;
    ASSERT_TRUE(RunPicker(font, [&](QFontDialog& d) {
      family = d.currentFont().family();
      highlighted = HighlightedStyle(d);
    }));
    ASSERT_FALSE(highlighted.isEmpty());
    EXPECT_EQ(Slanted(family, highlighted), original.lfItalic != 0) << highlighted.toStdString();
    QFont label(family);
    label.setPixelSize(static_cast<int>(-original.lfHeight));
    label.setWeight(static_cast<QFont::Weight>(original.lfWeight));
    label.setItalic(original.lfItalic != 0);
    EXPECT_EQ(highlighted.toStdString(), QFontInfo(label).styleName().toStdString());
    EXPECT_EQ(font.lfItalic, original.lfItalic);  // OK without a change keeps the font
    EXPECT_EQ(font.lfWeight, original.lfWeight);

    // The other slant at the same weight, chosen: kept, and only that.
    const QString other = StyleOf(family, original.lfItalic == 0, QFontDatabase::weight(family, highlighted));
    if (other.isEmpty()) continue;
    SCOPED_TRACE(other.toStdString());
    font = original;
    bool chosen = false;
    ASSERT_TRUE(RunPicker(font, [&](QFontDialog& d) { chosen = ChooseStyle(d, other); }));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(font.lfItalic, original.lfItalic ? 0 : 1);
    // The weight changes only where the family gives the two styles different ones.
    const int shownWeight = QFontDatabase::weight(family, highlighted), otherWeight = QFontDatabase::weight(family, other);
    EXPECT_EQ(font.lfWeight, otherWeight == shownWeight ? original.lfWeight : otherWeight);
    EXPECT_STREQ(font.lfFaceName, original.lfFaceName);
    EXPECT_EQ(font.lfHeight, original.lfHeight);
  }
}
