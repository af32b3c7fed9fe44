/*
 * Turns traffic information records into wire bytes and back, and carries them in two messages. A
 * type number selects the layout, and readInformationRecords then reads as many whole records as
 * the bytes allow. The query reply holds the records as its raw body, so the caller must supply
 * the type it asked for. A notice brings its own type and Base64 text: parseBody decodes it into
 * data_, and records() reads from there. On the sending side, bodyText builds the text, which must
 * be in the body buffer before encode runs.
 */
#include "platform/protocol/traffic/InformationMessages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/protocol/framework/Base64.h"
#include "platform/protocol/framework/HTTP/String.h"
#include "platform/protocol/framework/LeRecord.h"
#include "platform/protocol/framework/PeerLength.h"

namespace cfl {

namespace {
constexpr size_t kReservedBytes = 4;

// The order of these reads is the wire format and has to match write below step by step.
void read(CFLRecordReader& in, InformationRecordA& r) {
  for (auto [text, size] : {std::pair<char*, size_t>{r.text1, sizeof r.text1}, {r.text2, sizeof r.text2},
                            {r.text3, sizeof r.text3}, {r.text4, sizeof r.text4}, {r.text5, sizeof r.text5},
                            {r.text6, sizeof r.text6}, {r.text7, sizeof r.text7}, {r.text8, sizeof r.text8}}) {
    in.text(text, size, size);
  }
  r.number1 = in.i32();
  r.number2 = in.i32();
  r.number3 = static_cast<int64_t>(in.u64());
  r.number4 = in.i32();
  // The texts take 1,840 bytes and number1 to number4 end at 1,860. Skipping 4 puts number5 at
  // 1,864, and the last skip after number6 ends the record at 1,880, its kSize. Without the skips,
  // the numbers after them and every following record would be read from the wrong place.
  in.skip(kReservedBytes);
  r.number5 = static_cast<int64_t>(in.u64());
  r.number6 = in.i32();
  in.skip(kReservedBytes);
}

void write(CFLRecordWriter& out, const InformationRecordA& r) {
  for (auto [text, size] : {std::pair<const char*, size_t>{r.text1, sizeof r.text1}, {r.text2, sizeof r.text2},
                            {r.text3, sizeof r.text3}, {r.text4, sizeof r.text4}, {r.text5, sizeof r.text5},
                            {r.text6, sizeof r.text6}, {r.text7, sizeof r.text7}, {r.text8, sizeof r.text8}}) {
    out.text(text, size);
  }
  out.i32(r.number1);
  out.i32(r.number2);
  out.u64(static_cast<uint64_t>(r.number3));
  out.i32(r.number4);
  out.u32(0);
  out.u64(static_cast<uint64_t>(r.number5));
  out.i32(r.number6);
  out.u32(0);
}

// Records of texts only: every field is a text of its array's size.
template <class R, class Each>
void eachText(R& r, Each each) {
  // write passes a const record, so the const has to be removed before comparing. Otherwise a B
  // record would take the other branch and only its first two texts, 288 of 1,344 bytes, would be
  // written.
  if constexpr (std::is_same_v<std::remove_const_t<R>, InformationRecordB>) {
    each(r.text1), each(r.text2), each(r.text3), each(r.text4), each(r.text5);
    each(r.text6), each(r.text7), each(r.text8), each(r.text9), each(r.text10);
  } else {
    each(r.text1), each(r.text2);
  }
}

// These templates serve B and C. For A the compiler prefers the plain overloads above, which also
// handle the numbers.
template <class R>
void read(CFLRecordReader& in, R& r) {
  // The text is taken by reference so that sizeof gives the array's size and not that of a
  // pointer.
  eachText(r, [&](auto& text) { in.text(text, sizeof text, sizeof text); });
}
template <class R>
void write(CFLRecordWriter& out, const R& r) {
  eachText(r, [&](const auto& text) { out.text(text, sizeof text); });
}

template <class R>
std::vector<R> readAll(const void* bytes, size_t length, size_t limit) {
  // 2,000 bytes of layout A give one record, and the 120 left over are ignored. Dividing the
  // length first also keeps a large limit from sizing the list beyond what arrived.
  std::vector<R> list(std::min(length / R::kSize, limit));
  CFLRecordReader in(bytes, list.size() * R::kSize);
  for (R& r : list) read(in, r);
  return list;
}
}  // namespace

InformationLayout queryInformationLayout(uint32_t type) {
  if (type <= 4) return InformationLayout::A;
  if (type == 5) return InformationLayout::B;
  if (type == 7) return InformationLayout::C;
  return InformationLayout::None;
}

InformationLayout notifyInformationLayout(uint16_t type) {
  if (type == 156 || type == 157) return InformationLayout::A;
  if (type == 159 || type == 160) return InformationLayout::B;
  return InformationLayout::None;
}

// The layout is set even when no record is read, so a caller can tell an unknown type (None) from
// a known one with an empty list.
InformationRecords readInformationRecords(InformationLayout layout, const void* bytes, size_t length, size_t limit) {
  InformationRecords records;
  records.layout = layout;
  if (bytes == nullptr) return records;
  switch (layout) {
    case InformationLayout::A: records.a = readAll<InformationRecordA>(bytes, length, limit); break;
    case InformationLayout::B: records.b = readAll<InformationRecordB>(bytes, length, limit); break;
    case InformationLayout::C: records.c = readAll<InformationRecordC>(bytes, length, limit); break;
    case InformationLayout::None: break;
  }
  return records;
}

// All three lists are written, whatever `layout` says. Fill only one of them, since the bytes are
// read back under a single layout.
std::string writeInformationRecords(const InformationRecords& records) {
  std::string out;
  CFLRecordWriter w(out);
  for (const auto& r : records.a) write(w, r);
  for (const auto& r : records.b) write(w, r);
  for (const auto& r : records.c) write(w, r);
  return out;
}

// -- Messages ------------------------------------------------------------------

namespace {
constexpr CFLBodyLayout kInformationRawReply = rawBody();
constexpr CFLBodyLayout kNoticeBody = [] {
  CFLBodyLayout layout = rawBody(CFL_BODY_URL_STEP | CFL_BODY_OCTET_STREAM);
  return layout;
}();
}  // namespace

CFL_TABLE_FIELDS(CFLCUQueryInformationRequest, CFL_QUERY_INFORMATION_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUQueryInformationRequest, CFLTableRequest, 2135,
                      checkedForm(kCFLCUQueryInformationRequestFields, 384, 384))

CFLCUQueryInformationResponse::CFLCUQueryInformationResponse() : CFLTableResponse(2135, kInformationRawReply) {}

InformationRecords CFLCUQueryInformationResponse::records(uint32_t type) const {
  // The smaller of the two lengths counts, and a negative one becomes 0 before the cast, which
  // would otherwise turn it into a huge size.
  const size_t held = static_cast<size_t>(std::max(0, std::min(ContentLength, getBodyLength())));
  return records(type, getBody(), held);
}

InformationRecords CFLCUQueryInformationResponse::records(uint32_t type, const void* body, size_t length) {
  return readInformationRecords(queryInformationLayout(type), body, length);
}

CFLCUNotifyInformationRequest::CFLCUNotifyInformationRequest() : CFLTableRequest(2141, kNoticeBody) {}

int32_t CFLCUNotifyInformationRequest::encode() {
  formatUrl();
  contentTypeCode = HTTP_CONTENT_OCTET_STREAM;
  // The length is found by looking for the NUL, so the body must be text. What bodyText returns
  // qualifies, as its pairs and Base64 contain no NUL.
  ContentLength = static_cast<int32_t>(strnlen(reinterpret_cast<const char*>(getBody()), CFL_MAX_BODY_LEN));
  return toStream() < 0 ? -1 : 0;
}

namespace {
constexpr int kNoticeCuts = 3;  // the pairs before the last, which keeps its "&"
}  // namespace

int32_t CFLCUNotifyInformationRequest::parseBody(const char* body, int32_t length) {
  if (body == nullptr) return -1;
  const size_t n = length > 0 ? static_cast<size_t>(length) : 0;
  // make_unique zeroes the array, so the extra byte is the closing NUL. bodyCopyLength counts it:
  // a body of 10 bytes gives 11.
  bodyCopy_ = std::make_unique<char[]>(n + 1);
  std::memcpy(bodyCopy_.get(), body, n);
  bodyCopyLength = static_cast<int32_t>(n + 1);
  data_ = std::make_unique<uint8_t[]>(n + 4);
  // The limit for records() is the body's length, without the spare bytes of the buffer.
  dataSize_ = n;
  // type and count are not reset, so they keep their earlier values when their pairs are missing.
  dataLength = 0;
  // Unlike the face messages, the text ends at the first NUL.
  const std::string_view text(bodyCopy_.get(), strnlen(bodyCopy_.get(), n));
  std::string_view base64;  // a view into the copy
  uint32_t stated = 0;      // the "length" pair: only whether it is 0
  size_t pos = 0;
  for (int piece = 0; pos < text.size(); ++piece) {
    size_t amp = text.find('&', pos);
    const bool last = piece == kNoticeCuts || amp == std::string_view::npos || amp == pos;
    const size_t end = last ? text.size() : amp;
    const std::string_view pair = text.substr(pos, end - pos);
    const size_t eq = pair.find('=');
    if (eq != std::string_view::npos) {
      std::string name(pair.substr(0, eq));
      const std::string_view key = trim(name.data());
      const std::string_view value = pair.substr(eq + 1);
      if (key == "data") {
        base64 = value;
      } else if (key == "length") {
        // The records' length: one no body can have refuses the notice.
        const PeerLength records = readPeerLength(value, UINT32_MAX);
        // Pairs before this one are already stored, but nothing has been decoded: dataLength is 0
        // and records() gives none.
        if (!records.ok()) return -1;
        stated = static_cast<uint32_t>(records.value);
      } else if (key == "type" || key == "count") {
        // strtoul needs a closing NUL, which the view lacks, so at most 32 characters are copied.
        // A value that does not start with a number gives 0.
        const unsigned long number = std::strtoul(std::string(value.substr(0, 32)).c_str(), nullptr, 10);
        if (key == "type") type = static_cast<uint16_t>(number);
        if (key == "count") count = static_cast<uint32_t>(number);
      }
    }
    if (last) break;
    pos = amp + 1;
  }
  // The decoded text is never longer than the body: the buffer holds it. A
  // text that ends the body is decoded in place (the copy ends with a NUL).
  if (stated != 0 && !base64.empty()) {
    // The decoder gets only a pointer and no length. In place, a NUL follows even if the text was
    // cut at an inner one; before another pair an "&" follows instead, so the value needs its own
    // copy.
    const bool atEnd = base64.data() + base64.size() == text.data() + text.size();
    dataLength = atEnd ? base64Decode(base64.data(), data_.get())
                       : base64Decode(std::string(base64).c_str(), data_.get());
  }
  // Text that fails to decode still returns 0; a negative dataLength shows it.
  return 0;
}

// "data" has to stay fourth, because parseBody cuts three pairs before it. "length" is the size of
// the records before encoding: one A record gives length=1880 and 2,508 characters of Base64.
std::string CFLCUNotifyInformationRequest::bodyText(uint16_t type, uint32_t count, const std::string& records) {
  return "type=" + std::to_string(type) + "&count=" + std::to_string(count) +
         "&length=" + std::to_string(records.size()) + "&data=" + base64Encode(records.data(), records.size());
}

InformationRecords CFLCUNotifyInformationRequest::records() const {
  // Both the bytes and the count limit the result: 3,760 decoded bytes of layout A with count 5
  // give 2 records, with count 1 only 1.
  const size_t held = dataLength > 0 ? std::min(static_cast<size_t>(dataLength), dataSize_) : 0;
  return readInformationRecords(notifyInformationLayout(type), data_.get(), held, count);
}

// From here on field lists alone define the messages. The violation write request and the query
// reply expand the same text and number lists, so a field added there enters both.
CFL_TABLE_CONSTRUCTOR(CFLCUNotifyInformationResponse, CFLTableResponse, 2141, kInformationRawReply)

CFL_TABLE_FIELDS(CFLWriteTrafficViolationRequest, CFL_WRITE_VIOLATION_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLWriteTrafficViolationRequest, CFLTableRequest, 2138,
                      checkedForm(kCFLWriteTrafficViolationRequestFields, 384, 384))
CFL_TABLE_FIELDS(CFLWriteTrafficViolationResponse, CFL_WRITE_VIOLATION_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLWriteTrafficViolationResponse, CFLTableResponse, 2138,
                      strictXml(kCFLWriteTrafficViolationResponseFields))

CFL_TABLE_FIELDS(CFLQueryTrafficViolationRequest, CFL_QUERY_VIOLATION_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLQueryTrafficViolationRequest, CFLTableRequest, 2139,
                      checkedForm(kCFLQueryTrafficViolationRequestFields, 256, 256, CFL_BODY_TRAILING_AMP))
CFL_TABLE_FIELDS(CFLQueryTrafficViolationResponse, CFL_QUERY_VIOLATION_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLQueryTrafficViolationResponse, CFLTableResponse, 2139,
                      strictXml(kCFLQueryTrafficViolationResponseFields))

}  // namespace cfl
