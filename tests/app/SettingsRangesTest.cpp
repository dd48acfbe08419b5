// The settings' ranges against what the program itself writes: every value
// its own dialogs give a setting survives the settings file (for each key of
// the key table, the values at both ends of what its dialog, or where no
// dialog sets it its use, gives and one inside, written by the program and
// read back, are the same values, nothing is refused, and a second save
// writes the same file); and a file holding a value out of range loses that
// value alone, is kept beside itself and is told.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "SettingsKeys.h"
#include "SettingsTestView.h"
#include "TestFiles.h"

namespace {

constexpr double kDeg = 0.017453292519943295;

// Three values of a key: the low end, one inside, the high end (a key with
// two values repeats one). Numbers as the member means them: degrees for an
// angle, the byte of a byte member, 0/1 for a switch; texts for text keys.
struct KeyValues {
  std::vector<double> numbers;
  std::vector<std::string> texts;
};

// The zoom dialog's step at a slider position (0 gives 1.01, never 1).
double ZoomStep(int position) {
  const float step = static_cast<float>(position * 0.01 + 1.0);
  return step == 1.0f ? 1.01f : step;
}

bool IsFontKey(const SettingKey& k, const char* suffix) {
  const std::string key = k.key;
  const std::string end = std::string(" font") + suffix;
  return std::strcmp(k.section, "Fonts and colors") == 0 && key.size() > end.size() &&
         key.compare(key.size() - end.size(), end.size(), end) == 0;
}

// What each key's dialog gives; false when the test does not know the key
// (a key added to the table must be added here too).
bool DialogValues(const SettingKey& k, KeyValues& v) {
  const std::string name = std::string(k.section) + "/" + k.key;
  switch (k.kind) {
    case SettingKind::Bool:
      v.numbers = {0, 1, 0};
      return true;
    case SettingKind::LevelAsBool:  // the Milky Way check box
      v.numbers = {0, 1, 1};
      return true;
    case SettingKind::Colour:  // the colour picker: red, green and blue bytes
      v.numbers = {0, 0x40A0FF, 0xFFFFFF};
      return true;
    case SettingKind::FaceName:  // the font picker's families, at most 31 characters
      v.texts = {"Arial", "DejaVu Sans Mono", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde"};
      return true;
    default:
      break;
  }
  if (IsFontKey(k, " size")) {
    // The fonts dialog gives the sizes the key's range holds.
    v.numbers = {std::isfinite(k.low) ? k.low : -2147483647.0, -15, std::isfinite(k.high) ? k.high : 2147483647.0};
    return true;
  }
  if (IsFontKey(k, " bold")) {
    v.numbers = {0, 700, 1000};  // the font picker's weights, 0 for the default
    return true;
  }
  if (IsFontKey(k, " italic")) {
    v.numbers = {0, 1, 0};
    return true;
  }
  static const std::map<std::string, KeyValues> table = {
      // Time and place: 90 degrees closes as 89 deg 59 min 59 s; longitude
      // west positive; the altitude is an int edit.
      {"Observation Settings/Latitude", {{-(90.0 - 1.0 / 3600.0), 48.8566, 90.0 - 1.0 / 3600.0}, {}}},
      {"Observation Settings/Longitude", {{-180.0, -2.3522, 180.0}, {}}},
      {"Observation Settings/UTCP", {{-24.0, 5.5, 24.0}, {}}},
      {"Observation Settings/Pressure", {{0.0, 1013.25, 1100.0}, {}}},
      {"Observation Settings/Temperature", {{-90.0, 12.5, 60.0}, {}}},
      {"Observation Settings/Elevation", {{-2147483648.0, 35.0, 2147483647.0}, {}}},
      // Stars page: the magnitude-zero arrows (1 pixel up to 255), the limit
      // edit -50 to 15 (kept as a float).
      {"Application Settings/Magnitude0", {{1.0, 107.0, 255.0}, {}}},
      {"Application Settings/Star magnitude limit", {{-50.0, static_cast<float>(9.3), 15.0}, {}}},
      // Deep sky page: an edit without a range check; the comet and asteroid
      // limits have no control and take any number.
      {"Application Settings/Deep Sky magnitude limit", {{-1e300, 14.125, 1e300}, {}}},
      {"Application Settings/Comets magnitude limit", {{-1e300, 8.5, 1e300}, {}}},
      {"Application Settings/Asteroids magnitude limit", {{-1e300, 12.5, 1e300}, {}}},
      {"Application Settings/Milk Way luminosity", {{0, 4, 6}, {}}},  // slider -3..3, kept + 3
      {"Application Settings/Constellations Language", {{1, 2, 3}, {}}},
      {"Application Settings/Stars names Language", {{1, 2, 3}, {}}},
      {"Application Settings/Landscape elevation", {{236, 7, 20}, {}}},  // slider -20..20, a signed byte
      {"Application Settings/Landscape orientation", {{0, 180, 359}, {}}},
      {"Application Settings/Landscape path", {{}, {"landscape.tga", "desert.tga", "very long name of a hilly landscape.tga"}}},
      {"Application Settings/Seti path", {{}, {"/home/u/boinc/client_state.xml", "client_state.xml", "C:\\BOINC\\client_state.xml"}}},
      {"Application Settings/Zoom Value", {{ZoomStep(0), ZoomStep(7), ZoomStep(25)}, {}}},
      // No dialog sets the scales: what their use takes.
      {"Application Settings/Moon scale factor", {{0.01f, 1.5f, 100.0f}, {}}},
      {"Application Settings/Sun scale factor", {{0.01f, 3.0f, 100.0f}, {}}},
      {"Application Settings/Sky color (red)", {{0, 128, 255}, {}}},
      {"Application Settings/Sky color (green)", {{0, 5, 255}, {}}},
      {"Application Settings/Sky color (blue)", {{0, 10, 255}, {}}},
      // The sky-survey dialog's lists, and 0 (none) that a missing key gives.
      {"DSS Settings/Server", {{0, 2, 3}, {}}},
      {"DSS Settings/Mode", {{0, 1, 2}, {}}},
      {"DSS Settings/Options", {{0, 2, 3}, {}}},
      // Animation dialog: the speed edit is a float from 1e-10 to 1e13.
      {"Animation Settings/Methode", {{1, 2, 3}, {}}},
      {"Animation Settings/Days span", {{0.0, 1.5, 1e19}, {}}},
      {"Animation Settings/Hours span", {{0.0, 2.25, 1e17}, {}}},
      {"Animation Settings/Minutes span", {{0.0, 5.0, 1e17}, {}}},
      {"Animation Settings/Secondes span", {{0.0, 0.125, 1e17}, {}}},
      {"Animation Settings/FPS", {{0.0, 25.0, 500.0}, {}}},
      {"Animation Settings/Animation X", {{static_cast<float>(1e-10), 86400.0f, static_cast<float>(1e13)}, {}}},
      // Serial port dialog: its lists can be typed into, and any 32-bit
      // number is kept (held inside -2^31 + 1 .. 2^31 - 1).
      {"Telescope/Serial port", {{}, {"COM1", "/dev/ttyUSB0", "COM4"}}},
      {"Telescope/Speed", {{-2147483647.0, 9600, 2147483647.0}, {}}},
      {"Telescope/Parity", {{}, {"N", "E", "O"}}},
      {"Telescope/Data bits", {{-2147483647.0, 7, 2147483647.0}, {}}},
      {"Telescope/Stop bits", {{-2147483647.0, 2, 2147483647.0}, {}}},
      // 3D pages and the device dialog.
      {"3D Settings/Texture level", {{1, 2, 4}, {}}},
      {"3D Settings/Antialiasing", {{0, 2, 4}, {}}},
      {"3D Settings/Bump mapping", {{0, 7, 15}, {}}},
      {"3D Settings/Star picture", {{}, {"etoile.tga", "etoile1.tga", "a star of my own.tga"}}},
      {"3D Settings/Back Buffer", {{75, 77, 80}, {}}},
      {"3D Settings/Interval", {{2147483648.0, 1, 8}, {}}},
      {"3D Settings/VProcessing", {{0, 1, 2}, {}}},
      {"Internet/Proxy name", {{}, {"proxy", "proxy.example:3128", "http://user@proxy.example.org:8080"}}},
      // GPS dialog: fixed lists.
      {"GPS/Serial port", {{1, 12, 20}, {}}},
      {"GPS/Speed", {{1200, 4800, 115200}, {}}},
      {"GPS/Parity", {{1, 2, 3}, {}}},
      {"GPS/Data bits", {{4, 7, 8}, {}}},
      {"GPS/Stop bits", {{1, 2, 1}, {}}},
      {"GPS/Device", {{}, {"/dev/ttyUSB0", "/dev/serial/by-id/usb-u-blox_AG_GNSS_receiver-if00", "/dev/ttyACM0"}}},
  };
  const auto found = table.find(name);
  if (found == table.end()) return false;
  v = found->second;
  return true;
}

void SetMember(const SettingKey& k, const KeyValues& v, size_t i) {
  const double n = v.numbers.empty() ? 0.0 : v.numbers[i];
  switch (k.kind) {
    case SettingKind::Degrees: *static_cast<double*>(k.member) = n * kDeg; break;
    case SettingKind::Double: *static_cast<double*>(k.member) = n; break;
    case SettingKind::Float: *static_cast<float*>(k.member) = static_cast<float>(n); break;
    case SettingKind::Int:
    case SettingKind::SignedLowByte:
    case SettingKind::IntReadAsDouble: *static_cast<int*>(k.member) = static_cast<int>(n); break;
    case SettingKind::Byte:
    case SettingKind::ItalicByte:
    case SettingKind::ByteAnyValue:
    case SettingKind::LevelAsBool: *static_cast<BYTE*>(k.member) = static_cast<BYTE>(n); break;
    case SettingKind::UIntAnyValue:
    case SettingKind::Colour: *static_cast<uint32_t*>(k.member) = static_cast<uint32_t>(n); break;
    case SettingKind::Bool: *static_cast<bool*>(k.member) = n != 0.0; break;
    case SettingKind::String: *static_cast<CString*>(k.member) = v.texts[i]; break;
    case SettingKind::Char: *static_cast<char*>(k.member) = v.texts[i][0]; break;
    case SettingKind::FaceName:
      std::memset(k.member, 0, LF_FACESIZE);
      std::memcpy(k.member, v.texts[i].data(), v.texts[i].size());
      break;
  }
}

// The lines where two settings files differ, for a short message.
std::string DifferingLines(const std::string& a, const std::string& b) {
  std::string out;
  size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    const size_t ei = std::min(a.find('\n', i), a.size()), ej = std::min(b.find('\n', j), b.size());
    const std::string la = a.substr(i, ei - i), lb = b.substr(j, ej - j);
    if (la != lb) out += "\n  " + la + "  /  " + lb;
    i = ei + 1;
    j = ej + 1;
  }
  return out;
}

// The member's value against the one written, as text for the message.
void ExpectMember(const SettingKey& k, const KeyValues& v, size_t i) {
  const double n = v.numbers.empty() ? 0.0 : v.numbers[i];
  switch (k.kind) {
    case SettingKind::Degrees:
      // The file keeps ten decimals of a degree.
      EXPECT_NEAR(*static_cast<double*>(k.member) / kDeg, n, 1e-9);
      break;
    case SettingKind::Double:
      EXPECT_NEAR(*static_cast<double*>(k.member), n, 5e-11 + std::fabs(n) * 1e-15);
      break;
    case SettingKind::Float: EXPECT_EQ(*static_cast<float*>(k.member), static_cast<float>(n)); break;
    case SettingKind::Int:
    case SettingKind::SignedLowByte:
    case SettingKind::IntReadAsDouble: EXPECT_EQ(*static_cast<int*>(k.member), static_cast<int>(n)); break;
    case SettingKind::Byte:
    case SettingKind::ItalicByte:
    case SettingKind::ByteAnyValue:
    case SettingKind::LevelAsBool: EXPECT_EQ(*static_cast<BYTE*>(k.member), static_cast<BYTE>(n)); break;
    case SettingKind::UIntAnyValue:
    case SettingKind::Colour: EXPECT_EQ(*static_cast<uint32_t*>(k.member), static_cast<uint32_t>(n)); break;
    case SettingKind::Bool: EXPECT_EQ(*static_cast<bool*>(k.member), n != 0.0); break;
    case SettingKind::String: EXPECT_EQ(*static_cast<CString*>(k.member), v.texts[i]); break;
    case SettingKind::Char: EXPECT_EQ(*static_cast<char*>(k.member), v.texts[i][0]); break;
    case SettingKind::FaceName: EXPECT_STREQ(static_cast<const char*>(k.member), v.texts[i].c_str()); break;
  }
}

TEST(SettingsRanges, EveryKeyKeepsWhatItsDialogGives) {
  ScratchFolder dir;
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i == 0 ? "low ends" : i == 1 ? "inside" : "high ends");
    // Every key at its i-th value at once.
    TestView writer;
    const std::vector<SettingKey> keys = SettingsKeyTable(writer);
    std::vector<KeyValues> values(keys.size());
    for (size_t j = 0; j < keys.size(); ++j) {
      ASSERT_TRUE(DialogValues(keys[j], values[j])) << "no dialog values for " << keys[j].section << "/" << keys[j].key;
      SetMember(keys[j], values[j], i);
    }
    const std::string first = dir.File("first.ini"), second = dir.File("second.ini");
    ASSERT_TRUE(writer.SaveSettings(first));

