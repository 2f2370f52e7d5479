// The particle effect: 24 additive sprites that grow, fade and are reborn inside a spinning
// cloud, the scene around them, and the frame clock that drives their motion.
//
// All arithmetic runs at double precision and rounds to float only where a float is stored;
// the promotions are written out because on x86-64 a float expression is evaluated in float.
#pragma once

#include <cstdint>

// Particle field.
constexpr int kParticleCount = 24;

extern float particleSize[kParticleCount];
extern float particleMaxSize[kParticleCount];
extern float particleAngle[kParticleCount];
extern float particleGrowth[kParticleCount];
extern float particleRed[kParticleCount];
extern float particleGreen[kParticleCount];
extern float particleBlue[kParticleCount];

// The effect's random source: a fixed-seed linear congruential generator, never reseeded.
extern uint32_t g_randomState;

int NextRandom();
double Frand(float scale);
void RespawnParticle(int index);
void DrawParticle(int index);

// Effect scene.
extern float g_spinX;
extern float g_spinY;
extern float g_spinZ;

// The client size the scene is set up for; written by the window's size handler, the one
// writer, before InitEffect runs.
extern int g_width;
extern int g_height;

bool InitEffect();
void RenderFrame();

// Frame clock.
extern int64_t g_counterFrequency;
extern int64_t g_startCount;
extern int64_t g_currentCount;
extern float g_time;
extern float g_frameDelta;

void StartFrameClock();
void AdvanceFrameClock();
