// Damaged and hostile picture, mesh and program files are refused by the
// drawing layer's readers: an error code, nothing created, and no allocation
// sized from a header the rest of the file does not back.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "../support/MadeJpeg.h"
#include "../support/ScanBombJpeg.h"
#include "AllocationWatch.h"
#include "ImageFile.h"
#include "JpegRead.h"
#include "PreparedTexture.h"
#include "RenderTestUtil.h"
#include "ShaderAssembly.h"
#include "d3dx9.h"

namespace {

const std::string kHostile = NUVARINE_TEST_DATA "/hostile/";

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// An 18-byte TGA header followed by `body`.
std::vector<uint8_t> Tga(unsigned type, unsigned width, unsigned height, unsigned bits, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> d(18 + body.size(), 0);
  d[2] = static_cast<uint8_t>(type);
  d[12] = static_cast<uint8_t>(width), d[13] = static_cast<uint8_t>(width >> 8);
  d[14] = static_cast<uint8_t>(height), d[15] = static_cast<uint8_t>(height >> 8);
  d[16] = static_cast<uint8_t>(bits), d[17] = 0x20;
  std::copy(body.begin(), body.end(), d.begin() + 18);
  return d;
}

TEST(D3DXHostileFiles, PicturesWhoseHeaderPromisesMoreThanTheFileHoldsAreRefused) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases = {
      {"texture-huge-header.tga", ReadBytes(kHostile + "texture-huge-header.tga")},
      {"texture-slow.tga", ReadBytes(kHostile + "texture-slow.tga")},
      // A bottom-up height of -2147483648 has no positive height.
      {"bmp-height-int-min.bmp", ReadBytes(kHostile + "bmp-height-int-min.bmp")},
      // Raw and run-length pictures within the side limit but far larger
      // than their files, and one side beyond the limit.
      {"raw 16384 x 16384", Tga(2, 16384, 16384, 32, std::vector<uint8_t>(64, 7))},
      {"runs 16384 x 16384", Tga(10, 16384, 16384, 24, {0xFF, 1, 2, 3, 0xFF, 1, 2, 3})},
      {"grey runs 16385 wide", Tga(11, 16385, 1, 8, std::vector<uint8_t>(300, 0xFF))},
  };
  ASSERT_EQ(cases[0].bytes.size(), 18u);
  ASSERT_EQ(cases[1].bytes.size(), 206u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nvd3dx::Image image;
    StartAllocationWatch();
    const bool decoded = nvd3dx::DecodeImage(c.bytes, image);
    const size_t largest = StopAllocationWatch();
    EXPECT_FALSE(decoded);
    EXPECT_EQ(image.width, 0u);
    EXPECT_TRUE(image.bgra.empty());
    EXPECT_LT(largest, size_t{1} << 20);
  }
  // A run-length picture that its packets do fill still decodes.
  nvd3dx::Image image;
  ASSERT_TRUE(nvd3dx::DecodeImage(Tga(10, 256, 1, 24, {0xFF, 1, 2, 3, 0xFF, 1, 2, 3}), image));
  EXPECT_EQ(image.width, 256u);
  EXPECT_EQ(image.bgra[255 * 4 + 2], 3);

  // The same files through the texture functions: an error and no texture.
  HeadlessDevice h(8, 8);
  ASSERT_NE(h.device, nullptr);
  for (const char* name : {"texture-huge-header.tga", "texture-slow.tga"}) {
    SCOPED_TRACE(name);
    const std::string path = kHostile + name;
    D3DXIMAGE_INFO info{};
    EXPECT_EQ(D3DXGetImageInfoFromFileA(path.c_str(), &info), D3DXERR_INVALIDDATA);
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(D3DXCreateTextureFromFileA(h.device, path.c_str(), &texture), D3DXERR_INVALIDDATA);
    EXPECT_EQ(texture, nullptr);
  }
}

