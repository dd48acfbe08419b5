// The wheel and the tab rows in the program's windows, at every screen and
// scale tests/dialogs/CMakeLists.txt gives (and at twice the size on 1280 x
// 720, where many windows open scrolled): the wheel turned over a window
// scrolls it and changes no value the person did not touch, while a box the
// person focused still turns; a tab row always names the page shown; a click
// on a tab keeps the tabs in view; the pickers fit the screen with OK and
// Cancel on it; the font picker's sample shows its text; a label's "&"
// marks the letter that takes the focus to its field.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTabBar>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <QtTest/qtestspontaneevent.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Cities.h"
#include "Dialog.h"
#include "DialogTestSupport.h"
#include "FindDialogs.h"
#include "FontsColorsDialog.h"
#include "Nuvarine2View.h"
#include "OptionsDialog.h"
#include "TimeLocationDialog.h"
#include "UiDefs.h"

namespace {

QScrollArea* FittedArea(QWidget* window) {
  return window->findChild<QScrollArea*>(QStringLiteral("nvFittedArea"), Qt::FindDirectChildrenOnly);
}

// One turn of the wheel (notches: positive away from the person, negative
// towards) with the pointer at `at` in the window, delivered as the window
// system delivers it: to the widget under the pointer, as a spontaneous
// event, which a widget that leaves it passes on to what holds it.
void TurnWheel(QWidget* window, const QPoint& at, int notches) {
  QWidget* target = window->childAt(at);
  if (!target) target = window;
  const QPointF local = target->mapFrom(window, QPointF(at));
  QWheelEvent wheel(local, target->mapToGlobal(local), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QSpontaneKeyEvent::setSpontaneous(&wheel);
  QApplication::instance()->notify(target, &wheel);
}

// The wheel turned over the whole window: the pointer goes down it and back
// up in steps, in columns across it, turning the wheel a few notches at
// each place, so that every control passes under it while the window
// scrolls (where it scrolls).
void SweepWheel(QWidget* window) {
  constexpr int kColumns = 6, kStep = 7;
  for (int c = 0; c < kColumns; ++c) {
    const int x = window->width() * (2 * c + 1) / (2 * kColumns);
    for (int y = 2; y < window->height(); y += kStep)
      for (int notches : {-1, -1, 1}) TurnWheel(window, QPoint(x, y), notches);
    for (int y = window->height() - 2; y > 0; y -= kStep)
      for (int notches : {1, 1, -1}) TurnWheel(window, QPoint(x, y), notches);
  }
}

// Every value a control of the window shows, in the controls' order (the
// window's own scroll bars are no value).
std::vector<std::string> Values(QWidget* window) {
  std::vector<std::string> values;
  auto add = [&values](QWidget* w, const std::string& value) {
    values.push_back(std::string(w->metaObject()->className()) + " " + w->objectName().toStdString() + ": " + value);
  };
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
      add(w, std::to_string(combo->currentIndex()) + " '" + combo->currentText().toStdString() + "'");
    } else if (auto* box = qobject_cast<QAbstractSpinBox*>(w)) {
      add(w, box->text().toStdString());
    } else if (auto* slider = qobject_cast<QAbstractSlider*>(w); slider && !qobject_cast<QScrollBar*>(w)) {
      add(w, std::to_string(slider->value()));
    } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
      add(w, std::to_string(tabs->currentIndex()));
    } else if (auto* calendar = qobject_cast<QCalendarWidget*>(w)) {
      add(w, calendar->selectedDate().toString(Qt::ISODate).toStdString() + " shown " +
                 std::to_string(calendar->yearShown()) + "-" + std::to_string(calendar->monthShown()));
    } else if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
      std::string selected = "current " + std::to_string(view->currentIndex().row()) + " selected";
      if (QItemSelectionModel* model = view->selectionModel()) {
        std::vector<int> rows;
        for (const QModelIndex& index : model->selectedIndexes()) rows.push_back(index.row());
        std::sort(rows.begin(), rows.end());
        for (int row : rows) selected += " " + std::to_string(row);
      }
      add(w, selected);
    } else if (auto* button = qobject_cast<QAbstractButton*>(w); button && button->isCheckable()) {
      add(w, button->isChecked() ? "checked" : "clear");
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      add(w, edit->text().toStdString());
    }
  }
  return values;
}

