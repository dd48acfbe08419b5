// The ephemeris dialogs, the work-in-progress window and the view's events
// calendar, run offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>

#include "EphemerisDialogs.h"
#include "Nuvarine2View.h"
#include "Resource.h"
#include "RichTextCtrl.h"
#include "SkyModel.h"
#include "UiDefs.h"

namespace {

// Creates the one QApplication on first call and registers the program's resources once. argc and
// argv are static because QApplication keeps references to them, so they must outlive it. The
// application is never deleted and lasts for the whole test process.
QApplication& App() {
  static int argc = 1;
  static char name[] = "ephemeris_dialog_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    auto* a = new QApplication(argc, argv);
    RegisterNuvarineResources();
    return a;
  }();
  return *app;
}

// A zero-delay single shot fires only once DoModal's own event loop is running, so the action runs
// while the dialog is up. The action must end the dialog itself, by OK, Cancel or Escape, or
// DoModal never returns.
INT_PTR RunWith(CDialog& dialog, std::function<void()> action) {
  App();
  QTimer::singleShot(0, [action] { action(); });
  return dialog.DoModal();
}

template <typename W>
W* Control(CDialog& dialog, int id) {
  // Gives null when the id has no item or its widget is not a W. Callers dereference the result
  // directly, so a wrong id or type crashes the test rather than failing it.
  CWnd* item = dialog.GetDlgItem(id);
  return item ? qobject_cast<W*>(item->GetWidget()) : nullptr;
}

// Each test gets a message-box handler that records the text and caption and answers IDOK at once,
// so no box ever blocks a modal loop. TearDown passes nullptr to restore the real boxes. boxes and
// captions grow in step, one entry per box.
class EphemerisDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    SetMessageBoxHandler([this](const CString& text, const CString& caption, UINT) {
      boxes.push_back(text);
      captions.push_back(caption);
      return IDOK;
    });
  }
  void TearDown() override { SetMessageBoxHandler(nullptr); }
  std::vector<CString> boxes, captions;
};

// Only the year, month and day are set; the other SYSTEMTIME fields are left uninitialised and
// must not be read.
SYSTEMTIME Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  SYSTEMTIME t;
  t.wYear = static_cast<WORD>(local.tm_year + 1900);
  t.wMonth = static_cast<WORD>(local.tm_mon + 1);
  t.wDay = static_cast<WORD>(local.tm_mday);
  return t;
}

// With no setup the dialog must open in month mode with a length of 1, and both the calendar
// (1050) and the date edit (1051) must show today. OK then computes today's month.
TEST_F(EphemerisDialogTest, OpensOnTodaysMonthAndComputesIt) {
  CEphemerisDialog dialog;
  const SYSTEMTIME today = Today();
  EXPECT_EQ(RunWith(dialog, [&] {
              EXPECT_EQ(dialog.m_monthCheck, 1);
              EXPECT_EQ(dialog.m_periodCheck, 0);
              EXPECT_EQ(Control<QLineEdit>(dialog, 1021)->text().toStdString(), "1");
              const QDate d = Control<QCalendarWidget>(dialog, 1050)->selectedDate();
              EXPECT_EQ(d, QDate(today.wYear, today.wMonth, today.wDay));
              EXPECT_EQ(Control<QDateTimeEdit>(dialog, 1051)->date(), d);
              dialog.SendControlNotify(IDOK, BN_CLICKED);
            }),
            IDOK);
  EXPECT_EQ(dialog.m_startYear, today.wYear);
  EXPECT_EQ(dialog.m_startMonth, today.wMonth);
  EXPECT_FALSE(dialog.m_periodResult);
  EXPECT_EQ(dialog.m_lengthResult, 1);
}

TEST_F(EphemerisDialogTest, LengthOutsideOneToFiftyKeepsTheDialogOpen) {
  // Both values just outside the range are tried. Each is refused while the dialog stays up, then
  // 50 is accepted, which shows the upper bound is included.
  for (const char* length : {"0", "51"}) {
    boxes.clear();
    CEphemerisDialog dialog;
    bool stillOpen = false;
    EXPECT_EQ(RunWith(dialog, [&] {
                Control<QLineEdit>(dialog, 1021)->setText(length);
                dialog.SendControlNotify(IDOK, BN_CLICKED);
                // Read inside the same action, right after the refused OK. The recording handler
                // returns at once, so the refusal has already happened by then.
                stillOpen = dialog.GetWidget()->isVisible();
                Control<QLineEdit>(dialog, 1021)->setText("50");
                dialog.SendControlNotify(IDOK, BN_CLICKED);
              }),
              IDOK);
    EXPECT_TRUE(stillOpen) << length;
    // Exactly one box: the accepted 50 adds none.
    ASSERT_EQ(boxes.size(), 1u) << length;
    EXPECT_NE(boxes[0].find("between 1 and 50"), std::string::npos);
    EXPECT_EQ(dialog.m_lengthResult, 50);
  }
}

