#pragma once
// EventJson: the JSON text of event records, batches and the store.
//
// Records are small maps of texts and numbers (a logout also holds its counts),
// and a batch may hold tens of thousands of them, so they are written straight
// into one string rather than through a document tree. Real numbers always
// read back as reals ("0.0", not "0"). Plain functions; any thread.
#include <string>

#include "kit/foundation/Value.h"

namespace reporter {

// Appends the JSON text of v; pretty puts each member on its own line,
// indented by two blanks per level.
void appendJson(std::string& out, const kit::Value& v, bool pretty, int level = 0);

}  // namespace reporter