void ExpectSameValues(const std::vector<std::string>& before, const std::vector<std::string>& after) {
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i], before[i]) << "control " << i;
}

// Runs the event loop until the window has the focus it gets when it opens
// (a bounded number of rounds, not a time).
bool WaitForFocus(QWidget* window, int rounds = 500) {
  for (int round = 0; round < rounds; ++round) {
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

void Click(QWidget* target, const QPoint& at) {
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::instance()->notify(target, &event);
  }
}

// The rectangle lies inside what the window shows of it.
bool InView(QWidget* window, QWidget* widget, const QRect& part) {
  const QRect inWindow(widget->mapTo(window, part.topLeft()), part.size());
  if (!window->rect().contains(inWindow)) return false;
  QScrollArea* scroll = FittedArea(window);
  if (!scroll || !scroll->viewport()->isAncestorOf(widget)) return true;
  return scroll->viewport()->rect().contains(QRect(widget->mapTo(scroll->viewport(), part.topLeft()), part.size()));
}

// The windows of every template, built as plain windows, with the wheel
// turned over them from top to bottom and back: no value moves. Where a
// window opens scrolled, the wheel scrolls it.
TEST(ScrolledDialogs, TheWheelOverAWindowChangesNoValueItShows) {
  DialogTestApplication();
  int windows = 0, scrolled = 0;
  for (UINT id = 1; id < 65536; ++id) {
    const DialogTemplate* tpl = AfxFindDialog(id);
    if (!tpl || (tpl->style & WS_CHILD)) continue;
    SCOPED_TRACE(std::to_string(id) + " " + tpl->caption);
    CDialog dialog(id);
    ASSERT_TRUE(dialog.Create(id, nullptr));
    QWidget* window = dialog.GetWidget();
    window->show();
    WaitForFocus(window, 20);
    // Lists and boxes with entries to move through.
    for (QComboBox* combo : window->findChildren<QComboBox*>())
      if (combo->count() == 0) {
        combo->addItems({"one", "two", "three"});
        combo->setCurrentIndex(1);
      }
    ++windows;
    const std::vector<std::string> before = Values(window);
    QScrollArea* scroll = FittedArea(window);
    int deepest = 0;
    if (scroll)
      QObject::connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged,
                       [&deepest](int value) { deepest = std::max(deepest, value); });
    SweepWheel(window);
    ExpectSameValues(before, Values(window));
    if (scroll && scroll->verticalScrollBar()->maximum() > 0) {
      ++scrolled;
      EXPECT_EQ(deepest, scroll->verticalScrollBar()->maximum()) << "the wheel did not scroll the window to its end";
    }
    dialog.DestroyWindow();
  }
  EXPECT_GT(windows, 20);
  std::printf("%d windows, %d scrolled by the wheel\n", windows, scrolled);
}

class WheelView : public CNuvarine2View {
 public:
  bool ResetObjects(int, int) override { return true; }
};

