// The capability rules from the driver's strings, and the profile a
// configuration asks for. No GL needed: the strings are given.
#include <gtest/gtest.h>

#include <climits>

#include "framework/core/test/file.fixtures.h"
#include "framework/framework/opengl/device.caps.h"
#include "framework/framework/opengl/opengl.h"

using opengl::DeviceCaps;

namespace {

// Feeds driver strings straight into InitFrom and checks the fields it derives: the extension
// list, the buffer, stencil and compression flags, and the highest rendering profile.
// SplitExtensions and RequestedProfile are free functions tested directly on strings. The log test
// turns on capture before InitFrom runs, because the driver line and the capability summary are
// logged while the strings are being read.
TEST(DeviceCapsTest, ExtensionsSplitOnRunsOfBlanksAndMatchWhole) {
  EXPECT_EQ(opengl::SplitExtensions("  GL_A   GL_B GL_C  "), (qm::vector<qm::string>{"GL_A", "GL_B", "GL_C"}));
  EXPECT_TRUE(opengl::SplitExtensions("").empty());
  DeviceCaps caps;
  caps.InitFrom("v", "r", "1", "GL_EXT_texture_compression_dxt1  GL_OES_texture_npot");
  EXPECT_TRUE(caps.ExtensionSupported("GL_OES_texture_npot"));
  EXPECT_FALSE(caps.ExtensionSupported("GL_OES_texture"));  // no prefix match
  EXPECT_FALSE(caps.ExtensionSupported("gl_oes_texture_npot"));
  EXPECT_FALSE(caps.m_s3tc);  // dxt1 is not the s3tc name
}

// Profile 3 appears only in rows where the program extensions, vertex buffers and stencil are all
// present. A Radeon loses vbo and an Intel part loses stencil, and either loss leaves the profile
// at 1 despite the same extension list. Intel is recognised in the vendor or in the renderer
// string.
TEST(DeviceCapsTest, VendorAndExtensionRules) {
  const char* programs = "GL_ARB_vertex_program GL_ARB_fragment_program GL_EXT_texture_compression_s3tc";
  const struct {
    const char *vendor, *renderer, *extensions;
    bool vbo, stencil;
    uint32_t max_profile;
  } cases[] = {
      {"Mesa/X.org", "llvmpipe (LLVM 15.0.6, 256 bits)", "GL_EXT_texture_compression_dxt1", true, true, 1},
      {"Big GPU", "Fast", programs, true, true, 3},
      {"ATI Technologies Inc.", "Radeon", programs, false, true, 1},
      {"Advanced Micro Devices [AMD/ATI]", "Radeon", programs, false, true, 1},
      {"NVIDIA CORPORATION", "GeForce", programs, true, true, 3},  // "ATI" inside a word is not ATI
      {"Intel Open Source Technology Center", "Mesa DRI", programs, true, false, 1},
      {"Big GPU", "Intel(R) HD", programs, true, false, 1},
  };
  for (const auto& c : cases) {
    DeviceCaps caps;
    caps.InitFrom(c.vendor, c.renderer, "OpenGL ES-CM 1.1", c.extensions);
    EXPECT_EQ(caps.m_vertex_buffer_object, c.vbo) << c.vendor;
    EXPECT_EQ(caps.m_stencil, c.stencil) << c.vendor;
    EXPECT_EQ(caps.m_max_profile, c.max_profile) << c.vendor;
    EXPECT_TRUE(caps.m_multitexture && caps.m_texture_env_combine);
  }
}

TEST(DeviceCapsTest, MissingStringsAndTheLogLines) {
  filetest::CaptureLog();
  DeviceCaps caps;
  // Null stands for a driver that returned no string: each field gets its fallback text, and the
  // extension list stays empty.
  caps.InitFrom(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(caps.m_vendor, "dunno");
  EXPECT_EQ(caps.m_renderer, "elephino");
  EXPECT_EQ(caps.m_version, "1.1.0");
  EXPECT_TRUE(caps.m_extensions.empty());
  EXPECT_TRUE(filetest::LoggedContaining("OpenGL driver: dunno elephino 1.1.0"));
  // The whole line, with its line feed: the next line must not be glued to it.
  const std::string warning =
      "GL_EXT_texture_compression_s3tc and GL_IMG_texture_compression_pvrtc not supported. Quillmoor iPhone Basic "
      "won't use texture compression.\n";
  bool whole = false;
  // The flag accumulates over the captured lines, so the warning may come anywhere among them but
  // must equal one whole message.
  for (const auto& line : filetest::Logged()) whole = whole || line.msg == warning;
  EXPECT_TRUE(whole) << warning;
  EXPECT_TRUE(filetest::LoggedContaining("Stencil supported: yes"));
  EXPECT_TRUE(filetest::LoggedContaining("Maximum rendering profile supported: 1"));
  for (const auto& line : filetest::Logged()) EXPECT_EQ(line.src, "opengl");
}

// The text is read as a floating-point number and its fraction dropped, so "2.7" gives 2. Negative
// or unreadable text gives 0, and a value too large for 32 bits, such as "1e30", stops at
// UINT_MAX.
TEST(DeviceCapsTest, RequestedProfileTruncatesAndClampsAtZero) {
  const std::pair<const char*, uint32_t> cases[] = {
      {"0", 0}, {"2.7", 2}, {"-1", 0}, {"3.0", 3}, {"abc", 0}, {"1e30", UINT_MAX},
  };
  for (const auto& c : cases) EXPECT_EQ(opengl::RequestedProfile(c.first), c.second) << c.first;
}

}  // namespace
