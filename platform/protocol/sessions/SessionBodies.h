#pragma once
// What the sessions family's hand-written bodies share: layout tweaks of the
// table bases (completeness check, Content-Type), a pugixml document printed
// whole into a message's body, and option-command bodies (an element named
// after the command, one child per parameter; the message owns its command
// for its whole life). No state; a message is used by one thread at a time.
#include <cstdint>

#include <pugixml.hpp>

#include "platform/protocol/framework/CFL_Table.h"
#include "platform/protocol/framework/MessageHelper.h"

namespace cfl {

// The layout with another Content-Type code (withCheck: CFL_Table.h).
constexpr CFLBodyLayout withContentType(CFLBodyLayout layout, int8_t code) {
  layout.contentType = code;
  return layout;
}

// Prints the document (tab-indented) into the message's body and sets
// Content-Length: 0, or -1 when it does not fit whole (nothing is cut).
int32_t printDocumentIntoBody(CFLMessage& message, const pugi::xml_document& document);

// Writes the command into the message's body (nothing for an empty command
// name): 0, or -1 when the document does not fit the body whole.
int32_t writeOptionBody(CFLMessage& message, const OptionCommand& command);
// Reads the command from the message's received body; a text that does not
// parse leaves an empty name and no new parameters.
void readOptionBody(CFLMessage& message, OptionCommand& command);

// A message on a table base whose body is its option command.
template <class Base>
class CFLOptionMessage : public Base {
 public:
  int32_t encode() override {
    prepareCommand();
    if (writeOptionBody(*this, command_) < 0) return -1;
    return Base::encode();
  }
  int32_t decode(const char* bytes, int32_t count) override {
    int32_t r = Base::decode(bytes, count);
    if (r > 0) {
      readOptionBody(*this, command_);
      takeCommand();
    }
    return r;
  }

  const char* getCommandName() const { return command_.command.c_str(); }
  int32_t setCommandName(const char* name) {
    command_.setCommand(name != nullptr ? name : "");
    return 0;
  }
  const char* getParam(const char* name) const { return command_.getParam(name); }
  int32_t setParam(const char* name, const char* value) {
    command_.setParam(name, value);
    return 0;
  }
  void getParams(std::map<std::string, std::string>& out) const { out = command_.params; }

 protected:
  CFLOptionMessage(int32_t opcode, const CFLBodyLayout& layout) : Base(opcode, layout) {}
  // Copies the class's own fields into the command before it is written, and
  // back after it was read.
  virtual void prepareCommand() {}
  virtual void takeCommand() {}

  OptionCommand command_;  // owned for the message's life
};

}  // namespace cfl