// Pumps events until a wall-clock deadline, in slices of at most 20 ms. Timers such as a box
// closer therefore fire while an action waits inside a modal loop.
void ProcessEventsFor(int milliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < end) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Both events go straight to target, bypassing focus lookup, so the key reaches that widget
// whatever holds the focus.
void PressKey(QWidget* target, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

// The real message box, after which the window system gives the dialog its
// focus back: the length's focus handler must not check the length again, or
// the message comes back after every OK, one nested loop deeper each time.
TEST_F(EphemerisDialogTest, ARangeMessageIsShownOnceThenTheLengthCanBeCorrectedOrTheDialogClosed) {
  // The recording handler is removed so the real QMessageBox appears; its nested loop and the
  // focus it hands back are what this test checks.
  SetMessageBoxHandler(nullptr);
  struct Case {
    const char* length;
    bool byReturn;  // Return in the field, else a click on Compute
    bool correct;   // then 50 and Compute, else Escape
  };
  // The four cases cover each out-of-range value once with each trigger and once with each ending.
  const Case cases[] = {{"51", true, true}, {"0", false, true}, {"51", false, false}, {"0", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.length) + (c.byReturn ? " with Return" : " with Compute") +
                 (c.correct ? ", corrected" : ", closed"));
    CEphemerisDialog dialog;
    int shown = 0;
    QString message;
    QTimer closer;
    // Polls every 10 ms for a modal QMessageBox. When one is up it counts it, keeps its text and
    // clicks its default button, then reactivates the dialog. That reactivation is the focus
    // return that could make the length's handler check the value again.
    QObject::connect(&closer, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      ++shown;
      message = box->text();
      // A dialog that never lets go: type a valid length so that the test ends.
      if (shown >= 4) Control<QLineEdit>(dialog, 1021)->setText("50");
      box->defaultButton()->click();
      // The window system gives the dialog its focus back once the box is gone.
      if (dialog.GetWidget()) dialog.GetWidget()->activateWindow();
    });
    closer.start(10);
    bool stillOpen = false, focusOnLength = false;
    QString kept;
    const INT_PTR result = RunWith(dialog, [&] {
      QWidget* window = dialog.GetWidget();
      auto* edit = Control<QLineEdit>(dialog, 1021);
      auto* compute = Control<QPushButton>(dialog, IDOK);
      // The dialog is made active and given 50 ms to settle before focus moves. MouseFocusReason
      // makes the focus changes look like user clicks.
      window->activateWindow();
      ProcessEventsFor(50);
      edit->setFocus(Qt::MouseFocusReason);
      edit->setText(c.length);
      if (c.byReturn) {
        PressKey(edit, Qt::Key_Return);
      } else {
        compute->setFocus(Qt::MouseFocusReason);
        compute->click();
      }
      // 400 ms is long enough for the closer to dismiss the box and for any repeated box to
      // appear, so shown == 1 below means no repeat.
      ProcessEventsFor(400);
      stillOpen = window->isVisible();
      focusOnLength = QApplication::focusWidget() == edit;
      kept = edit->text();
      if (c.correct) {
        edit->setText("50");
        compute->click();
      } else {
        // Escape goes to whatever holds the focus, or to the window if nothing does; the expected
        // result is then IDCANCEL.
        PressKey(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Escape);
      }
    });
    closer.stop();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(message.toStdString(), "Please enter an integer between 1 and 50.");
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(focusOnLength);
    EXPECT_EQ(kept.toStdString(), c.length);
    EXPECT_EQ(result, c.correct ? IDOK : IDCANCEL);
    if (c.correct) EXPECT_EQ(dialog.m_lengthResult, 50);
  }
}