std::string SettingsText(WheelView& view, const std::string& file) {
  EXPECT_TRUE(view.SaveSettings(file.c_str()));
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // The observation's instant and place as the view holds them.
  text << "\n" << view.m_year << "-" << view.m_month << "-" << view.m_day << " " << view.m_hour << ":" << view.m_minute
       << ":" << view.m_second << " zone " << view.m_utcOffset << " at " << view.m_observerLatitude << ","
       << view.m_observerLongitude << "," << view.m_observerElevation;
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The windows the person changes settings in, opened by their commands, the
// wheel turned over every page of each, then "Apply" (OK): the settings
// file written afterwards, and the observation's instant and place, are
// those written before. (Lyon's place became 'Ali Sabieh's, the clock went
// back 7 hours, the landscape's height and the bump mapping moved.)
TEST(ScrolledDialogs, TheWheelThenApplyLeavesEverySettingAsItWas) {
  DialogTestApplication();
  g_startupSequenceEnabled = false;
  SetMessageBoxHandler([](const CString&, const CString&, UINT) { return IDOK; });
  // Places on both sides of Lyon in the sorted list.
  const struct {
    const char* name;
    int latitude, longitude;  // whole degrees, north and west positive
  } places[] = {{"'Ali Sabieh", 11, -42}, {"'Amran", 15, -43}, {"Aachen", 50, -6}, {"Lyon", 45, -4},
                {"Madrid", 40, 3},       {"Paris", 48, -2},    {"Zurich", 47, -8}};
  g_cityCount = 0;
  for (const auto& p : places) {
    CityRecord& city = g_cities[g_cityCount++];
    city = CityRecord{};
    city.SetName(p.name);
    city.latitudeDegrees = std::abs(p.latitude);
    city.north = p.latitude >= 0;
    city.longitudeDegrees = std::abs(p.longitude);
    city.west = p.longitude >= 0;
  }
  ASSERT_TRUE(SaveCities());
  WheelView view;
  view.m_observerLatitude = 45.0 * M_PI / 180.0;
  view.m_observerLongitude = -4.0 * M_PI / 180.0;
  view.m_observerElevation = 0;
  view.m_year = 2026, view.m_month = 12, view.m_day = 13, view.m_hour = 21, view.m_minute = 30, view.m_second = 0;
  view.m_showTimeZoneAlert = false;
  // A landscape height, bump mapping and luminosity away from their ends,
  // where a turn either way would show.
  view.m_landscapeElevation = 10;
  view.m_bumpMapping = 5;
  view.m_milkyWayLuminosity = 3;
  const std::string file = (std::filesystem::current_path() / "wheel.ini").string();
  const std::string before = SettingsText(view, file);

  // Each page of the window in turn, as a click on its tab shows it.
  std::function<void(CDialog&)> pages;
  int swept = 0;
  view.m_runDialog = [&](CDialog& dialog) -> INT_PTR {
    QTimer::singleShot(0, [&] {
      QWidget* window = dialog.GetWidget();
      WaitForFocus(window);
      if (pages) pages(dialog);
      else SweepWheel(window);
      ++swept;
      // "Apply"
      if (auto* time = dynamic_cast<CTimeLocationDialog*>(&dialog)) time->SendControlNotify(1064, BN_CLICKED);
      else dialog.SendControlNotify(IDOK, BN_CLICKED);
      if (dialog.HasWindow() && dialog.GetWidget()->isVisible()) {
        ADD_FAILURE() << "Apply did not close the window";
        dialog.EndDialog(IDCANCEL);
      }
    });
    return dialog.DoModal();
  };
  {
    SCOPED_TRACE("time and location");
    view.OnTimeAndLocation();
  }
  {
    SCOPED_TRACE("configuration");
    pages = [](CDialog& dialog) {
      auto& options = static_cast<Options&>(dialog);
      for (int page = 0; page < Options::kPageCount; ++page) {
        options.m_tabs.ShowPage(page);
        SweepWheel(dialog.GetWidget());
      }
    };
    view.OnConfiguration();
  }
  {
    SCOPED_TRACE("fonts and colours");
    pages = [](CDialog& dialog) {
      for (int list = 0; list < 2; ++list) {
        static_cast<CFontsColorsDialog&>(dialog).ShowList(list);
        SweepWheel(dialog.GetWidget());
      }
    };
    view.OnFontsAndColors();
  }
  EXPECT_EQ(swept, 3);
  const std::vector<std::string> was = Lines(before), now = Lines(SettingsText(view, file));
  ASSERT_EQ(now.size(), was.size());
  for (size_t i = 0; i < was.size(); ++i) EXPECT_EQ(now[i], was[i]);
  SetMessageBoxHandler(nullptr);
}

// A box the person gave the focus to turns with the wheel, and the window
// stays where it is; the focus the window gave its first box when it opened
// is not the person's, and the wheel over that box scrolls the window.
TEST(ScrolledDialogs, AFocusedBoxStillTurnsWithTheWheel) {
  DialogTestApplication();
  CTimeLocationDialog dialog;
  dialog.m_day = 15, dialog.m_month = 3, dialog.m_year = 2024;
  bool checked = false;
  QTimer::singleShot(0, [&] {
    QWidget* window = dialog.GetWidget();
    ASSERT_TRUE(WaitForFocus(window));
    auto* month = qobject_cast<QComboBox*>(dialog.GetDlgItem(1036)->GetWidget());
    ASSERT_NE(month, nullptr);
    ASSERT_EQ(QApplication::focusWidget(), month) << "the window's own choice of focus";
    const QPoint over = month->mapTo(window, month->rect().center());
    QScrollArea* scroll = FittedArea(window);
    TurnWheel(window, over, -1);
    EXPECT_EQ(month->currentIndex(), 2) << "the box the window focused when it opened turned";
    if (scroll && scroll->verticalScrollBar()->maximum() > 0) {
      EXPECT_GT(scroll->verticalScrollBar()->value(), 0) << "the window did not scroll";
    }
    if (scroll) scroll->verticalScrollBar()->setValue(0);
    // The person's focus: Tab away and back.
    for (int key : {int(Qt::Key_Tab), int(Qt::Key_Backtab)}) {
      QKeyEvent press(QEvent::KeyPress, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
      QApplication::sendEvent(QApplication::focusWidget(), &press);
    }
    ASSERT_EQ(QApplication::focusWidget(), month);
    const int scrolledBefore = scroll ? scroll->verticalScrollBar()->value() : 0;
    const QPoint at = month->mapTo(window, month->rect().center());
    TurnWheel(window, at, -1);
    EXPECT_EQ(month->currentIndex(), 3) << "the focused box did not turn";
    TurnWheel(window, at, 1);
    TurnWheel(window, at, 1);
    EXPECT_EQ(month->currentIndex(), 1);
    if (scroll) {
      EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolledBefore) << "the window scrolled too";
    }
    // A box the pointer passes over while another has the focus stays.
    auto* hemisphere = qobject_cast<QComboBox*>(dialog.GetDlgItem(1023)->GetWidget());
    ASSERT_NE(hemisphere, nullptr);
    if (scroll) scroll->ensureWidgetVisible(hemisphere);
    const int side = hemisphere->currentIndex();
    TurnWheel(window, hemisphere->mapTo(window, hemisphere->rect().center()), -1);
    EXPECT_EQ(hemisphere->currentIndex(), side);
    EXPECT_FALSE(hemisphere->hasFocus()) << "the wheel gave a box the focus";
    checked = true;
    dialog.EndDialog(IDCANCEL);
  });
  dialog.DoModal();
  EXPECT_TRUE(checked);
}

// The windows with a row of tabs: which page each shows.
struct TabWindow {
  const char* name;
  std::function<std::unique_ptr<CDialog>()> make;
  std::function<int(CDialog&)> shown;  // the page (or list) shown, -1 for none or several
};

template <typename Pages>
int TheOnePageShown(const Pages& pages, int count) {
  int shown = -1;
  for (int i = 0; i < count; ++i)
    if (pages[i]->GetWidget()->isVisible()) {
      if (shown >= 0) return -1;
      shown = i;
    }
  return shown;
}

std::vector<TabWindow> TabWindows() {
  return {
      {"configuration", [] { return std::make_unique<Options>(); },
       [](CDialog& d) { return TheOnePageShown(static_cast<Options&>(d).m_tabs.m_pages, Options::kPageCount); }},
      {"fonts and colours", [] { return std::make_unique<CFontsColorsDialog>(); },
       [](CDialog& d) {
         const bool colours = d.GetDlgItem(1119)->GetWidget()->isVisible();
         const bool fonts = d.GetDlgItem(1093)->GetWidget()->isVisible();
         return colours == fonts ? -1 : colours ? 0 : 1;
       }},
      {"find", [] { return std::make_unique<NouvRecherche>(); },
       [](CDialog& d) { return TheOnePageShown(static_cast<NouvRecherche&>(d).m_tabs.m_pages, 4); }},
  };
}

QTabBar* TabRow(QWidget* window) {
  QTabBar* row = window->findChild<QTabBar*>();
  EXPECT_NE(row, nullptr);
  return row;
}

// The wheel and the arrow keys over a row of tabs: the tab selected is the
// page shown after every notch and every key ("Fonts" was shown selected
// over the colour list, "Planets" over the Stars page).
TEST(ScrolledDialogs, TheTabSelectedIsAlwaysThePageShown) {
  DialogTestApplication();
  for (const TabWindow& c : TabWindows()) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CDialog> dialog = c.make();
    bool checked = false;
    QTimer::singleShot(0, [&] {
      QWidget* window = dialog->GetWidget();
      WaitForFocus(window);
      QTabBar* row = TabRow(window);
      ASSERT_NE(row, nullptr);
      ASSERT_GE(row->count(), 2);
      ASSERT_EQ(row->currentIndex(), c.shown(*dialog));
      // The wheel over each tab, both ways.
      QScrollArea* scroll = FittedArea(window);
      for (int tab = 0; tab < row->count(); ++tab) {
        if (scroll) scroll->ensureVisible(row->mapTo(scroll->widget(), row->tabRect(tab).center()).x(),
                                          row->mapTo(scroll->widget(), row->tabRect(tab).center()).y());
        const QPoint at = row->mapTo(window, row->tabRect(tab).center());
        if (window->childAt(at) != row) continue;  // not in view
        for (int notches : {-1, -1, 1, 1, 1}) {
          TurnWheel(window, at, notches);
          EXPECT_EQ(row->currentIndex(), c.shown(*dialog)) << "tab " << tab << " after a notch";
        }
      }
      // The keys with the focus on the tabs: the page follows the tab.
      row->setFocus(Qt::TabFocusReason);
      std::set<int> pagesShown;
      for (int key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Left, Qt::Key_Right, Qt::Key_Left, Qt::Key_Left}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &press);
        EXPECT_EQ(row->currentIndex(), c.shown(*dialog)) << "after a key";
        EXPECT_TRUE(row->hasFocus()) << "the keys left the tabs";
        pagesShown.insert(c.shown(*dialog));
      }
      EXPECT_GE(pagesShown.size(), 2u) << "the keys showed no other page";
      EXPECT_EQ(pagesShown.count(-1), 0u);
      checked = true;
      dialog->EndDialog(IDCANCEL);
    });
    dialog->DoModal();
    EXPECT_TRUE(checked);
  }
}

