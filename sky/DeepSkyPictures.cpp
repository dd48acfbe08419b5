// The deep-sky picture list and its file "\Textures\CP\CP.ini": one section
// per picture, in list order.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "CString.h"
#include "IniFile.h"
#include "InstallPath.h"
#include "SkyModel.h"

DeepSkyPicture g_deepSkyPictures[kDeepSkyPictureLimit + 1] = {{CString(), -1, 1.0f, 0.0f, 0.0f, 0.0f}};

namespace {

const char* const kPictureFile = "\\Textures\\CP\\CP.ini";

CString SectionName(int i) {
  CString section;
  section.Format("Object number %i", i);
  return section;
}

// A placement's number. One that is no finite number a float holds ("inf",
// "nan", "1e999", "1e39") is not taken: the value is the one a new picture
// starts with, and "<key>" of "<section>" is added to `refused`. A missing key
// is that value too, silently: the getter's missing marker is no placement
// (as a scale it would make the picture vanish, and be written back as
// 1.1754944e-38). A text the getter takes for missing (one with an
// upper-case F) is named.
float PlacementValue(const CIniFile& ini, const char* key, const CString& section, float start,
                     std::vector<std::string>& refused) {
  double value = 0.0;
  const bool finite = ini.GetFiniteNumber(key, section.c_str(), value);
  if (finite && value == kIniMissingDouble) {
    if (!ini.GetValue(key, section.c_str()).IsEmpty())
      refused.push_back(std::string(key) + "\" of \"" + section.c_str());
    return start;
  }
  if (finite && std::fabs(value) <= std::numeric_limits<float>::max()) return static_cast<float>(value);
  refused.push_back(std::string(key) + "\" of \"" + section.c_str());
  return start;
}

}  // namespace

bool CSkyModel::LoadDeepSkyPictures() {
  const std::string path = ResolveInstallPath(m_installFolder, kPictureFile);
  m_deepSkyPicturesReadWhole = true;
  m_deepSkyPicturesReadProblem.clear();
  std::vector<std::string> reasons;
  CIniFile ini;
  // A missing file: every key reads as missing, and the list is empty. One
  // that is there but cannot be read leaves it empty too, and is kept beside
  // itself before a save writes over it.
  if (!ini.Load(path.c_str()) && !ini.LoadFoundNoFile()) reasons.push_back("it cannot be read: " + ini.GetProblem());
  std::vector<std::string> refused, passedOver;
  int i = 0;
  for (int section = 0;; ++section) {
    const CString name = SectionName(section);
    // A number that is none ("inf", "1e999") names no object, though its
    // leading digits would make one: that picture is passed over.
    long number;
    if (!ini.GetWholeNumber("Number", name.c_str(), number)) {
      passedOver.push_back(std::string("Number\" of \"") + name.c_str());
      continue;
    }
    DeepSkyPicture& p = g_deepSkyPictures[i];
    p.objectNumber = static_cast<int32_t>(number);
    if (p.objectNumber < 0 || i >= kDeepSkyPictureLimit) break;
    p.fileName = ini.GetValue("File", name.c_str());
    p.scale = PlacementValue(ini, "Scale", name, 1.0f, refused);
    p.raOffset = PlacementValue(ini, "AD translation", name, 0.0f, refused);
    p.decOffset = PlacementValue(ini, "De translation", name, 0.0f, refused);
    p.rotation = PlacementValue(ini, "Rotation", name, 0.0f, refused);
    ++i;
  }
  g_deepSkyPictures[i].objectNumber = -1;
  ini.Close();
  if (!passedOver.empty())
    reasons.push_back(RefusedValuesText(passedOver) +
                      (passedOver.size() == 1 ? ", so its picture is left out" : ", so their pictures are left out"));
  if (!refused.empty())
    reasons.push_back(RefusedValuesText(refused) + " (a scale not taken is 1, a shift or a turn 0)");
  for (const std::string& r : reasons)
    m_deepSkyPicturesReadProblem += (m_deepSkyPicturesReadProblem.empty() ? "" : "; ") + r;
  m_deepSkyPicturesReadWhole = reasons.empty();
  return true;
}

std::string CSkyModel::KeepUnreadDeepSkyPictures() {
  if (m_deepSkyPicturesReadWhole) return std::string();
  const std::string path = ResolveInstallPath(m_installFolder, kPictureFile);
  const std::string text =
      "The picture placement file " + path + " could not be read whole (" + m_deepSkyPicturesReadProblem + ").";
  std::string copy, problem;
  if (!KeepCopyBeside(path.c_str(), copy, problem))
    // The save tries again, and leaves the file alone when it cannot.
    return text + " No copy of it can be kept (" + problem + "), so it is not written over when a picture is placed.";
  // Kept (or nothing there to keep): the save may write the file.
  m_deepSkyPicturesReadWhole = true;
  if (copy.empty()) return text + " The pictures hold what could be read.";
  // The list in use takes the file's place now: the file is written only
  // when a picture is placed, and until then every start would find the
  // same values, say them again and keep yet another copy.
  const std::string kept = text + " The pictures hold what could be read; the file as it was is kept in " + copy;
  if (!SaveDeepSkyPictures()) return kept + ", but the list in use could not be written in its place.";
  return kept + ", and the file now holds the list in use.";
}

bool CSkyModel::SaveDeepSkyPictures() {
  // A file read in part keeps a copy beside it before it is written again.
  const std::string path = ResolveInstallPath(m_installFolder, kPictureFile);
  std::string copy, problem;
  if (!m_deepSkyPicturesReadWhole) {
    if (!KeepCopyBeside(path.c_str(), copy, problem)) return false;
    m_deepSkyPicturesReadWhole = true;
  }
  CIniFile ini;
  ini.Create();
  ini.SetSectionComment("Deep Sky Objects Datas", "");
  for (int i = 0; i < kDeepSkyPictureLimit && g_deepSkyPictures[i].objectNumber != -1; ++i) {
    const DeepSkyPicture& p = g_deepSkyPictures[i];
    const CString section = SectionName(i);
    const char* s = section.c_str();
    ini.SetString("File", p.fileName.c_str(), "", s);
    ini.SetFloat("Scale", "", s, p.scale);
    ini.SetInt("Number", p.objectNumber, "", s);
    ini.SetFloat("AD translation", "", s, p.raOffset);
    ini.SetFloat("De translation", "", s, p.decOffset);
    ini.SetFloat("Rotation", "", s, p.rotation);
  }
  return ini.Save(path.c_str());
}
