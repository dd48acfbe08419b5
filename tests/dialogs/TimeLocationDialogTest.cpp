// The time and place dialog driven through its controls (offscreen): places
// added, found, refused and kept; months refused; the warnings on closing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Cities.h"
#include "Resource.h"
#include "TimeLocationDialog.h"
#include "UiDefs.h"

namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "dialog_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

struct Box {
  std::string text;
  std::string caption;
};

class TimeLocationDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    static bool registered = false;
    if (!registered) RegisterNuvarineResources();
    registered = true;
    std::filesystem::remove("villes.dat");
    g_cityCount = 0;
    g_citiesTruncated = false;
    g_locationChanged = true;
    SetMessageBoxHandler([this](const CString& text, const CString& caption, UINT) {
      boxes.push_back({text.c_str(), caption.c_str()});
      return answer;
    });
  }
  void TearDown() override { SetMessageBoxHandler(nullptr); }

  // Runs the dialog; `steps` act on it once it is open, in order.
  INT_PTR Run(CTimeLocationDialog& dialog, std::vector<std::function<void()>> steps) {
    QTimer::singleShot(0, [&dialog, steps]() {
      for (const auto& step : steps) step();
      // Whatever the steps left open is cancelled.
      if (dialog.HasWindow() && dialog.GetWidget()->isVisible()) dialog.SendControlNotify(IDCANCEL, BN_CLICKED);
    });
    return dialog.DoModal();
  }
  static void Type(CDialog& d, int id, const char* text) { d.GetDlgItem(id)->SetWindowText(text); }
  static std::string Text(CDialog& d, int id) {
    CString text;
    d.GetDlgItemText(id, text);
    return text.c_str();
  }
  bool Saw(const std::string& part) const {
    for (const Box& b : boxes)
      if (b.text.find(part) != std::string::npos) return true;
    return false;
  }

  std::vector<Box> boxes;
  int answer = IDOK;
};

void SetPlace(CDialog& d, const char* name, const char* latDeg, const char* lonDeg) {
  d.GetDlgItem(1025)->SetWindowText(name);
  d.GetDlgItem(1004)->SetWindowText(latDeg);
  d.GetDlgItem(1008)->SetWindowText("45");
  d.GetDlgItem(1010)->SetWindowText("0");
  d.GetDlgItem(1005)->SetWindowText(lonDeg);
  d.GetDlgItem(1009)->SetWindowText("50");
  d.GetDlgItem(1011)->SetWindowText("0");
  d.GetDlgItem(1024)->SetWindowText("East");
}

TEST_F(TimeLocationDialogTest, APlaceAddedInLowerCaseIsFoundInUpperCaseAndKeptAfterCancel) {
  CTimeLocationDialog dialog;
  dialog.m_latitude = 10.0;
  dialog.m_longitude = 20.0;
  std::string latitudeAfterLookup;
  const INT_PTR result = Run(dialog, {[&] {
                                        SetPlace(dialog, "lyon", "45", "4");
                                        dialog.SendControlNotify(1066, BN_CLICKED);  // Add/Change
                                        // Another place typed over, then "LYON" chosen again.
                                        Type(dialog, 1004, "1");
                                        dialog.SendControlNotify(1063, BN_CLICKED);  // Enter
                                        Type(dialog, 1025, "LYON");
                                        dialog.SendControlNotify(1025, CBN_EDITCHANGE);
                                        latitudeAfterLookup = Text(dialog, 1004) + " " + Text(dialog, 1008) +
                                                              " " + Text(dialog, 1024);
                                      }});
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_TRUE(Saw("This location has been added to the list."));
  EXPECT_EQ(latitudeAfterLookup, "45 45 East");
  // Cancelled: the view takes nothing, but the file keeps the place.
  ASSERT_TRUE(LoadCities());
  ASSERT_EQ(g_cityCount, 1);
  EXPECT_STREQ(g_cities[0].name, "lyon");
  EXPECT_NEAR(g_cities[0].Longitude(), -(4 + 50 / 60.0), 1e-9);
}

