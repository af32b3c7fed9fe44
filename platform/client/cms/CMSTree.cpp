/*
 * Builds device tree requests and unpacks compressed tree replies. DeviceTreeBatchCounts splits a
 * number of devices into request sizes and DeviceTreeExXml writes a request body. TreeUnpacker
 * decodes Base64 and inflates the result into buffers it keeps between calls, up to the caller's
 * limit.
 */
#include "platform/client/cms/CMSTree.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "platform/protocol/framework/Base64.h"

namespace VPSdk {

std::vector<int32_t> DeviceTreeBatchCounts(int32_t n, int32_t configMode) {
  std::vector<int32_t> counts;
  if (n < 1) return counts;
  if (configMode == 1) {
    counts.push_back(n);
  } else if (configMode == 0) {
    // The counts add up to n: two full batches and 5 more devices give two full counts, then 5.
    const int32_t requests = n / kDeviceTreeBatch + 1;
    for (int32_t i = 0; i + 1 < requests; ++i) counts.push_back(kDeviceTreeBatch);
    counts.push_back(n % kDeviceTreeBatch);
  }
  return counts;
}

namespace {
// The apostrophe can stay as it is because the attributes are written in double quotes.
std::string EscapeAttribute(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}
}  // namespace

std::string DeviceTreeExXml(int32_t userId, bool compress, bool listFlag, const std::vector<std::string>& ids) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<DeviceTree userId=\"" + std::to_string(userId) +
                    "\" compressType=\"" + (compress ? "1" : "0") + "\"";
  // This form asks for all devices, so ids is ignored.
  if (compress && !listFlag) return xml + " allDevices=\"1\" />\n";
  xml += ">\n";
  for (const std::string& id : ids) xml += "\t<Device id=\"" + EscapeAttribute(id) + "\" />\n";
  return xml + "</DeviceTree>\n";
}

// On success out views m_inflated, so it is valid only until the next Unpack or Release; on
// failure it is left unset.
int32_t TreeUnpacker::Unpack(const char* text, size_t length, int64_t limitBytes, std::string_view* out) {
  if (text == nullptr || out == nullptr) return kNotBase64;
  // The decode buffer is sized from the text itself, so no reply can write
  // past it, however large it is.
  std::string copy(text, strnlen(text, length));
  m_decoded.resize(cfl::base64DecodedCapacity(copy.size()));
  const int decoded = cfl::base64Decode(copy.c_str(), m_decoded.data());
  if (decoded < 0) return kNotBase64;

  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return kInflateFailed;
  stream.next_in = m_decoded.data();
  stream.avail_in = static_cast<uInt>(decoded);
  m_inflated.clear();
  constexpr size_t kChunk = 256 * 1024;
  int rc = Z_OK;
  while (rc == Z_OK) {
    const size_t used = m_inflated.size();
    // With a limit of 600 KiB the rounds offer 256, 256 and 88 KiB; if the stream has not ended by
    // then, it is refused.
    if (static_cast<int64_t>(used) >= limitBytes) {
      inflateEnd(&stream);
      return kTooLarge;
    }
    const size_t room = std::min<size_t>(kChunk, static_cast<size_t>(limitBytes - static_cast<int64_t>(used)));
    m_inflated.resize(used + room);
    // Set anew each round because the resize may have moved the buffer.
    stream.next_out = reinterpret_cast<Bytef*>(m_inflated.data() + used);
    stream.avail_out = static_cast<uInt>(room);
    rc = inflate(&stream, Z_NO_FLUSH);
    m_inflated.resize(used + room - stream.avail_out);
    if (rc == Z_BUF_ERROR && stream.avail_in == 0) break;  // input ended before the stream did
  }
  inflateEnd(&stream);
  // Only a stream that reached its end counts, so truncated input fails even though part of it was
  // inflated.
  if (rc != Z_STREAM_END) return kInflateFailed;
  *out = std::string_view(m_inflated);
  return kOk;
}

void TreeUnpacker::Release() {
  // Swapping with an empty container gives the memory back, which clear() would not.
  std::vector<unsigned char>().swap(m_decoded);
  std::string().swap(m_inflated);
}

}  // namespace VPSdk