    // Read over other values, so that a value refused would show.
    TestView reader;
    const std::vector<SettingKey> read = SettingsKeyTable(reader);
    ASSERT_EQ(read.size(), keys.size());
    for (size_t j = 0; j < read.size(); ++j) SetMember(read[j], values[j], (i + 1) % 3);
    EXPECT_TRUE(reader.LoadSettings(first));
    EXPECT_TRUE(reader.m_unreadSettingsFile.IsEmpty()) << reader.m_unreadSettingsReason;
    for (size_t j = 0; j < read.size(); ++j) {
      SCOPED_TRACE(std::string(read[j].section) + "/" + read[j].key);
      ExpectMember(read[j], values[j], i);
    }
    ASSERT_TRUE(reader.SaveSettings(second));
    const std::string written = ReadBytes(first), again = ReadBytes(second);
    EXPECT_TRUE(again == written) << DifferingLines(written, again);
  }
}

// What the program holds before any dialog ran is written so that it reads
// back whole too: the defaults, and what a file with the observation block
// alone leaves (the values missing keys give).
TEST(SettingsRanges, TheProgramsOwnStatesReadBackWhole) {
  ScratchFolder dir;
  TestView defaults;
  ASSERT_TRUE(defaults.SaveSettings(dir.File("defaults.ini")));
  const std::string text = ReadBytes(dir.File("defaults.ini"));
  WriteBytes(dir.File("observation.ini"), text.substr(0, text.find("\r\n\r\n\r\n") + 2));
  for (const char* name : {"defaults.ini", "observation.ini"}) {
    SCOPED_TRACE(name);
    TestView first;
    ASSERT_TRUE(first.LoadSettings(dir.File(name)));
    EXPECT_TRUE(first.m_unreadSettingsFile.IsEmpty()) << first.m_unreadSettingsReason;
    ASSERT_TRUE(first.SaveSettings(dir.File("saved.ini")));
    TestView second;
    ASSERT_TRUE(second.LoadSettings(dir.File("saved.ini")));
    EXPECT_TRUE(second.m_unreadSettingsFile.IsEmpty()) << second.m_unreadSettingsReason;
    ASSERT_TRUE(second.SaveSettings(dir.File("again.ini")));
    const std::string saved = ReadBytes(dir.File("saved.ini")), again = ReadBytes(dir.File("again.ini"));
    EXPECT_TRUE(again == saved) << DifferingLines(saved, again);
  }
}