// A click on each tab of the configuration window, opened scrolled at its
// top: the page changes and the window does not move, so the row of tabs
// stays in view (the page took the focus and the window centred the whole
// tab control, larger than its view, pushing the tabs, the page's left edge
// and "Apply" out of view).
TEST(ScrolledDialogs, AClickOnATabKeepsTheTabsInView) {
  DialogTestApplication();
  Options dialog;
  bool checked = false;
  QTimer::singleShot(0, [&] {
    QWidget* window = dialog.GetWidget();
    ASSERT_TRUE(WaitForFocus(window));
    QTabBar* row = TabRow(window);
    ASSERT_NE(row, nullptr);
    QScrollArea* scroll = FittedArea(window);
    QWidget* tabControl = dialog.GetDlgItem(1113)->GetWidget();
    // What shows of the tabs' row and of the page's left edge when it opens.
    QRect rowShown = row->rect();
    if (scroll)
      rowShown &= QRect(row->mapFrom(scroll->viewport(), QPoint(0, 0)), scroll->viewport()->size());
    ASSERT_GT(rowShown.width(), 0);
    ASSERT_EQ(rowShown.height(), row->height()) << "the window opened with its tabs cut";
    const bool leftEdgeShown = InView(window, tabControl, QRect(0, 0, 1, 1));
    int clicked = 0;
    for (int tab : {3, 1, 7, 0, 8, 5, 2, 6, 4}) {
      const QRect place = row->tabRect(tab);
      if (!InView(window, row, place)) continue;  // a tab the person cannot see is not clicked
      Click(row, place.center());
      QCoreApplication::processEvents();
      ++clicked;
      EXPECT_EQ(dialog.m_tabs.m_currentPage, tab);
      EXPECT_EQ(row->currentIndex(), tab);
      EXPECT_TRUE(InView(window, row, place)) << "tab " << tab << " went out of view";
      EXPECT_TRUE(InView(window, row, rowShown)) << "the row of tabs went out of view after tab " << tab;
      if (leftEdgeShown) {
        EXPECT_TRUE(InView(window, tabControl, QRect(0, 0, 1, 1))) << "the left edge went out of view after tab " << tab;
      }
      // The page's first control has the keys.
      QWidget* focus = QApplication::focusWidget();
      EXPECT_TRUE(focus && dialog.m_tabs.m_pages[tab]->GetWidget()->isAncestorOf(focus)) << "tab " << tab;
    }
    EXPECT_GE(clicked, 2);
    checked = true;
    dialog.EndDialog(IDCANCEL);
  });
  dialog.DoModal();
  EXPECT_TRUE(checked);
}