// Textures read JPEG as every other reader of the program does: a header
// its bytes could never fill and a file of far more scans than a picture
// needs are refused before any pixel is made; a picture larger than its use
// takes (a body texture's level) is refused from its header, and said so.
TEST(D3DXHostileFiles, JpegTexturesAreHeldToTheRulesOfEveryPictureReader) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    UINT width;  // 0: refused
  };
  const Case cases[] = {
      {"picture-claims-16384-square.jpg", ReadBytes(kHostile + "picture-claims-16384-square.jpg"), 0},
      {"picture-progressive-8000-scans.jpg", ReadBytes(kHostile + "picture-progressive-8000-scans.jpg"), 0},
      {"101 scans", scanbomb::ScanBombJpeg(64, 64, 100), 0},
      {"100 scans", scanbomb::ScanBombJpeg(64, 64, 99), 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(c.bytes.size(), 90u);
    nvd3dx::Image image;
    StartAllocationWatch();
    const bool decoded = nvd3dx::DecodeImage(c.bytes, image);
    const size_t largest = StopAllocationWatch();
    EXPECT_EQ(decoded, c.width != 0);
    EXPECT_EQ(image.width, c.width);
    if (c.width == 0) EXPECT_LT(largest, size_t{1} << 20);
  }

  const std::string dir = ::testing::TempDir() + "/nvjpegsides";
  std::filesystem::create_directories(dir);
  const std::string wide = dir + "/wide.jpg";
  WriteBytes(wide, scanbomb::ScanBombJpeg(2048, 16, 0));
  nvd3dx::DecodeLimits limits;
  limits.mostSide = 1024;
  nvd3dx::Image image;
  StartAllocationWatch();
  EXPECT_EQ(nvd3dx::LoadPicture(wide.c_str(), image, limits), nvd3dx::D3DXERR_PICTURETOOLARGE);
  EXPECT_LT(StopAllocationWatch(), size_t{1} << 20);
  EXPECT_TRUE(image.bgra.empty());
  limits.mostSide = 2048;
  ASSERT_EQ(nvd3dx::LoadPicture(wide.c_str(), image, limits), D3D_OK);
  EXPECT_EQ(image.width, 2048u);
  EXPECT_EQ(image.bgra[0], 128) << "a flat mid grey";

  // A texture the size of its file is refused from the header when the
  // device takes no texture that large, as the device would refuse it.
  D3DAdapterLimitsForLayer small;
  small.maxTextureSize = 1024;
  SetAdapterLimitsForLayer(small);
  {
    HeadlessDevice h(8, 8);
    ASSERT_NE(h.device, nullptr);
    IDirect3DTexture9* texture = nullptr;
    StartAllocationWatch();
    EXPECT_EQ(D3DXCreateTextureFromFileA(h.device, wide.c_str(), &texture), D3DERR_INVALIDCALL);
    EXPECT_LT(StopAllocationWatch(), size_t{1} << 20);
    EXPECT_EQ(texture, nullptr);
  }
  SetAdapterLimitsForLayer({});
  std::filesystem::remove_all(dir);
}

