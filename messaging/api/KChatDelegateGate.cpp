#include "messaging/api/KChatDelegateGate.h"

#include <utility>

namespace messaging::api {

namespace {
// The callbacks under way on every thread (a callback may set off another).
// Sequentially consistent with the gates' flags: a callback counts itself,
// then reads its gate; a closer shuts the gate, then reads the count.
std::atomic<int> gUnderWay{0};
}  // namespace

void KChatDelegateGate::pass(const std::function<void()>& tell) {
  struct Inside {
    Inside() { gUnderWay.fetch_add(1); }
    ~Inside() { gUnderWay.fetch_sub(1); }
  } inside;
  if (!open_.load()) return;
  tell();
}

void KChatDelegateGate::close() { open_.store(false); }

bool KChatDelegateGate::isOpen() const { return open_.load(); }

int KChatDelegateGate::underWay() { return gUnderWay.load(); }

namespace {

// Every slot is a std::function; a slot left out of VT_KCHAT_DELEGATE_SLOTS
// would stay empty in the copy and its callback would never reach the host.
#define VT_COUNT_SLOT(name) +1
constexpr size_t kSlots = 0 VT_KCHAT_DELEGATE_SLOTS(VT_COUNT_SLOT);
#undef VT_COUNT_SLOT
static_assert(sizeof(KChatSDKDelegate) == sizeof(void*) + kSlots * sizeof(std::function<void()>),
              "a slot of KChatSDKDelegate is missing from VT_KCHAT_DELEGATE_SLOTS");

// A slot the host filled passes the gate to the host's slot as it is when
// called (a host may replace a callback it implements); one it left empty
// stays empty, so that senders skip it as before.
template <class... Args>
std::function<void(Args...)> through(const std::shared_ptr<KChatDelegateGate>& gate,
                                     const std::shared_ptr<KChatSDKDelegate>& host,
                                     std::function<void(Args...)> KChatSDKDelegate::*slot) {
  if (!((*host).*slot)) return {};
  return [gate, host, slot](Args... args) {
    gate->pass([&] {
      if (const auto& call = (*host).*slot) call(std::forward<Args>(args)...);
    });
  };
}

class GatedDelegate final : public KChatSDKDelegate {
 public:
  GatedDelegate(std::shared_ptr<KChatSDKDelegate> host, std::shared_ptr<KChatDelegateGate> gate)
      : host_(std::move(host)), gate_(std::move(gate)) {
#define VT_GATE_SLOT(name) name = through(gate_, host_, &KChatSDKDelegate::name);
    VT_KCHAT_DELEGATE_SLOTS(VT_GATE_SLOT)
#undef VT_GATE_SLOT
  }
  void onkchatAuth(KChatSDK* sdk, const std::optional<kit::Value>& userinfo, const Error& error) override {
    gate_->pass([&] { host_->onkchatAuth(sdk, userinfo, error); });
  }

 private:
  std::shared_ptr<KChatSDKDelegate> host_;  // the host's; kept alive while the copy lives
  std::shared_ptr<KChatDelegateGate> gate_;
};

}  // namespace

std::shared_ptr<KChatSDKDelegate> gatedDelegate(std::shared_ptr<KChatSDKDelegate> host,
                                                std::shared_ptr<KChatDelegateGate> gate) {
  if (!host) return nullptr;
  return std::make_shared<GatedDelegate>(std::move(host), std::move(gate));
}

}  // namespace messaging::api
