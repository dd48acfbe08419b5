// The add-a-picture window opened on an object that already has its picture
// in textures/CP: the preview on the sky shows that picture, and OK places
// it again without losing or copying anything; OK with a picture the window
// refuses stores nothing.
#include <cmath>
#include <fstream>
#include <iterator>
#include <set>

#include <sys/stat.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include "../../tools/pictures/Image.h"
#include "../support/MadePictures.h"
#include "AjouterImage.h"
#include "OptionsDialog.h"
#include "PathText.h"
#include "ScenePictures.h"
#include "ViewTestSupport.h"

namespace {

using namespace viewtest;

std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The horizontal place of a scene point of the planetarium.
void HorizontalOf(const D3DXVECTOR3& p, double& azimuth, double& altitude) {
  const double r = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
  altitude = std::asin(-p.y / r);
  azimuth = std::atan2(-p.x, p.z);
}

// OK pressed, and the frames' updates until the picture is stored or
// refused: what the preview's worker makes of the file and its copy into
// textures/CP come off the window's thread, a few frames later.
void PressOk(SkyView& view) {
  view.m_pAddPictureDialog->SendControlNotify(1063, BN_CLICKED);
  view.UpdatePicturePlacement();
  for (int i = 0; i < 100 && view.m_scenePictures && view.m_scenePictures->ok.waiting; ++i) {
    view.WaitForScenePictures();
    if (view.m_scenePictures->ok.copy) view.m_scenePictures->ok.copy->Wait();
    view.UpdatePicturePlacement();
  }
}

bool Green(uint8_t r, uint8_t g, uint8_t b) { return g > 60 && r < g / 2 && b < g / 2; }
bool White(uint8_t r, uint8_t g, uint8_t b) { return r > 200 && g > 200 && b > 200; }

TEST_F(AppView, AStoredPictureIsPreviewedAndPlacedAgainAsItStands) {
  SkyView view(folder.root);
  view.Start();
  ASSERT_TRUE(view.libraryLoaded);
  // Paris, 2026 January 15 at 22:00: the Orion nebula some 35 degrees up.
  view.m_observerLatitude = 48.85 * kDeg;
  view.m_observerLongitude = -2.35 * kDeg;
  view.m_utcOffset = 1.0;
  view.m_year = 2026, view.m_month = 1, view.m_day = 15, view.m_hour = 22, view.m_minute = 0, view.m_second = 0;
  view.TakePlace();
  const double ra = 83.82 * kDeg, dec = -5.39 * kDeg;
  TestCatalogues catalogues({Nebula("M 42", ra, dec, 0.02f)});
  view.UpdateSkyPositions();

  // The stored picture, all green, and its entry with placement values of its own.
  const fs::path pictures = folder.root / "textures" / "CP";
  fs::create_directories(pictures);
  pictures::RgbImage green{32, 32, {}};
  for (int i = 0; i < 32 * 32; ++i) green.pixels.insert(green.pixels.end(), {0, 200, 0});
  std::string error;
  ASSERT_TRUE(pictures::WriteJpeg((pictures / "m42.jpg").string(), green, 95, error)) << error;
  const std::string stored = FileBytes(pictures / "m42.jpg");
  for (int i = 0; i <= kDeepSkyPictureLimit; ++i) g_deepSkyPictures[i] = DeepSkyPicture{"", -1, 1, 0, 0, 0};
  g_deepSkyPictures[0] = DeepSkyPicture{"m42.jpg", 0, 1.25f, 0.5f, -0.25f, 12.0f};

  double azimuth = 0.0, altitude = 0.0;
  HorizontalOf(view.DeepSkyScenePoint(ra, dec), azimuth, altitude);
  ASSERT_GT(altitude, 20.0 * kDeg);
  view.LookAt(azimuth, altitude, 0.05f);
  AjouterImage* window = view.m_pAddPictureDialog;
  ASSERT_NE(window, nullptr);

  // Opened on the object: the path edit names the stored file as this
  // system names it, and the preview shows the picture, not a white square.
  view.OnAddPictureForObject(0);
  EXPECT_TRUE(window->IsWindowVisible());
  CString shown;
  window->GetDlgItemText(1020, shown);
  EXPECT_EQ(fs::path(shown.c_str()), pictures / "m42.jpg");
  view.UpdatePicturePlacement();
  view.WaitForScenePictures();  // decoded on a worker
  EXPECT_NE(view.m_placementPictureTexture, nullptr);
  std::vector<uint8_t> rgb = view.DrawSky();
  EXPECT_EQ(CountPixels(rgb, kWidth / 2, kHeight / 2, 4, Green), 81);
  EXPECT_EQ(CountPixels(rgb, kWidth / 2, kHeight / 2, 4, White), 0);

  // The same file named with other letter cases shows too, as OK would find it.
  window->SetDlgItemText(1020, (folder.root / "TEXTURES" / "cp" / "M42.JPG").string().c_str());
  window->SendControlNotify(1020, EN_CHANGE);
  view.UpdatePicturePlacement();
  view.WaitForScenePictures();  // decoded on a worker
  EXPECT_NE(view.m_placementPictureTexture, nullptr);
  rgb = view.DrawSky();
  EXPECT_EQ(CountPixels(rgb, kWidth / 2, kHeight / 2, 4, Green), 81);

  // OK places it again: the same entry with the same values, nothing added
  // to the list or to the folder, the picture untouched, and the list file
  // reads back the same.
  window->SetDlgItemText(1020, shown.c_str());
  PressOk(view);
  EXPECT_FALSE(window->IsWindowVisible());
  EXPECT_EQ(view.m_pictureTargetObject, -1);
  EXPECT_TRUE(messages.empty());
  std::set<std::string> files;
  for (const auto& e : fs::directory_iterator(pictures)) files.insert(e.path().filename().string());
  EXPECT_EQ(files, (std::set<std::string>{"m42.jpg", "CP.ini"}));
  EXPECT_EQ(FileBytes(pictures / "m42.jpg"), stored);
  for (int i = 0; i <= kDeepSkyPictureLimit; ++i) g_deepSkyPictures[i] = DeepSkyPicture{"x", -1, 0, 0, 0, 0};
  ASSERT_TRUE(view.LoadDeepSkyPictures());
  const DeepSkyPicture& entry = g_deepSkyPictures[0];
  EXPECT_EQ(std::string(entry.fileName.c_str()), "m42.jpg");
  EXPECT_EQ(entry.objectNumber, 0);
  EXPECT_FLOAT_EQ(entry.scale, 1.25f);
  EXPECT_FLOAT_EQ(entry.raOffset, 0.5f);
  EXPECT_FLOAT_EQ(entry.decOffset, -0.25f);
  EXPECT_FLOAT_EQ(entry.rotation, 12.0f);
  EXPECT_EQ(g_deepSkyPictures[1].objectNumber, -1);

  // The sky draws the placed picture in place of the object, once it is
  // decoded (off the drawing thread: the asking frame draws without it).
  view.m_showDeepSkyObjects = true;
  view.m_showDeepSkyPictures = true;
  view.m_showDeepSkyNames = false;
  view.DrawSky();
  view.WaitForDeepSkyPictures();
  rgb = view.DrawSky();
  EXPECT_GT(CountPixels(rgb, kWidth / 2, kHeight / 2, 4, Green), 70);

  // An entry without a file name opens on an empty path, with no preview.
  g_deepSkyPictures[0].fileName = "";
  view.OnAddPictureForObject(0);
  window->GetDlgItemText(1020, shown);
  EXPECT_TRUE(shown.IsEmpty()) << shown.c_str();
  view.UpdatePicturePlacement();
  EXPECT_EQ(view.m_placementPictureTexture, nullptr);
  window->SendControlNotify(1065, BN_CLICKED);  // Cancel
  view.UpdatePicturePlacement();
  EXPECT_EQ(std::string(g_deepSkyPictures[0].fileName.c_str()), "");
}

// OK with a picture the window refuses (a text file named .jpg, a path with
// no file) stores nothing: a box says why, the window stays open on the
// object, the list, CP.ini and textures/CP are as they were, and the list
// read again at the next start holds the old picture. The file is judged when
// OK is pressed, also when the preview has not looked at it yet. Another
// choice then is placed as usual.
TEST_F(AppView, OkWithARefusedPictureStoresNothingAndTheWindowStaysOpen) {
  SkyView view(folder.root);
  view.Start();
  TestCatalogues catalogues({Nebula("M 42", 83.82 * kDeg, -5.39 * kDeg, 0.02f)});
  const fs::path pictures = folder.root / "textures" / "CP";
  fs::create_directories(pictures);
  pictures::RgbImage green{16, 16, std::vector<uint8_t>(16 * 16 * 3, 0)};
  for (size_t i = 1; i < green.pixels.size(); i += 3) green.pixels[i] = 200;
  std::string error;
  ASSERT_TRUE(pictures::WriteJpeg((pictures / "m42.jpg").string(), green, 95, error)) << error;
  for (int i = 0; i <= kDeepSkyPictureLimit; ++i) g_deepSkyPictures[i] = DeepSkyPicture{"", -1, 1, 0, 0, 0};
  g_deepSkyPictures[0] = DeepSkyPicture{"m42.jpg", 0, 1.25f, 0.5f, -0.25f, 12.0f};
  ASSERT_TRUE(view.SaveDeepSkyPictures());
  const std::string listFile = FileBytes(pictures / "CP.ini");
  const fs::path elsewhere = folder.root / "photos";
  fs::create_directories(elsewhere);
  std::ofstream(elsewhere / "notes.jpg") << "not a picture at all\n";
  AjouterImage* window = view.m_pAddPictureDialog;
  ASSERT_NE(window, nullptr);

  struct Case {
    const char* what;
    fs::path path;
    bool previewFirst;  // the preview has looked at the file before OK
    const char* reason;
  } cases[] = {
      {"a text file named .jpg", elsewhere / "notes.jpg", true, "This picture cannot be shown: "},
      {"a path with no file", elsewhere / "M31.jpg", true, "There is no such file."},
      {"a text file, OK before any preview", elsewhere / "notes.jpg", false, "This picture cannot be shown: "},
      {"no file, OK before any preview", elsewhere / "m1.JPG", false, "There is no such file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages.clear();
    view.OnAddPictureForObject(0);
    view.UpdatePicturePlacement();
    window->SetDlgItemText(1020, c.path.string().c_str());
    window->SendControlNotify(1020, EN_CHANGE);
    if (c.previewFirst) view.UpdatePicturePlacement();
    PressOk(view);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(c.reason), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find(c.path.string()), std::string::npos) << messages[0];
    CString line;
    window->GetDlgItemText(1041, line);
    EXPECT_EQ(std::string(line.c_str()).rfind(c.reason, 0), 0u) << line.c_str();
    EXPECT_TRUE(window->IsWindowVisible());
    EXPECT_EQ(view.m_pictureTargetObject, 0);
    EXPECT_FALSE(window->m_okPressed);
    EXPECT_EQ(std::string(g_deepSkyPictures[0].fileName.c_str()), "m42.jpg");
    EXPECT_FLOAT_EQ(g_deepSkyPictures[0].scale, 1.25f);
    EXPECT_EQ(g_deepSkyPictures[1].objectNumber, -1);
    EXPECT_EQ(FileBytes(pictures / "CP.ini"), listFile);
    std::set<std::string> files;
    for (const auto& e : fs::directory_iterator(pictures)) files.insert(e.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{"m42.jpg", "CP.ini"}));
    window->SendControlNotify(1065, BN_CLICKED);  // Cancel
    view.UpdatePicturePlacement();
  }
  // The next start reads the list back with the old picture.
  for (int i = 0; i <= kDeepSkyPictureLimit; ++i) g_deepSkyPictures[i] = DeepSkyPicture{"x", -1, 0, 0, 0, 0};
  ASSERT_TRUE(view.LoadDeepSkyPictures());
  EXPECT_EQ(std::string(g_deepSkyPictures[0].fileName.c_str()), "m42.jpg");
  EXPECT_EQ(g_deepSkyPictures[0].objectNumber, 0);

