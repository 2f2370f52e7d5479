// The effect's own frame, offscreen: RenderFrame on a real Mesa context (EGL, no window, no
// swap), timed to glFinish, with the fragments it shades counted by an occlusion query. Beside
// the on-screen frame rate this shows how much of a frame is the effect's drawing and how much
// is presenting it, and how many times over each pixel is filled.
//
//   frame_bench [benchmark flags] ASSETS_DIR
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>

#include "effect/effect.h"
#include "offscreen_gl.h"

namespace {

// Frame deltas as the program sees them at about 400 frames a second.
constexpr float kFrameDelta = 1.0f / 400.0f;

void BM_RenderFrame(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  OffscreenGl gl(width, height);
  if (!gl.ok()) {
    state.SkipWithError("no offscreen GL context");
    return;
  }
  g_width = width;
  g_height = height;
  g_frameDelta = kFrameDelta;
  InitEffect();
  // Past the first frames, where every sprite starts over.
  for (int i = 0; i < 400; ++i) {
    RenderFrame();
  }
  // The fragments of the next 400 frames, counted apart from the timing: with a query active,
  // llvmpipe's fragment code counts too, which slows it.
  GLuint query = 0;
  glGenQueries(1, &query);
  constexpr int kCountedFrames = 400;
  double fragments = 0;
  for (int i = 0; i < kCountedFrames; ++i) {
    glBeginQuery(GL_SAMPLES_PASSED, query);
    RenderFrame();
    glEndQuery(GL_SAMPLES_PASSED);
    GLuint64 passed = 0;
    glGetQueryObjectui64v(query, GL_QUERY_RESULT, &passed);
    fragments += static_cast<double>(passed);
  }
  glDeleteQueries(1, &query);
  for (auto _ : state) {
    RenderFrame();
    // The time is the drawing's, not only the commands'.
    glFinish();
  }
  state.counters["fragments"] = fragments / kCountedFrames;
  state.counters["overdraw"] = fragments / kCountedFrames / (static_cast<double>(width) * height);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The scene loads its sprite from the current folder, as the program does.
  if (argc != 2 || chdir(argv[1]) != 0) {
    std::fprintf(stderr, "usage: %s [benchmark flags] ASSETS_DIR\n", argv[0]);
    return 2;
  }
  benchmark::RegisterBenchmark("render_frame", BM_RenderFrame)
      ->Args({640, 480})
      ->Args({320, 240})
      ->Unit(benchmark::kMicrosecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
