/*
 * Initialises the wallet facade with four per-user values, read back from storage or fetched from
 * the server. initQvoPayWithNetWorking does so without reporting to its caller, while
 * initQvoPayThen passes the outcome on. Both look at the age of the stored stamp first, fetch when
 * it is stale or missing, and answer a refusal of the stored values with a new fetch. What the
 * steps share lies in the VTTools storage, and initialiseFacade is the one place that calls the
 * SDK's set-up.
 */
#include "app/orders/VTInitializeQvoPay.h"

#include "app/foundation/AFServer.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/VTTools.h"
#include "kit/foundation/Dates.h"
#include "kit/foundation/NotificationCenter.h"
#include "wallet/core/QvoPayBaseRequest.h"
#include "wallet/core/QvoPaySDK.h"
#include "wallet/core/QvoPaySingleton.h"

namespace app {

namespace {

const std::string kPayApi = "pay_api.php";
const std::string kGetWorkingKey = "getWorkingKey";

// A missing value and one that is not text both come back as "", so callers cannot tell them from
// an empty entry.
std::string stored(const std::string& key) {
  auto value = VTTools::oobjectForkey(key);
  return value ? value->textOr("") : "";
}

}  // namespace

std::string VTInitializeQvoPay::getCurrentDate() {
  return kit::formatDate(kit::Dates::now(), kStampPattern).valueOr("");
}

bool VTInitializeQvoPay::getUTCFormateDate(const std::optional<std::string>& stamp) {
  if (!stamp) return false;
  const auto when = kit::parseDate(*stamp, kStampPattern);
  if (!when) return false;
  // 518400 seconds are six days: a stamp of 10:00 on the 1st is fresh up to and including 10:00 on
  // the 7th. Seconds are cut off in the stamp, so the age can read up to a minute too high.
  return kit::Dates::now() - *when <= kKeyLifetime;
}

void VTInitializeQvoPay::initQvoPayWithNetWorking() const {
  auto stamp = VTTools::oobjectForkey(keys::currentTime);
  if (getUTCFormateDate(stamp ? stamp->text() : std::nullopt)) {
    initQvoPay();
    return;
  }
  const VTInitializeQvoPay self = *this;
  // The keys handed over are ignored because fetchWorkingKeys has already stored them and
  // initQvoPay reads them from there. Without a `failed` callback, an unsuccessful fetch ends here
  // quietly.
  fetchWorkingKeys([self](const WorkingKeys&) { self.initQvoPay(); });
}

void VTInitializeQvoPay::initQvoPay() const {
  const VTInitializeQvoPay self = *this;
  initialiseFacade(storedKeys(), [self](bool ok) {
    if (!ok) self.initAgin();
  });
}

void VTInitializeQvoPay::initAgin() const {
  // The fetched keys go straight to the facade, and a refusal only posts the notification. It does
  // not come back to initAgin, which is what keeps the retries from looping.
  fetchWorkingKeys(
      [](const WorkingKeys& keys) {
        initialiseFacade(keys, [](bool ok) {
          if (!ok) kit::NotificationCenter::defaultCenter().post(kInitQvoPayError);
        });
      },
      nullptr, true);
}

bool VTInitializeQvoPay::isReadyForUser() {
  const std::string member = wallet::QvoPaySingleton::sharedQvoPaySingleton().memberId;
  // The empty test matters: with no member in the facade and none stored, both sides would be ""
  // and compare equal.
  return VTTools::isLoggedIn() && !member.empty() && member == stored(keys::MemberId);
}

void VTInitializeQvoPay::initQvoPayThen(std::function<void(bool ok)> ready) const {
  auto stamp = VTTools::oobjectForkey(keys::currentTime);
  // Shared by the stale and the refused case; it captures `ready` by value because it may run
  // after this method has returned. `ready` is called without a test, so it must hold a function.
  // With a stale stamp and no user, it gets false before this method returns.
  auto fresh = [ready] {
    fetchWorkingKeys([ready](const WorkingKeys& keys) { initialiseFacade(keys, ready); }, [ready] { ready(false); },
                     true);
  };
  if (!getUTCFormateDate(stamp ? stamp->text() : std::nullopt)) return fresh();
  initialiseFacade(storedKeys(), [ready, fresh](bool ok) {
    if (ok) return ready(true);
    fresh();
  });
}

void VTInitializeQvoPay::fetchWorkingKeys(KeysBlock block, std::function<void()> failed, bool userWaits) {
  // Remembered now so that the reply can be compared with whoever is logged in when it arrives.
  const std::string uid = VTTools::uid();
  if (uid.empty()) {
    if (failed) failed();
    return;
  }
  AFServer::registerUserWithUrl(
      kPayApi, {{"action", kGetWorkingKey}, {"uid", uid}},
      [block, failed, uid, userWaits](const std::optional<kit::Value>& reply) {
        // A logout (or another login) while the request was out: these keys
        // belong to a user who is gone and must not be filed.
        if (!reply || (*reply)["code"].intOr(0) != 1 || VTTools::uid() != uid) {
          // The stored login's session is unknown to the server (it ended, or
          // the login came from before sessions were kept): only a new sign-in
          // gets the keys, so a user waiting for them is led to it rather than
          // left without a word.
          if (userWaits && reply && (*reply)["msg"].textOr("") == kSignInFirst && VTTools::uid() == uid)
            kit::NotificationCenter::defaultCenter().post(kSessionEnded);
          if (failed) failed();
          return;
        }
        // The values stand at the top level of the reply.
        const WorkingKeys keys{(*reply)["pay_uid"].textOr(""), (*reply)["partner_id"].textOr(""),
                               (*reply)["signatureKey"].textOr(""), (*reply)["cipherKey"].textOr("")};
        // Everything is stored before `block` runs, since initQvoPay reads the values back from
        // storage. The stamp comes after the four values it vouches for.
        VTTools::setSingletonObject(kit::Value(keys.secretKey), keys::SecretKey);
        VTTools::setSingletonObject(kit::Value(keys.secretKeyForDES), keys::SecretKeyForDES);
        VTTools::setSingletonObject(kit::Value(keys.memberId), keys::MemberId);
        VTTools::setSingletonObject(kit::Value(keys.partner), keys::Partner);
        VTTools::setSingletonObject(kit::Value(getCurrentDate()), keys::currentTime);
        block(keys);
      },
      [failed](const kit::net::HttpError&) {
        if (failed) failed();
      });
}

VTInitializeQvoPay::WorkingKeys VTInitializeQvoPay::storedKeys() {
  // The order must follow the members of WorkingKeys: all four are strings, so a swapped pair
  // would still compile.
  return {stored(keys::MemberId), stored(keys::Partner), stored(keys::SecretKey), stored(keys::SecretKeyForDES)};
}

void VTInitializeQvoPay::initialiseFacade(const WorkingKeys& keys, std::function<void(bool ok)> done) {
  wallet::QvoPaySDK::defaultService().initQvoPaySDKWithMemberId(
      keys.memberId, keys.partner, keys.secretKey, keys.secretKeyForDES, kStyleColor,
      wallet::QvoPayBaseRequest::gatewayURLFromSettings(), std::move(done));
}

}  // namespace app
