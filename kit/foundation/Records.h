#pragma once
// Records: the one mechanism that turns JSON objects of peers' replies into
// typed records, and records back into objects or form fields.
//
// Each record is a plain struct that lists its fields once, in declaration
// order, in a static `fields()` table: the JSON key, the member it fills, its
// kind and whether it is required. fromJson() walks that table:
// - a required field whose key is missing or null, or whose value does not fit
//   its kind, means the record is not built (nullopt);
// - an optional field that is missing, null or does not fit stays empty;
// - text fields take a JSON string, or a number as the decimal text it was sent
//   as (50 -> "50", 12.5 -> "12.5"), or a boolean as "1"/"0";
// - `list` fields build one element record per array element, and the whole
//   list (so the field) fails when one element fails; a `nested` field fails the
//   same way when its object does not build;
// - `array` and `dictionary` fields keep the value as it came.
// Key mapping is only a key that differs from the member's name ("id" -> sid);
// a field marked `viaKeyMap` is filled by fromJson() only.
// assign() is the lenient way in: every field optional, nothing refused, fields
// marked `viaKeyMap` left alone (a reader that copies members by name).
// Pure functions over values; any thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/foundation/Value.h"

namespace kit::records {

template <class R>
struct Field {
  std::string key;
  bool required = false;
  // Reads a present, non-null value into the record; false when it does not fit.
  std::function<bool(R&, const kit::Value&)> read;
  // Writes the member under `key` (parameter records and copies).
  std::function<void(const R&, kit::Value&, const std::string& key)> write;
  // Filled only through the key map of fromJson(), never by assign().
  bool viaKeyMap = false;
};

template <class R>
using FieldList = std::vector<Field<R>>;

constexpr bool kRequired = true;

// A field that only the key map fills ("id" of a record read by name elsewhere).
template <class R>
Field<R> viaKeyMap(Field<R> field) {
  field.viaKeyMap = true;
  return field;
}

// ---- Reading one JSON value as a kind

// Text of a string, number or boolean; nothing for null, arrays and objects.
std::optional<std::string> readText(const kit::Value& v);
// A whole number from a JSON integer, or a text that is exactly one.
std::optional<int64_t> readInteger(const kit::Value& v);
// A number from a JSON number, or a text that is exactly one.
std::optional<double> readNumber(const kit::Value& v);
// A yes/no from a boolean, a number (non-zero is yes) or the texts "true",
// "false", "1", "0"; nothing for anything else.
std::optional<bool> readBoolean(const kit::Value& v);

template <class R>
std::optional<R> fromJson(const kit::Value& object);

// The records of an array of objects, in order; nothing when the value is no
// array or one of its elements does not build.
template <class R>
std::optional<std::vector<R>> listFromJson(const kit::Value& array) {
  if (!array.isArray()) return std::nullopt;
  std::vector<R> out;
  out.reserve(array.size());
  for (const auto& element : array.items()) {
    auto record = fromJson<R>(element);
    if (!record) return std::nullopt;
    out.push_back(std::move(*record));
  }
  return out;
}

template <class R>
std::optional<R> fromJson(const kit::Value& object) {
  if (!object.isObject()) return std::nullopt;
  R record{};
  for (const auto& field : R::fields()) {
    const kit::Value* v = object.find(field.key);
    if (v == nullptr || v->isNull()) {
      if (field.required) return std::nullopt;
      continue;
    }
    if (!field.read(record, *v) && field.required) return std::nullopt;
  }
  return record;
}

// Fills a record member by member from whatever the object holds: nothing is
// required, values that do not fit are skipped, members without a field are
// ignored. A value that is no object gives an empty record.
template <class R>
void assignInto(R& record, const kit::Value& object) {
  if (!object.isObject()) return;
  for (const auto& field : R::fields()) {
    if (field.viaKeyMap) continue;
    const kit::Value* v = object.find(field.key);
    if (v != nullptr && !v->isNull()) field.read(record, *v);
  }
}

template <class R>
R assign(const kit::Value& object) {
  R record{};
  assignInto(record, object);
  return record;
}

// The record's fields as a JSON object, in declaration order, under their keys.
template <class R>
kit::Value toJson(const R& record) {
  kit::Value out = kit::Value::object();
  for (const auto& field : R::fields()) field.write(record, out, field.key);
  return out;
}

// The record's fields as form or query fields, in declaration order: texts and
// numbers as their text; containers as their JSON text.
template <class R>
std::vector<std::pair<std::string, std::string>> toFields(const R& record) {
  std::vector<std::pair<std::string, std::string>> out;
  const kit::Value object = toJson(record);
  for (const auto& member : object.members()) {
    const auto& v = member.second;
    if (v.isNull()) continue;
    out.emplace_back(member.first, (v.isArray() || v.isObject()) ? v.toJson() : v.textOr(""));
  }
  return out;
}

// ---- Field kinds

template <class R>
Field<R> text(std::string key, std::string R::*member, bool required = false) {
  return {std::move(key), required,
          [member](R& r, const kit::Value& v) {
            auto t = readText(v);
            if (!t) return false;
            r.*member = std::move(*t);
            return true;
          },
          [member](const R& r, kit::Value& out, const std::string& key) { out.set(key, r.*member); }};
}

template <class R>
Field<R> integer(std::string key, std::optional<int64_t> R::*member, bool required = false) {
  return {std::move(key), required,
          [member](R& r, const kit::Value& v) {
            r.*member = readInteger(v);
            return (r.*member).has_value();
          },
          [member](const R& r, kit::Value& out, const std::string& key) {
            if (r.*member) out.set(key, *(r.*member));
          }};
}

template <class R>
Field<R> number(std::string key, std::optional<double> R::*member, bool required = false) {
  return {std::move(key), required,
          [member](R& r, const kit::Value& v) {
            // Keep what was sent: a JSON integer stays an integer in the double.
            r.*member = readNumber(v);
            return (r.*member).has_value();
          },
          [member](const R& r, kit::Value& out, const std::string& key) {
            if (r.*member) out.set(key, *(r.*member));
          }};
}

// A number kept exactly as it came (amounts: no binary rounding on the way).
template <class R>
Field<R> exact(std::string key, kit::Value R::*member, bool required = false) {
  return {std::move(key), required,
          [member](R& r, const kit::Value& v) {
            if (!readNumber(v)) return false;
            r.*member = v;
            return true;
          },
          [member](const R& r, kit::Value& out, const std::string& key) {
            if (!(r.*member).isNull()) out.set(key, r.*member);
          }};
}

template <class R>
Field<R> boolean(std::string key, std::optional<bool> R::*member, bool required = false) {
  return {std::move(key), required,
          [member](R& r, const kit::Value& v) {
            r.*member = readBoolean(v);
            return (r.*member).has_value();
          },
          [member](const R& r, kit::Value& out, const std::string& key) {
            if (r.*member) out.set(key, *(r.*member));
          }};
}

// A JSON array kept as it came (its elements stay dictionaries).
template <class R>
Field<R> array(std::string key, kit::Value R::*member, bool required = false) {
  return {std::move(key), required,
          [member](R& r, const kit::Value& v) {
            if (!v.isArray()) return false;
            r.*member = v;
            return true;
          },
          [member](const R& r, kit::Value& out, const std::string& key) {
            if (!(r.*member).isNull()) out.set(key, r.*member);
          }};
}

// A JSON object kept as it came.
template <class R>
Field<R> dictionary(std::string key, kit::Value R::*member, bool required = false) {
  return {std::move(key), required,
          [member](R& r, const kit::Value& v) {
            if (!v.isObject()) return false;
            r.*member = v;
            return true;
          },
          [member](const R& r, kit::Value& out, const std::string& key) {
            if (!(r.*member).isNull()) out.set(key, r.*member);
          }};
}

// An array of texts (numbers become their text).
template <class R>
Field<R> texts(std::string key, std::vector<std::string> R::*member, bool required = false) {
  return {std::move(key), required,
          [member](R& r, const kit::Value& v) {
            if (!v.isArray()) return false;
            std::vector<std::string> out;
            for (const auto& e : v.items()) {
              auto t = readText(e);
              if (!t) return false;
              out.push_back(std::move(*t));
            }
            r.*member = std::move(out);
            return true;
          },
          [member](const R& r, kit::Value& out, const std::string& key) {
            kit::Value a = kit::Value::array();
            for (const auto& t : r.*member) a.append(t);
            out.set(key, std::move(a));
          }};
}

// An array whose every element becomes an E.
template <class R, class E>
Field<R> list(std::string key, std::vector<E> R::*member, bool required = false) {
  return {std::move(key), required,
          [member](R& r, const kit::Value& v) {
            auto records = listFromJson<E>(v);
            if (!records) return false;
            r.*member = std::move(*records);
            return true;
          },
          [member](const R& r, kit::Value& out, const std::string& key) {
            kit::Value a = kit::Value::array();
            for (const auto& e : r.*member) a.append(toJson(e));
            out.set(key, std::move(a));
          }};
}

// An object that becomes an E.
template <class R, class E>
Field<R> nested(std::string key, std::optional<E> R::*member, bool required = false) {
  return {std::move(key), required,
          [member](R& r, const kit::Value& v) {
            r.*member = fromJson<E>(v);
            return (r.*member).has_value();
          },
          [member](const R& r, kit::Value& out, const std::string& key) {
            if (r.*member) out.set(key, toJson(*(r.*member)));
          }};
}

}  // namespace kit::records
