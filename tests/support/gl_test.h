// A GoogleTest fixture whose tests share one offscreen Mesa context of the given size, made
// current before each test.
#pragma once

#include <gtest/gtest.h>

#include "offscreen_gl.h"

template <int Width, int Height>
class OffscreenGlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { context_ = new OffscreenGl(Width, Height); }
  static void TearDownTestSuite() {
    delete context_;
    context_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(context_->ok()) << "no offscreen Mesa context";
    context_->MakeCurrent();
  }

  static inline OffscreenGl* context_ = nullptr;
};