// Pictures whose coding escapes the header rule (arithmetic data codes a
// flat picture in a few bytes) cost no more than the largest picture of
// their use: a file whose scans would walk more is refused before a pixel or
// a coefficient is set aside, whoever passes the bound (the decoder's
// limits, or the device's largest texture for a texture sized from its
// file). A smaller bound refuses what a larger one reads.
TEST(D3DXHostileFiles, ArithmeticAndCutJpegsCostNoMoreThanTheirUse) {
  const int passes = imaging::kJpegPassesOverLargest;
  madejpeg::Options o;
  o.arithmetic = true;
  o.width = o.height = 16;
  auto scans = [&o](int count, int side) {
    madejpeg::Options m = o;
    m.scans = count;
    return madejpeg::Claiming(madejpeg::Make(m), side, side);
  };
  madejpeg::Options cmyk;
  cmyk.components = 4;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    UINT mostSide;
    UINT width;  // 0: refused
  };
  const Case cases[] = {
      {"arithmetic 100 scans, device's largest", ReadBytes(kHostile + "picture-arithmetic-100-scans-claims-16384-square.jpg"),
       16384, 0},
      {"arithmetic 100 scans, a level's largest", ReadBytes(kHostile + "picture-arithmetic-100-scans-claims-16384-square.jpg"),
       2048, 0},
      {"arithmetic 389 bytes", ReadBytes(kHostile + "picture-arithmetic-389-bytes-claims-4096-square.jpg"), 4096, 4096},
      {"progressive cut, a level's largest", ReadBytes(kHostile + "picture-progressive-cut-claims-16384-square.jpg"), 4096,
       0},
      {"arithmetic at the budget", scans(passes, 1024), 1024, 1024},
      {"arithmetic over the budget", scans(passes + 1, 1024), 1024, 0},
      {"the same under a larger bound", scans(passes + 1, 1024), 2048, 1024},
      {"cmyk", madejpeg::Make(cmyk), 4096, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(c.bytes.size(), 100u);
    nvd3dx::DecodeLimits limits;
    limits.mostSide = c.mostSide;
    nvd3dx::Image image;
    StartAllocationWatch();
    const bool decoded = nvd3dx::DecodeImage(c.bytes, image, limits);
    const size_t largest = StopAllocationWatch();
    EXPECT_EQ(decoded, c.width != 0);
    EXPECT_EQ(image.width, c.width);
    if (c.width == 0) EXPECT_LT(largest, size_t{1} << 20);
    else EXPECT_LE(largest, size_t{c.mostSide} * c.mostSide * 4);
  }

  // A texture sized from its file takes the device's largest as its bound.
  const std::string dir = ::testing::TempDir() + "/nvjpegbudget";
  std::filesystem::create_directories(dir);
  const std::string over = dir + "/over.jpg";
  WriteBytes(over, scans(passes + 1, 1024));
  for (UINT deviceLargest : {1024u, 2048u}) {
    SCOPED_TRACE(deviceLargest);
    D3DAdapterLimitsForLayer limits;
    limits.maxTextureSize = deviceLargest;
    SetAdapterLimitsForLayer(limits);
    {
      HeadlessDevice h(8, 8);
      ASSERT_NE(h.device, nullptr);
      IDirect3DTexture9* texture = nullptr;
      StartAllocationWatch();
      const HRESULT hr = D3DXCreateTextureFromFileA(h.device, over.c_str(), &texture);
      const size_t largest = StopAllocationWatch();
      if (deviceLargest == 1024) {
        EXPECT_TRUE(FAILED(hr));
        EXPECT_EQ(texture, nullptr);
        EXPECT_LT(largest, size_t{1} << 20);
      } else {
        EXPECT_EQ(hr, D3D_OK);
        ASSERT_NE(texture, nullptr);
        texture->Release();
      }
    }
  }
  SetAdapterLimitsForLayer({});
  std::filesystem::remove_all(dir);
}