TEST_F(TimeLocationDialogTest, AddChangeOnAKnownNameAsksBeforeOverwriting) {
  CTimeLocationDialog dialog;
  answer = IDNO;
  Run(dialog, {[&] {
        SetPlace(dialog, "Lyon", "45", "4");
        dialog.SendControlNotify(1066, BN_CLICKED);
        SetPlace(dialog, "LYON", "46", "5");
        dialog.SendControlNotify(1066, BN_CLICKED);
      }});
  EXPECT_TRUE(Saw("Do you want really change this location ?"));
  ASSERT_TRUE(LoadCities());
  ASSERT_EQ(g_cityCount, 1);
  EXPECT_EQ(g_cities[0].latitudeDegrees, 45);  // "No" kept the old values
}

TEST_F(TimeLocationDialogTest, AFailedSaveIsReportedAndTheListIsUnchanged) {
  CTimeLocationDialog dialog;
  Run(dialog, {[&] {
        SetPlace(dialog, "Nice", "43", "7");
        // The disk takes no more while the place is added (a file-size
        // limit stands in for a full disk).
        struct rlimit limit{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
        const struct rlimit full = {2, limit.rlim_max};
        const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
        dialog.SendControlNotify(1066, BN_CLICKED);
        setrlimit(RLIMIT_FSIZE, &limit);
        signal(SIGXFSZ, oldHandler);
      }});
  EXPECT_FALSE(Saw("added to the list"));
  EXPECT_TRUE(Saw("has not been added"));
  EXPECT_EQ(g_cityCount, 0);
}

TEST_F(TimeLocationDialogTest, ApplyRefusesAnUnknownPlaceOnceThenCloses) {
  CTimeLocationDialog dialog;
  bool stayedOpen = false;
  std::string nameAfter = "?";
  const INT_PTR result = Run(dialog, {[&] {
                                        SetPlace(dialog, "Atlantis", "12", "30");
                                        dialog.SendControlNotify(1064, BN_CLICKED);  // Apply
                                        stayedOpen = dialog.GetWidget()->isVisible();
                                        nameAfter = Text(dialog, 1025);
                                        dialog.SendControlNotify(1064, BN_CLICKED);
                                      }});
  EXPECT_TRUE(Saw("Nuvarine doesn't know this location"));
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(nameAfter, "");
  EXPECT_EQ(result, IDOK);
  EXPECT_NEAR(dialog.m_latitude, 12.75, 1e-9);
  EXPECT_NEAR(dialog.m_longitude, -(30 + 50 / 60.0), 1e-9);
}

TEST_F(TimeLocationDialogTest, AMonthThatIsNoneOfTheTwelveIsRefused) {
  CTimeLocationDialog dialog;
  bool stayedOpen = false;
  Run(dialog, {[&] {
        Type(dialog, 1036, "Smarch");
        dialog.SendControlNotify(1064, BN_CLICKED);
        stayedOpen = dialog.GetWidget()->isVisible();
      }});
  EXPECT_TRUE(stayedOpen);
  EXPECT_TRUE(Saw("month"));
}

TEST_F(TimeLocationDialogTest, PolesCloseOneSecondShort) {
  for (const char* hemisphere : {"North", "South"}) {
    CTimeLocationDialog dialog;
    Run(dialog, {[&] {
          Type(dialog, 1004, "90");
          Type(dialog, 1008, "0");
          Type(dialog, 1010, "0");
          Type(dialog, 1023, hemisphere);
          dialog.SendControlNotify(1064, BN_CLICKED);
        }});
    const double expected = 90.0 - 1.0 / 3600.0;
    EXPECT_NEAR(dialog.m_latitude, hemisphere[0] == 'N' ? expected : -expected, 1e-12) << hemisphere;
  }
}

// The edits alone take up to 90 deg 59 min 60 s; what the settings file
// cannot keep as a place is refused, and the dialog stays open. The ends
// themselves close the dialog.
TEST_F(TimeLocationDialogTest, NoLatitudeBeyondNinetyNorLongitudeBeyondOneEighty) {
  struct Case {
    const char* latitude[3];
    const char* longitude[3];
    bool refused;
  };
  const Case cases[] = {
      {{"90", "30", "0"}, {"10", "0", "0"}, true},
      {{"90", "0", "1"}, {"10", "0", "0"}, true},
      {{"10", "0", "0"}, {"180", "30", "0"}, true},
      {{"10", "0", "0"}, {"180", "0", "60"}, true},
      {{"89", "59", "60"}, {"180", "0", "0"}, false},
      {{"90", "0", "0"}, {"179", "59", "60"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.latitude[0]) + " " + c.latitude[1] + " " + c.latitude[2] + " / " + c.longitude[0] +
                 " " + c.longitude[1] + " " + c.longitude[2]);
    boxes.clear();
    CTimeLocationDialog dialog;
    bool stayedOpen = false;
    const INT_PTR result = Run(dialog, {[&] {
                                          const int latitudeEdits[3] = {1004, 1008, 1010};
                                          const int longitudeEdits[3] = {1005, 1009, 1011};
                                          for (int i = 0; i < 3; ++i) {
                                            Type(dialog, latitudeEdits[i], c.latitude[i]);
                                            Type(dialog, longitudeEdits[i], c.longitude[i]);
                                          }
                                          dialog.SendControlNotify(1064, BN_CLICKED);  // Apply
                                          stayedOpen = dialog.HasWindow() && dialog.GetWidget()->isVisible();
                                        }});
    EXPECT_EQ(stayedOpen, c.refused);
    EXPECT_EQ(result, c.refused ? IDCANCEL : IDOK);
    EXPECT_EQ(Saw("at most"), c.refused);
    if (!c.refused) {
      EXPECT_LE(std::fabs(dialog.m_latitude), 90.0);
      EXPECT_LE(std::fabs(dialog.m_longitude), 180.0);
    }
  }
}

TEST_F(TimeLocationDialogTest, TheYearWarningStartsAfterThreeThousand) {
  for (int year : {3000, 3001}) {
    boxes.clear();
    CTimeLocationDialog dialog;
    dialog.m_year = year;
    EXPECT_EQ(Run(dialog, {[&] { dialog.SendControlNotify(1064, BN_CLICKED); }}), IDOK);
    EXPECT_EQ(Saw("the year must be between"), year == 3001) << year;
  }
}

TEST_F(TimeLocationDialogTest, TheTimeZoneWarningRunsOnOkAndCanBeSwitchedOff) {
  for (bool tick : {false, true}) {
    CTimeLocationDialog dialog;
    dialog.m_warnTimeZone = true;
    bool warned = false;
    Run(dialog, {[&] {
          // The warning is a modal box of its own: answer it when it shows.
          auto* poll = new QTimer;
          QObject::connect(poll, &QTimer::timeout, [&, poll] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box || box->windowTitle() != "Important !") return;
            warned = true;
            poll->stop();
            poll->deleteLater();
            if (tick) box->findChild<QCheckBox*>()->click();
            for (QPushButton* b : box->findChildren<QPushButton*>())
              if (b->text() == "Close") b->click();
          });
          poll->start(10);
          dialog.SendControlNotify(1064, BN_CLICKED);
        }});
    EXPECT_TRUE(warned);
    EXPECT_EQ(dialog.m_warnTimeZone, !tick);
  }
}

