// Feeds organisation documents, as the platform sends them, to the sample
// screens' XML-to-dictionary parser: the parse runs on this thread as
// parseContentsOfURL runs it, the dictionaries are turned into plain values
// as the callers read them, and the main queue's reports are run.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "app/samples/XMLParser.h"
#include "kit/foundation/RunLoop.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parser = app::samples::XMLParser::make();
  parser->success = [](kit::Value value) { (void)value.description(); };
  parser->failure = [](kit::XmlError) {};
  parser->setParser(std::make_shared<kit::XmlEventParser>(std::string(reinterpret_cast<const char*>(data), size)));
  parser->startParser();
  kit::RunLoop::main().runOnce();
  return 0;
}