  // Refused, then another choice in the same window: that one is placed.
  messages.clear();
  ASSERT_TRUE(pictures::WriteJpeg((elsewhere / "m42-new.jpg").string(), green, 80, error)) << error;
  view.OnAddPictureForObject(0);
  window->SetDlgItemText(1020, (elsewhere / "notes.jpg").string().c_str());
  window->SendControlNotify(1020, EN_CHANGE);
  PressOk(view);
  ASSERT_EQ(messages.size(), 1u);
  window->SetDlgItemText(1020, (elsewhere / "m42-new.jpg").string().c_str());
  window->SendControlNotify(1020, EN_CHANGE);
  PressOk(view);
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_FALSE(window->IsWindowVisible());
  EXPECT_EQ(view.m_pictureTargetObject, -1);
  EXPECT_EQ(std::string(g_deepSkyPictures[0].fileName.c_str()), "m42-new.jpg");
  EXPECT_EQ(FileBytes(pictures / "m42-new.jpg"), FileBytes(elsewhere / "m42-new.jpg"));
}

// What the preview made of a file holds for that file only: one replaced
// since by a file that is no picture, of the same size and modification
// time, is judged again when OK is pressed, and refused.
TEST_F(AppView, OkJudgesTheFileAsItIsNowNotAnEarlierOneOfTheSameSizeAndTime) {
  SkyView view(folder.root);
  view.Start();
  TestCatalogues catalogues({Nebula("M 42", 83.82 * kDeg, -5.39 * kDeg, 0.02f)});
  for (int i = 0; i <= kDeepSkyPictureLimit; ++i) g_deepSkyPictures[i] = DeepSkyPicture{"", -1, 1, 0, 0, 0};
  const fs::path elsewhere = folder.root / "photos";
  fs::create_directories(elsewhere);
  pictures::RgbImage green{16, 16, std::vector<uint8_t>(16 * 16 * 3, 0)};
  for (size_t i = 1; i < green.pixels.size(); i += 3) green.pixels[i] = 200;
  std::string error;
  const fs::path photo = elsewhere / "m42.jpg";
  ASSERT_TRUE(pictures::WriteJpeg(photo.string(), green, 95, error)) << error;
  AjouterImage* window = view.m_pAddPictureDialog;
  view.OnAddPictureForObject(0);
  view.UpdatePicturePlacement();
  window->SetDlgItemText(1020, photo.string().c_str());
  window->SendControlNotify(1020, EN_CHANGE);
  view.UpdatePicturePlacement();
  view.WaitForScenePictures();
  ASSERT_NE(view.m_placementPictureTexture, nullptr) << "the preview shows the picture";

  // Replaced (a new file moved over it) by text of the same length, given
  // the same modification time.
  struct stat before {};
  ASSERT_EQ(::stat(photo.c_str(), &before), 0);
  const fs::path text = elsewhere / "m42.jpg.new";
  std::ofstream(text, std::ios::binary) << std::string(static_cast<size_t>(before.st_size), 'x');
  fs::last_write_time(text, fs::last_write_time(photo));
  fs::rename(text, photo);
  struct stat after {};
  ASSERT_EQ(::stat(photo.c_str(), &after), 0);
  ASSERT_EQ(after.st_size, before.st_size);
  ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

  PressOk(view);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("This picture cannot be shown: "), std::string::npos) << messages[0];
  EXPECT_TRUE(window->IsWindowVisible());
  EXPECT_EQ(view.m_pictureTargetObject, 0);
  EXPECT_EQ(g_deepSkyPictures[0].objectNumber, -1);
  EXPECT_FALSE(fs::exists(folder.root / "textures" / "CP" / "m42.jpg"));
}

