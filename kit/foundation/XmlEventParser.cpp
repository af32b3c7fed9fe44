/*
 * Runs expat once over a document held in memory and passes its events to a delegate. parse()
 * announces the start, registers the static handlers, and finishes with either the end-of-document
 * call or one error. The handlers find their shared Impl through expat's user pointer. To end a
 * parse early, a handler or the delegate has a reason recorded in stopped, which parse() reports
 * after expat has returned.
 */
#include "kit/foundation/XmlEventParser.h"

#include <expat.h>

#include <fstream>
#include <iterator>
#include <limits>

namespace kit {

// The expat parser of one parse and the state its handlers share.
struct XmlEventParser::Impl {
  XmlEventParser* owner = nullptr;  // the parser that owns this Impl
  XML_Parser expat = nullptr;
  // While set, onCharacters() collects text in cdata instead of reporting it.
  bool inCdata = false;
  std::string cdata;          // the CDATA block being read
  // The current element's name and attributes, reused from event to event so
  // that an element costs no allocation once the longest texts have been seen.
  std::string name;
  XmlAttributes attributes;
  std::optional<XmlError> stopped;  // why a handler stopped the parse

  ~Impl() {
    if (expat) XML_ParserFree(expat);
  }
  // Null once a stop was requested: expat may still call some handlers after XML_StopParser, and
  // those events must not reach the delegate.
  XmlParserDelegate* delegate() const { return stopped ? nullptr : owner->delegate_; }
  void stop(int32_t code, std::string message) {
    // The first reason stands; later ones are ignored.
    if (stopped) return;
    XmlError error;
    error.code = code;
    error.line = static_cast<int64_t>(XML_GetCurrentLineNumber(expat));
    error.column = static_cast<int64_t>(XML_GetCurrentColumnNumber(expat));
    error.message = std::move(message);
    stopped = std::move(error);
    // XML_FALSE makes the stop final rather than a pause, so XML_Parse returns with an error
    // status.
    XML_StopParser(expat, XML_FALSE);
  }

  static Impl& of(void* user) { return *static_cast<Impl*>(user); }

  static void onStart(void* user, const XML_Char* name, const XML_Char** attributes) {
    Impl& self = of(user);
    auto* d = self.delegate();
    if (!d) return;
    size_t count = 0;
    // Names and values alternate up to a null pointer. Entries left from the previous element are
    // overwritten in place, and one is added only when this element has more.
    for (const XML_Char** a = attributes; a && a[0]; a += 2, ++count) {
      if (count == self.attributes.size()) self.attributes.emplace_back();
      self.attributes[count].first.assign(a[0]);
      self.attributes[count].second.assign(a[1]);
    }
    // After an element with three attributes, one with a single attribute must drop the two left
    // over.
    self.attributes.resize(count);
    self.name.assign(name);
    d->didStartElement(*self.owner, self.name, self.attributes);
  }
  static void onEnd(void* user, const XML_Char* name) {
    Impl& self = of(user);
    auto* d = self.delegate();
    if (!d) return;
    self.name.assign(name);
    d->didEndElement(*self.owner, self.name);
  }
  static void onCharacters(void* user, const XML_Char* text, int length) {
    Impl& self = of(user);
    if (self.inCdata) {
      self.cdata.append(text, static_cast<size_t>(length));
      return;
    }
    // Expat may split one run of text over several calls, and each piece is passed on as it comes.
    // The view is not null-terminated and points into memory that is valid only during the call.
    if (auto* d = self.delegate()) d->parserFoundCharacters(*self.owner, std::string_view(text, static_cast<size_t>(length)));
  }
  static void onCdataStart(void* user) {
    Impl& self = of(user);
    self.inCdata = true;
    self.cdata.clear();
  }
  static void onCdataEnd(void* user) {
    Impl& self = of(user);
    self.inCdata = false;
    // Expat can deliver the block in pieces too, but the delegate gets it whole, in one call.
    if (auto* d = self.delegate()) d->parserFoundCDATA(*self.owner, self.cdata);
    self.cdata.clear();
  }
  // A document type could declare entities (expansion bombs, files or URLs
  // read into the text) and attribute defaults: none is accepted.
  static void onDoctype(void* user, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    of(user).stop(XmlError::kDocumentType, "document type declarations are not accepted");
  }
  static void onEntityDecl(void* user, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                           const XML_Char*, const XML_Char*) {
    of(user).stop(XmlError::kDocumentType, "entity declarations are not accepted");
  }
};

XmlEventParser::XmlEventParser(std::string data) : data_(std::move(data)) {}

// Defined here because destroying the owned Impl needs its complete type.
XmlEventParser::~XmlEventParser() = default;

// Never returns null: a file that cannot be opened gives a parser whose parse() reports the stored
// error, so callers handle it like any other failed parse.
std::unique_ptr<XmlEventParser> XmlEventParser::contentsOfFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    auto parser = std::make_unique<XmlEventParser>(std::string());
    XmlError error;
    error.code = XmlError::kUnreadable;
    error.message = "cannot read " + file.string();
    parser->unreadable_ = std::move(error);
    return parser;
  }
  return std::make_unique<XmlEventParser>(std::string(std::istreambuf_iterator<char>(in), {}));
}