// Picking a day in the calendar selects month mode, changing the date edit selects period mode,
// and focusing the length field (1021) selects period mode. The last click on 1030 goes back to
// month mode, so OK computes from the calendar.
TEST_F(EphemerisDialogTest, ControlsSwitchTheMode) {
  CEphemerisDialog dialog;
  RunWith(dialog, [&] {
    // A day clicked in the calendar while the period is chosen: month mode,
    // the clicked day's month.
    dialog.SendControlNotify(1031, BN_CLICKED);
    EXPECT_EQ(dialog.m_periodCheck, 1);
    Control<QCalendarWidget>(dialog, 1050)->setSelectedDate(QDate(2024, 2, 17));
    EXPECT_EQ(dialog.m_monthCheck, 1);
    EXPECT_EQ(dialog.m_periodCheck, 0);
    // A date picked while the month is chosen: period mode.
    Control<QDateTimeEdit>(dialog, 1051)->setDate(QDate(2024, 4, 7));
    EXPECT_EQ(dialog.m_periodCheck, 1);
    // Back to the month, then the focus in the length: period mode.
    dialog.SendControlNotify(1030, BN_CLICKED);
    EXPECT_EQ(dialog.m_monthCheck, 1);
    dialog.SendControlNotify(1021, EN_SETFOCUS);
    EXPECT_EQ(dialog.m_periodCheck, 1);
    dialog.SendControlNotify(1030, BN_CLICKED);
    dialog.SendControlNotify(IDOK, BN_CLICKED);
  });
  // February of the clicked date; the day is the calendar's.
  EXPECT_EQ(dialog.m_startYear, 2024);
  EXPECT_EQ(dialog.m_startMonth, 2);
  EXPECT_FALSE(dialog.m_periodResult);
}

// The RTF declares code page 1252 and carries raw single bytes; the checks expect them shown as
// the Unicode characters the test names, so the dialog must decode by the declared code page.
TEST_F(EphemerisDialogTest, ResultShowsCodePageText) {
  CEphemerisResultDialog dialog;
  dialog.m_rtfText =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f2\\fswiss Arial;}}\\f2 Maximum of Gamma L\xE9onides meteor "
      "shower\\par Mercury (22.0\xB0)}";
  QString shown;
  RunWith(dialog, [&] {
    if (auto* edit = Control<QTextEdit>(dialog, 1123)) shown = edit->toPlainText();
    dialog.SendControlNotify(IDOK, BN_CLICKED);
  });
  EXPECT_TRUE(shown.contains(QString::fromUtf8("Léonides"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QString::fromUtf8("22.0°"))) << shown.toStdString();
}

// RunWorkProgressThread opens the global window. The window reads the static m_percent on its
// timer ticks. At 40 the bar must show 40; at 100 the window must close by itself.
TEST_F(EphemerisDialogTest, ProgressWindowClosesAtOneHundredOrStop) {
  RunWorkProgressThread();
  ASSERT_TRUE(g_workProgressDialog && g_workProgressDialog->HasWindow());
  EXPECT_EQ(g_workProgressDialog->GetWidget()->windowTitle().toStdString(), "Work in progress...");
  CWorkInProgressDialog::m_percent = 40;
  // The window follows its timer's ticks; a loaded machine delivers them
  // late, so the waits end on what the window shows, within a limit only a
  // window that never ticks reaches.
  auto waitFor = [&](std::function<bool()> done) {
    // The 120-second limit is only reached by a window whose timer never ticks; normally each wait
    // ends as soon as its condition holds.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done() && std::chrono::steady_clock::now() < limit) {
      QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
  };
  waitFor([] { return g_workProgressDialog->m_progress.GetPos() == 40; });
  EXPECT_EQ(g_workProgressDialog->m_progress.GetPos(), 40);
  CWorkInProgressDialog::m_percent = 100;
  waitFor([] { return !g_workProgressDialog->HasWindow(); });
  EXPECT_FALSE(g_workProgressDialog->HasWindow());

  // A new run resets m_percent to 0. The stop button (1007) must set m_stopRequested and close the
  // window at once, without waiting for a tick.
  RunWorkProgressThread();
  EXPECT_EQ(CWorkInProgressDialog::m_percent, 0);
  g_workProgressDialog->SendControlNotify(1007, BN_CLICKED);
  EXPECT_TRUE(CWorkInProgressDialog::m_stopRequested);
  EXPECT_FALSE(g_workProgressDialog->HasWindow());  // at once
}

