// A real Mesa OpenGL context without a window: EGL on the surfaceless platform, a pbuffer of
// the given size and the desktop GL compatibility profile, so fixed-function GL 1.1 works.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <vector>

class OffscreenGl {
 public:
  OffscreenGl(int width = 640, int height = 480);
  ~OffscreenGl();
  OffscreenGl(const OffscreenGl&) = delete;
  OffscreenGl& operator=(const OffscreenGl&) = delete;

  bool ok() const { return ok_; }
  int width() const { return width_; }
  int height() const { return height_; }
  void MakeCurrent();
  // Leaves no context current on this thread.
  static void ReleaseCurrent();
  // RGBA pixels of the colour buffer, bottom row first.
  std::vector<uint8_t> ReadPixels() const;

 private:
  bool ok_ = false;
  int width_;
  int height_;
  void* display_ = nullptr;
  void* surface_ = nullptr;
  void* context_ = nullptr;
};

// Reads back level 0 of the bound 2D texture in the given format.
std::vector<uint8_t> ReadTextureImage(GLenum format, int* width, int* height);