// The colour and font pickers on the screen: each window inside the screen,
// OK and Cancel inside the window and shown (never under a scrolled part);
// OK gives the value picked, Cancel gives nothing.
TEST(ScrolledDialogs, ThePickersOkAndCancelAreOnTheScreen) {
  DialogTestApplication();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  for (bool ok : {false, true}) {
    for (const char* picker : {"colour", "font"}) {
      SCOPED_TRACE(std::string(picker) + (ok ? " OK" : " Cancel"));
      bool checked = false;
      QTimer::singleShot(0, [&] {
        QWidget* window = QApplication::activeModalWidget();
        ASSERT_NE(window, nullptr) << "no picker";
        QCoreApplication::processEvents();
        EXPECT_TRUE(screen.contains(window->geometry()))
            << window->x() << "," << window->y() << " " << window->width() << "x" << window->height();
        auto* buttons = window->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        for (auto role : {QDialogButtonBox::Ok, QDialogButtonBox::Cancel}) {
          QPushButton* button = buttons->button(role);
          ASSERT_NE(button, nullptr);
          EXPECT_TRUE(button->isVisible());
          const QRect place(button->mapToGlobal(QPoint(0, 0)), button->size());
          EXPECT_TRUE(screen.contains(place)) << button->text().toStdString() << " at " << place.x() << ","
                                              << place.y() << " off " << screen.width() << "x" << screen.height();
          EXPECT_TRUE(InView(window, button, button->rect())) << button->text().toStdString() << " is scrolled away";
        }
        auto* colours = qobject_cast<QColorDialog*>(window);
        if (!colours) colours = window->findChild<QColorDialog*>();
        if (colours) colours->setCurrentColor(QColor(12, 34, 56));
        checked = true;
        buttons->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
      });
      if (std::string(picker) == "colour") {
        COLORREF colour = RGB(200, 100, 50), custom[16] = {};
        EXPECT_EQ(AfxChooseColor(colour, custom, nullptr), ok ? TRUE : FALSE);
        EXPECT_EQ(colour, ok ? RGB(12, 34, 56) : RGB(200, 100, 50));
      } else {
        LOGFONT font;
        std::snprintf(font.lfFaceName, sizeof(font.lfFaceName), "%s", "Arial");
        font.lfHeight = -15;
        font.lfWeight = 400;
        EXPECT_EQ(AfxChooseFont(font, nullptr), ok ? TRUE : FALSE);
        EXPECT_EQ(font.lfHeight, -15);
      }
      EXPECT_TRUE(checked);
    }
  }
}

