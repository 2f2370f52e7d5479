// The hostile files through Texture::LoadJpeg on a real Mesa context: each ends either in its
// decoded image or in the 2 x 2 checkerboard, and never ends the process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "hostile_files.h"
#include "jpeg_fixtures.h"
#include "offscreen_gl.h"
#include "platform/jpeg/ijl.h"
#include "texture/texture.h"

namespace {

using jpeg_fixtures::HostileCase;
using jpeg_fixtures::TempDir;

constexpr int kTolerance = 8;

// The side gluBuild2DMipmaps scales an image to: the nearer power of two, halfway rounding up.
int NearestPowerOfTwo(int side) {
  int below = 1;
  while (below * 2 <= side) {
    below *= 2;
  }
  return (side - below) * 2 >= below ? below * 2 : below;
}

class TextureHostile : public testing::TestWithParam<HostileCase> {
 protected:
  void SetUp() override { ASSERT_TRUE(gl_.ok()); }
  OffscreenGl gl_;
};

void ExpectCheckerboard(const Texture& texture, bool loaded) {
  EXPECT_FALSE(loaded);
  EXPECT_EQ(texture.width, 2);
  EXPECT_EQ(texture.height, 2);
  int width = 0;
  int height = 0;
  const std::vector<uint8_t> texels = ReadTextureImage(GL_LUMINANCE, &width, &height);
  EXPECT_EQ(width, 2);
  EXPECT_EQ(height, 2);
  EXPECT_EQ(texels, (std::vector<uint8_t>{0, 255, 255, 0}));
}

// Level 0 has the image's size after power-of-two scaling, and since the fixtures are flat,
// every texel has the fixture's colour.
void ExpectImage(const Texture& texture, bool loaded, const HostileCase& hostile, bool asAlpha) {
  EXPECT_TRUE(loaded);
  EXPECT_EQ(texture.width, hostile.image.width);
  EXPECT_EQ(texture.height, hostile.image.height);
  int width = 0;
  int height = 0;
  const std::vector<uint8_t> texels =
      ReadTextureImage(asAlpha ? GL_ALPHA : GL_RGB, &width, &height);
  EXPECT_EQ(width, NearestPowerOfTwo(hostile.image.width));
  EXPECT_EQ(height, NearestPowerOfTwo(hostile.image.height));
  const jpeg_fixtures::Rgb rgb = jpeg_fixtures::ExpectedRgb(hostile.image, 0, 0);
  const std::vector<int> want =
      asAlpha ? std::vector<int>{jpeg_fixtures::ExpectedGrey(hostile.image, 0, 0)}
              : std::vector<int>{rgb.red, rgb.green, rgb.blue};
  for (size_t i = 0; i < texels.size(); ++i) {
    if (std::abs(texels[i] - want[i % want.size()]) > kTolerance) {
      ADD_FAILURE() << "texel byte " << i << ": got " << int(texels[i]) << ", want "
                    << want[i % want.size()];
      return;
    }
  }
}

TEST_P(TextureHostile, EndsInTheImageOrTheCheckerboard) {
  const HostileCase& hostile = GetParam();
  TempDir dir;
  const std::string path = hostile.make(dir);
  const bool decodes = hostile.paramsStatus == IJL_OK && hostile.imageStatus == IJL_OK;
  for (bool asAlpha : {false, true}) {
    SCOPED_TRACE(asAlpha ? "alpha mode" : "colour mode");
    Texture texture;
    const bool loaded = texture.LoadJpeg(path.c_str(), asAlpha);
    if (decodes) {
      ExpectImage(texture, loaded, hostile, asAlpha);
    } else {
      ExpectCheckerboard(texture, loaded);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, TextureHostile, testing::ValuesIn(jpeg_fixtures::HostileCases()),
                         [](const testing::TestParamInfo<HostileCase>& info) {
                           return info.param.name;
                         });

}  // namespace
