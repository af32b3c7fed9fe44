#pragma once
// Pure pieces of the tree loading of the central-management client: how the
// listed devices are cut into `cuGetDevTree` batches, the XML body of the
// one-request form `cuGetDevTreeEx`, and the unpacking of packed tree
// replies (Base64 text of a zlib stream).
//
// `TreeUnpacker` keeps its buffers from an organisation-tree reply to the
// device-tree replies that follow it; the module's worker thread owns it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace VPSdk {

constexpr int32_t kDeviceTreeBatch = 300;
constexpr int64_t kMiB = 1 << 20;

// Ids per `cuGetDevTree` request for n listed devices in configuration mode
// 0: n / 300 + 1 requests, 300 each but the last, which carries n mod 300 (so
// a multiple of 300 ends with an empty request, which the platform answers
// with an empty tree). Mode 1: one request (the `cuGetDevTreeEx` form). Other
// modes: none. n < 1: none.
std::vector<int32_t> DeviceTreeBatchCounts(int32_t n, int32_t configMode);

// The body of `cuGetDevTreeEx`. compress: the tree-compression option;
// listFlag: send the ids (clear: with compression, ask for all devices).
std::string DeviceTreeExXml(int32_t userId, bool compress, bool listFlag, const std::vector<std::string>& ids);

class TreeUnpacker {
 public:
  // Unpack results.
  static constexpr int32_t kOk = 0;
  static constexpr int32_t kNotBase64 = -1;
  static constexpr int32_t kInflateFailed = -2;
  static constexpr int32_t kTooLarge = -3;  // the inflated tree exceeds the limit

  // Decodes the Base64 text (length bytes) and inflates it with at most
  // limitBytes of output. On success `out` views the inflated text (valid
  // until the next call or Release).
  int32_t Unpack(const char* text, size_t length, int64_t limitBytes, std::string_view* out);
  // Frees both buffers.
  void Release();
  size_t decodedCapacity() const { return m_decoded.capacity(); }

 private:
  std::vector<unsigned char> m_decoded;
  std::string m_inflated;
};

}  // namespace VPSdk