// A start that could not read the settings file whole keeps the file beside
// itself at once and says which value was lost and where the file is kept;
// the exit then writes the settings in use without another copy or message.
// Under an install folder with accented letters (named by the system in
// UTF-8), the text told names the file and its copy as the person named them.
TEST(SettingsRanges, AFileReadInPartIsToldUnderItsFolderAsNamed) {
  ScratchFolder dir;
  const std::string install = dir.Path() + "/s\xC3\xA8vres";  // sèvres
  std::filesystem::create_directory(install);
  TestView writer;
  ASSERT_TRUE(writer.SaveSettings(install + "/nuvarine.ini"));
  std::string text = ReadBytes(install + "/nuvarine.ini");
  const std::string from = "Latitude=44.8333333333\r\n";
  ASSERT_NE(text.find(from), std::string::npos);
  text.replace(text.find(from), from.size(), "Latitude=90.5000000000\r\n");
  WriteBytes(install + "/nuvarine.ini", text);

  TestView view;
  view.m_installFolder = install;
  EXPECT_TRUE(view.LoadSettings(""));
  const std::string told = view.KeepUnreadSettingsFile("");
  const std::string shown = dir.Path() + "/s\xE8vres/nuvarine.ini";
  EXPECT_NE(told.find(shown + " could not be read whole"), std::string::npos) << told;
  EXPECT_NE(told.find("kept in " + shown + ".bak"), std::string::npos) << told;
  EXPECT_EQ(ReadBytes(install + "/nuvarine.ini.bak"), text);
}