// Types `text` (UTF-8) into an edit key by key, as a person does: letters of
// any script, as the keyboard gives them.
void TypeInto(CWnd* window, int id, const std::string& text) {
  auto* edit = qobject_cast<QLineEdit*>(window->GetDlgItem(id)->GetWidget());
  ASSERT_NE(edit, nullptr);
  edit->clear();
  for (QChar c : QString::fromStdString(text)) {
    const QString key(c);
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, key);
    QCoreApplication::sendEvent(edit, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, key);
    QCoreApplication::sendEvent(edit, &release);
  }
  ASSERT_EQ(edit->text().toStdString(), text);
}

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// Pictures named as the system and every file manager name them, in UTF-8,
// with the program installed under such a name too: typed or chosen, the
// picture is previewed, copied into textures/CP under its own name, kept in
// CP.ini, found again when the list is read back and shown on the sky. A
// name with a letter that code page 1252 cannot hold is refused with that
// reason: the field keeps it as typed, nothing is stored, and the file its
// '?' rendition would name is never taken.
TEST_F(AppView, PicturesNamedWithAccentsArePlacedAndFoundAgainAndALetterOutsideTheCodePageIsRefused) {
  const fs::path install = folder.root / "s\u00e8vres" / "Nuvarine";
  fs::create_directories(install);
  SkyView view(install);
  view.Start();
  ASSERT_TRUE(view.libraryLoaded);
  view.m_observerLatitude = 48.85 * kDeg;
  view.m_observerLongitude = -2.35 * kDeg;
  view.m_utcOffset = 1.0;
  view.m_year = 2026, view.m_month = 1, view.m_day = 15, view.m_hour = 22, view.m_minute = 0, view.m_second = 0;
  view.TakePlace();
  const double ra = 83.82 * kDeg, dec = -5.39 * kDeg;
  TestCatalogues catalogues({Nebula("M 42", ra, dec, 0.02f)});
  view.UpdateSkyPositions();
  double azimuth = 0.0, altitude = 0.0;
  HorizontalOf(view.DeepSkyScenePoint(ra, dec), azimuth, altitude);
  view.LookAt(azimuth, altitude, 0.05f);
  for (int i = 0; i <= kDeepSkyPictureLimit; ++i) g_deepSkyPictures[i] = DeepSkyPicture{"", -1, 1, 0, 0, 0};

  const fs::path downloads = folder.root / "T\u00e9l\u00e9chargements";
  fs::create_directories(downloads);
  pictures::RgbImage green{16, 16, std::vector<uint8_t>(16 * 16 * 3, 0)};
  for (size_t i = 1; i < green.pixels.size(); i += 3) green.pixels[i] = 200;
  std::string error;
  const fs::path typed = downloads / "Androm\u00e8de-stra\u00dfe.jpg";
  const fs::path chosen = downloads / "\u00dc" "bersicht.jpg";
  const fs::path omega = downloads / "\u03a9mega.jpg";
  const fs::path question = downloads / "?mega.jpg";
  for (const fs::path& p : {typed, chosen, omega, question})
    ASSERT_TRUE(pictures::WriteJpeg(p.string(), green, 90, error)) << error;
  const fs::path placed = install / "textures" / "CP";
  AjouterImage* window = view.m_pAddPictureDialog;
  ASSERT_NE(window, nullptr);
  auto windowSays = [&] {
    CString said;
    window->GetDlgItemText(1041, said);
    return std::string(said.c_str());
  };

  // Typed: previewed, placed under its own name, kept in CP.ini in the
  // program's code page.
  view.OnAddPictureForObject(0);
  TypeInto(window, 1020, typed.string());
  view.UpdatePicturePlacement();
  view.WaitForScenePictures();
  EXPECT_EQ(windowSays(), "");
  EXPECT_NE(view.m_placementPictureTexture, nullptr);
  PressOk(view);
  EXPECT_TRUE(messages.empty()) << messages[0];
  EXPECT_FALSE(window->IsWindowVisible());
  EXPECT_EQ(Names(placed), (std::set<std::string>{"Androm\u00e8de-stra\u00dfe.jpg", "CP.ini"}));
  EXPECT_NE(FileBytes(placed / "CP.ini").find("Androm\xe8" "de-stra\xdf" "e.jpg"), std::string::npos);

  // Read back, as at the next start: the window shows the stored picture's
  // path as it was typed and previews it, and the sky draws it.
  for (int i = 0; i <= kDeepSkyPictureLimit; ++i) g_deepSkyPictures[i] = DeepSkyPicture{"x", -1, 0, 0, 0, 0};
  ASSERT_TRUE(view.LoadDeepSkyPictures());
  EXPECT_EQ(std::string(g_deepSkyPictures[0].fileName.c_str()), "Androm\xe8" "de-stra\xdf" "e.jpg");
  view.OnAddPictureForObject(0);
  EXPECT_EQ(AfxGetDlgItemUtf8(window, 1020), (placed / "Androm\u00e8de-stra\u00dfe.jpg").string());
  view.UpdatePicturePlacement();
  view.WaitForScenePictures();
  EXPECT_EQ(windowSays(), "");
  EXPECT_NE(view.m_placementPictureTexture, nullptr);
  window->SendControlNotify(1065, BN_CLICKED);  // Cancel
  view.UpdatePicturePlacement();
  view.m_showDeepSkyObjects = true;
  view.m_showDeepSkyPictures = true;
  view.m_showDeepSkyNames = false;
  view.LookAt(azimuth, altitude, 0.05f);
  view.DrawSky();
  view.WaitForDeepSkyPictures();
  std::vector<uint8_t> rgb = view.DrawSky();
  EXPECT_GT(CountPixels(rgb, kWidth / 2, kHeight / 2, 4, Green), 70);

  // Chosen with Browse (the chooser gives the file system's name).
  SetFileChooserHandler([&chosen](CString& path) {
    path = chosen.string().c_str();
    return TRUE;
  });
  view.OnAddPictureForObject(0);
  window->SendControlNotify(1007, BN_CLICKED);
  EXPECT_EQ(AfxGetDlgItemUtf8(window, 1020), chosen.string());
  view.UpdatePicturePlacement();
  view.WaitForScenePictures();
  EXPECT_EQ(windowSays(), "");
  PressOk(view);
  EXPECT_TRUE(messages.empty()) << messages[0];
  EXPECT_EQ(FileBytes(placed / "\u00dc" "bersicht.jpg"), FileBytes(chosen));
  EXPECT_EQ(std::string(g_deepSkyPictures[0].fileName.c_str()), "\xdc" "bersicht.jpg");

  // Omega typed: the field keeps it, the reason line names it, OK stores
  // nothing and the window stays open; "?mega.jpg" is never taken.
  const std::string listFile = FileBytes(placed / "CP.ini");
  view.OnAddPictureForObject(0);
  TypeInto(window, 1020, omega.string());
  view.UpdatePicturePlacement();
  view.WaitForScenePictures();
  view.DrawSky();  // a frame shows the window's values again
  EXPECT_EQ(AfxGetDlgItemUtf8(window, 1020), omega.string());
  EXPECT_NE(windowSays().find("U+03A9"), std::string::npos) << windowSays();
  EXPECT_EQ(view.m_placementPictureTexture, nullptr);
  PressOk(view);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("U+03A9"), std::string::npos) << messages[0];
  EXPECT_TRUE(window->IsWindowVisible());
  EXPECT_EQ(AfxGetDlgItemUtf8(window, 1020), omega.string());
  EXPECT_EQ(std::string(g_deepSkyPictures[0].fileName.c_str()), "\xdc" "bersicht.jpg");
  EXPECT_EQ(FileBytes(placed / "CP.ini"), listFile);
  EXPECT_EQ(Names(placed), (std::set<std::string>{"Androm\u00e8de-stra\u00dfe.jpg", "\u00dc" "bersicht.jpg", "CP.ini"}));

  // Omega chosen with Browse: refused by the chooser with its reason; the
  // field keeps what it had.
  messages.clear();
  TypeInto(window, 1020, typed.string());
  SetFileChooserHandler([&omega](CString& path) {
    path = omega.string().c_str();
    return TRUE;
  });
  window->SendControlNotify(1007, BN_CLICKED);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("U+03A9"), std::string::npos) << messages[0];
  EXPECT_EQ(AfxGetDlgItemUtf8(window, 1020), typed.string());
  window->SendControlNotify(1065, BN_CLICKED);  // Cancel
  view.UpdatePicturePlacement();
  EXPECT_EQ(Names(placed), (std::set<std::string>{"Androm\u00e8de-stra\u00dfe.jpg", "\u00dc" "bersicht.jpg", "CP.ini"}));
}

