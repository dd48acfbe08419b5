#include "Optics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <strings.h>
#include <utility>
#include <vector>

#include "IniFile.h"

void SetOpticsDescription(char (&slot)[kOpticsDescriptionSize], const std::string& text) {
  std::memset(slot, 0, sizeof slot);
  std::memcpy(slot, text.data(), std::min(text.size(), sizeof slot - 1));
}

namespace {

std::string Section(const char* kind, int i) { return std::string(kind) + " " + std::to_string(i); }

// The three lists as the file keeps them: the count at the top, one section
// per record.
struct ListKeys {
  const char* count;
  const char* section;
};
constexpr ListKeys kLists[3] = {{"Num", "Oculaire"}, {"NumCCD", "CCD"}, {"NumDivers", "Divers"}};

// A count as the writer writes it: an optional sign and digits, blanks
// around them allowed. False for anything else ("x3", "3 eyepieces", "").
bool ParseCount(const std::string& text, long& n) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return false;
  const size_t last = text.find_last_not_of(" \t");
  size_t i = first;
  const bool negative = text[i] == '-';
  if (text[i] == '+' || text[i] == '-') ++i;
  if (i > last) return false;
  long value = 0;
  for (; i <= last; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    // Any count past the capacity is as good as another: no overflow.
    if (value <= 1000000) value = value * 10 + (text[i] - '0');
  }
  n = negative ? -value : value;
  return true;
}

