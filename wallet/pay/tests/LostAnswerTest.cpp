// A money-moving answer lost on the way (the gateway stand-in did the work and
// dropped the connection): a confirmation that asks something else (another
// password) is another request with an id of its own: it is never answered
// with the first one's reply.
#include <gtest/gtest.h>

#include "wallet/core/GatewayServices.h"
#include "wallet/pay/tests/PayTestSupport.h"

namespace wallet {
namespace {

using testing::DemoMember;

class LostAnswerTest : public testing::PayTest {
 protected:
  int64_t availableCents() { return gateway.member(DemoMember::kMemberId)["accounts"][0]["cents"].intOr(-1); }

  // The request ids the gateway received for a service, in order.
  std::vector<std::string> requestIds(const std::string& service) {
    std::vector<std::string> out;
    for (const auto& entry : gateway.requests(service)) {
      const auto body = kit::Value::parseJson(entry["body"].textOr("")).valueOr(kit::Value());
      out.push_back(body["requestId"].textOr(""));
    }
    return out;
  }
  // Every answer of the service lost from now on, until forgiven.
  void loseAnswers(const std::string& service) { gateway.rule(service, "drop"); }
  void forgive() { gateway.control(kit::Value::object({{"rules", kit::Value::array()}})); }

  // The withdrawal's confirmation for an amount, from the facade's flow.
  BalanceWithDrawViewController* withdrawalConfirmation(const std::string& amount) {
    if (!startFlow(QvoPaySDK::kWithDraw)) return nullptr;
    auto* entry = waitTop<WithDrawViewController>();
    if (!entry || !waitFor([&] { return entry->nextButton != nullptr; })) return nullptr;
    driver.type(entry->priceTextField.get(), amount);
    driver.tap(entry->nextButton);
    return waitTop<BalanceWithDrawViewController>();
  }
};

// A withdrawal refused for a wrong password whose answer was lost, then the
// right password: another confirmation, another id; it is done, not answered
// with the first one's refusal, and the money moves once.
TEST_F(LostAnswerTest, AnotherPasswordAfterALostAnswerIsAnotherRequest) {
  ASSERT_TRUE(initialise());
  auto* confirm = withdrawalConfirmation("200");
  ASSERT_TRUE(confirm) << tree();
  const int64_t before = availableCents();
  typeBox(*confirm->passwordTextView, "000000");
  loseAnswers(service::kWithdraw);
  driver.tap(confirm->sureButton);
  ASSERT_TRUE(waitToast(confirm->view().get(), gateway::kTransportFailedText)) << tree();
  forgive();
  driver.advance(4);
  driver.clearText(confirm->passwordTextView->textField().get());
  typeBox(*confirm->passwordTextView, DemoMember::kPayPassword);
  driver.tap(confirm->sureButton);
  auto* page = waitTop<PayResultViewController>();
  ASSERT_TRUE(page) << tree() << ::testing::PrintToString(toastsOn(confirm->view().get()));
  const auto ids = requestIds(service::kWithdraw);
  ASSERT_GE(ids.size(), 2u);
  EXPECT_NE(ids.front(), ids.back()) << "another password, another request id";
  EXPECT_EQ(availableCents(), before - 20000);
}

}  // namespace
}  // namespace wallet
