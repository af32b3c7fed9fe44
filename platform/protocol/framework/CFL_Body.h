#pragma once
// Body families: the field descriptors of the message classes and the one
// codec per family that encodes and decodes every class of that family.
//
// A CFLField names one field of a class: its wire key, the member it lives in
// (type and capacity taken from the member's declaration), and flags. A
// CFLBodyLayout lists a class's fields in wire order for one family. The codecs
// below read and write the members through the descriptors; a class writes by
// hand only what its family does not cover (see the example in CFL_Message.h).
//
// Families:
//   Form        key=value pieces joined by "&" with the class's piece buffers;
//               read back trimmed, split at the first "=" (requests of the
//               live road and most families).
//   KeyValue    the same text through UrlHelper: read untrimmed, split at the
//               last "=", every field assigned (an absent one 0 or empty);
//               a request's numbers by atoi.
//   Raw         the body is whatever the sender put there; nothing is parsed.
//   EmptyXml    <body><useless>..</useless></body>: replies without data.
//   ElementXml  <body> with one element per field (TinyXML), each element
//               optional or CFL_REQUIRED; numbers printed as unsigned.
//   HelperXml   <body> with one element per field through XmlHelper; every
//               field is assigned on reading, absent ones become 0 or empty.
//   PlaceholderForm  the single pair "useless=<useless text>".
//   AttachedData     the body is built outside the message (CFL_Table.h's
//               CFLAttachedDataRequest) and set by the session; encode only
//               serialises, decode waits for short bodies and parses nothing.
//   SizeXml     a reply whose "size=..&xml=.." body the receiver reads with
//               CFLSizeXmlResponse::parseBody; decode parses nothing.
//   WebPost     a form posted to a web server's path ("http://<host><path>",
//               the url-encoded content type): the layout's pairs, or the
//               caller's body when the layout lists none. On a reply, the
//               first text field receives the start of the body.
//
// Layout knobs that several kinds share: where the URL comes from
// (CFLUrlStyle), the Content-Type code, the completeness check
// (CFLCompleteness), a trailing "&" after the last pair, and refusing a pair
// that its piece buffer would cut. A form is always written from an empty
// body, so a message encoded twice sends the same body.
//
// Safety: the form families do not escape, and the peer does not unescape, so
// a text value holding "&", "=", CR or LF would add or break fields: encode
// refuses such a value (-1) instead of sending it.
//
// Reading a reply, one rule for every family that reads fields (form,
// key/value, element XML, helper XML): a number that is there must read as
// its field's type (PeerNumber.h: decimal, within the field's width; an
// empty or non-numeric one, or one out of range, never reads as 0), and a
// field marked CFL_REQUIRED must be there; a signed field the family writes
// signed (every family but the element replies, unless CFL_AS_UNSIGNED) is
// read as it is written, so 2^31 and above are no int32 (only a number
// printed unsigned reads its negatives as their unsigned spelling, -1 as
// 4294967295); otherwise the decode fails (-1),
// and the session answers the request that waits for the reply "reply
// unreadable". Which fields a reply needs is its class's choice: a value its
// reader hands on (a result, a state, a count, a sequence, an id) that the
// platform always sends; a field the platform may leave out stays optional.
// The XML families also need an XML document: a body that is none does not
// read, an empty one is a document without elements. A received request (a
// push) keeps each family's published number rule (atoi, strtol, strtoul:
// to the first non-digit, reduced to the field's width), as the platform's
// own classes read it; its required fields must be there all the same.
//
// The codecs keep no state; they run on the thread that owns the message.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/dsl/DStr.h"
#include "platform/protocol/framework/CFL_Message.h"