// A file read whole says nothing and keeps no copy.
TEST(SettingsRanges, AFileReadInPartIsKeptBesideAndTold) {
  ScratchFolder dir;
  TestView writer;
  writer.m_planetariumMode = true;
  writer.m_showStarNames = true;
  ASSERT_TRUE(writer.SaveSettings(dir.File("nuvarine.ini")));
  std::string text = ReadBytes(dir.File("nuvarine.ini"));
  const std::string from = "Latitude=44.8333333333\r\n";
  ASSERT_NE(text.find(from), std::string::npos);
  text.replace(text.find(from), from.size(), "Latitude=90.5000000000\r\n");
  WriteBytes(dir.File("nuvarine.ini"), text);

  TestView view;
  view.m_installFolder = dir.Path();
  EXPECT_TRUE(view.LoadSettings(""));
  EXPECT_TRUE(view.m_planetariumMode);
  EXPECT_TRUE(view.m_showStarNames);
  const std::string told = view.KeepUnreadSettingsFile("");
  EXPECT_NE(told.find(dir.File("nuvarine.ini") + " could not be read whole"), std::string::npos) << told;
  EXPECT_NE(told.find("\"Latitude\""), std::string::npos) << told;
  EXPECT_NE(told.find("kept in " + dir.File("nuvarine.ini.bak")), std::string::npos) << told;
  EXPECT_EQ(ReadBytes(dir.File("nuvarine.ini.bak")), text);
  // Told, the person corrects the file with an editor that writes it in
  // place: the copy still holds the file as it was.
  std::string corrected = text;
  corrected.replace(corrected.find("Latitude=90.5"), 13, "Latitude=45.5");
  ASSERT_TRUE(WriteInPlace(dir.File("nuvarine.ini"), corrected));
  EXPECT_EQ(ReadBytes(dir.File("nuvarine.ini")), corrected);
  EXPECT_EQ(ReadBytes(dir.File("nuvarine.ini.bak")), text);
  ASSERT_TRUE(view.SaveSettings(""));
  EXPECT_TRUE(view.m_settingsKeptCopy.IsEmpty());  // nothing more to say at the exit
  EXPECT_FALSE(std::filesystem::exists(dir.File("nuvarine.ini.bak2")));
  EXPECT_EQ(ReadBytes(dir.File("nuvarine.ini.bak")), text);
  const std::string saved = ReadBytes(dir.File("nuvarine.ini"));
  EXPECT_NE(saved.find("Planetarium=True\r\n"), std::string::npos);
  EXPECT_NE(saved.find("Stars Names=True\r\n"), std::string::npos);

  // Read whole now.
  TestView next;
  next.m_installFolder = dir.Path();
  EXPECT_TRUE(next.LoadSettings(""));
  EXPECT_TRUE(next.KeepUnreadSettingsFile("").IsEmpty());
  EXPECT_FALSE(std::filesystem::exists(dir.File("nuvarine.ini.bak2")));

  // File > Open of such a file says what it did not take.
  WriteBytes(dir.File("evening.ini"), text);
  const SettingsCommandResult opened = next.OpenConfigurationFile(dir.File("evening.ini"));
  EXPECT_TRUE(opened.done);
  EXPECT_NE(opened.message.find("\"Latitude\""), std::string::npos) << opened.message;
  EXPECT_NE(opened.message.find(dir.File("evening.ini")), std::string::npos) << opened.message;
}