TEST_F(TimeLocationDialogTest, TheTimeZoneButtonTakesTheOffsetInForce) {
  setenv("TZ", "Asia/Kolkata", 1);
  CTimeLocationDialog::s_clock = [] { return std::time_t(1700000000); };
  CTimeLocationDialog dialog;
  Run(dialog, {[&] {
        // What was typed before stays (the button used to show the values from before).
        Type(dialog, 1004, "48");
        Type(dialog, 1045, "-5");
        dialog.SendControlNotify(1038, BN_CLICKED);
        EXPECT_EQ(Text(dialog, 1004), "48");
        EXPECT_EQ(Text(dialog, 1045), "-5");
        dialog.SendControlNotify(1064, BN_CLICKED);
      }});
  unsetenv("TZ");
  CTimeLocationDialog::s_clock = [] { return std::time(nullptr); };
  EXPECT_TRUE(Saw("parameters of the system"));
  EXPECT_TRUE(Saw("Your time zone seems to be equal to 5.5 hour(s)"));
  EXPECT_DOUBLE_EQ(dialog.m_timeZone, 5.5);
  EXPECT_DOUBLE_EQ(dialog.m_latitude, 48.0);
  EXPECT_DOUBLE_EQ(dialog.m_temperature, -5.0);
}

}  // namespace

