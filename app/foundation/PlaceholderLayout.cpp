/*
 * Stacks the picture, the two lines and the button down the screen, each placed from the bottom
 * edge of the one before, so a change to the picture moves all that follows.
 */
#include "app/foundation/PlaceholderLayout.h"

#include "kit/ui/Screen.h"

namespace app {
namespace {
constexpr double kDesignWidth = 750;
constexpr double kDesignHeight = 1334;
constexpr double kPictureTop = 200;
constexpr double kPictureSide = 260;
constexpr double kTextGap = 25;
constexpr double kLineHeight = 20;
constexpr double kButtonGapAndHeight = 80;
constexpr double kButtonInset = 64;
}  // namespace

PlaceholderLayout PlaceholderLayout::forScreen() { return forScreenSize(kit::ui::Screen::main().size()); }

PlaceholderLayout PlaceholderLayout::forScreenSize(kit::ui::Size screen) {
  const double W = screen.width, H = screen.height;
  // On 320 x 480 the picture is about 110.9 wide and 110.7 high; taken from 480 its height would
  // be only about 93.6.
  const double Hb = H == 480 ? 568 : H;  // the height basis of sizes and gaps
  PlaceholderLayout l;
  const double pw = W / kDesignWidth * kPictureSide;
  l.picture = kit::ui::Rect((W - pw) / 2, H / kDesignHeight * kPictureTop, pw, Hb / kDesignHeight * kPictureSide);
  l.firstLine = kit::ui::Rect(0, l.picture.maxY() + kTextGap, W, kLineHeight);
  l.secondLine = kit::ui::Rect(0, l.firstLine.maxY(), W, kLineHeight);
  // One value serves as both the gap above the button and its height.
  const double bh = Hb / kDesignHeight * kButtonGapAndHeight;
  l.button = kit::ui::Rect(kButtonInset, l.secondLine.maxY() + bh, W - 2 * kButtonInset, bh);
  return l;
}

}  // namespace app