// The view at Dallas with the planet library.
class CalendarViewTest : public EphemerisDialogTest {
 protected:
  // The observer is placed at 32°46'36" and 96°47'49", converted to radians; the latitude is 32 +
  // 0.7667 + 0.01 ≈ 32.777°. A fixed local date, time, offset, pressure and modes follow, and
  // ExpectContextUnchanged checks that each computation hands them back untouched.
  void SetUp() override {
    EphemerisDialogTest::SetUp();
    view.m_installFolder = NUVARINE_INSTALL_DIR;
    // An assertion failure in SetUp stops the test before its body runs, so no computation runs
    // without the library.
    ASSERT_TRUE(view.LoadPlanetLibrary());
    InitBodyConstants();
    view.m_observerLatitude = (32 + 46 / 60.0 + 36 / 3600.0) * kDegToRad;
    view.m_observerLongitude = (96 + 47 / 60.0 + 49 / 3600.0) * kDegToRad;
    view.m_observerElevation = 140;
    view.m_planetariumMode = true;
    view.m_year = 2024;
    view.m_month = 4;
    view.m_day = 7;
    view.m_hour = 9;
    view.m_minute = 30;
    view.m_second = 0;
    view.m_utcOffset = -5;
    view.m_pressure = 1000;
    view.m_animationRunning = true;
  }
  void ExpectContextUnchanged() {
    EXPECT_EQ(view.m_year, 2024);
    EXPECT_EQ(view.m_month, 4);
    EXPECT_EQ(view.m_day, 7);
    EXPECT_EQ(view.m_hour, 9);
    EXPECT_EQ(view.m_minute, 30);
    EXPECT_EQ(view.m_utcOffset, -5);
    EXPECT_EQ(view.m_pressure, 1000);
    EXPECT_TRUE(view.m_planetariumMode);
    EXPECT_TRUE(view.m_animationRunning);
    EXPECT_FALSE(view.m_computingEphemeris);
  }
  CNuvarine2View view;
};

// The alert text is split at "  Tomorrow : "; "Today : " must be at position 0. It must be plain
// text, with no CRLF and no RTF markup.
TEST_F(CalendarViewTest, StartupAlertsOfTodayAndTomorrow) {
  view.ComputeStartupAlerts();
  const CString& alert = view.m_lastEphemerisText;
  const size_t tomorrow = alert.find("  Tomorrow : ");
  ASSERT_EQ(alert.rfind("Today : ", 0), 0u) << alert;
  ASSERT_NE(tomorrow, std::string::npos) << alert;
  const CString today = alert.substr(0, tomorrow), next = alert.substr(tomorrow);
  EXPECT_NE(today.find("16h17\tMoon occults Venus (beginning).  "), std::string::npos) << alert;
  EXPECT_NE(next.find("New Moon.  "), std::string::npos) << alert;
  EXPECT_NE(next.find("Full solar eclipse"), std::string::npos) << alert;
  EXPECT_EQ(alert.find("\r\n"), std::string::npos);
  EXPECT_EQ(alert.find("\\par"), std::string::npos);
  EXPECT_EQ(alert.find("{\\rtf"), std::string::npos);
  ExpectContextUnchanged();
}

// Two runs. In the coarse run the watch clicks Stop as soon as the progress window exists; in the
// fine run it waits until m_percent has moved off 0. Any modal that appears is closed and counted
// as a result, and none may appear.
TEST_F(CalendarViewTest, StopInEitherPassLeavesEverythingAsBefore) {
  for (const bool finePass : {false, true}) {
    SCOPED_TRACE(finePass);
    boxes.clear();
    view.m_lastEphemerisText = "before";
    bool windowGone = false, clicked = false, resultShown = false;
    std::chrono::steady_clock::time_point stopAt;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (QWidget* modal = QApplication::activeModalWidget()) {  // never wait for a user
        resultShown = true;
        modal->close();
      }
      // The percentage moves only in the fine pass.
      if (clicked || !g_workProgressDialog || (finePass && CWorkInProgressDialog::m_percent == 0)) return;
      clicked = true;
      stopAt = std::chrono::steady_clock::now();
      g_workProgressDialog->SendControlNotify(1007, BN_CLICKED);
      // Read right after the notify, so the window must already be gone when the stop handler
      // returns.
      windowGone = !g_workProgressDialog->HasWindow();
    });
    watch.start(0);
    // The call blocks until the calculation ends, and the zero-interval watch timer fires inside
    // its event processing.
    view.ShowEventsCalendar(true, false, 1, false, 2024, 3, 1);
    watch.stop();
    ASSERT_TRUE(clicked);
    // The delay between Stop and the end of the calculation is only printed, never asserted.
    std::printf("stop in the %s pass: the calculation ended %.1f ms later\n", finePass ? "fine" : "coarse",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - stopAt).count());
    EXPECT_TRUE(windowGone);
    EXPECT_FALSE(resultShown);
    ASSERT_EQ(boxes.size(), 1u);
    // A stop produces exactly one box with this text and the program's caption, and it clears the
    // last result text.
    EXPECT_EQ(boxes[0], "Operation canceled !");
    EXPECT_EQ(captions[0], "Nuvarine 2.0");
    EXPECT_TRUE(view.m_lastEphemerisText.IsEmpty());
    ExpectContextUnchanged();
  }
}

