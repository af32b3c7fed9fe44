#include "platform/protocol/framework/CFL_Table.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/protocol/framework/HTTP/String.h"
#include "platform/protocol/framework/PeerLength.h"

namespace cfl {

namespace {

// A memset the optimiser may not drop although the memory dies right after.
void wipe(void* p, size_t n) {
  volatile auto* bytes = static_cast<volatile unsigned char*>(p);
  for (size_t i = 0; i < n; ++i) bytes[i] = 0;
}

void wipeField(CFLMessage& message, const CFLField& f) {
  if (f.type == CFLFieldType::Text) {
    wipe(f.ref(message), f.capacity);
  } else if (f.type == CFLFieldType::String) {
    std::string& s = *static_cast<std::string*>(f.ref(message));
    wipe(s.data(), s.size());
  }
}

// The pairs of `fields` as form text, each ended by "&" when `trailing`; -1
// for a refused value or pairs that overrun `room`.
int32_t pairText(CFLMessage& message, std::span<const CFLField> fields, bool trailing, size_t room, std::string& out) {
  out.clear();
  if (fields.empty()) return 0;
  CFLBodyLayout layout = formBody(fields, static_cast<uint16_t>(room), static_cast<uint16_t>(room),
                                  trailing ? CFL_BODY_TRAILING_AMP : 0u);
  if (!formFits(message, layout)) return -1;
  out.resize(room);
  int32_t n = writeFormText(message, layout, out.data(), static_cast<int32_t>(room));
  if (n < 0 || static_cast<size_t>(n) + 1 >= room) return -1;
  out.resize(static_cast<size_t>(n));
  return n;
}

}  // namespace

void wipeSecretFields(CFLMessage& message, const CFLBodyLayout& layout) {
  // Every message runs this when it is dropped, and few rows are secret: the
  // flag is tested here, the wipe called only for those.
  for (const CFLField& f : layout.fields) {
    if (f.flags & CFL_SECRET) wipeField(message, f);
  }
  for (const CFLField& f : layout.readFields) {
    if (f.flags & CFL_SECRET) wipeField(message, f);
  }
}

CFLTableRequest::CFLTableRequest(int32_t opcode, const CFLBodyLayout& layout, int32_t httpMethod)
    : CFLFamilyRequest(opcode, httpMethod), layout_(&layout) {
  prefetchLayout(layout);
}
CFLTableRequest::~CFLTableRequest() { wipeSecretFields(*this, *layout_); }

CFLTableResponse::CFLTableResponse(int32_t opcode, const CFLBodyLayout& layout)
    : CFLFamilyResponse(opcode), layout_(&layout) {
  prefetchLayout(layout);
}
CFLTableResponse::~CFLTableResponse() { wipeSecretFields(*this, *layout_); }

void CFLAttachedDataRequest::setData(const void* bytes, int32_t length) {
  if (payload_) wipe(payload_.get(), count);
  payload_.reset();
  count = 0;
  if (bytes == nullptr || length <= 0) return;
  payload_ = std::make_unique<uint8_t[]>(static_cast<size_t>(length) + 1);
  std::memcpy(payload_.get(), bytes, static_cast<size_t>(length));
  payload_[static_cast<size_t>(length)] = 0;
  count = static_cast<uint32_t>(length);
}

int32_t CFLAttachedDataRequest::buildBody() {
  if (count != 0 && !payload_) return -1;
  const std::span<const CFLField> pairs = attached_->pairs;
  const size_t dataAt = attached_->dataAt < pairs.size() ? attached_->dataAt : pairs.size();
  std::string before;
  std::string after;
  if (pairText(*this, pairs.first(dataAt), true, kPairRoom, before) < 0) return -1;
  if (pairText(*this, pairs.subspan(dataAt), false, kPairRoom, after) < 0) return -1;
  if (before.size() + after.size() + 1 >= static_cast<size_t>(kPairRoom)) return -1;
  // The payload goes in by its length: it may hold NUL bytes.
  const std::string key = std::string(attached_->dataKey) + "=";
  const size_t length = before.size() + key.size() + count + (after.empty() ? 0 : 1 + after.size());
  auto body = std::make_unique<char[]>(length + 1);
  char* p = body.get();
  std::memcpy(p, before.data(), before.size());
  p += before.size();
  std::memcpy(p, key.data(), key.size());
  p += key.size();
  if (count != 0) std::memcpy(p, payload_.get(), count);
  p += count;
  if (!after.empty()) {
    *p++ = '&';
    std::memcpy(p, after.data(), after.size());
    p += after.size();
  }
  *p = '\0';
  built_ = std::move(body);
  builtLength_ = static_cast<int32_t>(length);
  return 0;
}

int32_t CFLSizeXmlResponse::parseBody(const char* data, int32_t length) {
  if (data == nullptr) return -1;
  size = 0;
  held_ = 0;
  stated_ = false;
  hasXml_ = false;
  const size_t n = length > 0 ? static_cast<size_t>(length) : 0;
  payload_ = std::make_unique<char[]>(n + 1);
  std::string_view body(data, strnlen(data, n));
  size_t pos = 0;
  while (pos < body.size()) {
    size_t amp = body.find('&', pos);
    bool last = amp == std::string_view::npos || amp == pos;
    size_t end = last ? body.size() : amp;
    std::string piece(body.substr(pos, end - pos));
    size_t eq = piece.find('=');
    if (eq != std::string::npos) {
      piece[eq] = '\0';
      std::string_view key = trim(piece.data());
      if (key == "xml") {
        // The document is the rest of the body: it may hold "&" itself.
        size_t from = pos + eq + 1;
        while (from < body.size() && isBlank(static_cast<unsigned char>(body[from]))) ++from;
        std::string_view xml = body.substr(from);
        std::memcpy(payload_.get(), xml.data(), xml.size());
        payload_[xml.size()] = '\0';
        held_ = static_cast<uint32_t>(strnlen(payload_.get(), xml.size()));
        hasXml_ = true;
        break;
      }
      if (key == "size") {
        // The stated size of the document: a length no body can have refuses the reply.
        const PeerLength stated = readPeerLength(trim(piece.data() + eq + 1), UINT32_MAX);
        if (!stated.ok()) return -1;
        size = static_cast<uint32_t>(stated.value);
        stated_ = true;
      }
    }
    if (last) break;
    pos = amp + 1;
  }
  return 0;
}

bool readCountData(std::string_view body, uint32_t* count, std::string* data) {
  const size_t amp = body.find('&');
  const bool split = amp != std::string_view::npos && amp != 0;
  const std::string_view pieces[] = {split ? body.substr(0, amp) : body,
                                     split ? body.substr(amp + 1) : std::string_view()};
  bool counted = false;
  for (std::string_view piece : pieces) {
    const size_t eq = piece.find('=');
    if (eq == std::string_view::npos) continue;
    std::string key(piece.substr(0, eq));
    const std::string_view name = trim(key.data());
    const std::string_view value = piece.substr(eq + 1);
    if (name == "count") {
      const PeerLength stated = readPeerLength(value, kCountDataMax);
      if (!stated.ok()) return false;
      *count = static_cast<uint32_t>(stated.value);
      counted = true;
    }
    if (name == "data") data->assign(value);
  }
  // A reply that names no length, or fewer bytes than it names, is cut off
  // or garbled: no part of it is an answer.
  return counted && data->size() >= *count;
}

int32_t CFLCountDataResponse::parseBody(const char* text, int32_t length) {
  if (text == nullptr) return -1;
  bodyCopy.assign(text, length > 0 ? static_cast<size_t>(length) : 0);
  data.clear();
  count = 0;
  const std::string_view body(bodyCopy.c_str(), strnlen(bodyCopy.c_str(), bodyCopy.size()));
  return readCountData(body, &count, &data) ? 0 : -1;
}

}  // namespace cfl
