#include "app/organisation/AddressBookSections.h"

#include <unicode/alphaindex.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace app::organisation {

std::optional<VTAddressBook> addressEntry(const kit::device::AddressBookPerson& person) {
  if (person.firstName == " " && person.lastName != " ") return std::nullopt;
  VTAddressBook entry;
  entry.tel = person.phoneNumbers.empty() ? kNoNumber : person.phoneNumbers.front();
  entry.name = person.lastName + person.firstName;
  if (entry.name.empty()) entry.name = entry.tel;
  return entry;
}

namespace {

// The Chinese index and collation, built once: both are safe to share between
// threads for reading (getBucketIndex, getSortKey).
struct Collation {
  std::unique_ptr<icu::AlphabeticIndex::ImmutableIndex> index;
  std::unique_ptr<icu::Collator> collator;
};

const Collation& chineseCollation() {
  static const Collation collation = [] {
    Collation c;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale chinese = icu::Locale::getSimplifiedChinese();
    icu::AlphabeticIndex builder(chinese, status);
    if (U_SUCCESS(status)) c.index.reset(builder.buildImmutableIndex(status));
    if (U_FAILURE(status)) c.index.reset();
    status = U_ZERO_ERROR;
    c.collator.reset(icu::Collator::createInstance(chinese, status));
    if (U_FAILURE(status)) c.collator.reset();
    return c;
  }();
  return collation;
}

// The index's sections: its letters, each bucket mapped to its letter's
// section, or -1 for the buckets outside the letters (they go under "#").
std::vector<int32_t> indexSections(const icu::AlphabeticIndex::ImmutableIndex* index, AddressSections& out) {
  std::vector<int32_t> sectionOfBucket;
  if (index == nullptr) return sectionOfBucket;
  for (int32_t b = 0; b < index->getBucketCount(); ++b) {
    const auto* bucket = index->getBucket(b);
    if (bucket->getLabelType() == U_ALPHAINDEX_NORMAL) {
      std::string title;
      bucket->getLabel().toUTF8String(title);
      sectionOfBucket.push_back(static_cast<int32_t>(out.titles.size()));
      out.titles.push_back(title);
    } else {
      sectionOfBucket.push_back(-1);
    }
  }
  return sectionOfBucket;
}

// The collation's sort key of a name: byte order is the collation's order.
std::string sortKey(const icu::Collator& collator, const icu::UnicodeString& name, std::vector<uint8_t>& buffer) {
  int32_t length = collator.getSortKey(name, buffer.data(), static_cast<int32_t>(buffer.size()));
  if (length > static_cast<int32_t>(buffer.size())) {
    buffer.resize(static_cast<size_t>(length));
    length = collator.getSortKey(name, buffer.data(), length);
  }
  return std::string(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(std::max(length, 0)));
}

}  // namespace

AddressSections sectionAddressBook(const std::vector<kit::device::AddressBookPerson>& people) {
  const auto* index = chineseCollation().index.get();
  const auto* collator = chineseCollation().collator.get();
  AddressSections out;
  const std::vector<int32_t> sectionOfBucket = indexSections(index, out);
  out.titles.push_back(kOtherSection);
  out.sections.resize(out.titles.size());
  const auto other = static_cast<int32_t>(out.titles.size() - 1);

  // Each name gets its sort key, and the entries are put in the collation's
  // order once (ties keep the book's order).
  std::vector<VTAddressBook> entries;
  std::vector<std::string> keys;
  entries.reserve(people.size());
  keys.reserve(people.size());
  std::vector<uint8_t> buffer(256);
  for (const auto& person : people) {
    auto entry = addressEntry(person);
    if (!entry) continue;
    keys.push_back(collator ? sortKey(*collator, icu::UnicodeString::fromUTF8(entry->name), buffer) : std::string());
    entries.push_back(std::move(*entry));
  }
  std::vector<uint32_t> order(entries.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&keys](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });

  auto sectionOf = [&](int32_t bucket) {
    const bool letter = bucket >= 0 && bucket < static_cast<int32_t>(sectionOfBucket.size()) &&
                        sectionOfBucket[static_cast<size_t>(bucket)] >= 0;
    return letter ? sectionOfBucket[static_cast<size_t>(bucket)] : other;
  };
  auto bucketAt = [&](size_t position) {
    UErrorCode s = U_ZERO_ERROR;
    const int32_t bucket = index->getBucketIndex(icu::UnicodeString::fromUTF8(entries[order[position]].name), s);
    return U_SUCCESS(s) ? bucket : -1;
  };
  auto place = [&](size_t position, int32_t section) {
    VTAddressBook& entry = entries[order[position]];
    entry.sectionNumber = section;
    out.sections[static_cast<size_t>(section)].push_back(std::move(entry));
  };
  if (index == nullptr || collator == nullptr) {
    for (size_t p = 0; p < order.size(); ++p) place(p, index ? sectionOf(bucketAt(p)) : other);
    return out;
  }
  // The index's buckets follow the collation's order, so over the sorted
  // names a bucket is a run: its end is found by bisection, and the index is
  // asked a few times per letter rather than once per name.
  for (size_t p = 0; p < order.size();) {
    const int32_t bucket = bucketAt(p);
    size_t low = p + 1, high = order.size();
    while (low < high) {
      const size_t middle = low + (high - low) / 2;
      if (bucketAt(middle) == bucket) low = middle + 1;
      else high = middle;
    }
    const int32_t section = sectionOf(bucket);
    for (; p < low; ++p) place(p, section);
  }
  return out;
}

}  // namespace app::organisation
