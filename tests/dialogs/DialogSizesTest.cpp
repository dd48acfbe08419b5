// Every window the program builds from a dialog template is sized like every
// other at the desktop's scale, and one larger than the screen is made to
// fit it with each of its buttons reachable. Run on the screens and scales
// that tests/dialogs/CMakeLists.txt gives it (QT_SCALE_FACTOR 1, 1.5 and 2
// on 1024 x 600, 1366 x 768 and 1920 x 1080 screens), and on the test
// platform's own.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QFontMetricsF>
#include <QLocale>
#include <QStyle>
#include <QTableView>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>
#include <cmath>
#include <cstdio>
#include <set>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AboutDialog.h"
#include "EphemerisDialogs.h"
#include "Dialog.h"
#include "DialogTestSupport.h"
#include "FindDialogs.h"
#include "InfoDialogs.h"
#include "OptionsDialog.h"
#include "Resource.h"
#include "TimeLocationDialog.h"
#include "TimePlace.h"
#include "UiDefs.h"
#include "ViewSettings.h"

namespace {

QApplication& App() { return DialogTestApplication(); }

// What a window manager's title bar and borders take around a window.
const QSize kFrame(16, 48);

QRect Room() {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  return QRect(area.topLeft(), area.size() - kFrame);
}

std::string Describe(const QSize& s) { return std::to_string(s.width()) + "x" + std::to_string(s.height()); }

// The window fits the screen with room for its frame, and every button of it
// (its pages' included) can be brought into view: it lies inside the window,
// or, in a window made to fit, inside the scrolled area that shows it when
// asked to.
void ExpectFitsWithEveryButtonReachable(QWidget* window) {
  const QRect room = Room();
  EXPECT_LE(window->width(), room.width()) << Describe(window->size()) << " on " << Describe(room.size());
  EXPECT_LE(window->height(), room.height()) << Describe(window->size()) << " on " << Describe(room.size());
  auto* scroll = window->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
  // Made to fit, the window holds nothing but its scrolled area: a page or
  // control left beside it would lie hidden under it.
  if (scroll)
    for (QObject* child : window->children())
      if (auto* widget = qobject_cast<QWidget*>(child); widget && widget != scroll && !widget->isWindow())
        ADD_FAILURE() << "beside the scrolled area: " << widget->metaObject()->className();
  const QList<QAbstractButton*> buttons = window->findChildren<QAbstractButton*>();
  for (QAbstractButton* button : buttons) {
    if (button->isHidden() || button->window() != window) continue;
    SCOPED_TRACE(button->text().toStdString());
    if (scroll) {
      ASSERT_TRUE(scroll->widget() && scroll->widget()->isAncestorOf(button)) << "left outside the scrolled area";
      scroll->ensureWidgetVisible(button, 0, 0);
      const QRect place(button->mapTo(scroll->viewport(), QPoint(0, 0)), button->size());
      EXPECT_TRUE(scroll->viewport()->rect().contains(place))
          << "not brought into view: " << place.x() << "," << place.y() << " in " << Describe(scroll->viewport()->size());
      EXPECT_TRUE(window->rect().contains(QRect(scroll->viewport()->mapTo(window, QPoint(0, 0)), scroll->viewport()->size())));
    } else {
      const QRect place(button->mapTo(window, QPoint(0, 0)), button->size());
      EXPECT_TRUE(window->rect().contains(place))
          << "out of the window: " << place.x() << "," << place.y() << " in " << Describe(window->size());
    }
  }
}

// Every template's window as a plain dialog builds it: its size in dialog
// units, as every dialog has it, where that fits; made to fit otherwise.
TEST(DialogSizes, EveryTemplatesWindowFitsTheScreen) {
  App();
  const QRect room = Room();
  int windows = 0, fitted = 0;
  for (UINT id = 1; id < 65536; ++id) {
    const DialogTemplate* tpl = AfxFindDialog(id);
    if (!tpl || (tpl->style & WS_CHILD)) continue;
    SCOPED_TRACE(std::to_string(id) + " " + tpl->caption);
    CDialog dialog(id);
    ASSERT_TRUE(dialog.Create(id, nullptr));
    QWidget* window = dialog.GetWidget();
    window->show();
    QCoreApplication::processEvents();
    ++windows;
    const QSize whole((tpl->cx * 3 + 1) / 2, (tpl->cy * 13 + 4) / 8);
    // A month calendar may widen its window to write its day names whole.
    bool calendar = false;
    for (size_t i = 0; i < tpl->count; ++i) calendar = calendar || tpl->controls[i].kind == ControlKind::MonthCalendar;
    if (calendar && whole.width() <= room.width() && whole.height() <= room.height() &&
        window->findChild<QScrollArea*>() == nullptr) {
      EXPECT_GE(window->width(), whole.width());
      EXPECT_EQ(window->height(), whole.height());
    } else if (whole.width() <= room.width() && whole.height() <= room.height()) {
      EXPECT_EQ(window->size(), whole) << Describe(window->size());
      EXPECT_EQ(window->findChild<QScrollArea*>(), nullptr);
    } else {
      ++fitted;
    }
    ExpectFitsWithEveryButtonReachable(window);
    if (tpl->style & DS_CENTER) {
      const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
      EXPECT_TRUE(area.contains(window->geometry())) << window->x() << "," << window->y();
    }
    dialog.DestroyWindow();
  }
  EXPECT_GT(windows, 20);
  std::printf("%d windows on a screen of %s Qt pixels, %d made to fit it\n", windows,
              Describe(QGuiApplication::primaryScreen()->availableGeometry().size()).c_str(), fitted);
}

// The dialogs that set their own face (the object information, the About
// box), the time and place dialog and those with pages (find,
// configuration), as the program opens them: sized as their template's plain
// window, whatever the scale, and fitting the screen.
TEST(DialogSizes, DialogsWithTheirOwnFaceAreSizedLikeEveryOther) {
  App();
  struct Case {
    const char* name;
    std::function<std::unique_ptr<CDialog>()> make;
    UINT templateId;
  };
  const std::vector<Case> cases = {
      {"object information", [] { return std::make_unique<CObjectInfoDialog>(); }, IDD_OBJECT_INFO},
      {"object information 3D", [] { return std::make_unique<CObjectInfoDialog3D>(); }, IDD_OBJECT_INFO_3D},
      {"About", [] { return std::make_unique<CAboutDialog>(); }, 100},
      {"time and place", [] { return std::make_unique<CTimeLocationDialog>(); }, 130},
      // With pages of their own among their controls.
      {"find", [] { return std::make_unique<NouvRecherche>(); }, IDD_FIND},
      {"configuration", [] { return std::make_unique<Options>(); }, IDD_OPTIONS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDialog plain(c.templateId);
    ASSERT_TRUE(plain.Create(c.templateId, nullptr));
    const QSize expected = plain.GetWidget()->size();
    plain.DestroyWindow();
    std::unique_ptr<CDialog> dialog = c.make();
    QSize size;
    bool checked = false;
    QTimer::singleShot(0, [&] {
      QWidget* window = dialog->GetWidget();
      size = window->size();
      ExpectFitsWithEveryButtonReachable(window);
      checked = true;
      dialog->EndDialog(IDCANCEL);
    });
    dialog->DoModal();
    ASSERT_TRUE(checked);
    EXPECT_EQ(size, expected) << Describe(size) << " instead of " << Describe(expected);
  }
}

// The file choosers of File > Open, Save as and Import fit the screen like
// the program's own dialogs: every button, the name and the type of file
// inside the window, the window inside the screen.
TEST(DialogSizes, TheFileChoosersFitTheScreen) {
  App();
  struct Case {
    const char* name;
    BOOL open;
    ConfigurationFileDialog texts;
  };
  CViewSettings settings;
  const Case cases[] = {
      {"Open", TRUE, settings.OpenDialogTexts()},
      {"Save as", FALSE, settings.SaveAsDialogTexts()},
      {"Import", TRUE, settings.ImportV1DialogTexts()},
  };
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool checked = false;
    QTimer::singleShot(0, [&] {
      QWidget* chooser = QApplication::activeModalWidget();
      ASSERT_NE(chooser, nullptr) << "no chooser";
      QCoreApplication::processEvents();
      const QRect room = Room();
      EXPECT_LE(chooser->width(), room.width()) << Describe(chooser->size()) << " on " << Describe(room.size());
      EXPECT_LE(chooser->height(), room.height()) << Describe(chooser->size()) << " on " << Describe(room.size());
      EXPECT_TRUE(area.contains(chooser->geometry()))
          << chooser->x() << "," << chooser->y() << " " << Describe(chooser->size());
      int controls = 0;
      for (QWidget* control : chooser->findChildren<QWidget*>()) {
        if (!qobject_cast<QAbstractButton*>(control) && !qobject_cast<QComboBox*>(control) &&
            !qobject_cast<QLineEdit*>(control))
          continue;
        if (!control->isVisibleTo(chooser) || control->window() != chooser) continue;
        ++controls;
        const QRect place(control->mapTo(chooser, QPoint(0, 0)), control->size());
        EXPECT_TRUE(chooser->rect().contains(place))
            << control->metaObject()->className() << " '"
            << (qobject_cast<QAbstractButton*>(control) ? qobject_cast<QAbstractButton*>(control)->text().toStdString()
                                                        : std::string())
            << "' at " << place.x() << "," << place.y() << " " << Describe(place.size()) << " out of "
            << Describe(chooser->size());
      }
      EXPECT_GE(controls, 4);
      checked = true;
      static_cast<QDialog*>(chooser)->reject();
    });
    CString path;
    EXPECT_FALSE(AfxChooseFile(c.open, c.texts.defaultExtension, nullptr, c.texts.filter, nullptr, path, true));
    ASSERT_TRUE(checked);
  }
}

// The scrolled area of a window made to fit its screen (null for a window
// shown whole).
QScrollArea* FittedArea(QWidget* window) {
  return window->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
}

// The widget's rectangle lies inside what its window shows: inside the
// window, and inside the scrolled area's view where there is one.
bool InView(QWidget* window, QWidget* widget) {
  const QRect inWindow(widget->mapTo(window, QPoint(0, 0)), widget->size());
  if (!window->rect().contains(inWindow)) return false;
  QScrollArea* scroll = FittedArea(window);
  if (!scroll) return true;
  return scroll->viewport()->rect().contains(QRect(widget->mapTo(scroll->viewport(), QPoint(0, 0)), widget->size()));
}

void SendMouse(QWidget* target, QEvent::Type type, const QPoint& at, Qt::MouseButton button) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
  QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, held, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

void SendKey(int key) {
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr) << "no control has the keys";
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(focus, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(QApplication::focusWidget(), &release);
}

// The Earth map takes the places of the mouse in the map's own coordinates:
// scrolled as far as its window goes (where it must scroll, as on 1280 x 720
// at twice the size), a move over Lyon shows Lyon's place and a click there
// gives it, not a place off by the scroll.
TEST(ScrolledDialogs, TheMapReadsThePlaceUnderTheMouseWhereverItsWindowScrolls) {
  App();
  // Lyon: 45 deg 45' N, 4 deg 50' E, and its pixel on the map.
  const double lyonLatitude = 45.75, lyonLongitudeWest = -(4.0 + 50.0 / 60.0);
  const QPoint lyon(kEarthMapLeft + static_cast<int>(std::lround((0.5 - lyonLongitudeWest / 360.0) * 511.0)),
                    kEarthMapTop + static_cast<int>(std::lround((0.5 - lyonLatitude / 180.0) * 256.0)));
  double expectedLongitude = 0.0, expectedLatitude = 0.0;
  ASSERT_TRUE(EarthMapPosition(lyon.x(), lyon.y(), expectedLongitude, expectedLatitude));
  CEarthMapDialog map;
  bool checked = false;
  QTimer::singleShot(0, [&] {
    QWidget* window = map.GetWidget();
    QWidget* page = window;
    if (QScrollArea* scroll = FittedArea(window)) {
      page = scroll->widget();
      scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum());
      scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
      scroll->ensureVisible(lyon.x(), lyon.y(), 0, 0);
      EXPECT_GT(scroll->horizontalScrollBar()->value() + scroll->verticalScrollBar()->value(), 0);
      const QPoint seen = page->mapTo(scroll->viewport(), lyon);
      EXPECT_TRUE(scroll->viewport()->rect().contains(seen)) << "Lyon is not in view";
      std::printf("the map scrolled by %d,%d\n", scroll->horizontalScrollBar()->value(),
                  scroll->verticalScrollBar()->value());
    }
    // What lies under the mouse there gets the events (the picture lets
    // them through to what holds it), in its own coordinates.
    QWidget* target = page->childAt(lyon) ? page->childAt(lyon) : page;
    const QPoint at = target->mapFrom(page, lyon);
    SendMouse(target, QEvent::MouseMove, at, Qt::NoButton);
    CString latitude, longitude;
    map.GetDlgItemText(1019, latitude);
    map.GetDlgItemText(1020, longitude);
    EXPECT_EQ(std::string(latitude.c_str()), EarthMapAngleText(expectedLatitude, true));
    EXPECT_EQ(std::string(longitude.c_str()), EarthMapAngleText(expectedLongitude, false));
    SendMouse(target, QEvent::MouseButtonPress, at, Qt::LeftButton);
    SendMouse(target, QEvent::MouseButtonRelease, at, Qt::LeftButton);
    checked = true;
    // A click the map did not take leaves it open.
    if (map.HasWindow() && map.GetWidget()->isVisible()) map.EndDialog(IDCANCEL);
  });
  EXPECT_EQ(map.DoModal(), IDOK) << "the click was not taken";
  ASSERT_TRUE(checked);
  EXPECT_DOUBLE_EQ(map.m_latitude, expectedLatitude);
  EXPECT_DOUBLE_EQ(map.m_longitude, expectedLongitude);
  EXPECT_NEAR(map.m_latitude, lyonLatitude, 0.5);
  EXPECT_NEAR(map.m_longitude, lyonLongitudeWest, 0.5);
}