namespace {

// Types a text one letter at a time, as a keyboard does: each letter is an
// edit of the box's text.
void TypeLetters(CDialog& d, int id, const std::string& text, std::vector<std::string>* seen = nullptr) {
  for (size_t n = 1; n <= text.size(); ++n) {
    d.GetDlgItem(id)->SetWindowText(text.substr(0, n).c_str());
    d.SendControlNotify(id, CBN_EDITCHANGE);
    if (seen) {
      CString now;
      d.GetDlgItemText(id, now);
      seen->push_back(now.c_str());
    }
  }
}

const int kPlaceEdits[] = {1004, 1008, 1010, 1005, 1009, 1011, 1019};

}  // namespace

// Every letter of the place name used to put back the last applied place in
// all the other fields, and Add/Change then stored that place under the new
// name. Coordinates typed first stay; a name that passes through a known one
// ("Lyons" through "Lyon") shows that place while it names it, then gives
// back what was typed.
TEST_F(TimeLocationDialogTest, CoordinatesTypedBeforeTheNameAreTheOnesStored) {
  CityRecord lyon;
  lyon.SetName("Lyon");
  lyon.latitudeDegrees = 45, lyon.latitudeMinutes = 45, lyon.north = 1;
  lyon.longitudeDegrees = 4, lyon.longitudeMinutes = 50, lyon.west = 0;
  lyon.altitude = 170;
  for (const char* name : {"Paris", "Lyons"}) {
    SCOPED_TRACE(name);
    std::filesystem::remove("villes.dat");
    g_cities[0] = lyon;
    g_cityCount = 1;
    ASSERT_TRUE(SaveCities());
    boxes.clear();
    CTimeLocationDialog dialog;
    dialog.m_latitude = 10.0;  // the place last applied
    dialog.m_longitude = 20.0;
    dialog.m_temperature = 10.0;
    dialog.m_pressure = 1013.0;
    const char* typed[] = {"48", "51", "24", "2", "21", "3", "35"};
    std::string whileLyon, afterName;
    Run(dialog, {[&] {
          for (size_t i = 0; i < std::size(kPlaceEdits); ++i) Type(dialog, kPlaceEdits[i], typed[i]);
          Type(dialog, 1023, "North");
          Type(dialog, 1024, "East");
          Type(dialog, 1045, "-5");  // typed, not applied yet
          const std::string full = name;
          for (size_t n = 1; n <= full.size(); ++n) {
            Type(dialog, 1025, full.substr(0, n).c_str());
            dialog.SendControlNotify(1025, CBN_EDITCHANGE);
            if (full.substr(0, n) == "Lyon") whileLyon = Text(dialog, 1004) + " " + Text(dialog, 1024);
          }
          for (int id : kPlaceEdits) afterName += Text(dialog, id) + " ";
          afterName += Text(dialog, 1023) + " " + Text(dialog, 1024) + " " + Text(dialog, 1045);
          dialog.SendControlNotify(1066, BN_CLICKED);  // Add/Change
        }});
    EXPECT_TRUE(Saw("This location has been added to the list."));
    EXPECT_EQ(afterName, "48 51 24 2 21 3 35 North East -5");
    if (std::string(name) == "Lyons") EXPECT_EQ(whileLyon, "45 East");
    ASSERT_TRUE(LoadCities());
    ASSERT_EQ(g_cityCount, 2);
    const CityRecord& added = g_cities[1];
    EXPECT_STREQ(added.name, name);
    EXPECT_EQ(added.latitudeDegrees, 48);
    EXPECT_EQ(added.latitudeMinutes, 51);
    EXPECT_EQ(added.latitudeSeconds, 24);
    EXPECT_EQ(added.north, 1);
    EXPECT_EQ(added.longitudeDegrees, 2);
    EXPECT_EQ(added.longitudeMinutes, 21);
    EXPECT_EQ(added.longitudeSeconds, 3);
    EXPECT_EQ(added.west, 0);
    EXPECT_EQ(added.altitude, 35);
    EXPECT_EQ(g_cities[0].latitudeDegrees, 45);  // the known place is untouched
  }
}