TEST_F(CalendarViewTest, DuringTheRunCommandsAreRefusedAndACloseStopsIt) {
  bool refused = false, zoneKept = false;
  QTimer::singleShot(0, [&] {
    CCmdUI ui;
    // During the run, command 32828's update must report handled with the item disabled, and the
    // command itself must report handled. StopEventsCalendar then plays the part of closing the
    // window.
    refused = view.OnCmdMsg(32828, &ui) && !ui.m_enabled && view.OnCmdMsg(32828, nullptr);
    zoneKept = view.m_utcOffset == -5 && view.m_pressure == 1000;
    view.StopEventsCalendar();
  });
  view.ShowEventsCalendar(false, false, 1, false, 2024, 5, 1);
  EXPECT_TRUE(refused);
  EXPECT_TRUE(zoneKept);
  EXPECT_TRUE(boxes.empty());  // a close goes on without a question
  EXPECT_TRUE(view.m_lastEphemerisText.IsEmpty());
  ExpectContextUnchanged();
  CCmdUI ui;
  // After the run the same command's update enables the item again.
  view.OnCmdMsg(32828, &ui);
  EXPECT_TRUE(ui.m_enabled);
}

TEST_F(CalendarViewTest, OneDayWithRiseSetLinesEndsInTheResultDialog) {
  QString resultCaption;
  QTimer closer;
  // Polls every 20 ms and closes whatever modal is up, keeping its title. The result dialog is
  // expected to be titled "Ephemeris".
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      resultCaption = modal->windowTitle();
      modal->close();
    }
  });
  closer.start(20);
  view.ShowEventsCalendar(true, true, 1, false, 2000, 1, 1);
  closer.stop();
  EXPECT_EQ(resultCaption.toStdString(), "Ephemeris");
  const CString& doc = view.m_lastEphemerisText;
  EXPECT_NE(doc.find("Sat\tjanuary  1, 2000"), std::string::npos);
  size_t lines = 0;
  // Each search starts one past the last match, so every "     rise : " line is counted once; ten
  // are expected for this day.
  for (size_t at = doc.find("     rise : "); at != std::string::npos; at = doc.find("     rise : ", at + 1)) ++lines;
  EXPECT_EQ(lines, 10u);
  EXPECT_NE(doc.find("Sun\t     rise : "), std::string::npos);
  EXPECT_NE(doc.find("Moon\t     rise : "), std::string::npos);
  EXPECT_FALSE(view.m_ephemerisResultShown);
  ExpectContextUnchanged();
}

