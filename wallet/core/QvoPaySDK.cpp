/*
 * Starts the wallet's flows for the host and decides which screen each one opens. Initialisation
 * fills the shared session state, from which the signed requests take their member and keys, so it
 * comes before the flow starts. A start stores the navigation controller and origin screen, runs
 * the account query, and on success refreshes the balances and opens the flow's screen. Withdrawal
 * and password change first pass gate queries, whose later replies choose the screen, so the
 * host's block can hear yes before a screen is shown.
 */
#include "wallet/core/QvoPaySDK.h"

#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"
#include "wallet/core/CommonTool.h"
#include "wallet/core/ExchangeHandle.h"
#include "wallet/core/GatewayModels.h"
#include "wallet/core/GatewayServices.h"
#include "wallet/core/QvoPaySingleton.h"
#include "wallet/core/Unsettled.h"
#include "wallet/core/WalletScreens.h"

namespace wallet {

using kit::ui::ProgressOverlay;

namespace {

QvoPaySingleton& state() { return QvoPaySingleton::sharedQvoPaySingleton(); }

void toastOnFront(const std::string& text) { CommonTool::showWeakTips(text, CommonTool::frontWindow()); }

// Shows the facade's overlay on the front window; hideFront() takes every
// overlay of that window away again.
void showFrontOverlay() { ProgressOverlay::showOn(CommonTool::frontWindow(), true); }
void hideFront() { ProgressOverlay::hideAllOn(CommonTool::frontWindow(), true); }

// A gate's answer: a failure code shows its message; the gate goes on only
// when the answer carries the member it decides by (an uncertified member is
// answered with a code of its own and idCertification 0; a bare error opens
// nothing).
bool decides(const kit::Value& reply, const std::string& key) {
  if (!gateway::succeeded(reply)) toastOnFront(gateway::responseMsg(reply));
  return reply.isObject() && reply.contains(key);
}

}  // namespace

QvoPaySDK& QvoPaySDK::defaultService() {
  static QvoPaySDK instance;
  return instance;
}

// ---- Initialisation

void QvoPaySDK::initQvoPaySDKWithMemberId(const std::string& memberId, const std::string& PartnerToken,
                                          const std::string& kSecretKey, const std::string& kSecretKeyForDES,
                                          const std::string& StyleColor, const std::string& RequestURL,
                                          ResultBlock initResultBlock) {
  auto& s = state();
  // Another member must not inherit the last one's name, mode word or screens;
  // a member who begins a session finds what an earlier run of theirs left
  // unsettled (and only theirs).
  const bool anotherMember = s.memberId != memberId;
  if (anotherMember) s.forgetFlows();
  s.memberId = memberId;
  // The new memberId is stored by now, so restore() runs for the member who signs in and not for
  // the last one.
  if (anotherMember) Unsettled::restore();
  s.partnerToken = PartnerToken;
  s.secretKey = kSecretKey;
  s.secretKeyForDES = kSecretKeyForDES;
  s.styleColor = StyleColor;
  s.requestURL = RequestURL;
  const bool complete = !CommonTool::isEmptyOrNull(memberId) && !CommonTool::isEmptyOrNull(PartnerToken) &&
                        !CommonTool::isEmptyOrNull(kSecretKey) && !CommonTool::isEmptyOrNull(kSecretKeyForDES) &&
                        !CommonTool::isEmptyOrNull(StyleColor) && !CommonTool::isEmptyOrNull(RequestURL);
  // Both callbacks need the block; moving it into one would leave the other without it, so they
  // share it.
  auto answer = std::make_shared<ResultBlock>(std::move(initResultBlock));
  // Sent even when a value is missing, since complete joins in the verdict; an empty URL makes
  // post() report an error, which answers no. The values are stored above because signing and
  // sending read them from the state.
  QvoPayBaseRequest::send(
      gateway::memberBody(service::kIdCertification),
      [answer, complete](const GatewayReply& reply) {
        // Refused credentials, or no answer worth the name (empty, not JSON),
        // leave the wallet unusable; any other coded reply means the gateway
        // knows the member (an uncertified one answers with its own code).
        const bool usable = reply && reply->isObject() && reply->contains("responseCode") &&
                            gateway::responseCode(reply) != code::kCredentialsRefused && complete;
        if (*answer) (*answer)(usable);
      },
      [answer](const kit::net::HttpError&) {
        if (*answer) (*answer)(false);
      });
}

void QvoPaySDK::logout() {
  // What the member left unsettled stays on the device with the member, for
  // their next sign-in; nothing of it stays in memory for the next user.
  state().reset();
  // These two are the facade's own copies, which the reset of the session state does not touch.
  dataBody.clear();
  sign.clear();
}

// ---- Flow starts

void QvoPaySDK::startFlow(const Navi& navi, const Screen& from, const std::string& flow, ResultBlock block) {
  // Stored before the query goes out, because the flow's screen is opened from its reply.
  state().naviController = navi;
  state().comeFromVC = from;
  QueryAccountRequest(flow, std::move(block));
}

void QvoPaySDK::startChoosePayModeWithDataBody(const std::string& body, const std::string& Sign, const Navi& NaviVC,
                                               const Screen& ComeFromVC, ResultBlock ResultBlock) {
  // Kept twice: openFlowScreen() hands these members to the ChoosePayMode screen, while
  // createOrderRequest() reads the state's copies.
  dataBody = body;
  sign = Sign;
  state().body = body;
  state().sign = Sign;
  startFlow(NaviVC, ComeFromVC, kChoosePayMode, std::move(ResultBlock));
}

void QvoPaySDK::startRechargeWithNaviVC(const Navi& naviVC, const Screen& ComeFromVC, ResultBlock ResultBlock) {
  startFlow(naviVC, ComeFromVC, kRecharge, std::move(ResultBlock));
}

void QvoPaySDK::startWithDrawWithNaviVC(const Navi& naviVC, const Screen& ComeFromVC, ResultBlock ResultBlock) {
  startFlow(naviVC, ComeFromVC, kWithDraw, std::move(ResultBlock));
}

void QvoPaySDK::startChangePayPasswordWithNaviVC(const Navi& naviVC, const Screen& ComeFromVC,
                                                 ResultBlock ResultBlock) {
  startFlow(naviVC, ComeFromVC, kChangePayPassword, std::move(ResultBlock));
}

void QvoPaySDK::startCheckAccountWithNaviVC(const Navi& naviVC, const Screen& ComFromVC, ResultBlock ResultBlock) {
  startFlow(naviVC, ComFromVC, kCheckAccount, std::move(ResultBlock));
}

void QvoPaySDK::startBankCardManageWithNaviVC(const Navi& naviVC, const Screen& ComeFromVC,
                                              ResultBlock ResultBlock) {
  startFlow(naviVC, ComeFromVC, kBankCardManage, std::move(ResultBlock));
}

// ---- The account-query router

void QvoPaySDK::QueryAccountRequest(const std::string& flow, ResultBlock returnBlock) {
  showFrontOverlay();
  auto block = std::make_shared<ResultBlock>(std::move(returnBlock));
  auto answer = [block](bool ok) {
    if (*block) (*block)(ok);
  };
  QueryAccount_DAL::QueryAccount(
      QvoPayBaseRequest::signedRequest(gateway::memberBody(service::kQueryAccount)),
      [this, flow, answer](const GatewayReply& reply) {
        hideFront();
        if (!reply) {
          toastOnFront("dic为空");
          return answer(false);
        }
        if (!gateway::succeeded(reply)) {
          toastOnFront(gateway::responseMsg(reply));
          return answer(false);
        }
        // Comes before openFlowScreen(), so that the new screen finds the fresh balances in the
        // state.
        accountsAnswered(*reply);
        kit::Value available;  // the first available-funds account's balance
        if (auto model = kit::records::fromJson<QueryAccountModel>(*reply); model && model->accounts.isArray()) {
          for (const auto& entry : model->accounts.items()) {
            auto account = kit::records::fromJson<AccountsModel>(entry);
            // Once a balance is taken, later accounts are passed over: type 1 balances of 10 and
            // 20 leave available at 10. With no such account it stays null.
            if (account && account->type == 1 && available.isNull()) available = account->balance;
          }
        }
        // Opening comes first, yet a gated flow has only sent its gate query when answer(true)
        // runs.
        openFlowScreen(flow, available);
        answer(true);
      },
      [answer](const kit::net::HttpError&) {
        hideFront();
        answer(false);
      });
}

void QvoPaySDK::accountsAnswered(const kit::Value& reply) {
  auto model = kit::records::fromJson<QueryAccountModel>(reply);
  // A reply that does not fit the model leaves the earlier balances as they were.
  if (!model) return;
  auto& s = state();
  // Read before the loop fills the name: a name already in the state is kept, an empty one is
  // taken from a type 1 account.
  const bool nameWasEmpty = CommonTool::isEmptyOrNull(s.name);
  // A member without accounts (not opened yet) has nothing: 0.00, not a blank.
  s.balance = ExchangeHandle::twoDecimals(kit::Value(0));
  s.freezeBalance = ExchangeHandle::twoDecimals(kit::Value(0));
  for (const auto& entry : model->accounts.items()) {
    auto account = kit::records::fromJson<AccountsModel>(entry);
    if (!account) continue;
    if (account->type == 1) {
      s.balance = ExchangeHandle::twoDecimals(account->balance);
      s.availableAccountId = account->accountsId;
      if (nameWasEmpty) s.name = account->name;
    } else if (account->type == 2) {
      s.freezeBalance = ExchangeHandle::twoDecimals(account->balance);
      s.freezeAccountId = account->accountsId;
    }
  }
}

// An unknown flow word matches no branch and opens nothing, though the caller's block still hears
// yes.
void QvoPaySDK::openFlowScreen(const std::string& flow, const kit::Value& availableBalance) {
  if (flow == kChoosePayMode) {
    WalletScreens::open(WalletScreen::ChoosePayMode, {.comFrom = "Pay", .dataBody = dataBody, .sign = sign});
  } else if (flow == kRecharge) {
    WalletScreens::open(WalletScreen::Recharge);
  } else if (flow == kWithDraw) {
    withDrawGate(availableBalance);
  } else if (flow == kChangePayPassword) {
    changePayPasswordGate();
  } else if (flow == kCheckAccount) {
    WalletScreens::open(WalletScreen::CheckAccount);
  } else if (flow == kBankCardManage) {
    WalletScreens::open(WalletScreen::BankCardManage, {.comFrom = kBankCardManage});
  }
}

// ---- Gates

void QvoPaySDK::withDrawGate(const kit::Value& availableBalance) {
  // availableBalance is captured by value because the replies arrive after this method has
  // returned. Only idCertification 1 leads to the second query; then setPayPassword 1 opens
  // WithDraw and another value SetPassword.
  isAccountCertificate([this, availableBalance](const kit::Value& certified) {
    if (!decides(certified, "idCertification")) return;
    if (!gateway::isOne(certified, "idCertification")) {
      WalletScreens::open(WalletScreen::OpenAccount, {.comFrom = kWithDraw, .amountBalance = availableBalance});
      return;
    }
    isSetPayPassword([availableBalance](const kit::Value& password) {
      if (!decides(password, "setPayPassword")) return;
      if (gateway::isOne(password, "setPayPassword"))
        WalletScreens::open(WalletScreen::WithDraw, {.amountBalance = availableBalance});
      else
        WalletScreens::open(WalletScreen::SetPassword, {.comFrom = kWithDraw});
    });
  });
}

// Asks for the password first, the reverse of withDrawGate(): a member who has one goes straight
// to ChangePayPassword, and the identity query is sent only without one, to choose between
// SetPassword and OpenAccount.
void QvoPaySDK::changePayPasswordGate() {
  isSetPayPassword([this](const kit::Value& password) {
    if (!decides(password, "setPayPassword")) return;
    if (gateway::isOne(password, "setPayPassword")) {
      // Made and pushed in two steps so that the session state can keep the screen before it is
      // pushed.
      auto screen = WalletScreens::make(WalletScreen::ChangePayPassword);
      state().changePayPassword = screen;
      WalletScreens::push(screen);
      return;
    }
    isAccountCertificate([](const kit::Value& certified) {
      if (!decides(certified, "idCertification")) return;
      const auto next =
          gateway::isOne(certified, "idCertification") ? WalletScreen::SetPassword : WalletScreen::OpenAccount;
      WalletScreens::open(next, {.comFrom = kChangePayPassword});
    });
  });
}

void QvoPaySDK::gateQuery(const std::string& serviceName, ReplyBlock block) {
  showFrontOverlay();
  QvoPayBaseRequest::send(
      gateway::memberBody(serviceName),
      [block](const GatewayReply& reply) {
        hideFront();
        // The block is not called for a missing reply, a non-dictionary or an empty one, so the
        // flow ends here without a toast. A failure code does pass, and decides() shows its
        // message.
        if (reply && reply->isObject() && reply->size() > 0 && block) block(*reply);
      },
      [](const kit::net::HttpError&) {
        hideFront();
        toastOnFront("请求失败");
      });
}

void QvoPaySDK::isSetPayPassword(ReplyBlock block) { gateQuery(service::kIsSetPayPassword, std::move(block)); }

void QvoPaySDK::isAccountCertificate(ReplyBlock block) { gateQuery(service::kIdCertification, std::move(block)); }

// Shows neither overlay nor toast, and on a transport failure the block is not called at all; a
// reply of nothing means an empty or non-JSON body.
void QvoPaySDK::QueryAccountRequestReturn(std::function<void(const GatewayReply&)> block) {
  QueryAccount_DAL::QueryAccount(QvoPayBaseRequest::signedRequest(gateway::memberBody(service::kQueryAccount)),
                                 [block](const GatewayReply& reply) {
                                   if (block) block(reply);
                                 },
                                 {});
}

}  // namespace wallet