// The Options' files named in UTF-8, under an install folder named so too:
// a star picture and a landscape chosen with Browse are kept by their names,
// drawn (not dropped for the shipped landscape), and found again after the
// settings file is written and read back; a client_state.xml in such a
// folder shows its work unit. A letter outside code page 1252 typed into a
// path field is refused with that reason, and nothing is applied.
TEST_F(AppView, OptionsFilesNamedWithAccentsAreFoundAgainAndALetterOutsideTheCodePageIsRefused) {
  // The command makes the install folder the current one; the test's own
  // folders are absolute, and the current one is given back to the system's
  // temporary folder afterwards.
  const std::string saved = fs::temp_directory_path().string();
  const fs::path install = folder.root / "s\u00e8vres" / "Nuvarine";
  fs::create_directories(install / "textures" / "stars");
  fs::create_directories(install / "textures" / "landscapes");
  const fs::path star = install / "textures" / "stars" / "\u00e9toile-stra\u00dfe.tga";
  const fs::path landscape = install / "textures" / "landscapes" / "paysage-\u00e9t\u00e9.tga";
  auto red = [](int, int) { return madepictures::Rgba{200, 0, 0, 255}; };
  ASSERT_TRUE(madepictures::WriteFile(star, madepictures::RunLengthTga(16, 16, red)));
  ASSERT_TRUE(madepictures::WriteFile(landscape, madepictures::RunLengthTga(64, 16, red)));
  // The client's folder, named with an umlaut.
  const fs::path boinc = folder.root / "BOINC-\u00fc" "ber";
  fs::create_directories(boinc / "projects" / "setiathome.berkeley.edu");
  std::ofstream(boinc / "client_state.xml")
      << "<client_state>\n<project>\n<master_url>http://setiathome.berkeley.edu/</master_url>\n</project>\n"
      << "<workunit>\n    <name>wu_7</name>\n</workunit>\n";
  std::ofstream(boinc / "projects" / "setiathome.berkeley.edu" / "wu_7")
      << "<workunit_header>\n<name>01mr09aa.7.wu_7</name>\n<start_ra>6.5</start_ra>\n<start_dec>-12.25</start_dec>\n"
      << "<end_ra>6.6</end_ra>\n<end_dec>-12.5</end_dec>\n";

  SkyView view(install);
  view.Start();
  view.m_showLandscape = true;
  view.m_showSetiWorkUnits = false;
  view.Frames();
  view.WaitForScenePictures();
  EXPECT_EQ(view.m_starPictureTexture, nullptr) << "no star picture of that name yet";
  EXPECT_EQ(view.m_landscapeTexture, nullptr);

  // Chosen with Browse on the Stars, Planetarium and BOINC pages; the work
  // unit ticked; Apply.
  std::string next;
  SetFileChooserHandler([&next](CString& path) {
    path = next.c_str();
    return TRUE;
  });
  auto answer = [&view](std::function<void(Options&)> act) {
    view.m_runDialog = [act](CDialog& dialog) -> INT_PTR {
      QTimer::singleShot(0, [&dialog, act] { act(static_cast<Options&>(dialog)); });
      return dialog.DoModal();
    };
  };
  answer([&](Options& dialog) {
    next = star.string();
    dialog.Page(1)->SendControlNotify(1182, BN_CLICKED);
    next = landscape.string();
    dialog.Page(5)->SendControlNotify(1174, BN_CLICKED);
    next = (boinc / "client_state.xml").string();
    dialog.Page(6)->SendControlNotify(1166, BN_CLICKED);
    dialog.Page(6)->CheckDlgButton(1167, 1);
    dialog.SendControlNotify(IDOK, BN_CLICKED);
  });
  view.OnConfiguration();
  ASSERT_EQ(::chdir(saved.c_str()), 0);
  EXPECT_TRUE(messages.empty()) << messages[0];
  EXPECT_EQ(std::string(view.m_starPictureFile), "\xe9toile-stra\xdf" "e.tga");
  EXPECT_EQ(std::string(view.m_landscapeFile), "paysage-\xe9t\xe9.tga");
  EXPECT_TRUE(view.m_showSetiWorkUnits) << "the work unit is shown";
  EXPECT_EQ(view.m_setiWorkUnitName, "01mr09aa.7.wu_7");
  view.Frames();
  view.WaitForScenePictures();
  EXPECT_NE(view.m_starPictureTexture, nullptr) << "the star picture chosen";
  EXPECT_NE(view.m_landscapeTexture, nullptr) << "the landscape chosen (there is no shipped one)";

  // Written and read back: the same names, and the same pictures drawn.
  ASSERT_TRUE(view.SaveSettings(""));
  const std::string ini = FileBytes(install / "nuvarine.ini");
  EXPECT_NE(ini.find("Star picture=\xe9toile-stra\xdf" "e.tga"), std::string::npos);
  view.m_starPictureFile = "etoile3.tga";
  view.m_landscapeFile = "landscape.tga";
  view.m_setiClientStatePath = "";
  ASSERT_TRUE(view.LoadSettings(""));
  EXPECT_EQ(std::string(view.m_starPictureFile), "\xe9toile-stra\xdf" "e.tga");
  EXPECT_EQ(std::string(view.m_landscapeFile), "paysage-\xe9t\xe9.tga");
  EXPECT_EQ(std::string(view.m_setiClientStatePath), folder.root.string() + "/BOINC-\xfc" "ber/client_state.xml");
  view.m_setiWorkUnitName.clear();
  EXPECT_TRUE(view.LoadSetiWorkUnit(view.m_setiClientStatePath));
  view.OnSize(0, kWidth, kHeight);  // a device reset loads the scene's pictures again
  view.Frames();
  view.WaitForScenePictures();
  EXPECT_NE(view.m_starPictureTexture, nullptr);
  EXPECT_NE(view.m_landscapeTexture, nullptr);

  // Omega typed into each path field: refused with its reason, the page
  // shown, nothing applied.
  for (const auto& [page, id] : {std::pair{1, 1019}, std::pair{5, 1019}, std::pair{6, 1165}}) {
    SCOPED_TRACE(id);
    messages.clear();
    bool stillOpen = false;
    answer([&, page = page, id = id](Options& dialog) {
      dialog.Page(4)->CheckDlgButton(1157, 1);
      TypeInto(dialog.Page(page), id, (folder.root / "\u03a9mega" / "client_state.xml.tga").string());
      dialog.SendControlNotify(IDOK, BN_CLICKED);
      stillOpen = dialog.GetWidget()->isVisible();
      EXPECT_EQ(dialog.m_tabs.GetCurFocus(), page);
      EXPECT_NE(AfxGetDlgItemUtf8(dialog.Page(page), id).find("\u03a9mega"), std::string::npos);
      dialog.SendControlNotify(IDCANCEL, BN_CLICKED);
    });
    view.m_showRule = false;
    view.OnConfiguration();
    ASSERT_EQ(::chdir(saved.c_str()), 0);
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("U+03A9"), std::string::npos) << messages[0];
    EXPECT_FALSE(view.m_showRule);
    EXPECT_EQ(std::string(view.m_starPictureFile), "\xe9toile-stra\xdf" "e.tga");
    EXPECT_EQ(std::string(view.m_landscapeFile), "paysage-\xe9t\xe9.tga");
    EXPECT_EQ(std::string(view.m_setiClientStatePath), folder.root.string() + "/BOINC-\xfc" "ber/client_state.xml");
  }
}