std::string RunCommand(const std::string& command) {
  std::string out;
  // Runs the command through the shell and collects all its standard output in 4 KB reads. It
  // returns an empty string when the command cannot be started, and the exit status is ignored.
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// The text lines of a PDF: its words (pdftotext's boxes) on each page,
// grouped by the height they stand at, each line left to right.
std::vector<std::string> PdfLines(const std::string& pdf) {
  struct Word {
    double x, top, bottom;
    std::string text;
  };
  std::vector<std::vector<Word>> pages;
  // pdftotext -bbox writes one word element per line. Each line containing "<page" opens a new
  // page, words before the first page are dropped, and the regex needs the four coordinates in
  // this order.
  std::istringstream in(RunCommand("pdftotext -bbox '" + pdf + "' -"));
  const std::regex word(R"re(xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="[0-9.]+" yMax="([0-9.]+)">([^<]*)<)re");
  for (std::string line; std::getline(in, line);) {
    if (line.find("<page") != std::string::npos) pages.emplace_back();
    std::smatch m;
    if (!pages.empty() && std::regex_search(line, m, word))
      pages.back().push_back({std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), m[4].str()});
  }
  std::vector<std::string> lines;
  for (std::vector<Word>& page : pages) {
    // Words are sorted by their top edge. A word starts a new row when its middle lies below the
    // bottom of the row's first word. For a first word spanning 100–110, a word at 101–111 (middle
    // 106) joins it, while one at 112–122 (middle 117) starts a new row.
    std::sort(page.begin(), page.end(), [](const Word& a, const Word& b) { return a.top < b.top; });
    // A word whose middle lies within the height of the line above belongs to it.
    std::vector<std::vector<Word>> rows;
    for (const Word& w : page) {
      const double middle = (w.top + w.bottom) / 2;
      if (rows.empty() || middle > rows.back().front().bottom) rows.emplace_back();
      rows.back().push_back(w);
    }
    for (std::vector<Word>& row : rows) {
      std::sort(row.begin(), row.end(), [](const Word& a, const Word& b) { return a.x < b.x; });
      std::string text;
      // Words are joined with single spaces, which matches simplified() on the screen side, so a
      // tab on screen equals a space on paper.
      for (const Word& w : row) text += (text.empty() ? "" : " ") + w.text;
      lines.push_back(text);
    }
  }
  return lines;
}

// The printed calendar keeps the lines shown on screen: a line such as
// "Sat<tab>january 1, 2000" or a rise and set line with its tab is not
// broken at its tab.
TEST_F(CalendarViewTest, PrintedCalendarKeepsItsLines) {
  // The process id in the file name keeps parallel runs from sharing a PDF. The print-dialog
  // handler supplies that path and answers TRUE, so the print goes to the file without a dialog.
  ASSERT_FALSE(RunCommand("command -v pdftotext").empty()) << "pdftotext is missing: install the Debian package poppler-utils";
  const std::filesystem::path pdf = std::filesystem::temp_directory_path() /
                                    ("nv_calendar_print_" + std::to_string(getpid()) + ".pdf");
  SetPrintDialogHandler([&pdf](CString& out) {
    out = pdf.string().c_str();
    return TRUE;
  });
  QString shown;
  bool printed = false;
  QTimer closer;
  // Only the "Ephemeris" result dialog is handled. Its text is kept, Print is clicked once, and
  // the dialog is closed.
  QObject::connect(&closer, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal->windowTitle() != "Ephemeris") return;
    if (auto* edit = modal->findChild<QTextEdit*>()) shown = edit->toPlainText();
    for (QPushButton* button : modal->findChildren<QPushButton*>())
      if (button->text() == "Print" && !printed) {
        printed = true;
        button->click();
      }
    modal->close();
  });
  closer.start(20);
  view.ShowEventsCalendar(true, true, 2, false, 2000, 1, 1);
  closer.stop();
  SetPrintDialogHandler(nullptr);
  ASSERT_TRUE(printed);
  std::vector<std::string> screen;
  // Blank lines are dropped and each line is simplified, so runs of spaces and tabs compare as
  // single spaces.
  for (const QString& line : shown.split('\n'))
    if (!line.trimmed().isEmpty()) screen.push_back(line.simplified().toStdString());
  ASSERT_GT(screen.size(), 20u);
  const std::vector<std::string> paper = PdfLines(pdf.string());
  std::filesystem::remove(pdf);
  std::string both;
  for (size_t i = 0; i < std::max(screen.size(), paper.size()); ++i)
    both += (i < screen.size() ? screen[i] : "") + "  |  " + (i < paper.size() ? paper[i] : "") + "\n";
  ASSERT_EQ(paper.size(), screen.size()) << both;
  for (size_t i = 0; i < screen.size(); ++i) EXPECT_EQ(paper[i], screen[i]) << both;
}

// Both calls must be refused without a box and without touching the last result text: one with
// every date field -1, one with 100 as the third argument.
TEST_F(CalendarViewTest, InvalidDatesAreRefused) {
  view.m_lastEphemerisText = "kept";
  view.ShowEventsCalendar(false, true, 1, false, -1, -1, -1);
  view.ShowEventsCalendar(false, true, 100, false, 2024, 1, 1);
  EXPECT_EQ(view.m_lastEphemerisText, "kept");
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
