/*
 * Sets up a desktop OpenGL context drawing to an EGL pbuffer, so rendering needs no window system.
 * The constructor goes from display to configuration, surface and context, stopping at the first
 * failure, and ok_ is set only by the last step. The handles it stores serve MakeCurrent and the
 * destructor. ReadPixels reads whichever context is current on the calling thread, so this one
 * must be current first.
 */
#include "offscreen_gl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>

namespace {

EGLDisplay SurfacelessDisplay() {
  auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (getPlatformDisplay == nullptr) {
    return EGL_NO_DISPLAY;
  }
  return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

}  // namespace

OffscreenGl::OffscreenGl(int width, int height, int alphaBits) : width_(width), height_(height) {
  EGLDisplay display = SurfacelessDisplay();
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
    std::fprintf(stderr, "EGL: no surfaceless display\n");
    return;
  }
  // Stored only once initialised, so the destructor can take a null display_ to mean there is
  // nothing to undo.
  display_ = display;
  const EGLint configAttributes[] = {EGL_SURFACE_TYPE,
                                     EGL_PBUFFER_BIT,
                                     EGL_RENDERABLE_TYPE,
                                     EGL_OPENGL_BIT,
                                     EGL_RED_SIZE,
                                     8,
                                     EGL_GREEN_SIZE,
                                     8,
                                     EGL_BLUE_SIZE,
                                     8,
                                     EGL_ALPHA_SIZE,
                                     alphaBits,
                                     EGL_NONE};
  EGLConfig config;
  EGLint count = 0;
  // eglChooseConfig can succeed with no match, hence the count test. The API must be bound before
  // eglCreateContext, as EGL defaults to OpenGL ES.
  if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count == 0 ||
      !eglBindAPI(EGL_OPENGL_API)) {
    std::fprintf(stderr, "EGL: no pbuffer configuration for desktop GL\n");
    return;
  }
  const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
  surface_ = eglCreatePbufferSurface(display, config, surfaceAttributes);
  const EGLint contextAttributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK_KHR,
                                      EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT_KHR, EGL_NONE};
  context_ = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
  if (surface_ == EGL_NO_SURFACE || context_ == EGL_NO_CONTEXT) {
    std::fprintf(stderr, "EGL: cannot create the pbuffer or the context\n");
    return;
  }
  ok_ = eglMakeCurrent(display, surface_, surface_, context_) == EGL_TRUE;
}

OffscreenGl::~OffscreenGl() {
  if (display_ == nullptr) {
    return;
  }
  // Unbinds first, since EGL defers destroying a context or surface that is still current.
  eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (context_ != EGL_NO_CONTEXT) {
    eglDestroyContext(display_, context_);
  }
  if (surface_ != EGL_NO_SURFACE) {
    eglDestroySurface(display_, surface_);
  }
}

void OffscreenGl::MakeCurrent() {
  eglMakeCurrent(display_, surface_, surface_, context_);
}

void OffscreenGl::ReleaseCurrent() {
  // Asks EGL for the current display instead of using display_, so it releases whichever context
  // this thread holds.
  EGLDisplay display = eglGetCurrentDisplay();
  if (display != EGL_NO_DISPLAY) {
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
}

// Returns tightly packed RGBA, bottom row first: 64 by 32 gives 8192 bytes. The pack alignment
// stays at 1 afterwards.
std::vector<uint8_t> OffscreenGl::ReadPixels() const {
  std::vector<uint8_t> pixels(static_cast<size_t>(width_) * height_ * 4);
  glFinish();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}
