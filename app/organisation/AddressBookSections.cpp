#include "app/organisation/AddressBookSections.h"

#include <unicode/alphaindex.h>
#include <unicode/coll.h>
#include <unicode/sortkey.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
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
// threads for reading (getBucketIndex, getCollationKey).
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

}  // namespace

AddressSections sectionAddressBook(const std::vector<kit::device::AddressBookPerson>& people) {
  const auto& index = chineseCollation().index;
  const auto& collator = chineseCollation().collator;
  AddressSections out;
  std::vector<int32_t> sectionOfBucket;
  if (index) {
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
  }
  out.titles.push_back(kOtherSection);
  out.sections.resize(out.titles.size());
  const auto other = static_cast<int32_t>(out.titles.size() - 1);
  for (const auto& person : people) {
    auto entry = addressEntry(person);
    if (!entry) continue;
    int32_t section = other;
    if (index) {
      UErrorCode s = U_ZERO_ERROR;
      const int32_t bucket = index->getBucketIndex(icu::UnicodeString::fromUTF8(entry->name), s);
      if (U_SUCCESS(s) && bucket >= 0 && bucket < static_cast<int32_t>(sectionOfBucket.size()) &&
          sectionOfBucket[static_cast<size_t>(bucket)] >= 0)
        section = sectionOfBucket[static_cast<size_t>(bucket)];
    }
    entry->sectionNumber = section;
    out.sections[static_cast<size_t>(section)].push_back(std::move(*entry));
  }
  for (auto& list : out.sections) {
    if (!collator) break;
    std::vector<std::pair<std::string, size_t>> keys;
    for (size_t i = 0; i < list.size(); ++i) {
      icu::CollationKey key;
      UErrorCode s = U_ZERO_ERROR;
      collator->getCollationKey(icu::UnicodeString::fromUTF8(list[i].name), key, s);
      int32_t length = 0;
      const uint8_t* bytes = key.getByteArray(length);
      keys.emplace_back(std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)), i);
    }
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<VTAddressBook> sorted;
    for (const auto& [key, i] : keys) sorted.push_back(list[i]);
    list = std::move(sorted);
  }
  return out;
}

}  // namespace app::organisation
