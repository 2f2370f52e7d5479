// The particle field: storage, the random source, rebirth, and the drawing and growth of one
// particle.
#include <GL/gl.h>

#include "effect/effect.h"

float particleSize[kParticleCount];
float particleMaxSize[kParticleCount];
float particleAngle[kParticleCount];
float particleGrowth[kParticleCount];
float particleRed[kParticleCount];
float particleGreen[kParticleCount];
float particleBlue[kParticleCount];

uint32_t g_randomState = 1;

int NextRandom() {
  // Unsigned arithmetic wraps modulo 2^32, as the generator needs.
  g_randomState = g_randomState * 214013u + 2531011u;
  return static_cast<int>((g_randomState >> 16) & 0x7FFFu);
}

double Frand(float scale) {
  return static_cast<double>(NextRandom()) * (1.0 / 32768.0) * static_cast<double>(scale);
}

void RespawnParticle(int index) {
  // The order of the draws fixes which raw number goes to which attribute.
  particleSize[index] = 0.0f;
  particleAngle[index] = static_cast<float>(Frand(360.0f));
  particleRed[index] = static_cast<float>(Frand(1.0f));
  particleGreen[index] = static_cast<float>(Frand(1.0f));
  particleBlue[index] = static_cast<float>(Frand(1.0f));
  // Formed in double and rounded once: two float steps would give another value.
  particleGrowth[index] = static_cast<float>(Frand(0.3f) + 0.5);
  particleMaxSize[index] = static_cast<float>(Frand(1.0f) + 1.0);
}

// Fades over the last unit of growth: 1 until the size is within one unit of the final size,
// then falling linearly to 0 at the final size (and below 0 for an overgrown size).
static float Brightness(float size, float maxSize) {
  if (static_cast<double>(maxSize) - 1.0 < static_cast<double>(size)) {
    return static_cast<float>(static_cast<double>(maxSize) - static_cast<double>(size));
  }
  return 1.0f;
}

static float Scaled(float colour, float brightness) {
  return static_cast<float>(static_cast<double>(colour) * static_cast<double>(brightness));
}

static void DrawSpriteQuad() {
  glBegin(GL_QUADS);
  glTexCoord2f(0.0f, 0.0f);
  glVertex3f(-1.0f, -1.0f, 0.0f);
  glTexCoord2f(1.0f, 0.0f);
  glVertex3f(1.0f, -1.0f, 0.0f);
  glTexCoord2f(1.0f, 1.0f);
  glVertex3f(1.0f, 1.0f, 0.0f);
  glTexCoord2f(0.0f, 1.0f);
  glVertex3f(-1.0f, 1.0f, 0.0f);
  glEnd();
}

void DrawParticle(int index) {
  const float size = particleSize[index];
  const float maxSize = particleMaxSize[index];
  const float growth = particleGrowth[index];
  const float angle = particleAngle[index];

  glPushMatrix();
  glScalef(size, size, size);
  const float brightness = Brightness(size, maxSize);
  glRotatef(angle, 1.0f, 0.0f, 0.0f);
  glRotatef(angle, 0.0f, 1.0f, 0.0f);
  glRotatef(angle, 0.0f, 0.0f, 1.0f);
  glColor3f(Scaled(particleRed[index], brightness), Scaled(particleGreen[index], brightness),
            Scaled(particleBlue[index], brightness));
  DrawSpriteQuad();

  // Grow after drawing; the rebirth test compares the unrounded sum.
  const double grown =
      static_cast<double>(size) + static_cast<double>(growth) * static_cast<double>(g_frameDelta);
  particleSize[index] = static_cast<float>(grown);
  if (grown > static_cast<double>(maxSize)) {
    RespawnParticle(index);
  }
  glPopMatrix();
}
