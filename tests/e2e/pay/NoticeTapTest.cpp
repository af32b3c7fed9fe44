// A notice is read, not answered: on the booking's cashier, in the launched
// application against the demo world and the wallet gateway stand-in, the
// refusal of an Alipay payment the application has no id for stays on screen,
// and a click on "余额支付" during it, through the desktop's input router,
// chooses the balance; the next click on "确认支付" opens the pay-password step.
#include <QImage>

#include "kit/render/InputRouter.h"
#include "kit/render/Renderer.h"
#include "kit/services/AlipaySDK.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/Window.h"
#include "tests/e2e/pay/PayWalkStage.h"

namespace e2e {
namespace {

class NoticeTapTest : public PayWalkStage {
 protected:
  // The cashier's channel row whose name holds text.
  static std::shared_ptr<kit::ui::Button> row(wallet::ChoosePayModeViewController& cashier, const std::string& text) {
    for (auto& button : cashier.rowButtons)
      for (const auto& sub : button->subviews())
        if (auto* label = dynamic_cast<kit::ui::Label*>(sub.get()); label && label->text().find(text) != std::string::npos)
          return button;
    return nullptr;
  }
  static kit::ui::Point middle(kit::ui::View& v) { return v.convertPointTo(v.bounds().center(), nullptr); }
  // The notice showing on the cashier's view with that text, if any.
  static std::shared_ptr<kit::ui::ProgressOverlay> notice(wallet::ChoosePayModeViewController& cashier,
                                                           const std::string& text) {
    for (const auto& o : kit::ui::ProgressOverlay::overlaysOn(cashier.view().get()))
      if (o->labelText == text) return o;
    return nullptr;
  }
};

TEST_F(NoticeTapTest, AClickOnTheBalanceDuringTheAlipayRefusalChoosesItAndPays) {
  ASSERT_NO_FATAL_FAILURE(launchWithWallet());
  ASSERT_NO_FATAL_FAILURE(bookToTheConfirmation());
  auto* cashier = toTheCashier();
  ASSERT_TRUE(cashier) << tree();
  // The demo's settings give no Alipay id: its payments are refused at once.
  kit::services::AlipaySDK::defaultService().registeredAppId.clear();
  kit::ui::Window* window = delegate->window.get();
  kit::render::InputRouter router(window);
  auto click = [&](kit::ui::Point p) {
    router.pointerDown(p);
    router.pointerUp(p);
    driver.runPending();
  };
  auto alipay = row(*cashier, "支付宝支付"), balance = row(*cashier, "余额支付");
  ASSERT_TRUE(alipay && balance) << tree();
  click(middle(*alipay));
  ASSERT_NE(cashier->buttonTag, 0) << "Alipay chosen";
  click(middle(*cashier->sureButton));
  const std::string& refusal = wallet::ChoosePayModeViewController::kAlipayNotConfiguredText;
  ASSERT_TRUE(notice(*cashier, refusal)) << tree();

  // Half a second later the notice is drawn over the cashier, and the balance
  // row is clicked through it.
  clock.advance(std::chrono::milliseconds(500));
  driver.runPending();
  ASSERT_TRUE(notice(*cashier, refusal)) << "the notice is still up";
  const QImage shot = kit::render::Renderer::render(*window, 1, Qt::black);
  const kit::ui::Point centre = middle(*window);
  double lightness = 0;
  int n = 0;
  for (int y = static_cast<int>(centre.y) - 10; y < static_cast<int>(centre.y) + 10; ++y)
    for (int x = static_cast<int>(centre.x) - 30; x < static_cast<int>(centre.x) + 30; ++x, ++n)
      lightness += shot.pixelColor(x, y).lightness();
  EXPECT_LT(lightness / n, 128) << "the notice's dark bezel is drawn in the middle of the white cashier";
  click(middle(*balance));
  EXPECT_EQ(cashier->buttonTag, 0) << "the click reached the balance row under the notice\n" << tree();
  EXPECT_TRUE(notice(*cashier, refusal)) << "the notice keeps its time";

  click(middle(*cashier->sureButton));
  EXPECT_TRUE(waitFor([&] { return top<wallet::PayViewController>() != nullptr; }, "the pay-password step"));
}

}  // namespace
}  // namespace e2e