// The font picker's sample writes its text (it was an empty box of no
// height once the effects were taken away): dark pixels on the field.
TEST(ScrolledDialogs, TheFontSampleShowsItsText) {
  DialogTestApplication();
  bool checked = false;
  QTimer::singleShot(0, [&] {
    QWidget* window = QApplication::activeModalWidget();
    ASSERT_NE(window, nullptr);
    QCoreApplication::processEvents();
    QLineEdit* sample = nullptr;
    for (QLineEdit* edit : window->findChildren<QLineEdit*>())
      if (edit->sizePolicy().verticalPolicy() == QSizePolicy::Ignored) sample = edit;
    ASSERT_NE(sample, nullptr) << "no sample";
    EXPECT_TRUE(sample->isVisible());
    EXPECT_GE(sample->height(), sample->fontMetrics().height()) << "the sample has no room for its text";
    const QImage image = sample->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor text = sample->palette().color(QPalette::Text);
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor c(image.pixel(x, y));
        if (std::abs(c.red() - text.red()) + std::abs(c.green() - text.green()) + std::abs(c.blue() - text.blue()) < 120)
          ++inked;
      }
    EXPECT_GT(inked, 40) << "no text in a sample of " << image.width() << "x" << image.height();
    std::printf("the sample is %dx%d with %d pixels of text\n", image.width(), image.height(), inked);
    checked = true;
    if (auto* buttons = window->findChild<QDialogButtonBox*>()) buttons->button(QDialogButtonBox::Cancel)->click();
  });
  LOGFONT font;
  std::snprintf(font.lfFaceName, sizeof(font.lfFaceName), "%s", "Verdana");
  font.lfHeight = -15;
  font.lfWeight = 400;
  EXPECT_FALSE(AfxChooseFont(font, nullptr));
  EXPECT_TRUE(checked);
}

