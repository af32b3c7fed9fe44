#include "platform/protocol/traffic/CheckpointMessages.h"

#include <iterator>
#include <string>
#include <string_view>

namespace cfl {

namespace {

using Device = CFLAddITCDeviceRequset;
constexpr uint16_t kDevicePiece = 384;        // the longest pair: a 255-character name
constexpr uint16_t kDeviceReadPiece = 512;

// One channel list: its key, its entries (text of `size` bytes, or the
// numbers of bPause when `text` is null).
struct ChannelList {
  std::string_view key;
  char* (*text)(Device&, size_t);
  size_t size;
};
template <size_t N, char (Device::*M)[Device::kChannels][N]>
char* entryOf(Device& d, size_t i) {
  return (d.*M)[i];
}
// In wire order.
const ChannelList kChannelLists[] = {
    {"chnlname", &entryOf<256, &Device::chnlname>, 256},
    {"channelno", &entryOf<64, &Device::channelno>, 64},
    {"bPause", nullptr, 0},
    {"direct", &entryOf<32, &Device::direct>, 32},
    {"laneNo", &entryOf<32, &Device::laneNo>, 32},
    {"flag1", &entryOf<32, &Device::flag1>, 32},
    {"flag2", &entryOf<32, &Device::flag2>, 32},
    {"bigmax", &entryOf<64, &Device::bigmax>, 64},
    {"bigmin", &entryOf<64, &Device::bigmin>, 64},
    {"smallmax", &entryOf<64, &Device::smallmax>, 64},
    {"smallmin", &entryOf<64, &Device::smallmin>, 64},
};

const CFLField kHeadFields[] = {CFL_DESCRIBE_FIELDS(CFL_ITC_DEVICE_HEAD_FIELDS, CFLAddITCDeviceRequset)};
#define CFL_ITC_DEVICE_LAST_FIELDS(F, B, C) \
  CFL_ITC_DEVICE_TAIL_FIELDS(F, B, C)       \
  B(C, useless, "useless", 0)
const CFLField kTailFields[] = {CFL_DESCRIBE_FIELDS(CFL_ITC_DEVICE_LAST_FIELDS, CFLAddITCDeviceRequset)};
const CFLField kDeviceFields[] = {CFL_DESCRIBE_FIELDS(CFL_ITC_DEVICE_FIELDS, CFLAddITCDeviceRequset)};
const CFLBodyLayout kHead = checkedForm(kHeadFields, kDevicePiece, kDeviceReadPiece, CFL_BODY_TRAILING_AMP);
const CFLBodyLayout kTail = checkedForm(kTailFields, kDevicePiece, kDeviceReadPiece);
const CFLBodyLayout kDeviceForm = checkedForm(kDeviceFields, kDevicePiece, kDeviceReadPiece);
// Decoding reads the head and checks that the body is whole, as the form
// does, and leaves the pairs to one walk that fills the fields and the lists
// together.
const CFLBodyLayout kDeviceHeadOnly = withCheck(rawBody(), CFLCompleteness::WholeBody);

// Appends "<key>=<text of form>&" pieces of a layout; false for a refused value.
bool appendForm(Device& d, const CFLBodyLayout& layout, std::string& body) {
  char text[CFL_MAX_BODY_LEN];
  const int32_t n = writeFormText(d, layout, text, sizeof text, true);
  if (n < 0) return false;
  body.append(text, static_cast<size_t>(n));
  return true;
}

}  // namespace

CFLAddITCDeviceRequset::CFLAddITCDeviceRequset() : CFLTableRequest(204, kDeviceForm) {}

int32_t CFLAddITCDeviceRequset::encode() {
  std::string body;
  body.reserve(CFL_MAX_BODY_LEN);
  if (!appendForm(*this, kHead, body)) return -1;
  for (const ChannelList& list : kChannelLists) {
    for (size_t i = 0; i < kChannels; ++i) {
      body.append(list.key).push_back('=');
      if (list.text == nullptr) {
        body.append(std::to_string(bPause[i]));
      } else {
        const char* value = list.text(*this, i);
        if (!isFormSafe(value)) return -1;
        body.append(value, strnlen(value, list.size));
      }
      body.push_back('&');
    }
  }
  if (!appendForm(*this, kTail, body)) return -1;
  // Cut, the channels and speeds past the cut would be lost without a word.
  if (setBody(body.data(), static_cast<int32_t>(body.size())) != 0) return -1;
  formatUrl();
  ContentLength = static_cast<int32_t>(body.size());
  contentTypeCode = HTTP_CONTENT_OCTET_STREAM;
  return toStream() < 0 ? -1 : 0;
}

int32_t CFLAddITCDeviceRequset::decode(const char* bytes, int32_t count) {
  const int32_t r = decodeBody(*this, kDeviceHeadOnly, bytes, count);
  if (r < 0) return r;
  // A body holds some 700 pairs, each list's entries one after another, so
  // the list that took the last pair is tried first.
  size_t filled[std::size(kChannelLists)] = {};
  size_t lastList = 0;
  walkFormPairs(bodyTextOf(*this), kDeviceReadPiece, [&](std::string_view key, std::string_view value) {
    for (size_t n = 0, l = lastList; n < std::size(kChannelLists); ++n, l = (l + 1) % std::size(kChannelLists)) {
      const ChannelList& list = kChannelLists[l];
      if (key != list.key) continue;
      lastList = l;
      const size_t i = filled[l];
      if (i >= kChannels) return;  // entries past the last are dropped
      ++filled[l];
      if (list.text == nullptr) {
        bPause[i] = static_cast<uint32_t>(readUnsigned(value));
      } else {
        boundedCopy(list.text(*this, i), list.size, value.data(), value.size());
      }
      return;
    }
    readFormPair(*this, kDeviceForm, key, value);
  });
  return r;
}

CFL_TABLE_FIELDS(CFLAddITCDeviceResponse, CFL_ITC_SESSION_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLAddITCDeviceResponse, CFLTableResponse, 204, strictXml(kCFLAddITCDeviceResponseFields))
CFL_TABLE_CONSTRUCTOR(CFLAddITCDeviceExRequset, CFLTableRequest, 2259, kRawOctetRequest)
CFL_TABLE_FIELDS(CFLAddITCDeviceExResponse, CFL_ITC_SESSION_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLAddITCDeviceExResponse, CFLTableResponse, 2259, strictXml(kCFLAddITCDeviceExResponseFields))

CFL_TABLE_FIELDS(CFLDeleteItcDeviceRequest, CFL_DELETE_ITC_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLDeleteItcDeviceRequest, CFLTableRequest, 205, checkedForm(kCFLDeleteItcDeviceRequestFields, 128, 128))
CFL_TABLE_CONSTRUCTOR(CFLDeleteItcDeviceResponse, CFLTableResponse, 205, kEmptyReplyUselessRequired)

// A way of 4,095 characters goes out and comes back whole.
CFL_TABLE_FIELDS(CFL_FUN_WayRequest, CFL_FUN_WAY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFL_FUN_WayRequest, CFLTableRequest, 213, checkedForm(kCFL_FUN_WayRequestFields, 4224, 4224))
CFL_TABLE_CONSTRUCTOR(CFL_FUN_WayResponse, CFLTableResponse, 213, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLFUNRegDevCompleteRequest, CFL_REG_DEV_COMPLETE_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLFUNRegDevCompleteRequest, CFLTableRequest, 216,
                      checkedForm(kCFLFUNRegDevCompleteRequestFields, 128, 128, CFL_BODY_TRAILING_AMP))
CFL_TABLE_CONSTRUCTOR(CFLFUNRegDevCompleteResponse, CFLTableResponse, 216, kEmptyReplyUselessRequired)

CFL_TABLE_CONSTRUCTOR(CFLSaveDomainFileRequest, CFLTableRequest, 217, kRawOctetRequest)
CFL_TABLE_CONSTRUCTOR(CFLSaveDomainFileResponse, CFLTableResponse, 217, kEmptyReplyUselessRequired)

}  // namespace cfl
