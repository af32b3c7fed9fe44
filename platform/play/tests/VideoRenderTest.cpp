// The video render stage.
#include <gtest/gtest.h>

#include <vector>

#include "kit/foundation/AppState.h"
#include "kit/media/VideoView.h"
#include "platform/play/playgraph.h"

namespace playsdk {
namespace {

// One view and one renderer go through all the steps, so the frame counts add up: 1, then 2, then
// 3. A refused picture returns -1 and must leave the count unchanged.
TEST(VideoRenderTest, DrawsIntoViewOnlyInForegroundAndWithinSize) {
  std::vector<uint8_t> y(64 * 64, 235), u(32 * 32, 128), v(32 * 32, 128);
  DecodeOutParam picture{y.data(), u.data(), v.data(), {64, 32, 32}, {64, 32, 32}, {64, 32, 32}, 1, 0};
  kit::media::VideoView view(16, 16);
  CVideoRender render;
  EXPECT_EQ(render.Render(&picture, 0), -1) << "no window yet";
  ASSERT_EQ(render.AddWindow(&view, 0, nullptr), 0);
  EXPECT_EQ(render.Render(&picture, 0), 0);
  EXPECT_EQ(view.frameCount(), 1u);
  // The copy shares the 64 by 64 planes and changes only the first width; 3841 is one past the
  // limit, so the size alone must cause the refusal.
  DecodeOutParam huge = picture;
  huge.nWidth[0] = 3841;
  EXPECT_EQ(render.Render(&huge, 0), -1) << "wider than 3,840 pixels";

  // setState is static, so the background state would outlast this renderer if it were not set
  // back to Active below.
  kit::AppState::setState(kit::ApplicationState::Background);
  EXPECT_EQ(render.Render(&picture, 0), -1);
  ASSERT_EQ(render.AddWindow(&view, 0, nullptr), 0);  // re-added while in the background
  kit::AppState::setState(kit::ApplicationState::Active);
  EXPECT_EQ(render.Render(&picture, 0), -1) << "no surface until the window is set again";
  ASSERT_EQ(render.AddWindow(&view, 0, nullptr), 0);
  EXPECT_EQ(render.Render(&picture, 0), 0);
  EXPECT_EQ(view.frameCount(), 2u);

  // After Close a picture for window 0 makes a fresh renderer on the kept view.
  render.Close();
  EXPECT_FALSE(render.HasRenderer(0));
  EXPECT_EQ(render.Render(&picture, 0), 0);
  EXPECT_TRUE(render.HasRenderer(0));
  // Zero here means skipped, not drawn: the count stays at the 3 reached after Close.
  EXPECT_EQ(render.Render(&picture, CVideoRender::kSecondPictureIndex), 0) << "window 16 never added: nothing";
  EXPECT_EQ(view.frameCount(), 3u);
}

TEST(VideoRenderTest, PortWithoutViewDrawsNothing) {
  std::vector<uint8_t> plane(64 * 64, 16);
  DecodeOutParam picture{plane.data(), plane.data(), plane.data(), {64, 32, 32}, {64, 32, 32}, {64, 32, 32}, 1, 0};
  CVideoRender render;
  // Adding a null view succeeds; the missing surface shows only at Render.
  EXPECT_EQ(render.AddWindow(nullptr, 0, nullptr), 0);
  EXPECT_EQ(render.Render(&picture, 0), -1);
}

}  // namespace
}  // namespace playsdk