// The record number of a section named "<kind> <number>" (any case), or 0.
int RecordNumber(const CString& name, const char* kind) {
  const size_t length = std::strlen(kind);
  if (name.size() < length + 2 || name[length] != ' ' || strncasecmp(name.c_str(), kind, length) != 0) return 0;
  int n = 0;
  for (size_t i = length + 1; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9' || n > 1000000) return 0;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

// What the editing dialogs take for a record's values: the eyepiece's three
// lengths and field from 0 to 1e9 (judged as the float kept), a mount type
// 0 (none), 1 (alt-azimuth) or 2 (equatorial); any float for the others.
bool WithinEyepieceRange(float v) { return v >= 0.0f && v <= 1e9f; }
bool IsMountType(float v) { return v == 0.0f || v == 1.0f || v == 2.0f; }
bool AnyFloat(float) { return true; }

// One number of a record. A value that is no finite number a float holds
// ("inf", "nan", "1e999", "1e39"), or that the editing dialog would refuse,
// is not taken: the value is 0, as a new record's, and "<key>" of "<section>"
// is added to `refused`. A missing key is 0 too, silently: the getter's
// missing marker is no value of the record, and written back it would be a
// number that the next reading refuses (a mount type of 1.1754944e-38). A
// text the getter takes for missing (one with an upper-case F) is named.
float RecordValue(const CIniFile& file, const char* key, const char* s, bool (*admits)(float),
                   std::vector<std::string>& refused) {
  double value = 0.0;
  const bool finite = file.GetFiniteNumber(key, s, value);
  if (finite && value == kIniMissingDouble) {
    if (!file.GetValue(key, s).IsEmpty()) refused.push_back(std::string(key) + "\" of \"" + s);
    return 0.0f;
  }
  if (finite && std::fabs(value) <= std::numeric_limits<float>::max() && admits(static_cast<float>(value)))
    return static_cast<float>(value);
  refused.push_back(std::string(key) + "\" of \"" + s);
  return 0.0f;
}

void ReadRecord(const CIniFile& file, int list, const char* s, OpticsLists& lists, int slot,
                std::vector<std::string>& refused) {
  if (list == 0) {
    lists.m_eyepieces[slot][0] = RecordValue(file, "FT", s, WithinEyepieceRange, refused);
    lists.m_eyepieces[slot][1] = RecordValue(file, "FO", s, WithinEyepieceRange, refused);
    lists.m_eyepieces[slot][2] = RecordValue(file, "CA", s, WithinEyepieceRange, refused);
    SetOpticsDescription(lists.m_eyepieceDescriptions[slot], file.GetValue("Description", s).c_str());
  } else if (list == 1) {
    lists.m_ccds[slot][0] = RecordValue(file, "LO", s, AnyFloat, refused);
    lists.m_ccds[slot][1] = RecordValue(file, "LA", s, AnyFloat, refused);
    lists.m_ccds[slot][2] = RecordValue(file, "Type", s, IsMountType, refused);
    SetOpticsDescription(lists.m_ccdDescriptions[slot], file.GetValue("Description", s).c_str());
  } else {
    lists.m_otherFields[slot] = RecordValue(file, "D", s, AnyFloat, refused);
    SetOpticsDescription(lists.m_otherFieldDescriptions[slot], file.GetValue("Description", s).c_str());
  }
}

int& CountOf(OpticsLists& lists, int list) {
  return list == 0 ? lists.m_eyepieceCount : list == 1 ? lists.m_ccdCount : lists.m_otherFieldCount;
}

}  // namespace

// The file is whole when everything in it was taken: every count readable
// and within 0 to 10, and every section one of the records read. Otherwise
// the exit must keep a copy before it writes the lists back, and say why.
bool ReadOpticsFile(const std::string& path, OpticsLists& lists, std::string* problem) {
  lists = OpticsLists();
  CIniFile file;
  std::vector<std::string> reasons;
  const bool loaded = file.Load(path.c_str());
  if (!loaded && !file.LoadFoundNoFile()) reasons.push_back("it cannot be read: " + file.GetProblem());
  // A missing file, or one with nothing in it, holds no list to lose.
  const bool empty = !loaded || file.LoadedBlank();
  const std::vector<CString> sections = file.SectionNames();
  std::vector<bool> sectionRead(sections.size(), false);
  std::vector<std::string> refused;
  for (int list = 0; list < 3; ++list) {
    const ListKeys& keys = kLists[list];
    // The sections of this list in the file, by record number.
    std::vector<std::pair<int, size_t>> present;
    for (size_t i = 0; i < sections.size(); ++i)
      if (const int n = RecordNumber(sections[i], keys.section); n > 0) present.emplace_back(n, i);
    std::sort(present.begin(), present.end());
    const bool missing = file.GetInt(keys.count, "") == kIniMissingInt && file.GetValue(keys.count, "").IsEmpty();
    long n = 0;
    int& count = CountOf(lists, list);
    if (!missing && ParseCount(file.GetValue(keys.count, ""), n) && n >= 0) {
      // The count says which records there are; beyond ten, the first ten.
      count = static_cast<int>(std::min<long>(n, kOpticsCapacity));
      if (n > kOpticsCapacity)
        reasons.push_back("its count \"" + std::string(keys.count) + "\" is " + std::to_string(n) +
                          ", more than the " + std::to_string(kOpticsCapacity) + " records a list holds");
      for (int i = 0; i < count; ++i) {
        const std::string s = Section(keys.section, i + 1);
        ReadRecord(file, list, s.c_str(), lists, i, refused);
        for (const auto& [number, index] : present)
          if (number == i + 1) sectionRead[index] = true;
      }
    } else if (!empty) {
      // A count missing, unreadable or negative: the records that are there
      // are read, in the order of their numbers.
      reasons.push_back("its count \"" + std::string(keys.count) + "\" is " +
                        (missing ? std::string("missing") : "unreadable (\"" + file.GetValue(keys.count, "") + "\")"));
      for (const auto& [number, index] : present) {
        if (count == kOpticsCapacity) break;
        ReadRecord(file, list, sections[index].c_str(), lists, count++, refused);
        sectionRead[index] = true;
      }
    }
  }
  if (!refused.empty()) reasons.push_back(RefusedValuesText(refused));
  size_t unread = 0;
  for (size_t i = 0; i < sections.size(); ++i) unread += !sectionRead[i] && !sections[i].empty();
  if (unread > 0)
    reasons.push_back(std::to_string(unread) + (unread == 1 ? " section was" : " sections were") +
                      " not read, beyond the counts or of no list");
  file.Close();
  if (problem) {
    problem->clear();
    for (const std::string& r : reasons) *problem += (problem->empty() ? "" : "; ") + r;
  }
  return reasons.empty();
}

bool WriteOpticsFile(const std::string& path, const OpticsLists& lists, std::string* problem) {
  CIniFile file;
  file.Create();
  const int eyepieces = std::clamp(lists.m_eyepieceCount, 0, kOpticsCapacity);
  const int ccds = std::clamp(lists.m_ccdCount, 0, kOpticsCapacity);
  const int others = std::clamp(lists.m_otherFieldCount, 0, kOpticsCapacity);
  file.SetInt("Num", eyepieces, nullptr, "");
  file.SetInt("NumCCD", ccds, nullptr, "");
  file.SetInt("NumDivers", others, nullptr, "");
  auto text = [](const char (&d)[kOpticsDescriptionSize]) { return std::string(d, strnlen(d, sizeof d)); };
  for (int i = 0; i < eyepieces; ++i) {
    const std::string s = Section("Oculaire", i + 1);
    file.SetFloat("FT", nullptr, s.c_str(), lists.m_eyepieces[i][0]);
    file.SetFloat("FO", nullptr, s.c_str(), lists.m_eyepieces[i][1]);
    file.SetFloat("CA", nullptr, s.c_str(), lists.m_eyepieces[i][2]);
    file.SetString("Description", text(lists.m_eyepieceDescriptions[i]).c_str(), nullptr, s.c_str());
  }
  for (int i = 0; i < ccds; ++i) {
    const std::string s = Section("CCD", i + 1);
    file.SetFloat("LO", nullptr, s.c_str(), lists.m_ccds[i][0]);
    file.SetFloat("LA", nullptr, s.c_str(), lists.m_ccds[i][1]);
    file.SetFloat("Type", nullptr, s.c_str(), lists.m_ccds[i][2]);
    file.SetString("Description", text(lists.m_ccdDescriptions[i]).c_str(), nullptr, s.c_str());
  }
  for (int i = 0; i < others; ++i) {
    const std::string s = Section("Divers", i + 1);
    file.SetFloat("D", nullptr, s.c_str(), lists.m_otherFields[i]);
    file.SetString("Description", text(lists.m_otherFieldDescriptions[i]).c_str(), nullptr, s.c_str());
  }
  const bool saved = file.Save(path.c_str());
  if (problem) *problem = file.GetProblem();
  return saved;
}

int OpticsCount(const OpticsLists& lists, int tab) {
  return tab == 0 ? lists.m_eyepieceCount : tab == 1 ? lists.m_ccdCount : tab == 2 ? lists.m_otherFieldCount : 0;
}

OpticsChoice ChooseOptics(const OpticsLists& lists, int tab, int index) {
  OpticsChoice choice;
  if (index < 0 || index >= OpticsCount(lists, tab)) return choice;
  if (tab == 0) {
    const float* e = lists.m_eyepieces[index];
    if (e[0] != 0.0f && e[1] != 0.0f && e[2] != 0.0f) {
      choice.magnification = e[1] / e[0];
      choice.fieldOfView = e[2] / choice.magnification;
    }
  } else if (tab == 1) {
    const float* c = lists.m_ccds[index];
    if (c[0] != 0.0f && c[1] != 0.0f) {
      choice.ccdWidth = c[0];
      choice.ccdHeight = c[1];
      choice.ccdMountType = c[2];
    }
  } else if (lists.m_otherFields[index] != 0.0f) {
    choice.fieldOfView = lists.m_otherFields[index];
  }
  return choice;
}

bool DeleteOpticsRecord(OpticsLists& lists, int tab, int index) {
  const int count = OpticsCount(lists, tab);
  if (index < 0 || index >= count) return false;
  for (int i = index; i + 1 < count; ++i) {
    if (tab == 0) {
      std::memcpy(lists.m_eyepieces[i], lists.m_eyepieces[i + 1], sizeof lists.m_eyepieces[i]);
      std::memcpy(lists.m_eyepieceDescriptions[i], lists.m_eyepieceDescriptions[i + 1], kOpticsDescriptionSize);
    } else if (tab == 1) {
      std::memcpy(lists.m_ccds[i], lists.m_ccds[i + 1], sizeof lists.m_ccds[i]);
      std::memcpy(lists.m_ccdDescriptions[i], lists.m_ccdDescriptions[i + 1], kOpticsDescriptionSize);
    } else {
      lists.m_otherFields[i] = lists.m_otherFields[i + 1];
      std::memcpy(lists.m_otherFieldDescriptions[i], lists.m_otherFieldDescriptions[i + 1], kOpticsDescriptionSize);
    }
  }
  if (tab == 0) --lists.m_eyepieceCount;
  if (tab == 1) --lists.m_ccdCount;
  if (tab == 2) --lists.m_otherFieldCount;
  return true;
}
