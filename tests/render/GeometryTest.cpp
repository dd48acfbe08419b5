// Fixed geometry: vertex records, builders, rotation helper, view drawers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "../shell/ShellTestSupport.h"
#include "Geometry.h"
#include "Nuvarine2View.h"
#include "RenderTestUtil.h"

namespace {

// Copies a whole vertex buffer out as records of T. A Lock with offset and size 0 maps the entire
// buffer read-only. The count is desc.Size divided by sizeof(T), so any bytes after the last whole
// record are not copied.
template <class T>
std::vector<T> ReadVertices(IDirect3DVertexBuffer9* b) {
  D3DVERTEXBUFFER_DESC desc{};
  b->GetDesc(&desc);
  void* data = nullptr;
  EXPECT_EQ(b->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
  std::vector<T> out(desc.Size / sizeof(T));
  std::memcpy(out.data(), data, out.size() * sizeof(T));
  b->Unlock();
  return out;
}

// Reads a 16-bit index buffer back with one entry per two bytes of desc.Size; the format check
// ties every later index assertion to D3DFMT_INDEX16 buffers.
std::vector<uint16_t> ReadIndices(IDirect3DIndexBuffer9* b) {
  D3DINDEXBUFFER_DESC desc{};
  b->GetDesc(&desc);
  EXPECT_EQ(desc.Format, D3DFMT_INDEX16);
  void* data = nullptr;
  EXPECT_EQ(b->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
  std::vector<uint16_t> out(desc.Size / 2);
  std::memcpy(out.data(), data, desc.Size);
  b->Unlock();
  return out;
}

}  // namespace

// Builds each of the five sphere levels from its table entry's rings and segments, and checks the
// buffers against that table's own vertex and triangle counts.
TEST(Geometry, SphereLevelsHaveTheirSizesAndStayWithin16BitIndices) {
  HeadlessDevice h;
  ASSERT_NE(h.device, nullptr);
  for (int level = 1; level <= 5; ++level) {
    SCOPED_TRACE(level);
    const SphereLevel& l = kSphereLevels[level - 1];
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(CreateSphereBuffers(h.device, &vb, &ib, l.rings, l.segments), S_OK);
    const auto v = ReadVertices<SphereVertex>(vb);
    const auto idx = ReadIndices(ib);
    EXPECT_EQ(v.size(), l.vertices);
    // Two indices for each of the segments + 1 positions on every ring.
    EXPECT_EQ(idx.size(), static_cast<size_t>(2 * l.rings * (l.segments + 1)));
    // The triangle count is indices minus two, what one triangle strip of that many indices
    // yields: at level 5, 60 indices give the 58 triangles asserted below.
    EXPECT_EQ(idx.size() - 2, l.triangles);
    uint16_t largest = 0;
    for (uint16_t i : idx) largest = std::max(largest, i);
    // The highest index must be exactly the last vertex: none is out of range, and the 16-bit
    // format keeps each level at 65536 vertices or fewer.
    EXPECT_EQ(largest, l.vertices - 1);
    // Unit sphere with +z at texture row 0; normals equal positions.
    EXPECT_FLOAT_EQ(v[0].z, 1.0f);
    EXPECT_FLOAT_EQ(v.back().z, -1.0f);
    for (const SphereVertex& s : v) {
      EXPECT_NEAR(s.x * s.x + s.y * s.y + s.z * s.z, 1.0f, 1e-5f);
      // Only the x components are compared, and bit for bit.
      ASSERT_EQ(s.nx, s.x);
      ASSERT_EQ(s.diffuse, 0xffffffffu);
      ASSERT_EQ(s.specular, 0xff555555u);
      // The second set's u and the third set's v must equal the first set's.
      ASSERT_EQ(s.tu1, s.tu0);
      ASSERT_EQ(s.tv2, s.tv0);
    }
    vb->Release();
    ib->Release();
  }
  // Index 4 is level 5: 36 vertices and 58 triangles, so 60 indices.
  EXPECT_EQ(kSphereLevels[4].vertices, 36u);
  EXPECT_EQ(kSphereLevels[4].triangles, 58u);
}

// Vertices come in pairs: the even one is outer at radius 1 and the odd one inner at the given
// 0.548. So 298 vertices make 149 pairs, and pair 148 repeats pair 0.
TEST(Geometry, RingClosesAndCarriesItsTwoTextureSets) {
  HeadlessDevice h;
  IDirect3DVertexBuffer9* vb = nullptr;
  ASSERT_EQ(CreateRingVertexBuffer(h.device, &vb, 0.548f), S_OK);
  const auto v = ReadVertices<RingVertex>(vb);
  ASSERT_EQ(v.size(), 298u);
  // First and last pairs coincide: the strip closes.
  for (int k : {0, 1}) {
    EXPECT_NEAR(v[k].x, v[296 + k].x, 1e-5f);
    EXPECT_NEAR(v[k].y, v[296 + k].y, 1e-5f);
  }
  EXPECT_FLOAT_EQ(v[0].x, 1.0f);
  EXPECT_FLOAT_EQ(v[1].x, 0.548f);
  EXPECT_EQ(v[0].diffuse, 0x0fafafafu);
  EXPECT_FLOAT_EQ(v[1].tu0, 0.1f);
  EXPECT_FLOAT_EQ(v[1].tv0, 1.0f);
  // A vertex of the upper half (s > 0): outer row 0, inner row 0.5.
  EXPECT_FLOAT_EQ(v[20].tv1, 0.0f);
  EXPECT_FLOAT_EQ(v[21].tv1, 0.5f);
  // Vertex 200 is taken as lying in the lower half, where the second set's rows move down by half:
  // outer 0.5, inner 1.
  EXPECT_FLOAT_EQ(v[200].tv1, 0.5f);
  EXPECT_FLOAT_EQ(v[201].tv1, 1.0f);
  vb->Release();
}

TEST(Geometry, EllipseTubeAndDome) {
  HeadlessDevice h;
  IDirect3DVertexBuffer9* vb = nullptr;
  // Semi-axes 2 along x and 0.5 along y; every vertex carries the given colour, checked here on
  // the last of the 42.
  ASSERT_EQ(CreateEllipseVertexBuffer(h.device, 0xff123456, &vb, 2.0f, 0.5f), S_OK);
  auto e = ReadVertices<LineVertex>(vb);
  ASSERT_EQ(e.size(), 42u);
  EXPECT_FLOAT_EQ(e[0].x, 2.0f);
  EXPECT_FLOAT_EQ(e[1].x, 0.0f);
  EXPECT_NEAR(e[10].y, 0.5f, 1e-6f);  // t = pi / 2
  EXPECT_EQ(e[41].diffuse, 0xff123456u);
  vb->Release();

  // With 30 steps the tube has 62 vertices, 31 pairs. In each pair the first vertex sits at z =
  // -0.3 in the first colour and the second at z = +0.3 in the second colour.
  ASSERT_EQ(CreateTubeVertexBuffer(h.device, 0xff0000ff, &vb, 30, 0xffff0000), S_OK);
  auto t = ReadVertices<SpriteVertex>(vb);
  ASSERT_EQ(t.size(), 62u);
  EXPECT_FLOAT_EQ(t[0].z, -0.3f);
  EXPECT_EQ(t[0].diffuse, 0xff0000ffu);
  EXPECT_FLOAT_EQ(t[0].tv, 0.99f);
  EXPECT_FLOAT_EQ(t[1].z, 0.3f);
  EXPECT_EQ(t[1].diffuse, 0xffff0000u);
  // Pair 30 closes the tube: u reaches 1 and x returns to the first vertex's.
  EXPECT_FLOAT_EQ(t[60].tu, 1.0f);
  EXPECT_NEAR(t[60].x, t[0].x, 1e-5f);
  vb->Release();

  // With 10 and 10 the dome has 220 = 10 × 22 vertices.
  ASSERT_EQ(CreateDomeVertexBuffer(h.device, 0xffffffff, &vb, 10, 10), S_OK);
  auto d = ReadVertices<SpriteVertex>(vb);
  ASSERT_EQ(d.size(), 220u);
  // The first band starts at the rim (v = 1), the last ends at the top (v = 0, z = 1).
  EXPECT_NEAR(d[0].z, 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(d[0].tv, 1.0f);
  EXPECT_FLOAT_EQ(d[219].z, 1.0f);
  EXPECT_FLOAT_EQ(d[219].tv, 0.0f);
  for (const SpriteVertex& s : d) EXPECT_GE(s.z, -1e-6f);
  vb->Release();
}

// A row of patches holds every column of its level, in the body's frame.
// Each patch's picture spans it edge to edge (u from 1 to 0, v from 0 to 1,
// for clamped sampling); neighbours, the last column and the first, and the
// rows above and below share their edge vertices bit for bit, so one world
// matrix draws them without cracks; the second pair addresses the body's
// whole-sphere maps as the sphere does.
TEST(Geometry, TilePatchRowsShareTheirEdgesExactly) {
  HeadlessDevice h;
  struct Case {
    int type, row;
    size_t vertices, indices;
    int columns, nx, ny;
    float radius;
  };
  // A patch has (nx + 1)(ny + 1) vertices and 2·nx·(ny + 1) indices. Type 1 gives 17 × 9 = 153 and
  // 2 × 16 × 9 = 288, type 2 gives 45 and 80, and type 3 gives 15 and 24. Types 7 and 0 take type
  // 1's shape.
  const Case cases[] = {{1, 0, 153, 288, 16, 16, 8, 1.0001f}, {2, 5, 45, 80, 32, 8, 4, 1.0003f},
                        {3, 31, 15, 24, 64, 4, 2, 1.0006f}, {7, 3, 153, 288, 16, 16, 8, 1.0001f},
                        {0, 7, 153, 288, 16, 16, 8, 1.0001f}};
  // Positions are compared bit for bit, so shared edges must be computed identically, not merely
  // close; memcmp also tells 0.0 from -0.0.
  auto same = [](const SphereVertex& a, const SphereVertex& b) {
    return std::memcmp(&a.x, &b.x, sizeof a.x) == 0 && std::memcmp(&a.y, &b.y, sizeof a.y) == 0 &&
           std::memcmp(&a.z, &b.z, sizeof a.z) == 0;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(CreateTilePatchBuffers(c.type, h.device, &vb, &ib, c.row), S_OK);
    const auto v = ReadVertices<SphereVertex>(vb);
    const auto idx = ReadIndices(ib);
    const TilePatchShape shape = TilePatchShapeOf(c.type);
    EXPECT_EQ(shape.vertices, c.vertices);
    EXPECT_EQ(shape.columns, c.columns);
    EXPECT_EQ(shape.triangles, c.indices - 2);
    ASSERT_EQ(v.size(), c.vertices * c.columns);
    EXPECT_EQ(idx.size(), c.indices);
    // Indices stay within one patch's vertices even though the vertex buffer holds a block for
    // every column.
    for (uint16_t i : idx) EXPECT_LT(i, c.vertices);
    for (const SphereVertex& s : v) EXPECT_NEAR(std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z), c.radius, 1e-5f);
    // Vertex (i, j) of a column sits at i·(ny + 1) + j inside that column's block: i runs over nx
    // + 1 lines, j over ny + 1 points per line.
    auto at = [&](int column, int i, int j) -> const SphereVertex& {
      return v[static_cast<size_t>(column) * c.vertices + static_cast<size_t>(i * (c.ny + 1) + j)];
    };
    for (int col = 0; col < c.columns; ++col) {
      EXPECT_FLOAT_EQ(at(col, 0, 0).tu0, 1.0f);
      EXPECT_FLOAT_EQ(at(col, 0, 0).tv0, 0.0f);
      EXPECT_FLOAT_EQ(at(col, c.nx, c.ny).tu0, 0.0f);
      EXPECT_FLOAT_EQ(at(col, c.nx, c.ny).tv0, 1.0f);
      // Column col + 1 lies one tile towards negative azimuth: its far edge is this one's near edge.
      const int next = (col + 1) % c.columns;
      for (int i = 0; i <= c.nx; ++i) {
        EXPECT_TRUE(same(at(col, i, 0), at(next, i, c.ny))) << col << " " << i;
        // The second set's u matches between neighbours except across that seam, where it differs
        // by exactly 1.
        EXPECT_NEAR(at(col, i, 0).tu1 - at(next, i, c.ny).tu1, next == 0 ? 1.0f : 0.0f, 1e-6f);
      }
    }
    // Column 0 starts at azimuth 0 (-y) and turns towards +x; the sphere's u is -azimuth / 2 pi.
    const float b = 3.14159265f / 64.0f * static_cast<float>(c.ny);
    // Polar angle of the row's first line, each row spanning nx·π/128: type 1 rows are π/8 tall,
    // and 8 of them reach from pole to pole.
    const float a = 3.14159265f / 128.0f * static_cast<float>(c.row * c.nx);
    EXPECT_NEAR(at(0, 0, c.ny).x, c.radius * std::sin(a) * std::sin(b), 1e-5f);
    EXPECT_NEAR(at(0, 0, c.ny).y, -c.radius * std::sin(a) * std::cos(b), 1e-5f);
    // For type 1 this is -(π/8)/(2π) = -1/16.
    EXPECT_NEAR(at(0, 0, c.ny).tu1, -b / (2.0f * 3.14159265f), 1e-6f);
    // The row's last line lies at (row + 1)·nx of 128 lines: type 1 row 0 gives 16/128 = 0.125.
    EXPECT_NEAR(at(0, c.nx, 0).tv1, static_cast<float>((c.row + 1) * c.nx) / 128.0f, 1e-6f);
    // The next row's first line is this row's last, bit for bit.
    if (c.row + 1 < 128 / c.nx) {
      IDirect3DVertexBuffer9* below = nullptr;
      IDirect3DIndexBuffer9* belowIndices = nullptr;
      ASSERT_EQ(CreateTilePatchBuffers(c.type, h.device, &below, &belowIndices, c.row + 1), S_OK);
      const auto w = ReadVertices<SphereVertex>(below);
      // The row below's first line is its i = 0, which fills the first ny + 1 vertices of each
      // column block.
      for (int col = 0; col < c.columns; ++col)
        for (int j = 0; j <= c.ny; ++j)
          EXPECT_TRUE(same(at(col, c.nx, j), w[static_cast<size_t>(col) * c.vertices + static_cast<size_t>(j)]))
              << col << " " << j;
      below->Release();
      belowIndices->Release();
    }
    vb->Release();
    ib->Release();
  }
  // Row 0 touches the +z pole; a type-1 patch of row 1 starts at pi / 8.
  IDirect3DVertexBuffer9* vb = nullptr;
  IDirect3DIndexBuffer9* ib = nullptr;
  ASSERT_EQ(CreateTilePatchBuffers(1, h.device, &vb, &ib, 1), S_OK);
  // The first vertex of row 1 lies at polar angle π/8, so its z is radius·cos(π/8).
  EXPECT_NEAR(ReadVertices<SphereVertex>(vb)[0].z, 1.0001f * std::cos(3.14159265f / 8), 1e-5f);
  vb->Release();
  ib->Release();
}

TEST(Geometry, RotationBetweenVectorsTurnsOneOntoTheOther) {
  struct Case {
    D3DXVECTOR3 from, to;
  };
  // In the last three cases the two directions' cross product is zero, yet the matrix must still
  // be finite and turn one onto the other.
  const Case cases[] = {{{3, 0, 0}, {0, 1, 0}},
                        {{1, 2, 3}, {0, 0, 1}},
                        {{0, 0, 2}, {0, 0, 1}},     // parallel
                        {{0, 0, 1}, {0, 0, -1}},    // opposite
                        {{1, 0, 0}, {-1, 0, 0}}};   // opposite along x
  for (const Case& c : cases) {
    D3DXMATRIX m;
    BuildRotationBetweenVectors(&m, c.from, c.to, 0.0f);
    for (int i = 0; i < 16; ++i) ASSERT_TRUE(std::isfinite((&m._11)[i]));
    // The stored matrix is the inverse turn: `to` goes back onto `from`.
    D3DXVECTOR3 f, back;
    D3DXVec3Normalize(&f, &c.from);
    // Every `to` here has unit length, so its image can be compared directly with the normalized
    // `from`. The `from` vectors of length 3 and 2 show the builder takes unnormalized input.
    D3DXVec3TransformNormal(&back, &c.to, &m);
    EXPECT_NEAR(back.x, f.x, 1e-5f);
    EXPECT_NEAR(back.y, f.y, 1e-5f);
    EXPECT_NEAR(back.z, f.z, 1e-5f);
  }
}

TEST(Geometry, ScaleTranslationAndColourHelpers) {
  // Scale 2, then offset (1, -3, 5): the point (1, 1, 1) goes to (2 + 1, 2 - 3, 2 + 5) = (3, -1,
  // 7).
  const D3DXMATRIX m = BuildScaleTranslationMatrix(2.0f, 1.0f, -3.0f, 5.0f);
  D3DXVECTOR3 p(1, 1, 1), out;
  D3DXVec3TransformCoord(&out, &p, &m);
  EXPECT_FLOAT_EQ(out.x, 3.0f);
  EXPECT_FLOAT_EQ(out.y, -1.0f);
  EXPECT_FLOAT_EQ(out.z, 7.0f);
  // The low byte is red, the next green and the third blue (0x00800000 gives blue 128/255). Alpha
  // comes out 1 although the top byte is 0.
  const D3DXCOLOR green = UnpackColorRef(0x0000ff00);
  EXPECT_FLOAT_EQ(green.r, 0.0f);
  EXPECT_NEAR(green.g, 1.0f, 1e-6f);
  EXPECT_FLOAT_EQ(green.b, 0.0f);
  EXPECT_FLOAT_EQ(green.a, 1.0f);
  EXPECT_NEAR(UnpackColorRef(0x00800000).b, 128.0f / 255.0f, 1e-6f);
}

namespace {

class GeometryView : public CNuvarine2View {
 public:
  // The AddRef gives the view its own reference to the device, alongside the one HeadlessDevice
  // holds.
  void Adopt(IDirect3DDevice9* device) {
    m_pd3dDevice = device;
    device->AddRef();
  }
};

}  // namespace

TEST(GeometryViewDrawers, MarkerRadiusShrinksAsTheFieldWidens) {
  ShellTestApplication();
  HeadlessDevice h;
  GeometryView view;
  ASSERT_EQ(D3DXCreateLine(h.device, &view.m_pLine), D3D_OK);
  struct Case {
    float fov, scale, radius;
  };
  // Radii follow scale·(7.786710 / fov - 0.224507 - 0.449907·fov): fov 0.8 gives 9.149, so 4.574
  // at scale 0.5 and 18.296 at scale 2.
  const Case cases[] = {{0.8f, 0.5f, 4.574f}, {0.8f, 2.0f, 18.296f}, {0.1f, 0.5f, 38.798f}, {1.5f, 0.5f, 2.146f}};
  for (const Case& c : cases) {
    view.m_fieldOfView = c.fov;
    view.m_pLine->Begin();
    view.DrawMarkerCircle(100.0f, 50.0f, c.scale);
    view.m_pLine->End();
    // The last segment ends where the circle began.
    EXPECT_NEAR(view.m_markerCirclePoints[1].x - 100.0f, c.radius, 0.002f);
    EXPECT_NEAR(view.m_markerCirclePoints[1].y, 50.0f, 1e-3f);
  }
  view.m_pLine->Release();
  view.m_pLine = nullptr;
}

TEST(GeometryViewDrawers, MarkerCircleIsDrawnRed) {
  ShellTestApplication();
  HeadlessDevice h(64, 64);
  GeometryView view;
  ASSERT_EQ(D3DXCreateLine(h.device, &view.m_pLine), D3D_OK);
  view.m_fieldOfView = 0.2f;  // radius 0.5 * 38.63 / ... about 19 px
  h.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
  h.device->BeginScene();
  view.m_pLine->Begin();
  view.DrawMarkerCircle(32.0f, 32.0f, 0.5f);
  view.m_pLine->End();
  h.device->EndScene();
  h.Frame();
  // The same rule at fov 0.2: 0.5·(38.934 - 0.225 - 0.090) ≈ 19.31 pixels.
  const float r = 0.5f * (7.786710f / 0.2f - 0.224507f - 0.449907f * 0.2f);
  int red = 0, misplaced = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const Pixel p = h.At(x, y);
      // Only clearly red pixels count. Each must have no green and lie within 1.5 px of the ring,
      // measured from the pixel's centre.
      if (p.r < 128) continue;
      ++red;
      EXPECT_EQ(p.g, 0);
      const float d = std::hypot(x + 0.5f - 32.0f, y + 0.5f - 32.0f);
      if (std::fabs(d - r) > 1.5f) ++misplaced;
    }
  // A ring of radius 19.3 is about 121 pixels around, so more than 80 lit pixels means most of it
  // was drawn.
  EXPECT_GT(red, 80);
  EXPECT_EQ(misplaced, 0);
  view.m_pLine->Release();
  view.m_pLine = nullptr;
}

TEST(GeometryViewDrawers, SpriteQuadColourAndInvertedChart) {
  ShellTestApplication();
  HeadlessDevice h;
  GeometryView view;
  ASSERT_EQ(h.device->CreateVertexBuffer(4 * sizeof(SpriteVertex), D3DUSAGE_WRITEONLY, kSpriteVertexFvf,
                                         D3DPOOL_DEFAULT, &view.m_spriteQuadVB, nullptr),
            D3D_OK);
  // The colour r 1, g 0.5, b -0.2 comes out as 0xffff8000: the negative blue ends at 0 and alpha
  // is full.
  view.FillSpriteQuad(1.0f, 0.5f, -0.2f, 2.0f);
  auto v = ReadVertices<SpriteVertex>(view.m_spriteQuadVB);
  EXPECT_EQ(v[0].diffuse, 0xffff8000u);
  EXPECT_FLOAT_EQ(v[1].y, 0.01f);
  EXPECT_FLOAT_EQ(v[1].tu, 1.0f);
  EXPECT_FLOAT_EQ(v[2].tv, 1.0f);
  // With the chart inverted the texture corners swap: the first vertex takes (1, 1) and the fourth
  // (0, 0).
  view.m_chartInverted = true;
  view.FillSpriteQuad(0, 0, 0, 1);
  v = ReadVertices<SpriteVertex>(view.m_spriteQuadVB);
  EXPECT_FLOAT_EQ(v[0].tu, 1.0f);
  EXPECT_FLOAT_EQ(v[0].tv, 1.0f);
  EXPECT_FLOAT_EQ(v[3].tu, 0.0f);
  EXPECT_FLOAT_EQ(v[3].tv, 0.0f);
  view.m_spriteQuadVB->Release();
  view.m_spriteQuadVB = nullptr;
}

namespace {

// A view drawing on a headless device with the sphere and patch buffers built.
class SphereView : public GeometryView {
 public:
  // Builds all five sphere levels and the eight type-1 patch rows (128 lines at 16 per row) that
  // the drawers below need.
  explicit SphereView(IDirect3DDevice9* device) {
    Adopt(device);
    for (int level = 1; level <= 5; ++level)
      CreateSphereBuffers(device, &m_sphereBuffers[level - 1].vertexBuffer, &m_sphereBuffers[level - 1].indexBuffer,
                          kSphereLevels[level - 1].rings, kSphereLevels[level - 1].segments);
    for (int row = 0; row < 8; ++row)
      CreateTilePatchBuffers(1, device, &m_tilePatchVBLevel0[row], &m_tilePatchIBLevel0[row], row);
  }
  // The view's own release would free them again: each pointer is cleared.
  ~SphereView() override {
    for (SphereBuffers& b : m_sphereBuffers) {
      if (b.vertexBuffer) b.vertexBuffer->Release();
      if (b.indexBuffer) b.indexBuffer->Release();
      b = SphereBuffers{};
    }
    for (int row = 0; row < 8; ++row) {
      m_tilePatchVBLevel0[row]->Release();
      m_tilePatchIBLevel0[row]->Release();
      m_tilePatchVBLevel0[row] = nullptr;
      m_tilePatchIBLevel0[row] = nullptr;
    }
  }
};

// A 4 × 4 managed texture of one colour. Pitch is in bytes, so dividing by 4 gives D3DCOLOR units
// per row.
IDirect3DTexture9* SolidTexture(IDirect3DDevice9* d, D3DCOLOR colour) {
  IDirect3DTexture9* t = nullptr;
  d->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr);
  D3DLOCKED_RECT r{};
  t->LockRect(0, &r, nullptr, 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) static_cast<D3DCOLOR*>(r.pBits)[y * r.Pitch / 4 + x] = colour;
  t->UnlockRect(0);
  return t;
}

// Looks at the unit sphere from 3 units away with lighting off.
void LookAtSphere(IDirect3DDevice9* d) {
  D3DXMATRIX world, view, proj;
  D3DXMatrixIdentity(&world);
  const D3DXVECTOR3 eye(0, 0, -3), at(0, 0, 0), up(0, 1, 0);
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  // From 3 units away the sphere's half-angle is asin(1/3) ≈ 0.34 rad, inside the 0.4 rad half
  // field. The centre pixel falls on the sphere; a corner pixel does not.
  D3DXMatrixPerspectiveFovLH(&proj, 0.8f, 1.0f, 0.1f, 10.0f);
  d->SetTransform(D3DTS_WORLD, &world);
  d->SetTransform(D3DTS_VIEW, &view);
  d->SetTransform(D3DTS_PROJECTION, &proj);
  d->SetRenderState(D3DRS_LIGHTING, FALSE);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
}

}  // namespace