// A sound arithmetic-coded picture in a local file (a body texture, a
// deep-sky picture) is read as libjpeg itself reads it, its last rows black:
// its encoder codes those uniform rows in no byte at all, which only a
// download (where the whole picture is required) holds against it.
TEST(D3DXHostileFiles, ASoundArithmeticJpegIsReadAsALocalPicture) {
  const std::string path = kHostile + "sound-arithmetic-uniform-last-rows.jpg";
  const std::vector<uint8_t> bytes = ReadBytes(path);
  ASSERT_FALSE(bytes.empty());
  // libjpeg's own reading, without any of ours.
  std::vector<uint8_t> grey;
  UINT width = 0, height = 0;
  {
    jpeg_decompress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    ASSERT_EQ(jpeg_read_header(&info, TRUE), JPEG_HEADER_OK);
    ASSERT_TRUE(info.arith_code);
    ASSERT_EQ(info.num_components, 1);
    jpeg_start_decompress(&info);
    width = info.output_width, height = info.output_height;
    grey.resize(static_cast<size_t>(width) * height);
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = grey.data() + static_cast<size_t>(info.output_scanline) * width;
      jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    EXPECT_EQ(err.num_warnings, 0);
    jpeg_destroy_decompress(&info);
  }
  ASSERT_EQ(width, 512u);
  ASSERT_EQ(height, 512u);
  for (UINT y = 416; y < height; ++y)
    for (UINT x = 0; x < width; ++x) ASSERT_EQ(grey[y * width + x], 0) << x << ", " << y;
  // Under the bounds of a texture level and of a deep-sky picture.
  for (UINT mostSide : {1024u, 2048u}) {
    SCOPED_TRACE(mostSide);
    nvd3dx::DecodeLimits limits;
    limits.mostSide = mostSide;
    nvd3dx::Image image;
    ASSERT_TRUE(nvd3dx::DecodeImage(bytes, image, limits));
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);
    int differing = 0;
    for (size_t i = 0; i < grey.size(); ++i) {
      const uint8_t* p = &image.bgra[4 * i];
      differing += p[0] != grey[i] || p[1] != grey[i] || p[2] != grey[i] || p[3] != 255 ? 1 : 0;
    }
    EXPECT_EQ(differing, 0);
  }
  // And as a texture made from the file, as the scene makes one.
  HeadlessDevice h(8, 8);
  ASSERT_NE(h.device, nullptr);
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(D3DXCreateTextureFromFileExA(h.device, path.c_str(), 0, 0, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                         D3DX_FILTER_NONE, D3DX_DEFAULT, 0, nullptr, nullptr, &texture),
            D3D_OK);
  ASSERT_NE(texture, nullptr);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  int differing = 0;
  for (UINT y = 0; y < height; ++y)
    for (UINT x = 0; x < width; ++x) {
      const uint8_t* p = static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + 4 * x;
      const uint8_t g = grey[y * width + x];
      differing += p[0] != g || p[1] != g || p[2] != g ? 1 : 0;
    }
  texture->UnlockRect(0);
  texture->Release();
  EXPECT_EQ(differing, 0);
}

// Every picture of the install folder decodes under the tightest bound that
// still takes it (its own larger side, so the smallest work budget) to the
// same pixels as under the largest bound: the budget refuses no real
// picture and changes none.
TEST(D3DXHostileFiles, InstallFolderPicturesDecodeAlikeUnderTheirTightestBound) {
  const std::filesystem::path install = NUVARINE_INSTALL_FOLDER;
  ASSERT_TRUE(std::filesystem::is_directory(install)) << install;
  int checked = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(install)) {
    if (!entry.is_regular_file()) continue;
    std::string ext = entry.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return std::tolower(ch); });
    if (ext != ".jpg" && ext != ".jpeg") continue;
    SCOPED_TRACE(entry.path().string());
    const std::vector<uint8_t> bytes = ReadBytes(entry.path().string());
    nvd3dx::Image loose;
    ASSERT_TRUE(nvd3dx::DecodeImage(bytes, loose));
    nvd3dx::DecodeLimits tight;
    tight.mostSide = std::max(loose.width, loose.height);
    nvd3dx::Image image;
    ASSERT_TRUE(nvd3dx::DecodeImage(bytes, image, tight));
    EXPECT_EQ(image.width, loose.width);
    EXPECT_EQ(image.height, loose.height);
    EXPECT_TRUE(image.bgra == loose.bgra);
    ++checked;
  }
  EXPECT_GT(checked, 100);
}

// The texture worker's abandon flag (the program's exit) ends a JPEG decode
// in the middle of its scans, not after them.
TEST(D3DXHostileFiles, AnAbandonedJpegTextureEndsInItsScans) {
  const std::string dir = ::testing::TempDir() + "/nvjpegabandon";
  std::filesystem::create_directories(dir);
  const std::string heavy = dir + "/moon.jpg";
  WriteBytes(heavy, scanbomb::ScanBombJpeg(4096, 4096, 99));
  std::atomic<bool> abandon{false};
  nvd3dx::DecodeLimits limits;
  limits.abandon = &abandon;
  std::thread exit([&abandon] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    abandon = true;
  });
  nvd3dx::Image image;
  EXPECT_EQ(nvd3dx::LoadPicture(heavy.c_str(), image, limits), E_FAIL);
  exit.join();
  EXPECT_TRUE(image.bgra.empty());
  std::filesystem::remove_all(dir);
}

