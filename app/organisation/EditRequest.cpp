/*
 * Keeps two process-wide lists of form fields, each bound to the user id under which it was last
 * touched. The public methods reach the list through own(), which empties it first when the
 * signed-in id has changed. with() edits a copy for posting, while commit() and erase() alter the
 * kept list.
 */
#include "app/organisation/EditRequest.h"

#include <algorithm>

#include "app/foundation/VTTools.h"

namespace app::organisation {

EditRequest& EditRequest::shareAuthorityDic() {
  static EditRequest request;
  return request;
}

EditRequest& EditRequest::shareDic() {
  static EditRequest request;
  return request;
}

kit::net::Fields& EditRequest::own() const {
  const std::string uid = VTTools::uid();
  // An empty id never counts as a match, so without a signed-in user even fields just given to
  // reset() are gone at the next access.
  if (uid != owner_ || uid.empty()) {
    fields_.clear();
    owner_ = uid;
  }
  return fields_;
}

void EditRequest::reset(const kit::net::Fields& fields) { own() = fields; }

void EditRequest::clear() { own().clear(); }

const kit::net::Fields& EditRequest::fields() const { return own(); }

std::string EditRequest::value(const std::string& key) const {
  for (const auto& [k, v] : own())
    if (k == key) return v;
  return "";
}

kit::net::Fields EditRequest::with(const std::string& key, const std::string& value) const {
  auto out = own();
  setField(out, key, value);
  return out;
}

void EditRequest::commit(const std::string& key, const std::string& value) { setField(own(), key, value); }

void EditRequest::erase(const std::string& key) {
  auto& f = own();
  f.erase(std::remove_if(f.begin(), f.end(), [&](const auto& kv) { return kv.first == key; }), f.end());
}

void setField(kit::net::Fields& fields, const std::string& key, const std::string& value) {
  for (auto& [k, v] : fields)
    if (k == key) {
      v = value;
      return;
    }
  fields.emplace_back(key, value);
}

}  // namespace app::organisation
