#pragma once
// The keys of the settings file, in the order they are written: one table
// that both the writer and the reader walk, so the two cannot drift apart.
#include <cstdint>
#include <limits>
#include <vector>

#include "CString.h"

class CViewSettings;

// How a key's member is written and read back.
enum class SettingKind : uint8_t {
  Degrees,          // double, radians in memory, degrees in the file
  Double,           // double; a missing key keeps the member
  Float,            // float written as a double, narrowed when read
  Int,              // int; a missing key keeps the member
  Byte,             // one byte written sign-extended, read back from -128..255
  ItalicByte,       // one byte written as its unsigned value, read back from -128..255
  ByteAnyValue,     // like Byte, but a missing key stores the marker's low byte (0)
  SignedLowByte,    // int written whole, read back from -128..255 as a signed byte
  UIntAnyValue,     // 32-bit code written as a signed long, stored as read even when missing
  Colour,           // colour value written as a signed long; a missing key keeps it
  IntReadAsDouble,  // int written as an int, read as a number cut toward zero
  Bool,             // "True"/"False"; a missing key reads as false
  LevelAsBool,      // byte level written as whether it is above 0, read back as 1 or 0
  String,           // text; an empty or missing value keeps the member
  Char,             // one character written as a text, read from the first character
  FaceName,         // a font's face name field (at most 31 characters)
};

struct SettingKey {
  const char* section;
  CString key;
  SettingKind kind;
  void* member;
  // Written only while the device accepted the current 3D settings.
  bool deviceKey = false;
  // The values the member can take where it is used and edited, as the
  // member means them (degrees for an angle, the byte of a byte member); they
  // hold every value the program's own dialogs give. A value read outside
  // them costs that value alone: the member keeps what it had. `accepts`,
  // when set, further picks the allowed values.
  double low = -std::numeric_limits<double>::infinity();
  double high = std::numeric_limits<double>::infinity();
  bool (*accepts)(double value) = nullptr;
  // An angle that names a direction (a longitude): a value of at most
  // kLargestWrappedAngle degrees either way is taken modulo 360 into
  // -180..180, as the sky computations take it; beyond that it is refused.
  bool wrapsAround = false;
  static constexpr double kLargestWrappedAngle = 1e6;

  SettingKey& Within(double lowest, double highest) {
    low = lowest;
    high = highest;
    return *this;
  }
  SettingKey& OneOf(bool (*test)(double value)) {
    accepts = test;
    return *this;
  }
  SettingKey& WrapsAround() {
    wrapsAround = true;
    return *this;
  }
  bool Accepts(double value) const { return value >= low && value <= high && (accepts == nullptr || accepts(value)); }
  // Whether the member can hold `value` (as the member means it), judged on
  // what the member would hold: a float member's value as the float it
  // becomes, so that every float the program writes reads back as itself.
  // On success `value` is what the member takes (a longitude brought into
  // range, a float's value narrowed).
  bool Admit(double& value) const;
};

// The key whose member is `member`, or nullptr.
const SettingKey* KeyOfMember(const std::vector<SettingKey>& table, const void* member);

// The fixed keys of every section but the two display lists, in writer order.
std::vector<SettingKey> SettingsKeyTable(CViewSettings& view);

extern const char* const kObservationSection;
