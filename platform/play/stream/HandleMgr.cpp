// CHandleMgr: the process-wide table behind the handle functions. 1,024 slots,
// slot 0 never used; each slot has its own mutex guarding its object, kind and
// reference count, so a handle destroyed while another thread is inside a call
// on it lives until that call returns.
#include <array>
#include <memory>
#include <mutex>

#include "platform/play/stream/StreamAnalyzer.h"
#include "platform/play/stream/StreamParser.h"

namespace Daver::StreamParser {

namespace {

constexpr int32_t kHandleSlots = 1024;
constexpr int32_t kKindFree = -1;
constexpr int32_t kKindAnalyzer = 1;

class CHandleMgr {
 public:
  static CHandleMgr& shared() {
    static CHandleMgr table;
    return table;
  }

  int32_t Add(std::unique_ptr<CStreamAnalyzer> analyzer) {
    for (int32_t h = 1; h < kHandleSlots; ++h) {
      Slot& slot = slots_[h];
      std::lock_guard lock(slot.mutex);
      if (slot.kind == kKindFree) {
        slot.object = std::move(analyzer);
        slot.kind = kKindAnalyzer;
        slot.references = 1;
        slot.destroyed = false;
        return h;
      }
    }
    return 0;
  }

  // A reference on the analyzer for the length of one call, or null.
  CStreamAnalyzer* Acquire(int32_t handle) {
    if (handle <= 0 || handle >= kHandleSlots) {
      return nullptr;
    }
    Slot& slot = slots_[handle];
    std::lock_guard lock(slot.mutex);
    if (slot.kind != kKindAnalyzer || !slot.object) {
      return nullptr;
    }
    ++slot.references;
    return slot.object.get();
  }

  void Release(int32_t handle) {
    std::unique_ptr<CStreamAnalyzer> gone;
    {
      Slot& slot = slots_[handle];
      std::lock_guard lock(slot.mutex);
      if (--slot.references == 0) {
        gone = std::move(slot.object);
        slot.kind = kKindFree;
        slot.references = -1;
      }
    }
    // `gone` deletes the analyzer outside the slot lock.
  }

  // Drops the creation reference, once: a second destroy of the same handle
  // must not take away the reference of a call still running.
  int32_t Destroy(int32_t handle) {
    if (handle <= 0 || handle >= kHandleSlots) {
      return SP_ERR_BAD_HANDLE;
    }
    {
      Slot& slot = slots_[handle];
      std::lock_guard lock(slot.mutex);
      if (slot.kind != kKindAnalyzer || !slot.object || slot.destroyed) {
        return SP_ERR_BAD_HANDLE;
      }
      slot.destroyed = true;
    }
    Release(handle);
    return SP_OK;
  }

 private:
  struct Slot {
    std::mutex mutex;
    std::unique_ptr<CStreamAnalyzer> object;
    int32_t kind = kKindFree;
    int32_t references = -1;
    bool destroyed = false;  // the creation reference has been dropped
  };

  std::array<Slot, kHandleSlots> slots_;
};

// Holds a slot reference for the length of one handle call.
class HandleCall {
 public:
  explicit HandleCall(int32_t handle) : handle_(handle), analyzer_(CHandleMgr::shared().Acquire(handle)) {}
  ~HandleCall() {
    if (analyzer_ != nullptr) {
      CHandleMgr::shared().Release(handle_);
    }
  }
  HandleCall(const HandleCall&) = delete;
  HandleCall& operator=(const HandleCall&) = delete;

  CStreamAnalyzer* operator->() const { return analyzer_; }
  explicit operator bool() const { return analyzer_ != nullptr; }

 private:
  int32_t handle_;
  CStreamAnalyzer* analyzer_;  // owned by the slot; alive while we hold the reference
};

// Built when the program loads, so that the first create from two threads at
// once finds it ready.
[[maybe_unused]] const bool kTableBuilt = (CHandleMgr::shared(), true);

}  // namespace

int32_t StreamParser_Create(int32_t sizeHint) {
  std::unique_ptr<CStreamAnalyzer> analyzer(new (std::nothrow) CStreamAnalyzer(sizeHint));
  if (!analyzer || analyzer->Prepare() != SP_OK) {
    return 0;
  }
  return CHandleMgr::shared().Add(std::move(analyzer));
}

int32_t StreamParser_InputData(int32_t handle, const uint8_t* data, int32_t length) {
  HandleCall call(handle);
  if (!call) {
    return SP_ERR_BAD_HANDLE;
  }
  return call->InputData(data, length);
}

int32_t StreamParser_GetFrame(int32_t handle, ParsedFrameInfo* frame) {
  HandleCall call(handle);
  if (!call) {
    return SP_ERR_BAD_HANDLE;
  }
  if (frame == nullptr) {
    call->SetLastError(SP_ERR_BAD_ARGUMENT);
    return SP_ERR_BAD_ARGUMENT;
  }
  return call->GetFrame(frame);
}

int32_t StreamParser_GetRemainData(int32_t handle, const uint8_t** data, int32_t* length) {
  HandleCall call(handle);
  if (!call) {
    return SP_ERR_BAD_HANDLE;
  }
  if (data == nullptr || length == nullptr) {
    call->SetLastError(SP_ERR_BAD_ARGUMENT);
    return SP_ERR_BAD_ARGUMENT;
  }
  call->GetRemain(data, length);
  return SP_OK;
}

int32_t StreamParser_Reset(int32_t handle) {
  HandleCall call(handle);
  if (!call) {
    return SP_ERR_BAD_HANDLE;
  }
  call->Reset();
  return SP_OK;
}

int32_t StreamParser_Destroy(int32_t handle) {
  return CHandleMgr::shared().Destroy(handle);
}

}  // namespace Daver::StreamParser