// Runs the event loop until the window's first control has the focus it
// gets when the window opens (a bounded number of rounds, not a time).
bool WaitForTheOpeningFocus(QWidget* window) {
  for (int round = 0; round < 500; ++round) {
    QWidget* focus = QApplication::focusWidget();
    if (focus && window->isAncestorOf(focus)) {
      QCoreApplication::processEvents();
      return true;
    }
    window->activateWindow();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return false;
}

// A window made to fit a small screen opens at its top, its heading and
// banner in view (Jupiter's information window opened scrolled to its text,
// the banner cut), whatever control takes the focus when it opens; Tab then
// brings the control it reaches into view.
TEST(ScrolledDialogs, WindowsOpenAtTheirTopAndTabScrollsToTheControl) {
  App();
  const CString jupiter =
      "{\\rtf1\\ansi{\\fonttbl{\\f0 MS Sans Serif;}}\\f0\\fs28 Jupiter\\par\\fs16 Giant planet.\\par}";
  struct Case {
    const char* name;
    std::function<std::unique_ptr<CDialog>()> make;
    int heading;  // a control at the window's top, 0 for none
  };
  const std::vector<Case> cases = {
      {"information of Jupiter",
       [jupiter] {
         auto info = std::make_unique<CObjectInfoDialog>();
         info->m_rtfText = jupiter;
         info->m_objectKind = OBJECT_PLANET;
         return info;
       },
       1042},
      {"information of Jupiter in 3D",
       [jupiter] {
         auto info = std::make_unique<CObjectInfoDialog3D>();
         info->m_rtfText = jupiter;
         info->m_objectKind = OBJECT_PLANET;
         return info;
       },
       1041},
      {"time and place", [] { return std::make_unique<CTimeLocationDialog>(); }, 0},
      {"find", [] { return std::make_unique<NouvRecherche>(); }, 0},
      {"configuration", [] { return std::make_unique<Options>(); }, 0},
  };
  int fitted = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CDialog> dialog = c.make();
    bool checked = false;
    QTimer::singleShot(0, [&] {
      QWidget* window = dialog->GetWidget();
      ASSERT_TRUE(WaitForTheOpeningFocus(window)) << "no control took the focus";
      checked = true;
      QScrollArea* scroll = FittedArea(window);
      if (!scroll) return dialog->EndDialog(IDCANCEL);
      ++fitted;
      EXPECT_EQ(scroll->verticalScrollBar()->value(), 0) << "opened scrolled down";
      EXPECT_EQ(scroll->horizontalScrollBar()->value(), 0) << "opened scrolled right";
      if (c.heading) {
        QWidget* heading = dialog->GetDlgItem(c.heading)->GetWidget();
        EXPECT_EQ(heading->mapTo(scroll->viewport(), QPoint(0, 0)).y(), heading->y()) << "the heading is cut";
      }
      // The person moving on: each control Tab reaches is brought into view.
      for (int presses = 0; presses < 12; ++presses) {
        SendKey(Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        // The control (an editable box, not its edit), on a page or not.
        QWidget* control = focus;
        while (control->parentWidget() != scroll->widget() && !qobject_cast<QDialog*>(control->parentWidget()))
          control = control->parentWidget();
        if (control->height() > scroll->viewport()->height() || control->width() > scroll->viewport()->width())
          continue;  // larger than the view: only a part of it can be shown
        EXPECT_TRUE(InView(window, control)) << focus->metaObject()->className() << " out of view";
      }
      dialog->EndDialog(IDCANCEL);
    });
    dialog->DoModal();
    ASSERT_TRUE(checked);
  }
  std::printf("%d of %zu windows made to fit\n", fitted, cases.size());
}

// The month calendar of the ephemeris writes each day's name whole over its
// column ("Wed", "sam." were cut to "W...", "s..."), in English and French,
// the columns sized in the calendar's own font at the desktop's scale; what
// stands right of it moves over rather than lie on it.
TEST(ScrolledDialogs, TheEphemerisMonthCalendarShowsWholeDayNames) {
  App();
  const QLocale before;
  for (const QLocale& language : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::French, QLocale::France)}) {
    SCOPED_TRACE(language.name().toStdString());
    QLocale::setDefault(language);
    CEphemerisDialog dialog;
    ASSERT_TRUE(dialog.Create(IDD_EPHEMERIS, nullptr));
    QWidget* window = dialog.GetWidget();
    window->show();
    QCoreApplication::processEvents();
    auto* calendar = qobject_cast<QCalendarWidget*>(dialog.GetDlgItem(1050)->GetWidget());
    ASSERT_NE(calendar, nullptr);
    auto* view = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    ASSERT_NE(view, nullptr);
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const int grid = view->showGrid() ? 1 : 0;
    int names = 0;
    for (int c = 0; c < view->model()->columnCount(); ++c) {
      const QModelIndex heading = view->model()->index(0, c);
      const QString name = heading.data().toString();
      if (name.isEmpty()) continue;
      ++names;
      const QVariant font = heading.data(Qt::FontRole);
      const qreal advance =
          QFontMetricsF(font.isValid() ? font.value<QFont>() : view->font()).horizontalAdvance(name);
      EXPECT_GE(view->columnWidth(c) - grid - 2 * margin, std::ceil(advance))
          << name.toStdString() << " in a column of " << view->columnWidth(c);
    }
    EXPECT_EQ(names, 7);
    const QRect place = calendar->geometry();
    for (int id : {1031, 1051, 1021, 1038, IDOK, IDCANCEL, 1007}) {
      QWidget* other = dialog.GetDlgItem(id)->GetWidget();
      EXPECT_FALSE(other->geometry().intersects(place)) << id << " lies on the calendar";
    }
    ExpectFitsWithEveryButtonReachable(window);
    dialog.DestroyWindow();
  }
  QLocale::setDefault(before);
}