// Typing "North" letter by letter was reset to "South" at its first letter
// ("N" is not "North"). A hemisphere stays as typed, and is read, in any
// case and even begun, when the values are taken.
TEST_F(TimeLocationDialogTest, AHemisphereTypedLetterByLetterStays) {
  struct Row {
    int box;
    const char* typed;
    const char* afterEnter;
    double latitude, longitude;  // signs after Apply
  };
  const Row rows[] = {
      {1023, "North", "North", 10.5, -20.5}, {1024, "West", "West", -10.5, 20.5},
      {1023, "nor", "North", 10.5, -20.5},   {1024, "w", "West", -10.5, 20.5},
      {1023, "South", "South", -10.5, -20.5}, {1024, "EAST", "East", -10.5, -20.5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.typed);
    CTimeLocationDialog dialog;
    dialog.m_latitude = -10.5;  // south and east to begin with
    dialog.m_longitude = -20.5;
    std::vector<std::string> seen;
    std::string afterEnter;
    const INT_PTR result = Run(dialog, {[&] {
                                          TypeLetters(dialog, row.box, row.typed, &seen);
                                          dialog.SendControlNotify(1063, BN_CLICKED);  // Enter
                                          afterEnter = Text(dialog, row.box);
                                          dialog.SendControlNotify(1064, BN_CLICKED);  // Apply
                                        }});
    const std::string typed = row.typed;
    ASSERT_EQ(seen.size(), typed.size());
    for (size_t n = 1; n <= typed.size(); ++n) EXPECT_EQ(seen[n - 1], typed.substr(0, n));
    EXPECT_EQ(afterEnter, row.afterEnter);
    EXPECT_EQ(result, IDOK);
    EXPECT_NEAR(dialog.m_latitude, row.latitude, 1e-9);
    EXPECT_NEAR(dialog.m_longitude, row.longitude, 1e-9);
  }
}

// The air the dialog takes is air the refraction can be computed for: from
// the coldest to the hottest surface air, up to 1100 hPa. Its ends read back
// as themselves; beyond them the dialog says the range and stays open.
TEST_F(TimeLocationDialogTest, TemperatureAndPressureAreAirThatExists) {
  struct Row {
    const char* temperature;
    const char* pressure;
    bool refused;
    double readTemperature, readPressure;
  };
  const Row rows[] = {
      {"-90", "1100", false, -90.0, 1100.0}, {"60", "0", false, 60.0, 0.0},  {"-273", "1013", true, 0, 0},
      {"-90.5", "1013", true, 0, 0},         {"60.1", "1013", true, 0, 0},   {"10", "10000", true, 0, 0},
      {"10", "1100.01", true, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.temperature) + " C, " + row.pressure + " hPa");
    boxes.clear();
    CTimeLocationDialog dialog;
    bool stayedOpen = false;
    const INT_PTR result = Run(dialog, {[&] {
                                          Type(dialog, 1045, row.temperature);
                                          Type(dialog, 1044, row.pressure);
                                          dialog.SendControlNotify(1064, BN_CLICKED);  // Apply
                                          stayedOpen = dialog.HasWindow() && dialog.GetWidget()->isVisible();
                                        }});
    EXPECT_EQ(stayedOpen, row.refused);
    EXPECT_EQ(result, row.refused ? IDCANCEL : IDOK);
    if (row.refused) {
      EXPECT_TRUE(Saw(std::string(row.pressure) == "1013" ? "between -90 and 60" : "between 0 and 1100"));
    } else {
      EXPECT_EQ(dialog.m_temperature, row.readTemperature);
      EXPECT_EQ(dialog.m_pressure, row.readPressure);
    }
  }
}
