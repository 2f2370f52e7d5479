// Decode and sprite-load timings for the JPEG layer, beside libjpeg-turbo used directly:
//
//   ijl_decode/NAME      the program's decode path without GL: ijlInit, the parameter read, a
//                        buffer of the image's size and the whole-image read as RGB
//   ijl_params/NAME      the parameter read alone, which opens the file and parses the header
//                        a first time
//   libjpeg_decode/NAME  libjpeg-turbo's own loop at its default settings, as djpeg runs it,
//                        into the same kind of buffer
//   texture_load/sprite  Texture::LoadJpeg as the program calls it (decode, gluBuild2DMipmaps),
//                        finished on a real Mesa context
//   mipmaps/sprite       gluBuild2DMipmaps alone on the decoded sprite, the upload's share
//
//   jpeg_bench [benchmark flags] LARGE.jpg SPRITE.jpg
#include <GL/gl.h>
#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

#include "offscreen_gl.h"
#include "platform/jpeg/ijl.h"
#include "texture/texture.h"

namespace {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
};

// The program's decode, as Texture::LoadJpeg does it for a colour sprite.
int IjlDecode(const char* path, Image* image) {
  JPEG_CORE_PROPERTIES jpeg = {};
  int status = ijlInit(&jpeg);
  if (status != IJL_OK) {
    return status;
  }
  jpeg.JPGFile = path;
  status = ijlRead(&jpeg, IJL_JFILE_READPARAMS);
  if (status == IJL_OK) {
    image->width = jpeg.JPGWidth;
    image->height = jpeg.JPGHeight;
    image->rgb.resize(static_cast<size_t>(image->width) * image->height * 3);
    jpeg.DIBBytes = image->rgb.data();
    jpeg.DIBWidth = image->width;
    jpeg.DIBHeight = image->height;
    jpeg.DIBChannels = 3;
    jpeg.DIBColor = IJL_RGB;
    status = ijlRead(&jpeg, IJL_JFILE_READWHOLEIMAGE);
  }
  ijlFree(&jpeg);
  return status;
}

// libjpeg-turbo with nothing around it: default decompression settings (the islow DCT, fancy
// upsampling), one row per call as djpeg's PPM writer asks for them.
bool LibjpegDecode(const char* path, Image* image) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    return false;
  }
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  image->width = static_cast<int>(cinfo.output_width);
  image->height = static_cast<int>(cinfo.output_height);
  const size_t stride = static_cast<size_t>(image->width) * 3;
  image->rgb.resize(stride * image->height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = image->rgb.data() + cinfo.output_scanline * stride;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(file);
  return true;
}

void SetThroughput(benchmark::State& state, const Image& image) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(image.rgb.size()));
  state.SetLabel(std::to_string(image.width) + "x" + std::to_string(image.height));
}

void BM_IjlDecode(benchmark::State& state, std::string path) {
  Image image;
  for (auto _ : state) {
    const int status = IjlDecode(path.c_str(), &image);
    if (status != IJL_OK) {
      state.SkipWithError(("ijlRead failed with " + std::to_string(status)).c_str());
      return;
    }
    benchmark::DoNotOptimize(image.rgb.data());
  }
  SetThroughput(state, image);
}

void BM_IjlParams(benchmark::State& state, std::string path) {
  for (auto _ : state) {
    JPEG_CORE_PROPERTIES jpeg = {};
    ijlInit(&jpeg);
    jpeg.JPGFile = path.c_str();
    const int status = ijlRead(&jpeg, IJL_JFILE_READPARAMS);
    ijlFree(&jpeg);
    if (status != IJL_OK) {
      state.SkipWithError(("ijlRead failed with " + std::to_string(status)).c_str());
      return;
    }
    benchmark::DoNotOptimize(jpeg.JPGWidth);
  }
}

void BM_LibjpegDecode(benchmark::State& state, std::string path) {
  Image image;
  for (auto _ : state) {
    if (!LibjpegDecode(path.c_str(), &image)) {
      state.SkipWithError("cannot open the file");
      return;
    }
    benchmark::DoNotOptimize(image.rgb.data());
  }
  SetThroughput(state, image);
}

void BM_TextureLoad(benchmark::State& state, std::string path, OffscreenGl* gl) {
  if (!gl->ok()) {
    state.SkipWithError("no offscreen GL context");
    return;
  }
  gl->MakeCurrent();
  for (auto _ : state) {
    Texture texture;
    if (!texture.LoadJpeg(path.c_str(), false)) {
      state.SkipWithError("the sprite did not load");
      return;
    }
    // Mesa may defer the upload; the load is done when the texture is.
    glFinish();
  }
}

void BM_Mipmaps(benchmark::State& state, std::string path, OffscreenGl* gl) {
  Image image;
  if (!gl->ok() || IjlDecode(path.c_str(), &image) != IJL_OK) {
    state.SkipWithError("no offscreen GL context, or the sprite does not decode");
    return;
  }
  gl->MakeCurrent();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (auto _ : state) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    gluBuild2DMipmaps(GL_TEXTURE_2D, 3, image.width, image.height, GL_RGB, GL_UNSIGNED_BYTE,
                      image.rgb.data());
    glFinish();
    glDeleteTextures(1, &name);
  }
  SetThroughput(state, image);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s [benchmark flags] LARGE.jpg SPRITE.jpg\n", argv[0]);
    return 2;
  }
  const std::string large = argv[1];
  const std::string sprite = argv[2];
  OffscreenGl gl(64, 64);

  benchmark::RegisterBenchmark("ijl_decode/large", BM_IjlDecode, large)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("libjpeg_decode/large", BM_LibjpegDecode, large)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ijl_decode/sprite", BM_IjlDecode, sprite)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("ijl_params/sprite", BM_IjlParams, sprite)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("libjpeg_decode/sprite", BM_LibjpegDecode, sprite)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("texture_load/sprite", BM_TextureLoad, sprite, &gl)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("mipmaps/sprite", BM_Mipmaps, sprite, &gl)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
