// The effect scene: one-time OpenGL set-up, and one frame of the spinning cloud.
#include <GL/gl.h>
#include <GL/glu.h>

#include "effect/effect.h"
#include "texture/texture.h"

float g_spinX;
float g_spinY;
float g_spinZ;

namespace {

constexpr double kFieldOfView = 55.0;
constexpr double kNearPlane = 1.0;
constexpr double kFarPlane = 20.0;
constexpr float kCameraDistance = 3.0f;
constexpr double kSpinRateX = 5.0;
constexpr double kSpinRateY = 10.0;
constexpr double kSpinRateZ = 7.0;
constexpr double kSpinWrap = 360.0;
constexpr char kSpriteFile[] = "smoke.jpg";

void SeedParticles() {
  // Each seeded size lies above every final size, so the first frame draws every particle
  // black and gives all of them a new life.
  for (int index = 0; index < kParticleCount; ++index) {
    RespawnParticle(index);
    particleSize[index] = static_cast<float>(Frand(1.0f) + 3.0);
  }
}

// Advances one spin angle; the wrap test looks at the unrounded sum, the subtraction at the
// stored float. An angle of exactly 360 stays.
void AdvanceSpin(float& angle, double rate) {
  const double sum = static_cast<double>(angle) + rate * static_cast<double>(g_frameDelta);
  angle = static_cast<float>(sum);
  if (sum > kSpinWrap) {
    angle = static_cast<float>(static_cast<double>(angle) - kSpinWrap);
  }
}

}  // namespace

bool InitEffect() {
  glViewport(0, 0, g_width, g_height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // A client height of 0 (a window shown minimised) is taken as 1, as the viewport does.
  const int aspectHeight = g_height == 0 ? 1 : g_height;
  gluPerspective(kFieldOfView, static_cast<double>(g_width) / static_cast<double>(aspectHeight),
                 kNearPlane, kFarPlane);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(0.0f, 0.0f, -kCameraDistance);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);

  SeedParticles();

  // A sprite that cannot be decoded leaves the built-in checkerboard; set-up goes on.
  g_texture.LoadJpeg(kSpriteFile, false);
  g_texture.Bind();

  // The state every frame relies on: texturing on, additive blending; depth test, culling and
  // lighting stay off and the texture environment stays at modulate.
  glEnable(GL_TEXTURE_2D);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glEnable(GL_BLEND);
  return true;
}

void RenderFrame() {
  glClear(GL_COLOR_BUFFER_BIT);
  glPushMatrix();
  glRotatef(g_spinX, 1.0f, 0.0f, 0.0f);
  glRotatef(g_spinY, 0.0f, 1.0f, 0.0f);
  glRotatef(g_spinZ, 0.0f, 0.0f, 1.0f);
  AdvanceSpin(g_spinX, kSpinRateX);
  AdvanceSpin(g_spinY, kSpinRateY);
  AdvanceSpin(g_spinZ, kSpinRateZ);
  for (int index = 0; index < kParticleCount; ++index) {
    DrawParticle(index);
  }
  glPopMatrix();
}
