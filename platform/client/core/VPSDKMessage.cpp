/*
 * Makes each numbered message with its body and moves it between module queues. The constructor
 * finds the type's row by binary search in a constant table built from the catalogue, and that
 * row's function makes the body. Post records the sender and queues the message at the target;
 * Reply queues the same message back to the newest recorded sender. Nothing here locks the body or
 * the return stack, so a holder finishes writing both before it queues the message.
 */
#include "platform/client/core/VPSDKMessage.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <new>

#include "platform/client/core/VPSDKBodies.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKModule.h"
#include "platform/client/core/VPSDKTime.h"
#include "platform/dsl/DText.h"

namespace VPSdk {

int BoundedCopy(char* destination, int size, const char* source) {
  return dsl::DStrCopy(destination, source, size);
}

// ---- Factory --------------------------------------------------------------

namespace {

constexpr uint32_t kNoBodyLow = 5001;   // 5001..5099 and above 5200: no body, no stamp
constexpr uint32_t kNoBodyHigh = 5099;
constexpr uint32_t kInternalTop = 5200;

std::atomic<bool> gFailAllocation{false};

template <class T>
VPSDKCBMessage* MakeBody() {
  return new (std::nothrow) T();
}

struct FactoryRow {
  VPSDKCatalogueEntry entry;
  VPSDKCBMessage* (*make)();
};

#define VPSDK_FACTORY_ROW(type, name, cls, cat, kind, bodyType) \
  FactoryRow{{type, #name, #cls, cat, kind, bodyType}, &MakeBody<cls>},
constexpr FactoryRow kFactoryRows[] = {VPSDK_MESSAGE_CATALOGUE(VPSDK_FACTORY_ROW)};
#undef VPSDK_FACTORY_ROW

constexpr size_t kRowCount = sizeof(kFactoryRows) / sizeof(kFactoryRows[0]);

// The catalogue is written in type order; the look-up relies on it.
constexpr bool RowsSorted() {
  // Equal neighbours fail too, so a type listed twice stops the build at the constructor's
  // static_assert.
  for (size_t i = 1; i < kRowCount; ++i) {
    if (kFactoryRows[i - 1].entry.type >= kFactoryRows[i].entry.type) return false;
  }
  return true;
}

const FactoryRow* FindRow(uint32_t type) {
  if (type > static_cast<uint32_t>(INT32_MAX)) return nullptr;
  const int32_t t = static_cast<int32_t>(type);
  const FactoryRow* end = kFactoryRows + kRowCount;
  const FactoryRow* it =
      std::lower_bound(kFactoryRows, end, t, [](const FactoryRow& r, int32_t v) { return r.entry.type < v; });
  // lower_bound stops at the first row not below t: with rows 10 and 20, a look-up of 15 lands on
  // 20 and must be turned into null.
  return (it != end && it->entry.type == t) ? it : nullptr;
}

// Copied once, because a row also holds a function pointer and the table is therefore no plain
// array of entries.
const std::vector<VPSDKCatalogueEntry>& Entries() {
  static const std::vector<VPSDKCatalogueEntry> entries = [] {
    std::vector<VPSDKCatalogueEntry> v;
    v.reserve(kRowCount);
    for (const FactoryRow& r : kFactoryRows) v.push_back(r.entry);
    return v;
  }();
  return entries;
}

}  // namespace

const VPSDKCatalogueEntry* FindCatalogueEntry(uint32_t type) {
  const FactoryRow* row = FindRow(type);
  return row ? &row->entry : nullptr;
}

const VPSDKCatalogueEntry* CatalogueEntries(size_t* count) {
  static_assert(sizeof(kFactoryRows) > 0);
  if (count) *count = kRowCount;
  return Entries().data();
}

void SetBodyAllocationFailsForTest(bool fail) { gFailAllocation.store(fail); }

VPSDKMessage::VPSDKMessage(uint32_t type) : dsl::DMessage(static_cast<int32_t>(type)) {
  static_assert(RowsSorted(), "VPSDKCatalogue.def must list types in ascending order");
  // Type 5050 leaves here with creation time 0, while 5150 goes on to the look-up; a type the
  // table lacks gets the time but no body.
  if ((type >= kNoBodyLow && type <= kNoBodyHigh) || type > kInternalTop) return;
  if (const FactoryRow* row = FindRow(type)) {
    VPSDKCBMessage* body = gFailAllocation.load(std::memory_order_relaxed) ? nullptr : row->make();
    if (body == nullptr) {
      errno = ENOMEM;
      return;
    }
    body->m_cmd = row->entry.bodyType;
    body->m_msgKind = row->entry.initialKind;
    m_body = body;
  }
  m_createTime = VPSDKTime::NowMs();
}

VPSDKMessage::~VPSDKMessage() {
  // Oldest first, then the body (the members' own order would run backwards).
  for (auto& module : m_returnStack) module.reset();
  m_returnStack.clear();
  m_body.reset();
}

// ---- Post and Reply -------------------------------------------------------

int32_t VPSDKMessage::Post(VPSDKModule* target, VPSDKModule* sender, int32_t clearStack) {
  if (clearStack) m_returnStack.clear();
  if (target == nullptr || !m_body) return -1;
  // Kind and sender are written before queueing, since the target's worker may take the message at
  // once.
  m_body->m_msgKind = sender ? VPSDK_MSG_REQUEST : VPSDK_MSG_NOTIFY;
  if (sender) m_returnStack.emplace_back(sender);
  int32_t result = -1;
  if (target->Accept(m_body.get())) result = target->PostMessage(this);
  // Only a failed post may touch the stack again; after a success another thread may hold the
  // message.
  if (result != 0 && sender) m_returnStack.pop_back();
  return result;
}

void VPSDKMessage::CopyReturnRoute(const VPSDKMessage& from) { m_returnStack = from.m_returnStack; }

void VPSDKMessage::Reply(int32_t retVal) {
  if (m_returnStack.empty()) return;
  // Moved out, so this local keeps the module alive until the answer is queued. A request passed
  // from A through B to C returns to B first, and B's own Reply sends it on to A.
  VPSDKModulePtr sender = std::move(m_returnStack.back());
  m_returnStack.pop_back();
  if (m_body) {
    m_body->m_retVal = retVal;
    m_body->m_msgKind = VPSDK_MSG_RESPONSE;
  }
  // Past the sender's limit: a sender whose queue other work has filled
  // (a flood of notices at the callback module) still hears the real result
  // of its request, instead of its caller waiting out the time-out. Only a
  // sender that no longer runs misses it.
  sender->PostAnswer(this);
}

}  // namespace VPSdk