TEST(D3DXHostileFiles, MeshesWithImpossibleCountsAreRefused) {
  HeadlessDevice h(8, 8);
  ASSERT_NE(h.device, nullptr);
  // Generated cases beside the fixtures: each breaks one count or index.
  const std::string head = "xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n";
  const std::pair<const char*, std::string> generated[] = {
      {"negative vertex count", "xof 0303txt 0032\nMesh { -3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }\n"},
      {"negative face count", "xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; -1; 3;0,1,2;; }\n"},
      {"negative corner count", "xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; -3;0,1,2;; }\n"},
      {"fractional index", "xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2.5;; }\n"},
      {"huge face count", "xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1e300; 3;0,1,2;; }\n"},
      {"normal index past the normals", head + " MeshNormals { 1; 0;0;1;; 1; 3;0,0,1;; }\n}\n"},
      {"normal count wraps", head + " MeshNormals { 6148914691236517889; 0;0;1;; 1; 3;0,0,0;; }\n}\n"},
      {"negative normal count", head + " MeshNormals { -1; 0;0;1;; 1; 3;0,0,0;; }\n}\n"},
      {"texture count wraps", head + " MeshTextureCoords { 9223372036854775808; 0;0;, 1;0;, 0;1;; }\n}\n"},
      {"colour count wraps", head + " MeshVertexColors { 3689348814741910325; 0;1;0;0;1;; }\n}\n"},
      {"colour index negative", head + " MeshVertexColors { 1; -1;1;0;0;1;; }\n}\n"},
      {"material list count negative", head + " MeshMaterialList { -1; 1; 0;; }\n}\n"},
  };
  std::vector<std::pair<std::string, std::string>> files = {
      {"mesh-negative-count.x", kHostile + "mesh-negative-count.x"},
      {"mesh-normals-count-wraps.x", kHostile + "mesh-normals-count-wraps.x"},
      {"mesh-vertexcolors-count-wraps.x", kHostile + "mesh-vertexcolors-count-wraps.x"},
  };
  for (const auto& [name, text] : generated) {
    const std::string path = ::testing::TempDir() + "/generated-" + std::to_string(files.size()) + ".x";
    WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
    files.emplace_back(name, path);
  }
  for (const auto& [name, path] : files) {
    SCOPED_TRACE(name);
    ID3DXMesh* mesh = nullptr;
    ID3DXBuffer* materials = nullptr;
    DWORD materialCount = 7;
    StartAllocationWatch();
    const HRESULT hr = D3DXLoadMeshFromXA(path.c_str(), D3DXMESH_SYSTEMMEM, h.device, nullptr, &materials, nullptr,
                                          &materialCount, &mesh);
    const size_t largest = StopAllocationWatch();
    EXPECT_EQ(hr, D3DXERR_INVALIDDATA);
    EXPECT_EQ(mesh, nullptr);
    EXPECT_EQ(materials, nullptr);
    EXPECT_EQ(materialCount, 7u);
    EXPECT_LT(largest, size_t{1} << 20);
  }
  // The well-formed mesh the generated cases were made from loads.
  const std::string good = ::testing::TempDir() + "/good.x";
  const std::string text = head + " MeshNormals { 1; 0;0;1;; 1; 3;0,0,0;; }\n MeshVertexColors { 1; 2;1;0;0;1;; }\n}\n";
  WriteBytes(good, std::vector<uint8_t>(text.begin(), text.end()));
  ID3DXMesh* mesh = nullptr;
  ASSERT_EQ(D3DXLoadMeshFromXA(good.c_str(), D3DXMESH_SYSTEMMEM, h.device, nullptr, nullptr, nullptr, nullptr, &mesh),
            D3D_OK);
  EXPECT_EQ(mesh->GetNumFaces(), 1u);
  mesh->Release();
}

