#pragma once
// Shorthands for the field lists of the reply records, included only by the
// records' source files: the member's name is its JSON key unless a key is
// given (VT_TEXT_KEY("id", sid)); a trailing records::kRequired marks a field
// required.
#include "app/foundation/ReplyRecord.h"

#define VT_TEXT(m, ...) ::app::records::text(#m, &R::m __VA_OPT__(, ) __VA_ARGS__)
#define VT_TEXT_KEY(key, m, ...) ::app::records::text(key, &R::m __VA_OPT__(, ) __VA_ARGS__)
#define VT_INT(m, ...) ::app::records::integer(#m, &R::m __VA_OPT__(, ) __VA_ARGS__)
#define VT_NUMBER(m, ...) ::app::records::number(#m, &R::m __VA_OPT__(, ) __VA_ARGS__)
#define VT_ARRAY(m, ...) ::app::records::array(#m, &R::m __VA_OPT__(, ) __VA_ARGS__)
#define VT_DICT(m, ...) ::app::records::dictionary(#m, &R::m __VA_OPT__(, ) __VA_ARGS__)
#define VT_TEXTS(m, ...) ::app::records::texts(#m, &R::m __VA_OPT__(, ) __VA_ARGS__)
#define VT_LIST(m, ...) ::app::records::list(#m, &R::m __VA_OPT__(, ) __VA_ARGS__)
#define VT_NESTED(m, ...) ::app::records::nested(#m, &R::m __VA_OPT__(, ) __VA_ARGS__)

// Defines Type::fields() with the given field list.
#define VT_RECORD_FIELDS(Type, ...)                              \
  const ::app::records::FieldList<Type>& Type::fields() {        \
    using R = Type;                                              \
    static const ::app::records::FieldList<R> kFields{__VA_ARGS__}; \
    return kFields;                                              \
  }
