/*
 * An unhandled touch climbs one nextResponder link per call until some override takes it or the
 * chain ends and it is dropped, and className cuts the RTTI name down to the bare class name.
 */
#include "kit/ui/Responder.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace kit::ui {

std::string demangledClassName(const char* mangled) {
  int status = 0;
  char* d = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string s = (status == 0 && d) ? d : mangled;
  // The demangler's buffer is malloc'ed, so s copies it before the free; after a failure d is null
  // and freeing it does nothing.
  std::free(d);
  // Drop template arguments' namespaces is not needed; drop the leading ones.
  size_t angle = s.find('<');
  // Searching back from the first '<' skips any "::" inside template arguments: a::Box<b::C> gives
  // Box<b::C>.
  size_t cut = s.rfind("::", angle == std::string::npos ? std::string::npos : angle);
  if (cut != std::string::npos) s = s.substr(cut + 2);
  return s;
}

void Responder::touchesBegan(const Touch& t) {
  if (auto* n = nextResponder()) n->touchesBegan(t);
}
void Responder::touchesMoved(const Touch& t) {
  if (auto* n = nextResponder()) n->touchesMoved(t);
}
void Responder::touchesEnded(const Touch& t) {
  if (auto* n = nextResponder()) n->touchesEnded(t);
}
void Responder::touchesCancelled(const Touch& t) {
  if (auto* n = nextResponder()) n->touchesCancelled(t);
}

std::string Responder::className() const { return demangledClassName(typeid(*this).name()); }

}  // namespace kit::ui