// An install folder named in letters of the code page, in letters it cannot
// hold, or decomposed (an accent as a letter of its own, as archives made on
// another system unpack): the field shows the stored picture for showing
// only, and left as proposed it is the stored file that is previewed, kept
// and drawn, with the values adjusted meanwhile. A path the person types is
// still looked for as typed.
TEST_F(AppView, AStoredPictureLeftAsProposedIsKeptWhateverTheInstallFolderIsNamed) {
  const struct {
    const char* what;
    std::string name;   // the install folder's parent, as the file system names it
    std::string shown;  // in the program's code page
  } rows[] = {
      {"accented", "s\u00e8vres", "s\xe8vres"},
      {"Japanese", "\u65e5\u672c", "??"},
      {"decomposed", "e\u0301te\u0301", "e?te?"},
  };
  pictures::RgbImage green{32, 32, {}};
  for (int i = 0; i < 32 * 32; ++i) green.pixels.insert(green.pixels.end(), {0, 200, 0});
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    messages.clear();
    const fs::path install = folder.root / row.name / "Nuvarine";
    const fs::path placed = install / "textures" / "CP";
    fs::create_directories(placed);
    std::string error;
    ASSERT_TRUE(pictures::WriteJpeg((placed / "m31.jpg").string(), green, 95, error)) << error;
    const std::string stored = FileBytes(placed / "m31.jpg");
    SkyView view(install);
    view.Start();
    ASSERT_TRUE(view.libraryLoaded);
    view.m_observerLatitude = 48.85 * kDeg;
    view.m_observerLongitude = -2.35 * kDeg;
    view.m_utcOffset = 1.0;
    view.m_year = 2026, view.m_month = 1, view.m_day = 15, view.m_hour = 22, view.m_minute = 0, view.m_second = 0;
    view.TakePlace();
    const double ra = 83.82 * kDeg, dec = -5.39 * kDeg;
    TestCatalogues catalogues({Nebula("M 31", ra, dec, 0.02f)});
    view.UpdateSkyPositions();
    for (int i = 0; i <= kDeepSkyPictureLimit; ++i) g_deepSkyPictures[i] = DeepSkyPicture{"", -1, 1, 0, 0, 0};
    g_deepSkyPictures[0] = DeepSkyPicture{"m31.jpg", 0, 1.25f, 0.5f, -0.25f, 12.0f};
    double azimuth = 0.0, altitude = 0.0;
    HorizontalOf(view.DeepSkyScenePoint(ra, dec), azimuth, altitude);
    view.LookAt(azimuth, altitude, 0.05f);
    AjouterImage* window = view.m_pAddPictureDialog;
    ASSERT_NE(window, nullptr);
    auto windowSays = [&] {
      CString said;
      window->GetDlgItemText(1041, said);
      return std::string(said.c_str());
    };

    // Opened: shown in the code page, previewed from the stored file.
    view.OnAddPictureForObject(0);
    CString shown;
    window->GetDlgItemText(1020, shown);
    EXPECT_EQ(std::string(shown), folder.root.string() + "/" + row.shown + "/Nuvarine/textures/CP/m31.jpg");
    view.UpdatePicturePlacement();
    view.WaitForScenePictures();
    EXPECT_EQ(windowSays(), "");
    EXPECT_NE(view.m_placementPictureTexture, nullptr);
    std::vector<uint8_t> rgb = view.DrawSky();
    EXPECT_EQ(CountPixels(rgb, kWidth / 2, kHeight / 2, 4, Green), 81);

    // Scale and rotation adjusted, then OK: the same file, kept with them.
    window->OnScaleStep(-1);
    window->OnRotationStep(-1);
    PressOk(view);
    EXPECT_TRUE(messages.empty()) << messages[0];
    EXPECT_FALSE(window->IsWindowVisible());
    EXPECT_EQ(std::string(g_deepSkyPictures[0].fileName.c_str()), "m31.jpg");
    EXPECT_FLOAT_EQ(g_deepSkyPictures[0].scale, 1.25f * 1.01f);
    EXPECT_FLOAT_EQ(g_deepSkyPictures[0].rotation, 13.0f);
    EXPECT_EQ(g_deepSkyPictures[1].objectNumber, -1);
    EXPECT_EQ(Names(placed), (std::set<std::string>{"m31.jpg", "CP.ini"}));
    EXPECT_EQ(FileBytes(placed / "m31.jpg"), stored);

    // And drawn on the sky.
    view.m_showDeepSkyObjects = true;
    view.m_showDeepSkyPictures = true;
    view.m_showDeepSkyNames = false;
    view.DrawSky();
    view.WaitForDeepSkyPictures();
    rgb = view.DrawSky();
    EXPECT_GT(CountPixels(rgb, kWidth / 2, kHeight / 2, 4, Green), 70);

    // A path typed is looked for as typed: one that names nothing is said so.
    view.OnAddPictureForObject(0);
    TypeInto(window, 1020, (folder.root / "missing.jpg").string());
    view.UpdatePicturePlacement();
    EXPECT_EQ(windowSays(), "There is no such file.");
    EXPECT_EQ(view.m_placementPictureTexture, nullptr);
    PressOk(view);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("The picture cannot be placed. There is no such file.", 0), 0u) << messages[0];
    EXPECT_TRUE(window->IsWindowVisible());
    window->SendControlNotify(1065, BN_CLICKED);  // Cancel
    view.UpdatePicturePlacement();
    EXPECT_EQ(std::string(g_deepSkyPictures[0].fileName.c_str()), "m31.jpg");
  }
}