namespace cfl {

enum class CFLFieldType : uint8_t {
  Int8, UInt8, Int16, UInt16, Int32, UInt32, Int64, UInt64, Float, Double, Bool, Text, String, KitString
};

enum CFLFieldFlags : uint32_t {
  CFL_REQUIRED = 1u << 0,     // every reading family: a missing element or pair fails the decode
  CFL_ATOLL = 1u << 1,        // the platform reads the field with atoll (ours reads every number alike)
  CFL_AS_UNSIGNED = 1u << 2,  // write a signed number as unsigned ("%u")
  CFL_AS_SIGNED = 1u << 3,    // write an unsigned number as signed ("%d")
  CFL_WRITE_ONLY = 1u << 4,   // written, never read back
  CFL_READ_ONLY = 1u << 5,    // read, never written
  CFL_SECRET = 1u << 6,       // a credential: wiped on release, redacted in logs
  // Form: the last pair, whose value runs to the end of the body ("&" and "="
  // included), so a text that holds them arrives whole. Written as it stands.
  CFL_TO_BODY_END = 1u << 7,
};

// A field row is plain data: the codecs reach the member by its offset, so
// one shared loop serves every class and no per-field code is run.
struct CFLField {
  const char* key;
  CFLFieldType type;
  uint32_t capacity;                // Text: bytes of the array, NUL included
  uint32_t offset;                  // of the member from the class's CFLMessage base
  uint32_t flags;
  uint32_t keyLength = 0;           // strlen(key), counted when the row is built