// A dialog made to fit its screen takes the keys as one shown whole: the
// first key goes to its first field (Down picks the next month, it does not
// scroll), and Tab reaches every button, each brought into view.
TEST(ScrolledDialogs, TheKeysGoToTheControlsAndTheFocusedOneIsInView) {
  App();
  CTimeLocationDialog dialog;
  dialog.m_day = 15, dialog.m_month = 3, dialog.m_year = 2024;
  bool checked = false;
  QTimer::singleShot(0, [&] {
    QWidget* window = dialog.GetWidget();
    QCoreApplication::processEvents();
    auto* month = qobject_cast<QComboBox*>(dialog.GetDlgItem(1036)->GetWidget());
    ASSERT_NE(month, nullptr);
    QScrollArea* scroll = FittedArea(window);
    const int scrolledBefore = scroll ? scroll->verticalScrollBar()->value() : 0;
    EXPECT_EQ(QApplication::focusWidget(), month) << "the keys go to "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    ASSERT_EQ(month->currentIndex(), 2);
    SendKey(Qt::Key_Down);
    EXPECT_EQ(month->currentText().toStdString(), "April");
    if (scroll) {
      EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolledBefore);
    }
    // Tab around the whole window, back to the month.
    std::set<QWidget*> reached;
    for (int presses = 0; presses < 300; ++presses) {
      SendKey(Qt::Key_Tab);
      QWidget* focus = QApplication::focusWidget();
      ASSERT_NE(focus, nullptr);
      EXPECT_GE(focus->width(), 4) << "Tab lands on a hidden " << focus->metaObject()->className();
      EXPECT_TRUE(InView(window, focus)) << focus->metaObject()->className() << " at "
                                         << focus->mapTo(window, QPoint()).x() << ","
                                         << focus->mapTo(window, QPoint()).y() << " is out of view";
      reached.insert(focus);
      if (focus == month) break;
    }
    EXPECT_TRUE(reached.count(month)) << "Tab does not come back to the first field";
    // Enter in a field recomputes through the hidden default button, which
    // Tab never reaches.
    auto* year = qobject_cast<QLineEdit*>(dialog.GetDlgItem(1037)->GetWidget());
    ASSERT_NE(year, nullptr);
    year->setFocus();
    year->setText("2031");
    SendKey(Qt::Key_Return);
    EXPECT_EQ(dialog.m_year, 2031);
    EXPECT_EQ(dialog.m_month, 4);
    EXPECT_TRUE(window->isVisible());
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
      if (!button->isVisibleTo(window) || button->width() < 4) continue;
      EXPECT_TRUE(reached.count(button)) << "Tab never reaches " << button->text().toStdString();
    }
    checked = true;
    dialog.EndDialog(IDCANCEL);
  });
  dialog.DoModal();
  ASSERT_TRUE(checked);
}

}  // namespace
