// Reading back a texture: plain OpenGL, the same whichever way the context was made (EGL here,
// WGL in the tests built for Windows).
#include "offscreen_gl.h"

#include <cstddef>

std::vector<uint8_t> ReadTextureImage(GLenum format, int* width, int* height) {
  GLint w = 0;
  GLint h = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
  *width = w;
  *height = h;
  const int channels = format == GL_RGB ? 3 : format == GL_RGBA ? 4 : 1;
  std::vector<uint8_t> texels(static_cast<size_t>(w) * h * channels);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  if (!texels.empty()) {
    glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, texels.data());
  }
  return texels;
}
