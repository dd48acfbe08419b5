// The deep-sky picture list and its file "\Textures\CP\CP.ini": one section
// per picture, in list order.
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

}  // namespace

bool CSkyModel::LoadDeepSkyPictures() {
  CIniFile ini;
  ini.Load(ResolveInstallPath(m_installFolder, kPictureFile).c_str());  // missing file: every key reads as missing
  int i = 0;
  for (int section = 0;; ++section) {
    const CString name = SectionName(section);
    // A number that is none ("inf", "1e999") names no object, though its
    // leading digits would make one: that picture is passed over.
    long number;
    if (!ini.GetWholeNumber("Number", name.c_str(), number)) continue;
    DeepSkyPicture& p = g_deepSkyPictures[i];
    p.fileName = ini.GetValue("File", name.c_str());
    p.scale = static_cast<float>(ini.GetDouble("Scale", name.c_str()));
    p.objectNumber = static_cast<int32_t>(number);
    p.raOffset = static_cast<float>(ini.GetDouble("AD translation", name.c_str()));
    p.decOffset = static_cast<float>(ini.GetDouble("De translation", name.c_str()));
    p.rotation = static_cast<float>(ini.GetDouble("Rotation", name.c_str()));
    if (p.objectNumber < 0 || i >= kDeepSkyPictureLimit) break;
    ++i;
  }
  g_deepSkyPictures[i].objectNumber = -1;
  ini.Close();
  return true;
}

bool CSkyModel::SaveDeepSkyPictures() {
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
  return ini.Save(ResolveInstallPath(m_installFolder, kPictureFile).c_str());
}
