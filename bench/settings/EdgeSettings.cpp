// Writes a settings file from the settings key table with every number at
// one end of the values its key accepts, in the program's own format (the
// program's writer writes it), for the start benchmark (edge_start.sh).
//   bench_settings_edges <file> low|high|defaults [planetarium]
// A key with a range takes the range's end; a key with a set of values its
// smallest or largest member; a number key without either the end of its
// type (the largest double, int or byte). Yes/no keys, texts and the
// presentation interval keep their defaults; "planetarium" starts in the
// planetarium instead of the solar system.
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "SettingsKeys.h"
#include "ViewSettings.h"

namespace {

class EdgeView : public CViewSettings {
 public:
  EdgeView() {
    SetDefaultSettings();
    SetDefaultFonts();
  }
};

constexpr double kRadiansPerDegree = 0.017453292519943295;

bool Finite(double v) { return std::isfinite(v); }

// The smallest or largest whole number in [from, to] the key accepts, as the
// reader tests it (a byte key tests the value's low byte); false when none.
bool ScanEnd(const SettingKey& k, long from, long to, bool high, bool lowByte, double& out) {
  bool found = false;
  for (long v = from; v <= to; ++v) {
    const double tested = lowByte ? static_cast<double>(static_cast<unsigned long>(v) & 0xFF) : static_cast<double>(v);
    if (!k.Accepts(tested)) continue;
    if (!found || (high ? v > out : v < out)) out = static_cast<double>(v);
    found = true;
  }
  return found;
}

// Puts the key's member at its low or high end; false when the key is left alone.
bool SetEdge(const SettingKey& k, bool high) {
  const bool ranged = Finite(k.low) && Finite(k.high);
  const double end = high ? k.high : k.low;
  double v = 0.0;
  switch (k.kind) {
    case SettingKind::Degrees:
    case SettingKind::Double:
      v = ranged ? end : (high ? DBL_MAX : -DBL_MAX);
      *static_cast<double*>(k.member) = k.kind == SettingKind::Degrees ? v * kRadiansPerDegree : v;
      return true;
    case SettingKind::Float:
      v = ranged ? end : (high ? FLT_MAX : -FLT_MAX);
      *static_cast<float*>(k.member) = static_cast<float>(v);
      return true;
    case SettingKind::Int:
    case SettingKind::SignedLowByte:
    case SettingKind::IntReadAsDouble:
      if (ranged) {
        v = end;
      } else if (k.accepts) {
        if (!ScanEnd(k, k.kind == SettingKind::SignedLowByte ? -128 : 0,
                     k.kind == SettingKind::SignedLowByte ? 127 : 10000000, high, false, v))
          return false;
      } else {
        // The most negative int reads as a missing key.
        v = high ? INT_MAX : INT_MIN + 1;
      }
      *static_cast<int*>(k.member) = static_cast<int>(v);
      return true;
    case SettingKind::Byte:
    case SettingKind::ByteAnyValue:
    case SettingKind::ItalicByte:
      if (ranged) {
        v = end;
      } else if (k.accepts) {
        // Written sign-extended: the ends as the file shows them.
        if (!ScanEnd(k, -128, 127, high, true, v)) return false;
      } else {
        v = high ? 255 : 0;
      }
      *static_cast<BYTE*>(k.member) = static_cast<BYTE>(static_cast<int>(v) & 0xFF);
      return true;
    case SettingKind::Colour:
      *static_cast<uint32_t*>(k.member) = static_cast<uint32_t>(ranged ? end : (high ? 0xFFFFFF : 0));
      return true;
    default:
      return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || (std::strcmp(argv[2], "low") != 0 && std::strcmp(argv[2], "high") != 0 &&
                   std::strcmp(argv[2], "defaults") != 0)) {
    std::fprintf(stderr, "usage: %s <file> low|high|defaults [planetarium]\n", argv[0]);
    return 2;
  }
  EdgeView view;
  int changed = 0;
  if (std::strcmp(argv[2], "defaults") != 0) {
    const bool high = std::strcmp(argv[2], "high") == 0;
    for (const SettingKey& k : SettingsKeyTable(view)) changed += SetEdge(k, high);
  }
  view.m_planetariumMode = argc > 3 && std::strcmp(argv[3], "planetarium") == 0;
  // No tips or alerts box in the way of the first frame.
  view.m_showTipsAtStartup = false;
  view.m_showAlertsAtStartup = false;
  if (!view.SaveSettings(argv[1])) {
    std::fprintf(stderr, "%s: %s\n", argv[1], view.m_settingsSaveProblem.c_str());
    return 1;
  }
  std::printf("%s: %d keys at their %s end\n", argv[1], changed, argv[2]);
  return 0;
}