TEST(GeometryViewDrawers, BumpMappedSphereWithOptionsOffIsThePlainSphere) {
  ShellTestApplication();
  HeadlessDevice h(64, 64);
  SphereView view(h.device);
  IDirect3DTexture9* red = SolidTexture(h.device, 0xffff0000);
  IDirect3DTexture9* normals = SolidTexture(h.device, 0xff8080ff);
  // Each frame clears, resets the matrices and draws. The value h.Frame() returns lets two frames
  // be compared for equality.
  auto frame = [&](auto draw) {
    h.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    h.device->BeginScene();
    LookAtSphere(h.device);
    draw();
    h.device->EndScene();
    return h.Frame();
  };
  for (int level : {1, 5}) {
    SCOPED_TRACE(level);
    const auto plain = frame([&] { view.DrawSphere(red, level); });
    ExpectPixel(h.At(32, 32), 255, 0, 0);
    ExpectPixel(h.At(1, 1), 0, 0, 0);
    view.m_traceCount = 0;
    // With these options off, the bump-mapped drawer must give the very same frame as DrawSphere
    // and record no trace.
    EXPECT_EQ(frame([&] { view.DrawBumpMappedSphere(normals, red, level); }), plain);
    EXPECT_EQ(view.m_traceCount, 0);
  }
  // A level outside 1-5 draws nothing and unbinds the texture.
  frame([&] { view.DrawSphere(red, 6); });
  ExpectPixel(h.At(32, 32), 0, 0, 0);
  IDirect3DBaseTexture9* bound = nullptr;
  h.device->GetTexture(0, &bound);
  EXPECT_EQ(bound, nullptr);

  // Bump mapping: its own path, traced, with the states put back.
  view.m_bumpMapping = 1;
  view.m_traceCount = 0;
  frame([&] { view.DrawBumpMappedSphere(normals, red, 5); });
  // The bump path writes kTraceBumpStage1 first and passes kTraceBumpStage3. Afterwards alpha
  // blending is left on and stage 1's colour op is disabled.
  ASSERT_GE(view.m_traceCount, 1);
  EXPECT_EQ(view.m_traceCodes[0], kTraceBumpStage1);
  EXPECT_NE(std::find(view.m_traceCodes, view.m_traceCodes + view.m_traceCount, kTraceBumpStage3),
            view.m_traceCodes + view.m_traceCount);
  EXPECT_GT(h.At(32, 32).r, 0);
  DWORD v = 0;
  h.device->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
  EXPECT_EQ(v, TRUE);
  h.device->GetTextureStageState(1, D3DTSS_COLOROP, &v);
  EXPECT_EQ(v, static_cast<DWORD>(D3DTOP_DISABLE));
  // Reflection alone takes the Earth's path for the Earth's texture only.
  view.m_bumpMapping = 0;
  view.m_reflection = true;
  // Reflection applies only when the colour texture is m_bodyTextures[0]. With red there, stage 2
  // is traced; with the normal map as colour, nothing is traced.
  view.m_bodyTextures[0] = red;
  view.m_traceCount = 0;
  frame([&] { view.DrawBumpMappedSphere(normals, red, 5); });
  EXPECT_NE(std::find(view.m_traceCodes, view.m_traceCodes + view.m_traceCount, kTraceBumpStage2),
            view.m_traceCodes + view.m_traceCount);
  view.m_traceCount = 0;
  frame([&] { view.DrawBumpMappedSphere(normals, normals, 5); });
  EXPECT_EQ(view.m_traceCount, 0);
  // Cleared before the texture is released, so the view no longer points at it.
  view.m_bodyTextures[0] = nullptr;
  red->Release();
  normals->Release();
}