TEST(D3DXHostileFiles, ProgramRegistersOutOfRangeAreRefusedWithTheirLine) {
  ID3DXBuffer *code = nullptr, *errors = nullptr;
  EXPECT_EQ(D3DXAssembleShaderFromFileA((kHostile + "program-constant-int-max.vs").c_str(), nullptr, nullptr, 0, &code,
                                        &errors),
            D3DXERR_INVALIDDATA);
  EXPECT_EQ(code, nullptr);
  ASSERT_NE(errors, nullptr);
  // The def line names the register first.
  EXPECT_NE(std::string(static_cast<const char*>(errors->GetBufferPointer())).find("line 3"), std::string::npos);
  errors->Release();

  struct Case {
    const char* line;
    bool accepted;
  };
  const Case cases[] = {
      {"m4x4 oPos, v0, c2147483647", false},
      {"m4x4 oPos, v0, c4294967298", false},
      {"m4x4 oPos, v0, c[99999]", false},
      {"m4x4 oPos, v0, c-1", false},
      {"m3x3 r0, v0, c255", false},  // c256 and on are past the last register
      {"mov r99999999999, v0", false},
      {"mov r-1, v0", false},
      {"mov r0, r4294967296", false},
      {"mov r0, c4294967296", false},
      {"def c2147483648, 1, 2, 3, 4", false},
      {"dcl_texcoord99999999999 v1", false},
      {"m4x4 oPos, v0, c4", true},
      {"mov r11, c[7]", true},
      {"def c255, 1, 2, 3, 4", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string glsl, error;
    const bool ok = nvd3dx::TranslateVertexShaderAssembly(std::string("vs_1_1\ndcl_position v0\n") + c.line + "\n",
                                                          glsl, error);
    EXPECT_EQ(ok, c.accepted) << error;
    if (!ok) {
      EXPECT_NE(error.find("line 3"), std::string::npos) << error;
    }
  }
}

}  // namespace

// A 1 GiB picture (sparse: it takes no disk) is refused before a byte of it
// is read; a named pipe in a picture's or a program's place is refused
// without waiting for a writer; a read under way stops when its loader is
// abandoned (the program's exit).
TEST(D3DXHostileFiles, HugePicturesPipesAndAbandonedReadsEndAtOnce) {
  const std::string dir = ::testing::TempDir() + "/nvhuge";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string huge = dir + "/moon.dds";
  std::ofstream(huge, std::ios::binary) << "DDS ";
  ASSERT_EQ(truncate(huge.c_str(), 1ll << 30), 0);
  nvd3dx::Image image;
  EXPECT_EQ(nvd3dx::LoadPicture(huge.c_str(), image), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  std::vector<uint8_t> data;
  EXPECT_FALSE(nvd3dx::ReadWholeFile(huge, data, 512u << 20));
  EXPECT_TRUE(data.empty());

  for (const char* name : {"/pipe.tga", "/lens.vs"}) ASSERT_EQ(mkfifo((dir + name).c_str(), 0644), 0);
  EXPECT_TRUE(FAILED(nvd3dx::LoadPicture((dir + "/pipe.tga").c_str(), image)));
  ID3DXBuffer *code = nullptr, *errors = nullptr;
  EXPECT_TRUE(FAILED(D3DXAssembleShaderFromFileA((dir + "/lens.vs").c_str(), nullptr, nullptr, 0, &code, &errors)));
  EXPECT_EQ(code, nullptr);

  // A small picture that reads well, unless its loader was given up.
  const std::string small = dir + "/small.bmp";
  std::ofstream(small, std::ios::binary) << std::string(3 << 20, '\0');
  std::atomic<bool> abandon{true};
  EXPECT_FALSE(nvd3dx::ReadWholeFile(small, data, 512u << 20, &abandon));
  abandon = false;
  EXPECT_TRUE(nvd3dx::ReadWholeFile(small, data, 512u << 20, &abandon));
  EXPECT_EQ(data.size(), 3u << 20);
  std::filesystem::remove_all(dir);
}
