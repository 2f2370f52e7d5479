// The sprite texture: the one texture object, its JPEG load into mipmaps through the JPEG
// layer, the 2 by 2 checkerboard that stands in for an image that cannot be decoded, and the
// program's instance, g_texture.
#include "texture/texture.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdlib>
#include <cstring>

#include "platform/jpeg/ijl.h"

Texture g_texture;

namespace {

// The fallback image: rows 0,255 and 255,0 of one grey channel.
const unsigned char kCheckerboard[4] = {0, 255, 255, 0};

// Uploads a tightly packed image with every mipmap level, at a row alignment of one byte.
void BuildMipmaps(GLint components, int width, int height, GLenum format,
                  const unsigned char* pixels) {
  GLint savedAlignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &savedAlignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gluBuild2DMipmaps(GL_TEXTURE_2D, components, width, height, format, GL_UNSIGNED_BYTE, pixels);
  glPixelStorei(GL_UNPACK_ALIGNMENT, savedAlignment);
}

// Decodes the whole image into a new buffer of width x height x channels bytes and uploads
// it. Returns the decoder's status; the buffer is given back before returning.
int DecodeAndUpload(JPEG_CORE_PROPERTIES& jpeg, int width, int height, bool asAlpha) {
  const int channels = asAlpha ? 1 : 3;
  // The decoder has capped the size, so this product cannot overflow; check all the same.
  const size_t bytes =
      static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(channels);
  if (width <= 0 || height <= 0 ||
      bytes / static_cast<size_t>(channels) / static_cast<size_t>(width) !=
          static_cast<size_t>(height)) {
    return IJL_TOO_LARGE;
  }
  unsigned char* pixels = static_cast<unsigned char*>(std::malloc(bytes));
  if (pixels == nullptr) {
    return IJL_TOO_LARGE;
  }
  jpeg.DIBBytes = pixels;
  jpeg.DIBColor = asAlpha ? IJL_G : IJL_RGB;
  jpeg.DIBHeight = height;
  jpeg.DIBWidth = width;
  jpeg.DIBChannels = channels;
  const int status = ijlRead(&jpeg, IJL_JFILE_READWHOLEIMAGE);
  if (status == IJL_OK) {
    if (asAlpha) {
      BuildMipmaps(GL_ALPHA, width, height, GL_ALPHA, pixels);
    } else {
      BuildMipmaps(3, width, height, GL_RGB, pixels);
    }
  }
  std::free(pixels);
  jpeg.DIBBytes = nullptr;
  return status;
}

}  // namespace

Texture::Texture() {
  textureId = 0;
}

Texture::~Texture() {
  Release();
}

bool Texture::Create(const char* name) {
  Release();
  // Bounded copy: a longer name is cut rather than overrunning the field.
  std::strncpy(fileName, name, sizeof fileName - 1);
  fileName[sizeof fileName - 1] = '\0';
  GLuint generated = 0;
  glGenTextures(1, &generated);
  textureId = generated + 1;
  glBindTexture(GL_TEXTURE_2D, textureId - 1);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLfloat>(GL_REPEAT));
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLfloat>(GL_REPEAT));
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLfloat>(GL_LINEAR));
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                  static_cast<GLfloat>(GL_LINEAR_MIPMAP_NEAREST));
  return true;
}

void Texture::Release() {
  if (textureId == 0) {
    return;
  }
  // With no context current (at process exit) the call goes to the GL dispatcher's no-op.
  textureId -= 1;
  glDeleteTextures(1, &textureId);
  textureId = 0;
}

void Texture::Bind() {
  glBindTexture(GL_TEXTURE_2D, textureId - 1);
}

bool Texture::LoadJpeg(const char* name, bool asAlpha) {
  Create(name);
  JPEG_CORE_PROPERTIES jpeg;
  std::memset(&jpeg, 0, sizeof jpeg);
  if (ijlInit(&jpeg) != IJL_OK) {
    // The texture keeps its name, bound and without an image.
    return false;
  }
  jpeg.JPGFile = name;
  int status = ijlRead(&jpeg, IJL_JFILE_READPARAMS);
  if (status == IJL_OK) {
    width = jpeg.JPGWidth;
    height = jpeg.JPGHeight;
    status = DecodeAndUpload(jpeg, width, height, asAlpha);
  }
  ijlFree(&jpeg);
  if (status != IJL_OK) {
    width = 2;
    height = 2;
    BuildMipmaps(1, 2, 2, GL_LUMINANCE, kCheckerboard);
  }
  return status == IJL_OK;
}