TEST(GeometryViewDrawers, TiledSphereDrawsOnlyWantedLoadedTiles) {
  ShellTestApplication();
  HeadlessDevice h(64, 64);
  SphereView view(h.device);
  IDirect3DTexture9* tile = SolidTexture(h.device, 0xff00ff00);
  // Visibility is indexed [row][column] and textures column + row·16. Only tile (row 2, column 3)
  // is both wanted and loaded.
  view.m_tileVisibleLevel0[2][3] = 1;
  view.m_tileTexturesLevel0[3 + 2 * 16] = tile;  // wanted and loaded
  view.m_tileVisibleLevel0[4][5] = 1;           // wanted, not loaded
  view.m_tileTexturesLevel0[1 + 1 * 16] = tile;  // loaded, not wanted
  h.device->BeginScene();
  LookAtSphere(h.device);
  const uint64_t before = h.device->GetDrawCallCountForLayer();
  D3DXMATRIX world;
  D3DXMatrixIdentity(&world);
  view.DrawTiledSphere(world, 4);
  h.device->EndScene();
  // Exactly one draw call: the wanted tile with no texture and the loaded tile not wanted are both
  // skipped.
  EXPECT_EQ(h.device->GetDrawCallCountForLayer() - before, 1u);
  // The tiles' clamped addressing does not outlive them.
  DWORD address = 0;
  h.device->GetSamplerState(0, D3DSAMP_ADDRESSU, &address);
  EXPECT_EQ(address, static_cast<DWORD>(D3DTADDRESS_WRAP));
  h.device->GetSamplerState(0, D3DSAMP_ADDRESSV, &address);
  EXPECT_EQ(address, static_cast<DWORD>(D3DTADDRESS_WRAP));
  view.m_tileTexturesLevel0[3 + 2 * 16] = view.m_tileTexturesLevel0[1 + 1 * 16] = nullptr;
  tile->Release();
}

TEST(Geometry, AtmosphereHaloDrawsOneBandUnlessItsWidthIsZero) {
  HeadlessDevice h(64, 64);
  h.device->BeginScene();
  LookAtSphere(h.device);
  const D3DXVECTOR3 centre(0, 0, 3), sun(0, 100, 0);
  const D3DXCOLOR inner(0.5f, 0.6f, 1.0f, 1.0f), outer(0.2f, 0.3f, 0.9f, 1.0f);
  uint64_t before = h.device->GetDrawCallCountForLayer();
  // A width of 0 makes no draw. Both counts start from the same value, so the final count of 1 is
  // the second call's single band.
  DrawAtmosphereHalo(h.device, centre, 1.0f, 0.3f, 0.0f, sun, inner, outer, true);
  EXPECT_EQ(h.device->GetDrawCallCountForLayer() - before, 0u);
  DrawAtmosphereHalo(h.device, centre, 1.0f, 0.3f, 0.1f, sun, inner, outer, true);
  h.device->EndScene();
  EXPECT_EQ(h.device->GetDrawCallCountForLayer() - before, 1u);
}