void XmlEventParser::fail(XmlError error) {
  // Stored before the delegate is called, since the delegate is handed this stored copy and later
  // parse() calls answer from it.
  error_ = std::move(error);
  if (delegate_) delegate_->parseErrorOccurred(*this, *error_);
}

bool XmlEventParser::parse() {
  // One parse per object: a further call repeats the outcome without sending events. The flag is
  // set before the first event, so a call from inside the delegate starts no second parse.
  if (parsed_) return !error_;
  parsed_ = true;
  if (delegate_) delegate_->parserDidStartDocument(*this);
  if (unreadable_) {
    fail(*unreadable_);
    return false;
  }
  // XML_Parse takes its length as an int, so a larger size would not survive the cast below.
  if (data_.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
    XmlError error;
    error.message = "document too large";
    fail(std::move(error));
    return false;
  }
  impl_ = std::make_unique<Impl>();
  impl_->owner = this;
  impl_->expat = XML_ParserCreate(nullptr);
  if (!impl_->expat) {
    XmlError error;
    error.message = "out of memory";
    fail(std::move(error));
    return false;
  }
  XML_Parser p = impl_->expat;
  XML_SetUserData(p, impl_.get());
  XML_SetElementHandler(p, &Impl::onStart, &Impl::onEnd);
  XML_SetCharacterDataHandler(p, &Impl::onCharacters);
  XML_SetCdataSectionHandler(p, &Impl::onCdataStart, &Impl::onCdataEnd);
  XML_SetStartDoctypeDeclHandler(p, &Impl::onDoctype);
  XML_SetEntityDeclHandler(p, &Impl::onEntityDecl);
  XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);

  // The whole document goes in as the final piece, so one that ends with elements still open is an
  // error.
  const auto status = XML_Parse(p, data_.data(), static_cast<int>(data_.size()), XML_TRUE);
  // Checked before status, because a stop also makes XML_Parse fail and the recorded reason would
  // be lost to expat's general one.
  if (impl_->stopped) {
    fail(*impl_->stopped);
    return false;
  }
  if (status != XML_STATUS_OK) {
    XmlError error;
    error.code = XmlError::kMalformed;
    error.detail = static_cast<int32_t>(XML_GetErrorCode(p));
    error.line = static_cast<int64_t>(XML_GetCurrentLineNumber(p));
    error.column = static_cast<int64_t>(XML_GetCurrentColumnNumber(p));
    error.message = XML_ErrorString(XML_GetErrorCode(p));
    fail(std::move(error));
    return false;
  }
  if (delegate_) delegate_->parserDidEndDocument(*this);
  return true;
}

void XmlEventParser::abortParsing() {
  // Takes effect while handlers run; before impl_ exists the call does nothing. The error reaches
  // the delegate from parse(), not from here.
  if (impl_ && impl_->expat) impl_->stop(XmlError::kAborted, "parsing aborted");
}

}  // namespace kit
