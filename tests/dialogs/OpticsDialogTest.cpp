// The eyepiece and camera field dialog driven offscreen: its tab control
// switches the lists and clears the shared selection. The view's optics
// file: kept beside itself at the start when read in part, replaced at the
// exit, and a failed write told with its cause.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cerrno>
#include <fcntl.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <string>

#include "ErrorWords.h"
#include "Nuvarine2View.h"
#include "OpticsDialogs.h"
#include "Resource.h"
#include "UiDefs.h"

namespace {

// One QApplication serves the whole test binary. It is built on the first call and never deleted,
// and each test calls this before making widgets. argc and argv are static because QApplication
// needs them to stay valid for its lifetime.
QApplication& App() {
  static int argc = 1;
  static char name[] = "optics_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

TEST(OpticsDialog, ATabChangeShowsItsListAndForgetsTheSelection) {
  App();
  RegisterNuvarineResources();
  SelectOculaires dialog;
  dialog.m_lists.m_eyepieceCount = 2;
  dialog.m_lists.m_eyepieces[0][0] = 25.0f;
  dialog.m_lists.m_eyepieces[1][0] = 10.0f;
  SetOpticsDescription(dialog.m_lists.m_eyepieceDescriptions[0], "Plossl 25");
  SetOpticsDescription(dialog.m_lists.m_eyepieceDescriptions[1], "Plossl 10");
  dialog.m_lists.m_ccdCount = 1;
  SetOpticsDescription(dialog.m_lists.m_ccdDescriptions[0], "Camera");
  int firstTab = -1, selectedBefore = -2, selectedAfter = -2, tabAfter = -1, ccdRows = -1;
  bool eyepiecesShown = false, camerasShown = true, eyepiecesHidden = false, camerasNowShown = false;
  // The checks run from a zero-delay timer because DoModal below blocks in its own event loop. The
  // timer fires once that loop runs with the dialog shown, and the values the lambda captures are
  // asserted only after DoModal returns.
  QTimer::singleShot(0, [&] {
    firstTab = AfxTabGetCurSel(&dialog, 1113);
    eyepiecesShown = dialog.GetDlgItem(1119)->IsWindowVisible();
    camerasShown = dialog.GetDlgItem(1120)->IsWindowVisible();
    // Selecting row 1 of the eyepiece list sets the shared g_selectedOpticsItem to 1. The tab
    // change that follows is expected to reset it to -1, so a pick on one list is not applied to
    // another.
    AfxListViewSelectItem(&dialog, 1119, 1);
    selectedBefore = g_selectedOpticsItem;
    AfxTabSetCurSel(&dialog, 1113, 1);
    selectedAfter = g_selectedOpticsItem;
    tabAfter = dialog.m_currentTab;
    eyepiecesHidden = !dialog.GetDlgItem(1119)->IsWindowVisible();
    camerasNowShown = dialog.GetDlgItem(1120)->IsWindowVisible();
    ccdRows = AfxListViewGetItemCount(&dialog, 1120);
    // Without this Cancel click DoModal would never return and the test would hang.
    dialog.SendControlNotify(IDCANCEL, BN_CLICKED);
  });
  // The result is IDCANCEL because the lambda closed the dialog with Cancel.
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(firstTab, 0);
  EXPECT_TRUE(eyepiecesShown);
  EXPECT_FALSE(camerasShown);
  EXPECT_EQ(selectedBefore, 1);
  EXPECT_EQ(selectedAfter, -1);
  EXPECT_EQ(tabAfter, 1);
  EXPECT_TRUE(eyepiecesHidden);
  EXPECT_TRUE(camerasNowShown);
  EXPECT_EQ(ccdRows, 1);
}

}  // namespace

namespace {

// Reads the file as raw bytes so the \r\n line ends are compared as written. A missing file gives
// an empty string, which the .bak2 check below relies on.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(OpticsFileOfTheView, AFileReadInPartIsKeptAtTheStartAndReplacedAtTheExit) {
  App();
  // mkdtemp replaces the XXXXXX in place, so folder names the new directory afterwards.
  char folder[] = "/tmp/nv-optics-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string file = std::string(folder) + "/oculaires.ini";
  // An unreadable count "x3" over three eyepiece sections: the reader still keeps the three
  // records it finds but reports the file as not read whole.
  const std::string damaged =
      "Num=x3\r\nNumCCD=0\r\nNumDivers=0\r\n\r\n\r\n[Oculaire 1]\r\nFT=25.0000000000\r\nFO=1000.0000000000\r\n"
      "CA=52.0000000000\r\nDescription=Plossl 25\r\n\r\n\r\n[Oculaire 2]\r\nFT=10.0000000000\r\n\r\n\r\n"
      "[Oculaire 3]\r\nFT=6.0000000000\r\n";
  std::ofstream(file, std::ios::binary) << damaged;
  {
    CNuvarine2View view;
    view.m_installFolder = folder;
    view.LoadOpticsFile();
    EXPECT_EQ(view.m_optics.m_eyepieceCount, 3);
    // The copy is taken because the file was not read whole. The returned message names the cause
    // and the .bak path.
    const std::string told = view.KeepUnreadOpticsFile();
    EXPECT_NE(told.find("could not be read whole (its count \"Num\" is unreadable (\"x3\"))"), std::string::npos) << told;
    EXPECT_NE(told.find("kept in " + file + ".bak"), std::string::npos) << told;
    EXPECT_EQ(ReadText(file + ".bak"), damaged);
    // The file written over in place (an editor's way with a file of two
    // names) leaves the copy as the file was.
    {
      // Writing through the original path in place, rather than replacing the file, shows the .bak
      // is a separate copy and not a second name for the same data.
      const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::write(fd, "Num=0\r\n", 7), 7);
      ::close(fd);
    }
    EXPECT_EQ(ReadText(file + ".bak"), damaged);
    // A second call makes no new copy and returns an empty message.
    EXPECT_EQ(view.KeepUnreadOpticsFile(), "");  // kept once
    // The save writes the three records that were read, with the count set to Num=3. It leaves the
    // .bak untouched and makes no .bak2.
    view.SaveOpticsFile();
    EXPECT_EQ(view.m_opticsSaveProblem, "");
    EXPECT_EQ(view.m_opticsKeptCopy, "");
    EXPECT_EQ(ReadText(file).rfind("Num=3\r\n", 0), 0u) << ReadText(file);
    EXPECT_NE(ReadText(file).find("[Oculaire 3]\r\nFT=6.0000000000"), std::string::npos);
    EXPECT_EQ(ReadText(file + ".bak"), damaged);
    EXPECT_EQ(ReadText(file + ".bak2"), "");

    // A folder that is gone: the save says why, in the system's words.
    view.m_installFolder = std::string(folder) + "/gone";
    // Saving into a folder that does not exist puts the system's words for ENOENT in
    // m_opticsSaveProblem.
    view.SaveOpticsFile();
    EXPECT_EQ(view.m_opticsSaveProblem, ErrorWords(ENOENT));
  }
  // Cleanup runs after the view's block has ended, so the view no longer uses the folder.
  std::remove(file.c_str());
  std::remove((file + ".bak").c_str());
  rmdir(folder);
}
