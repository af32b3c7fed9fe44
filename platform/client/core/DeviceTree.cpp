/*
 * Keeps one process-wide tree maker behind a mutex and builds trees from it, falling back to the
 * empty tree so that a caller need not handle a missing maker.
 */
#include "platform/client/core/DeviceTree.h"

#include <cstring>
#include <mutex>

#include "platform/dsl/DText.h"

namespace VPSdk {

namespace {
std::mutex gMakerMutex;
DeviceTreeMaker gMaker;
}  // namespace

int32_t EmptyDeviceTree::GetDeviceIdOfChannelId(const char*, char* out, int32_t size) {
  if (out && size > 0) out[0] = 0;
  return -1;
}

void SetDeviceTreeMaker(DeviceTreeMaker maker) {
  std::lock_guard<std::mutex> lock(gMakerMutex);
  gMaker = std::move(maker);
}

std::unique_ptr<IDeviceTree> MakeDeviceTree() {
  DeviceTreeMaker maker;
  {
    std::lock_guard<std::mutex> lock(gMakerMutex);
    // Copied so that the maker runs outside the lock; one that called SetDeviceTreeMaker itself
    // would otherwise deadlock.
    maker = gMaker;
  }
  if (maker) {
    if (auto tree = maker()) return tree;
  }
  return std::make_unique<EmptyDeviceTree>();
}

void GetDeviceIdFromCameraId(const char* cameraId, char* out, int32_t size) {
  if (out == nullptr || size < 1) return;
  out[0] = 0;
  if (cameraId == nullptr) return;
  // Only the last field is cut: "1000001$1$0$1" gives "1000001$1$0", not "1000001".
  const char* dollar = strrchr(cameraId, '$');
  const size_t len = dollar ? static_cast<size_t>(dollar - cameraId) : strlen(cameraId);
  const size_t n = len < static_cast<size_t>(size - 1) ? len : static_cast<size_t>(size - 1);
  memcpy(out, cameraId, n);
  out[n] = 0;
}

}  // namespace VPSdk