namespace {

// A settings file written by the program with its pressure line taken out:
// the reading stops there, and the keys after it are the person's to keep.
std::string FileWithoutPressure(const ScratchFolder& dir) {
  TestView writer;
  writer.m_planetariumMode = true;
  writer.m_zoomStep = 3.5f;
  EXPECT_TRUE(writer.SaveSettings(dir.File("written.ini")));
  std::string text = ReadBytes(dir.File("written.ini"));
  const size_t at = text.find("Pressure=");
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos) text.erase(at, text.find("\r\n", at) + 2 - at);
  return text;
}

std::string CopyName(const ScratchFolder& dir, int n) {
  return dir.File("nuvarine.ini.bak" + (n == 1 ? std::string() : std::to_string(n)));
}

}  // namespace

// When no copy of a settings file read in part can be kept (the 99 copy
// names are all taken), the start says which old copies are in the way, and
// the exit leaves the file alone as promised, whatever configuration file
// was opened in between: one read in part too, or one read whole. Once a
// name is free, the exit keeps its copy there and says why.
TEST(SettingsRanges, NoCopyNoOverwriteWhateverIsOpenedLater) {
  for (const bool openedInPart : {true, false}) {
    SCOPED_TRACE(openedInPart ? "a configuration read in part opened" : "a configuration read whole opened");
    ScratchFolder dir;
    const std::string partial = FileWithoutPressure(dir);
    WriteBytes(dir.File("nuvarine.ini"), partial);
    for (int n = 1; n <= 99; ++n) WriteBytes(CopyName(dir, n), "an older copy " + std::to_string(n));
    WriteBytes(dir.File("evening.ini"), openedInPart ? partial : ReadBytes(dir.File("written.ini")));

    TestView view;
    view.m_installFolder = dir.Path();
    EXPECT_FALSE(view.LoadSettings(""));
    const std::string told = view.KeepUnreadSettingsFile("");
    EXPECT_NE(told.find("not written over when the program ends"), std::string::npos) << told;
    EXPECT_NE(told.find("are in the way"), std::string::npos) << told;
    EXPECT_NE(told.find(CopyName(dir, 1) + " to " + CopyName(dir, 99)), std::string::npos) << told;

    const SettingsCommandResult opened = view.OpenConfigurationFile(dir.File("evening.ini"));
    EXPECT_TRUE(opened.done);
    EXPECT_EQ(opened.message.empty(), !openedInPart) << opened.message;
    EXPECT_FALSE(view.SaveSettings(""));
    EXPECT_EQ(ReadBytes(dir.File("nuvarine.ini")), partial);
    EXPECT_NE(view.m_settingsSaveProblem.find("are in the way"), std::string::npos) << view.m_settingsSaveProblem;

    // A copy name made free: the exit keeps the file there, then writes.
    std::filesystem::remove(CopyName(dir, 50));
    ASSERT_TRUE(view.SaveSettings("")) << view.m_settingsSaveProblem;
    EXPECT_EQ(view.m_settingsKeptCopy, CopyName(dir, 50));
    EXPECT_EQ(ReadBytes(CopyName(dir, 50)), partial);
    EXPECT_NE(view.m_settingsKeptCopyReason.find("\"Pressure\""), std::string::npos) << view.m_settingsKeptCopyReason;
    EXPECT_NE(ReadBytes(dir.File("nuvarine.ini")), partial);
  }
}

