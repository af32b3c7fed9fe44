#pragma once
// A stage for the account screens: the wallet stage with every wallet screen
// installed (the payment screens as their stand-ins), flows started through
// the facade, and helpers that find the screen on top and read what the
// gateway stand-in received.
#include <gtest/gtest.h>

#include <string>

#include "kit/ui/NavigationController.h"
#include "kit/ui/TextField.h"
#include "wallet/core/CommonTool.h"
#include "wallet/core/ExchangeHandle.h"
#include "wallet/core/GatewayServices.h"
#include "kit/crypto/Crypto.h"
#include "wallet/core/QVCrypto.h"
#include "wallet/core/tests/WalletTestSupport.h"
#include "wallet/pay/PayScreens.h"

namespace wallet::testing {

class AccountTest : public WalletTest {
 protected:
  AccountTest() { installScreens(); }

  template <class T>
  T* top() {
    return dynamic_cast<T*>(navi->topViewController());
  }
  // Waits until a screen of the kind is on top (its push finished).
  template <class T>
  T* waitTop() {
    waitFor([&] { return top<T>() != nullptr; });
    driver.finishAnimations();
    return top<T>();
  }

  // Starts a flow of the facade from the host screen; true when it answered yes.
  bool startFlow(const std::string& word) {
    std::optional<bool> answer;
    state().naviController = navi;
    state().comeFromVC = host;
    sdk().QueryAccountRequest(word, [&](bool ok) { answer = ok; });
    waitFor([&] { return answer.has_value(); });
    settle();
    // Toasts of the gates cover the window for their 1.2 s; let them go.
    driver.advance(2);
    driver.finishAnimations();
    return answer.value_or(false);
  }

  // Waits for the stand-in to have journalled n requests of a service.
  bool waitRequests(const std::string& service, size_t n) {
    return waitFor([&] { return gateway.requests(service).size() >= n; });
  }
  // Whether the last request of a service carried `plain` enciphered in a
  // field: the gateway deciphered it and compares (its journal keeps no
  // secret, enciphered or not). A field sent in the clear fails to decipher.
  bool carried(const std::string& service, const std::string& field, const std::string& plain) {
    return gateway.carried(service, field, plain);
  }
  // Waits until the screen's view shows a toast with the text.
  bool waitToast(kit::ui::View* view, const std::string& text) {
    return waitFor([&] {
      for (auto& t : toastsOn(view))
        if (t == text) return true;
      return false;
    });
  }
  // The text field showing this placeholder on the top screen.
  kit::ui::TextField* field(const std::string& placeholder) {
    return driver.findFieldByPlaceholder(placeholder, navi->topViewController()->view().get()).get();
  }
};

}  // namespace wallet::testing
