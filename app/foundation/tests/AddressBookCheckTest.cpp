#include <gtest/gtest.h>

#include <optional>

#include "app/foundation/Common.h"
#include "kit/device/AddressBook.h"
#include "kit/foundation/RunLoop.h"

namespace app {
namespace {

using kit::device::AddressBook;
using kit::device::AddressBookAuthorization;

class AddressBookCheckTest : public ::testing::Test {
 protected:
  void TearDown() override {
    kit::RunLoop::main().discardPending();
    AddressBook::shared().reset();
  }
  // Runs the main loop until nothing is pending (bounded in real time).
  static void settle() {
    kit::RunLoop::main().runUntil([] { return !kit::RunLoop::main().hasPendingWork(); },
                                  std::chrono::milliseconds(2000));
  }
};

TEST_F(AddressBookCheckTest, AuthorisedAnswersAtOnceOnTheCallingThread) {
  AddressBook::shared().setAuthorization(AddressBookAuthorization::Authorized);
  std::optional<bool> answer;
  Common::CheckAddressBookAuthorization([&](bool granted) { answer = granted; });
  ASSERT_TRUE(answer.has_value());  // before any turn of the main loop
  EXPECT_TRUE(*answer);
}

TEST_F(AddressBookCheckTest, UndecidedAsksAndAnswersOnTheMainQueue) {
  struct Case {
    std::optional<AddressBookAuthorization> userAnswer;
    std::optional<bool> expected;
  };
  const Case cases[] = {
      {AddressBookAuthorization::Authorized, true},
      {AddressBookAuthorization::Denied, false},
      {std::nullopt, std::nullopt},  // the system gives no answer: no callback
  };
  for (const auto& c : cases) {
    AddressBook::shared().reset();
    AddressBook::shared().answerToRequest = c.userAnswer;
    std::optional<bool> answer;
    Common::CheckAddressBookAuthorization([&](bool granted) { answer = granted; });
    EXPECT_FALSE(answer.has_value());  // not before the main queue runs
    settle();
    EXPECT_EQ(answer, c.expected);
  }
}

}  // namespace
}  // namespace app