// Starts that never reach their exit with the same file read in part (a
// program killed each session, a file a sync tool puts back) keep one copy,
// not one per start; a file that changed gets a copy of its own.
TEST(SettingsRanges, RepeatedStartsKeepOneCopyOfTheSameFile) {
  ScratchFolder dir;
  const std::string partial = FileWithoutPressure(dir);
  WriteBytes(dir.File("nuvarine.ini"), partial);
  for (int start = 0; start < 20; ++start) {
    TestView view;
    view.m_installFolder = dir.Path();
    view.LoadSettings("");
    const std::string told = view.KeepUnreadSettingsFile("");
    EXPECT_NE(told.find("kept in " + CopyName(dir, 1) + ","), std::string::npos) << "start " << start << ": " << told;
  }
  EXPECT_EQ(ReadBytes(CopyName(dir, 1)), partial);
  EXPECT_FALSE(std::filesystem::exists(CopyName(dir, 2)));

  std::string changed = partial;
  changed.replace(changed.find("Zoom Value=3.5"), 14, "Zoom Value=4.5");
  WriteBytes(dir.File("nuvarine.ini"), changed);
  for (int start = 0; start < 3; ++start) {
    TestView view;
    view.m_installFolder = dir.Path();
    view.LoadSettings("");
    const std::string told = view.KeepUnreadSettingsFile("");
    EXPECT_NE(told.find("kept in " + CopyName(dir, 2) + ","), std::string::npos) << told;
  }
  EXPECT_EQ(ReadBytes(CopyName(dir, 1)), partial);
  EXPECT_EQ(ReadBytes(CopyName(dir, 2)), changed);
  EXPECT_FALSE(std::filesystem::exists(CopyName(dir, 3)));
}