  // The member inside a message of the row's class.
  void* ref(CFLMessage& m) const { return reinterpret_cast<char*>(&m) + offset; }
};

namespace detail {
template <class M>
struct MemberOf;
template <class C, class T>
struct MemberOf<T C::*> {
  using Class = C;
  using Type = T;
};

template <class T>
constexpr CFLFieldType fieldTypeOf() {
  if constexpr (std::is_enum_v<T>) {
    return fieldTypeOf<std::underlying_type_t<T>>();
  } else if constexpr (std::is_same_v<T, bool>) {
    return CFLFieldType::Bool;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return CFLFieldType::String;
  } else if constexpr (std::is_same_v<T, dsl::DStr>) {
    return CFLFieldType::KitString;
  } else if constexpr (std::is_array_v<T>) {
    static_assert(std::is_same_v<std::remove_extent_t<T>, char>, "text fields are char arrays");
    return CFLFieldType::Text;
  } else if constexpr (std::is_same_v<T, float>) {
    return CFLFieldType::Float;
  } else if constexpr (std::is_same_v<T, double>) {
    return CFLFieldType::Double;
  } else if constexpr (std::is_integral_v<T>) {
    constexpr bool s = std::is_signed_v<T>;
    if constexpr (sizeof(T) == 1) return s ? CFLFieldType::Int8 : CFLFieldType::UInt8;
    else if constexpr (sizeof(T) == 2) return s ? CFLFieldType::Int16 : CFLFieldType::UInt16;
    else if constexpr (sizeof(T) == 4) return s ? CFLFieldType::Int32 : CFLFieldType::UInt32;
    else return s ? CFLFieldType::Int64 : CFLFieldType::UInt64;
  } else {
    static_assert(sizeof(T) == 0, "unsupported field type");
  }
}
}  // namespace detail

// The row of `Member`, found `offset` bytes from the start of a message of
// the class (CFL_FIELD passes the member's offsetof: every message class has
// CFLMessage as its first base, so the class and its CFLMessage part start at
// the same address, and no class has a virtual base).
template <auto Member>
constexpr CFLField cflField(uint32_t offset, const char* key, uint32_t flags = 0) {
  using T = typename detail::MemberOf<decltype(Member)>::Type;
  uint32_t capacity = 0;
  if constexpr (std::is_array_v<T>) capacity = static_cast<uint32_t>(std::extent_v<T>);
  const uint32_t keyLength = key ? static_cast<uint32_t>(std::char_traits<char>::length(key)) : 0;
  return CFLField{key, detail::fieldTypeOf<T>(), capacity, offset, flags, keyLength};
}

// The offset of a member in a message class (a non-standard-layout class:
// offsetof is supported for it by both compilers, virtual bases aside).
#define CFL_OFFSET(Class, member) static_cast<uint32_t>(__builtin_offsetof(Class, member))

// CFL_FIELD(Class, member, "key" [, flags])
#define CFL_FIELD(Class, member, key, ...) \
  ::cfl::cflField<&Class::member>(CFL_OFFSET(Class, member), key __VA_OPT__(, ) __VA_ARGS__)

// Field lists written once. A class's fields can be listed in one macro that
// both declares the members and builds the descriptor rows, so a field is
// named in a single place:
//
//   #define CU_HEARTBEAT_FIELDS(F, C)  (one row per line, each line ending in a backslash)
//     F(C, uint32_t, id, 0, "id", 0)
//     F(C, cfl::CFLText<64>, name, "", "name", 0)
//     F(C, uint32_t, expires, 0, "expires", cfl::CFL_REQUIRED)
//
//   class CFLCUHeartBeatRequest : public cfl::CFLFamilyRequest {      // header
//     ...
//     CU_HEARTBEAT_FIELDS(CFL_MEMBER, CFLCUHeartBeatRequest)
//   };
//   const cfl::CFLField kFields[] = {                                  // source
//       CU_HEARTBEAT_FIELDS(CFL_DESCRIBE, CFLCUHeartBeatRequest)};
template <size_t N>
using CFLText = char[N];
#define CFL_MEMBER(Class, Type, member, init, key, flags) Type member = init;
#define CFL_DESCRIBE(Class, Type, member, init, key, flags) \
  ::cfl::cflField<&Class::member>(CFL_OFFSET(Class, member), key, flags),

enum class CFLBodyFamily : uint8_t {
  Form, KeyValue, Raw, EmptyXml, ElementXml, HelperXml, PlaceholderForm, AttachedData, SizeXml, WebPost
};

enum CFLBodyOptions : uint32_t {
  CFL_BODY_URL_STEP = 1u << 0,       // Raw requests: format the URL first
  CFL_BODY_OCTET_STREAM = 1u << 1,   // Raw: Content-Type code 5
  CFL_BODY_WAIT_SHORT = 1u << 2,     // a short body under 8,192 bytes gives -2, not -1
  CFL_BODY_USELESS_REQUIRED = 1u << 3,  // EmptyXml: the useless element must be there
  CFL_BODY_TRAILING_AMP = 1u << 4,   // Form: the last pair ends with "&" as well
  CFL_BODY_REFUSE_CUT = 1u << 5,     // Form: a pair its piece buffer would cut fails the encode
  CFL_BODY_ALL_REQUIRED = 1u << 6,   // ElementXml: every element is required, not only CFL_REQUIRED ones
};

// Where a request's URL comes from. ByFamily: Standard for the form kinds and
// the raw kind with CFL_BODY_URL_STEP, WebPath for web posts, None otherwise.
enum class CFLUrlStyle : uint8_t {
  ByFamily,
  None,      // the URL stays as the caller left it (empty: "POST  HTTP/1.1")
  Standard,  // "http://<host>:<port>/<operation name>"
  WebPath,   // "http://<host><path>": the host text carries any port
};

// The completeness check that decode applies after reading the head.
//   WholeBody           a body shorter than Content-Length gives -1.
//   ShortBody           -2 while a body under 8,192 bytes is short; a larger
//                       one passes with the bytes held (the reassembler
//                       collects the rest).
//   ShortBodyMalformed  as ShortBody, with -1 in place of -2.
// ByFamily: ShortBody for Raw, AttachedData and SizeXml (and with
// CFL_BODY_WAIT_SHORT), WholeBody otherwise. Under WholeBody a Content-Length
// of 8,192 or more can never be held whole; the stream reassembler
// (CFL_StreamBuffer.h) skips such a PDU by its length and reports it once.
enum class CFLCompleteness : uint8_t { ByFamily, WholeBody, ShortBody, ShortBodyMalformed };

constexpr int8_t kContentTypeByFamily = -2;  // CFLBodyLayout::contentType: the kind's own
constexpr const char* kWebFormContentType = "application/x-www-form-urlencoded;charset=UTF-8";

// A layout fills exactly one cache line: every received message of a class
// reads its layout, and with a thousand classes taking turns it is seldom in
// the cache, so one line to load instead of two.
struct alignas(64) CFLBodyLayout {
  std::span<const CFLField> fields;      // writing order
  std::span<const CFLField> readFields;  // reading order when it differs; empty: fields
  const char* contentTypeText = nullptr;  // code 0
  const char* webPath = nullptr;          // WebPath: "/admin/..."
  uint32_t options = 0;
  uint16_t encodePiece = 128;            // Form: piece buffers, NUL included
  uint16_t decodePiece = 128;
  CFLBodyFamily family = CFLBodyFamily::Raw;
  CFLUrlStyle url = CFLUrlStyle::ByFamily;
  // Content-Type code (-1 none, 0 the custom text, 1..7); kContentTypeByFamily
  // keeps the kind's own (5 for forms, 1 for XML, the web form text for web posts).
  int8_t contentType = kContentTypeByFamily;
  CFLCompleteness completeness = CFLCompleteness::ByFamily;
};
static_assert(sizeof(CFLBodyLayout) == 64, "a layout is one cache line");

// Printed decode errors (an unreadable XML body, a body too long to be held)
// go through one hook: the default prints the line to standard output.
// Returns the previous hook; null restores the default.
using CFLDecodeErrorHook = void (*)(const char* line);
CFLDecodeErrorHook setDecodeErrorHook(CFLDecodeErrorHook hook);
// Formats a line ("%s" style) and hands it to the hook.
void reportDecodeError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The credential keys that logs and journals never show: the keys of fields
// marked CFL_SECRET, listed once.
bool isSecretKey(std::string_view key);
// A form text with the values of the secret keys replaced by "***".
std::string redactFormText(std::string_view text);

// Layout builders, one per family (designated initializers work as well).
constexpr CFLBodyLayout formBody(std::span<const CFLField> fields, uint16_t encodePiece, uint16_t decodePiece,
                               uint32_t options = 0) {
  CFLBodyLayout s;
  s.family = CFLBodyFamily::Form;
  s.fields = fields;
  s.encodePiece = encodePiece;
  s.decodePiece = decodePiece;
  s.options = options;
  return s;
}
constexpr CFLBodyLayout keyValueBody(std::span<const CFLField> fields, uint32_t options = 0) {
  CFLBodyLayout s;
  s.family = CFLBodyFamily::KeyValue;
  s.fields = fields;
  s.options = options;
  return s;
}
constexpr CFLBodyLayout rawBody(uint32_t options = 0) {
  CFLBodyLayout s;
  s.family = CFLBodyFamily::Raw;
  s.options = options;
  return s;
}
constexpr CFLBodyLayout emptyXmlBody(uint32_t options = 0) {
  CFLBodyLayout s;
  s.family = CFLBodyFamily::EmptyXml;
  s.options = options;
  return s;
}
// readFields: the reading order when it differs from the writing order.
constexpr CFLBodyLayout elementXmlBody(std::span<const CFLField> fields, std::span<const CFLField> readFields = {},
                                     uint32_t options = 0) {
  CFLBodyLayout s;
  s.family = CFLBodyFamily::ElementXml;
  s.fields = fields;
  s.readFields = readFields;
  s.options = options;
  return s;
}
constexpr CFLBodyLayout placeholderFormBody(uint32_t options = 0) {
  CFLBodyLayout s;
  s.family = CFLBodyFamily::PlaceholderForm;
  s.options = options;
  return s;
}
constexpr CFLBodyLayout attachedDataBody(uint32_t options = 0) {
  CFLBodyLayout s;
  s.family = CFLBodyFamily::AttachedData;
  s.options = options;
  return s;
}
constexpr CFLBodyLayout sizeXmlBody(uint32_t options = 0) {
  CFLBodyLayout s;
  s.family = CFLBodyFamily::SizeXml;
  s.options = options;
  return s;
}
// A web post to `path`; with no fields the caller's body is sent. On a reply,
// `fields` names the text that keeps the start of the body (or nothing).
constexpr CFLBodyLayout webPostBody(const char* path, std::span<const CFLField> fields = {}, uint32_t options = 0) {
  CFLBodyLayout s;
  s.family = CFLBodyFamily::WebPost;
  s.webPath = path;
  s.fields = fields;
  s.encodePiece = 128;
  s.decodePiece = 128;
  s.options = options;
  return s;
}
constexpr CFLBodyLayout helperXmlBody(std::span<const CFLField> fields, uint32_t options = 0) {
  CFLBodyLayout s;
  s.family = CFLBodyFamily::HelperXml;
  s.fields = fields;
  s.options = options;
  return s;
}

// Encodes the whole PDU of a message of the layout's class: 0, or -1 when the
// body cannot be built (a refused value, a body that does not fit, an output
// that does not fit).
int32_t encodeBody(CFLMessage& message, const CFLBodyLayout& layout);
// Decodes a received PDU into a message of the layout's class: bytes taken, -1,
// or -2 (see CFL_Message.h).
int32_t decodeBody(CFLMessage& message, const CFLBodyLayout& layout, const char* bytes, int32_t count);

// Pieces for classes that do part of the work by hand.
// Writes the layout's form text (without the final "&"); its length, or -1 for a
// refused value. The text is cut at size - 1; with refuseCut a piece its buffer
// would cut, or a text of the body buffer's size or more, is refused (-1)
// instead (what formFits tells, in the same pass).
int32_t writeFormText(CFLMessage& message, const CFLBodyLayout& layout, char* out, int32_t size,
                      bool refuseCut = false);
// Reads a form text into the layout's fields (Form rules): false when a
// number does not read or a required field has no pair (every other pair is
// still read).
bool readFormText(CFLMessage& message, const CFLBodyLayout& layout, const char* text);
// Reads one pair of a received form (key and value already cut and trimmed)
// into the layout's field of that key, by the Form rules. For classes that
// walk a form once for their lists and their fields together.
enum class FormPairRead : uint8_t {
  kUnknown,     // no read field has the key
  kRead,        // the field took the value
  kUnreadable,  // the field's number does not read (the field is unchanged)
};
FormPairRead readFormPair(CFLMessage& message, const CFLBodyLayout& layout, std::string_view key,
                          std::string_view value);
// True when a text may travel as a form value.
bool isFormSafe(const char* text);
// True when every written piece of the form fits its piece buffer (its "&"
// included) and the whole text the body buffer.
bool formFits(CFLMessage& message, const CFLBodyLayout& layout);
// The completeness check of a layout (ByFamily resolved).
CFLCompleteness completenessOf(const CFLBodyLayout& layout);
// Sets one field from received text by the reading rule: false, the field
// unchanged, for a number that does not read.
bool setFieldFromText(CFLMessage& message, const CFLField& field, const char* text, CFLBodyFamily family);
// The field's value as wire text with the rules of a family.
std::string fieldText(CFLMessage& message, const CFLField& field, CFLBodyFamily family);

// The family base classes: a class gives its layout and inherits the codec.
class CFLFamilyRequest : public CFLMessageRequest {
 public:
  ~CFLFamilyRequest() override;
  int32_t encode() override { return encodeBody(*this, bodyLayout()); }
  int32_t decode(const char* bytes, int32_t count) override { return decodeBody(*this, bodyLayout(), bytes, count); }
  virtual const CFLBodyLayout& bodyLayout() const = 0;

 protected:
  // Out of line, like the message bases' constructors: CFL_Message.h says why.
  explicit CFLFamilyRequest(int32_t opcode, int32_t httpMethod = HTTP_POST);
};

class CFLFamilyResponse : public CFLMessageResponse {
 public:
  ~CFLFamilyResponse() override;
  int32_t encode() override { return encodeBody(*this, bodyLayout()); }
  int32_t decode(const char* bytes, int32_t count) override { return decodeBody(*this, bodyLayout(), bytes, count); }
  virtual const CFLBodyLayout& bodyLayout() const = 0;

 protected:
  explicit CFLFamilyResponse(int32_t opcode);
};

}  // namespace cfl
