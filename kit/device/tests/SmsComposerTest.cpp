// The SMS composer as the user sees it: its bar button in the bar's tint, the
// body, and the bar's cancel and the send button finishing it for its delegate.
#include <gtest/gtest.h>

#include "kit/device/MessageComposer.h"
#include "kit/ui/tests/UiTestSupport.h"

namespace kit::device {
namespace {

class SmsComposerTest : public kit::ui::testing::UiTest, private MessageComposeViewControllerDelegate {
 protected:
  SmsComposerTest() { ComposeService::shared().reset(); }
  ~SmsComposerTest() override { ComposeService::shared().reset(); }

  // A composer presented over a plain screen, its bar tinted when a tint is given.
  std::shared_ptr<MessageComposeViewController> present(std::optional<kit::ui::Color> tint) {
    auto presenter = std::make_shared<kit::ui::ViewController>();
    window->setRootViewController(presenter);
    auto composer = std::make_shared<MessageComposeViewController>();
    composer->body = "分享内容";
    composer->messageComposeDelegate = static_cast<MessageComposeViewControllerDelegate*>(this);
    if (tint) composer->setNavigationBarTintColor(*tint);
    presenter->presentViewController(composer, true);
    driver.finishAnimations();
    return composer;
  }

  std::vector<MessageComposeResult> results;

 private:
  void didFinishWithResult(MessageComposeViewController*, MessageComposeResult result) override {
    results.push_back(result);
  }
};

TEST_F(SmsComposerTest, TheBarButtonTakesTheBarsTintAndTheButtonsFinishTheComposer) {
  auto plain = present(std::nullopt);
  EXPECT_EQ(plain->cancelButton->currentTitleColor(), MessageComposeViewController::kSystemTint);
  ASSERT_TRUE(driver.tapText(MessageComposeViewController::kCancelTitle)) << tree();
  EXPECT_TRUE(ComposeService::shared().outbox.empty());

  auto red = present(kit::ui::Color::redColor());
  EXPECT_NE(driver.findByText(MessageComposeViewController::kTitle), nullptr) << tree();
  EXPECT_NE(driver.findByText("分享内容"), nullptr) << tree();
  EXPECT_EQ(red->cancelButton->currentTitleColor(), kit::ui::Color::redColor());
  ASSERT_TRUE(driver.tapText(MessageComposeViewController::kSendTitle)) << tree();
  EXPECT_EQ(results, (std::vector<MessageComposeResult>{MessageComposeResult::Cancelled, MessageComposeResult::Sent}));
  ASSERT_EQ(ComposeService::shared().outbox.size(), 1u);
  EXPECT_EQ(ComposeService::shared().outbox[0].body, "分享内容");
}

}  // namespace
}  // namespace kit::device