// Numbers that are no numbers, and directions no one gave: a file holding
// "inf", "nan", a value beyond any double, or a longitude of a million turns
// loses that value alone (the member keeps its default, whatever the rule
// for a malformed number would make of the text), names it, and the keys
// after it are read.
TEST(SettingsRanges, NonFiniteAndAbsurdNumbersCostThemselvesAlone) {
  ScratchFolder dir;
  TestView writer;
  writer.m_planetariumMode = true;    // a key after all the number keys below
  writer.m_observerElevation = 321.0;  // the observation key after them
  writer.m_animationFps = 12.0;
  ASSERT_TRUE(writer.SaveSettings(dir.File("good.ini")));
  const std::string good = ReadBytes(dir.File("good.ini"));
  struct Case {
    const char* key;
    const char* value;
  };
  const Case cases[] = {
      {"Latitude", "nan"},          {"Longitude", "inf"},          {"Longitude", "1e300"},
      {"Longitude", "-1000000.5"},  {"UTCP", "-INF"},              {"Pressure", "Infinity"},
      {"Temperature", "1e999"},     {"Star magnitude limit", "inf"}, {"Deep Sky magnitude limit", "-inf"},
      {"Comets magnitude limit", "nan"}, {"Magnitude0", "  +NaN"},  {"Animation X", "nan(0x1)"},
      {"Days span", "-1e999"},      {"Methode", "inf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    std::string text = good;
    const std::string line = std::string("\n") + c.key + "=";
    const size_t at = text.find(line);
    ASSERT_NE(at, std::string::npos);
    const size_t end = text.find("\r\n", at + 1);
    text.replace(at + line.size(), end - at - line.size(), c.value);
    WriteBytes(dir.File("bad.ini"), text);

    TestView defaults;
    const std::vector<SettingKey> defaultKeys = SettingsKeyTable(defaults);
    TestView reader;
    const std::vector<SettingKey> keys = SettingsKeyTable(reader);
    EXPECT_TRUE(reader.LoadSettings(dir.File("bad.ini")));
    EXPECT_NE(reader.m_unreadSettingsReason.find("\"" + std::string(c.key) + "\""), std::string::npos)
        << reader.m_unreadSettingsReason;
    EXPECT_EQ(reader.m_unreadSettingsFile, dir.File("bad.ini"));
    for (size_t j = 0; j < keys.size(); ++j) {
      if (keys[j].key != c.key || std::strcmp(keys[j].section, "Update Settings") == 0) continue;
      const SettingKey& k = keys[j];
      if (k.kind == SettingKind::Float)
        EXPECT_EQ(*static_cast<float*>(k.member), *static_cast<float*>(defaultKeys[j].member));
      else if (k.kind == SettingKind::IntReadAsDouble)
        EXPECT_EQ(*static_cast<int*>(k.member), *static_cast<int*>(defaultKeys[j].member));
      else
        EXPECT_EQ(*static_cast<double*>(k.member), *static_cast<double*>(defaultKeys[j].member));
    }
    EXPECT_EQ(reader.m_observerElevation, 321.0);
    EXPECT_EQ(reader.m_animationFps, 12.0);
    EXPECT_TRUE(reader.m_planetariumMode);
  }
  // A longitude within the bound is still a direction, taken modulo 360.
  std::string text = good;
  const size_t at = text.find("\nLongitude=");
  text.replace(at + 11, text.find("\r\n", at + 1) - at - 11, "-999999.5");
  WriteBytes(dir.File("far.ini"), text);
  TestView reader;
  EXPECT_TRUE(reader.LoadSettings(dir.File("far.ini")));
  EXPECT_TRUE(reader.m_unreadSettingsFile.IsEmpty()) << reader.m_unreadSettingsReason;
  EXPECT_NEAR(reader.m_observerLongitude / kDeg, std::remainder(-999999.5, 360.0), 1e-9);
}

// Whole-number keys hold the same rule: "inf", "nan" and a value beyond any
// number are no whole number, though their leading characters would make
// one (0, or 1 of "1e999"). Each costs its own value alone, is named, and
// the keys after it are read; a display list whose count is none keeps its
// names.
TEST(SettingsRanges, WholeNumberKeysRefuseWhatIsNoNumber) {
  ScratchFolder dir;
  TestView writer;
  writer.m_planetariumMode = true;
  writer.m_observerElevation = 321.0;
  writer.m_animationFps = 12.0;
  writer.m_videoConfigValid = true;  // the device keys are written too
  ASSERT_TRUE(writer.SaveSettings(dir.File("good.ini")));
  const std::string good = ReadBytes(dir.File("good.ini"));
  struct Key {
    const char* section;
    const char* key;
  };
  const Key keys[] = {
      {"Application Settings", "Landscape orientation"},  // int
      {"Application Settings", "Milk Way luminosity"},    // byte
      {"Application Settings", "Sky color (red)"},        // byte without a range
      {"Fonts and colors", "Stars names color"},          // colour
      {"Fonts and colors", "Stars names font size"},      // int
      {"Fonts and colors", "Comets font italic"},         // italic byte
      {"Telescope", "Speed"},                             // int without a range
      {"GPS", "Serial port"},                             // signed low byte
      {"DSS Settings", "Server"},                         // byte that reads 0 when refused
      {"3D Settings", "Interval"},                        // 32-bit code
      {"Comets", "Number of comets"},                     // a display list's count
  };
  for (const Key& key : keys) {
    for (const char* value : {"inf", "nan", "1e999", "-INF", "1e5"}) {
      SCOPED_TRACE(std::string(key.section) + "/" + key.key + "=" + value);
      std::string text = good;
      const size_t section = text.find(std::string("[") + key.section + "]");
      ASSERT_NE(section, std::string::npos);
      const std::string line = std::string("\n") + key.key + "=";
      const size_t at = text.find(line, section);
      ASSERT_NE(at, std::string::npos);
      const size_t end = text.find("\r\n", at + 1);
      text.replace(at + line.size(), end - at - line.size(), value);
      WriteBytes(dir.File("bad.ini"), text);

      TestView reader;
      std::vector<SettingKey> table = SettingsKeyTable(reader);
      const SettingKey* k = nullptr;
      for (const SettingKey& e : table)
        if (std::strcmp(e.section, key.section) == 0 && e.key == key.key) k = &e;
      // A value that none of the misreadings (0 or 1) gives.
      if (k) {
        if (k->kind == SettingKind::Int || k->kind == SettingKind::SignedLowByte)
          *static_cast<int*>(k->member) = 3;
        else if (k->kind == SettingKind::Colour || k->kind == SettingKind::UIntAnyValue)
          *static_cast<uint32_t*>(k->member) = 3;
        else
          *static_cast<BYTE*>(k->member) = 3;
      }
      EXPECT_TRUE(reader.LoadSettings(dir.File("bad.ini")));
      EXPECT_NE(reader.m_unreadSettingsReason.find("\"" + std::string(key.key) + "\""), std::string::npos)
          << reader.m_unreadSettingsReason;
      EXPECT_EQ(reader.m_unreadSettingsFile, dir.File("bad.ini"));
      if (k) {
        if (k->kind == SettingKind::Int || k->kind == SettingKind::SignedLowByte)
          EXPECT_EQ(*static_cast<int*>(k->member), 3);
        else if (k->kind == SettingKind::Colour || k->kind == SettingKind::UIntAnyValue)
          EXPECT_EQ(*static_cast<uint32_t*>(k->member), 3u);
        else if (k->kind == SettingKind::ByteAnyValue)
          EXPECT_EQ(*static_cast<BYTE*>(k->member), 0);
        else
          EXPECT_EQ(*static_cast<BYTE*>(k->member), 3);
      }
      EXPECT_EQ(reader.m_observerElevation, 321.0);
      EXPECT_EQ(reader.m_animationFps, 12.0);
      EXPECT_TRUE(reader.m_planetariumMode);
    }
  }
  // Leading digits still make the number they always made.
  std::string text = good;
  const size_t at = text.find("\nLandscape orientation=");
  text.replace(at + 23, text.find("\r\n", at + 1) - at - 23, "45.7 degrees");
  WriteBytes(dir.File("digits.ini"), text);
  TestView reader;
  EXPECT_TRUE(reader.LoadSettings(dir.File("digits.ini")));
  EXPECT_TRUE(reader.m_unreadSettingsFile.IsEmpty()) << reader.m_unreadSettingsReason;
  EXPECT_EQ(reader.m_landscapeOrientation, 45);
}

// Numbers written in full: values the fixed ten decimals would cut (a speed
// factor of 2.5e-10, a third of a second) read back as themselves, and the usual
// ones keep their familiar form.
TEST(SettingsRanges, NumbersAreWrittenWithTheDigitsTheyNeed) {
  ScratchFolder dir;
  TestView writer;
  writer.m_animationSpeedFactor = 2.5e-10;
  writer.m_animationStepSeconds = 1.0 / 3.0;
  writer.m_pressure = 1013.25;
  writer.m_moonScaleFactor = 0.0123456f;
  writer.m_starMagnitudeLimit = 9.3f;
  ASSERT_TRUE(writer.SaveSettings(dir.File("n.ini")));
  const std::string text = ReadBytes(dir.File("n.ini"));
  for (const char* line : {"\nAnimation X=2.5e-10\r\n", "\nSecondes span=0.3333333333333333\r\n",
                           "\nPressure=1013.2500000000\r\n", "\nMoon scale factor=0.0123455999\r\n",
                           "\nStar magnitude limit=9.3000001907\r\n", "\nLatitude=44.8333333333\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  TestView reader;
  EXPECT_TRUE(reader.LoadSettings(dir.File("n.ini")));
  EXPECT_EQ(reader.m_animationSpeedFactor, 2.5e-10);
  EXPECT_EQ(reader.m_animationStepSeconds, 1.0 / 3.0);
  EXPECT_EQ(reader.m_moonScaleFactor, 0.0123456f);
  EXPECT_EQ(reader.m_starMagnitudeLimit, 9.3f);
}

}  // namespace
