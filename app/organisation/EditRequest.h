#pragma once
// EditRequest: the organisation's and a teacher profile's edit request that
// their editor screens share (`shareAuthorityDic`, `shareDic`). A page fills it
// from the record it has just loaded; an editor posts the request with its one
// changed field (with()) and keeps the change only after the server accepted
// it (commit()), so a refused edit is not sent again with the next one.
//
// Each request belongs to the user who was signed in when it was filled: read
// under another user id (after a logout or a change of user) it is empty, so no
// request ever carries another user's `org_uid`. Process-wide; main thread only.
#include <string>

#include "kit/net/Http.h"

namespace app::organisation {

class EditRequest {
 public:
  // The organisation's request (`action` "edit_organization_info").
  static EditRequest& shareAuthorityDic();
  // The teacher profile's request (`action` "edit_teacher_info").
  static EditRequest& shareDic();

  // Starts afresh for the signed-in user with the loaded record's fields.
  void reset(const kit::net::Fields& fields);
  void clear();
  // The fields as last committed (empty when filled for another user).
  const kit::net::Fields& fields() const;
  std::string value(const std::string& key) const;
  bool empty() const { return fields().empty(); }
  // The request to post: every committed field, with `key` set to `value`.
  kit::net::Fields with(const std::string& key, const std::string& value) const;
  // Keeps a change the server accepted.
  void commit(const std::string& key, const std::string& value);
  void erase(const std::string& key);

 private:
  kit::net::Fields& own() const;
  mutable kit::net::Fields fields_;
  mutable std::string owner_;  // the user id the fields were filled for
};

// Sets (or adds) a form field.
void setField(kit::net::Fields& fields, const std::string& key, const std::string& value);

}  // namespace app::organisation