// The star picture and the landscape are kept by their file names alone:
// under an install folder that code page 1252 cannot hold (or holds only
// decomposed), the install's own files chosen with Browse are taken, shown
// for showing only, kept and drawn, also when the folder is reached through
// a link. A file whose own name the code page cannot hold is refused, and
// so is one outside the install folder whose folders it cannot hold.
TEST_F(AppView, OptionsBrowseTakesTheInstallsOwnPicturesWhateverItsFolderIsNamed) {
  const std::string saved = fs::temp_directory_path().string();
  const struct {
    const char* what;
    std::string name;
    std::string shown;
  } rows[] = {
      {"Japanese", "\u65e5\u672c", "??"},
      {"decomposed", "e\u0301te\u0301", "e?te?"},
  };
  auto red = [](int, int) { return madepictures::Rgba{200, 0, 0, 255}; };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const fs::path install = folder.root / row.name / "Nuvarine";
    const fs::path star = install / "textures" / "stars" / "etoile3.tga";
    const fs::path landscape = install / "textures" / "landscapes" / "paysage.tga";
    fs::create_directories(star.parent_path());
    fs::create_directories(landscape.parent_path());
    ASSERT_TRUE(madepictures::WriteFile(star, madepictures::RunLengthTga(16, 16, red)));
    ASSERT_TRUE(madepictures::WriteFile(landscape, madepictures::RunLengthTga(64, 16, red)));
    const fs::path link = folder.root / (std::string("link-") + row.what);
    fs::create_directory_symlink(install, link);
    const fs::path omega = install / "textures" / "stars" / "\u03a9.tga";
    ASSERT_TRUE(madepictures::WriteFile(omega, madepictures::RunLengthTga(16, 16, red)));
    const fs::path elsewhere = folder.root / ("autre-" + row.name) / "etoile3.tga";
    fs::create_directories(elsewhere.parent_path());
    ASSERT_TRUE(madepictures::WriteFile(elsewhere, madepictures::RunLengthTga(16, 16, red)));

    SkyView view(install);
    view.Start();
    view.m_showLandscape = true;
    std::string next;
    SetFileChooserHandler([&next](CString& path) {
      path = next.c_str();
      return TRUE;
    });
    auto answer = [&view](std::function<void(Options&)> act) {
      view.m_runDialog = [act](CDialog& dialog) -> INT_PTR {
        QTimer::singleShot(0, [&dialog, act] { act(static_cast<Options&>(dialog)); });
        return dialog.DoModal();
      };
    };
    // The install's own files, one reached through the link.
    for (const bool throughLink : {false, true}) {
      SCOPED_TRACE(throughLink);
      messages.clear();
      view.m_starPictureFile = "none.tga";
      view.m_landscapeFile = "none.tga";
      std::string starShown, landscapeShown;
      answer([&](Options& dialog) {
        next = throughLink ? (link / "textures" / "stars" / "etoile3.tga").string() : star.string();
        dialog.Page(1)->SendControlNotify(1182, BN_CLICKED);
        next = landscape.string();
        dialog.Page(5)->SendControlNotify(1174, BN_CLICKED);
        CString text;
        dialog.Page(1)->GetDlgItemText(1019, text);
        starShown = text;
        dialog.Page(5)->GetDlgItemText(1019, text);
        landscapeShown = text;
        dialog.SendControlNotify(IDOK, BN_CLICKED);
      });
      view.OnConfiguration();
      ASSERT_EQ(::chdir(saved.c_str()), 0);
      EXPECT_TRUE(messages.empty()) << messages[0];
      EXPECT_EQ(starShown, throughLink ? (link / "textures" / "stars" / "etoile3.tga").string()
                                       : folder.root.string() + "/" + row.shown + "/Nuvarine/textures/stars/etoile3.tga");
      EXPECT_EQ(landscapeShown, folder.root.string() + "/" + row.shown + "/Nuvarine/textures/landscapes/paysage.tga");
      EXPECT_EQ(std::string(view.m_starPictureFile), "etoile3.tga");
      EXPECT_EQ(std::string(view.m_landscapeFile), "paysage.tga");
    }
    view.Frames();
    view.WaitForScenePictures();
    EXPECT_NE(view.m_starPictureTexture, nullptr);
    EXPECT_NE(view.m_landscapeTexture, nullptr);

    // Refused, with the letter named: a name of the install's own that the
    // code page cannot hold, and a file elsewhere under such a folder.
    const struct {
      fs::path file;
      std::string letter;
    } refused[] = {{omega, "U+03A9"}, {elsewhere, FirstLetterOutsideCodePage(row.name)}};
    for (const auto& r : refused) {
      SCOPED_TRACE(r.file.string());
      messages.clear();
      answer([&](Options& dialog) {
        next = r.file.string();
        dialog.Page(1)->SendControlNotify(1182, BN_CLICKED);
        dialog.SendControlNotify(IDOK, BN_CLICKED);
      });
      view.OnConfiguration();
      ASSERT_EQ(::chdir(saved.c_str()), 0);
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_NE(messages[0].find("holds the letter " + r.letter), std::string::npos) << messages[0];
      EXPECT_EQ(std::string(view.m_starPictureFile), "etoile3.tga");
    }
  }
}

}  // namespace