// A label's "&" is no character of its text: it marks the letter that, with
// Alt, takes the focus to the field after the label ("De&pth/Stencil Buffer
// Format :" and "Present &Interval :" showed their "&" and Alt did nothing).
// Every label of every template that has one names its field so.
TEST(ScrolledDialogs, ALabelsAmpersandTakesTheFocusToItsField) {
  DialogTestApplication();
  int marked = 0;
  for (UINT id = 1; id < 65536; ++id) {
    const DialogTemplate* tpl = AfxFindDialog(id);
    if (!tpl) continue;
    for (size_t i = 0; i < tpl->count; ++i) {
      const DialogControl& c = tpl->controls[i];
      if (c.kind != ControlKind::Static || !c.text || !std::strchr(c.text, '&')) continue;
      ++marked;
      CDialog dialog(id);
      ASSERT_TRUE(dialog.Create(id, nullptr));
      for (QLabel* label : dialog.GetWidget()->findChildren<QLabel*>())
        if (label->text() == QString::fromLatin1(c.text)) {
          EXPECT_NE(label->buddy(), nullptr) << id << " '" << c.text << "' names no field";
        }
      dialog.DestroyWindow();
    }
  }
  EXPECT_GE(marked, 2);

  Options10 box;
  box.m_depthStencilFormat = 75;
  box.m_presentInterval = 1;
  bool checked = false;
  QTimer::singleShot(0, [&] {
    QWidget* window = box.GetWidget();
    ASSERT_TRUE(WaitForFocus(window));
    for (const auto& [key, field] : {std::pair{Qt::Key_P, 1031}, std::pair{Qt::Key_I, 1032}, std::pair{Qt::Key_P, 1031}}) {
      QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
      QWidget* combo = box.GetDlgItem(field)->GetWidget();
      EXPECT_TRUE(combo->hasFocus()) << "Alt+" << char(key) << " did not reach " << field;
    }
    // What the labels show: their text without the marks, as wide as that.
    for (QLabel* label : window->findChildren<QLabel*>()) {
      if (!label->text().contains('&')) continue;
      const QImage shown = label->grab().toImage();
      QLabel plain(QString(label->text()).remove('&'));
      plain.setFont(label->font());
      plain.setWordWrap(true);
      plain.setAlignment(label->alignment());
      plain.resize(label->size());
      const QImage expected = plain.grab().toImage();
      // The same glyphs, the marked letter underlined: the rows above the
      // underline are the plain text's.
      int differing = 0;
      const int rows = std::min(shown.height(), label->fontMetrics().ascent());
      for (int y = 0; y < rows; ++y)
        for (int x = 0; x < std::min(shown.width(), expected.width()); ++x) differing += shown.pixel(x, y) != expected.pixel(x, y);
      EXPECT_EQ(differing, 0) << label->text().toStdString() << " shows its '&'";
    }
    checked = true;
    box.EndDialog(IDCANCEL);
  });
  box.DoModal();
  EXPECT_TRUE(checked);
}

}  // namespace
