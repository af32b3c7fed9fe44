// The address-book picker's work on a book of 5,000 contacts: the vCard text
// read, each person made an entry and the entries put into index sections and
// sorted by the Chinese collation; beside it a plain sort of the same names,
// the floor the sectioning is measured against.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "app/organisation/AddressBookSections.h"
#include "kit/device/AddressBook.h"

namespace {

constexpr int kContacts = 5000;

// A book of Chinese and Latin names, each with a grouped mobile number, in vCard 3.0.
const std::string& vcardBook() {
  static const std::string book = [] {
    const std::vector<std::string> family{"王", "李", "张", "刘", "陈", "杨", "赵", "黄", "周", "吴",
                                          "徐", "孙", "胡", "朱", "高", "林", "何", "郭", "马", "罗"};
    const std::vector<std::string> given{"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋",
                                         "勇", "艳", "杰", "娟", "涛", "明", "超", "秀英", "霞", "平"};
    const std::vector<std::string> latin{"Anna", "Brian", "Chloe", "David", "Emma", "Frank", "Grace", "Henry"};
    std::mt19937 random(20261214);
    std::string out;
    for (int i = 0; i < kContacts; ++i) {
      std::string last, first;
      if (i % 10 == 9) {
        last = "Smith";
        first = latin[random() % latin.size()];
      } else {
        last = family[random() % family.size()];
        first = given[random() % given.size()];
      }
      const std::string phone = "+86 13" + std::to_string(random() % 10) + "-" + std::to_string(1000 + random() % 9000) +
                                "-" + std::to_string(1000 + random() % 9000);
      out += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + last + ";" + first + ";;;\r\nFN:" + last + first + "\r\nTEL;TYPE=CELL:" +
             phone + "\r\nEND:VCARD\r\n";
    }
    return out;
  }();
  return book;
}

void BM_SectionAddressBook(benchmark::State& state) {
  for (auto _ : state) {
    auto people = kit::device::parseVCards(vcardBook());
    auto sections = app::organisation::sectionAddressBook(people);
    benchmark::DoNotOptimize(sections);
  }
  state.SetItemsProcessed(state.iterations() * kContacts);
}
BENCHMARK(BM_SectionAddressBook)->Unit(benchmark::kMillisecond);

// The sectioning alone, on the book already read: the figure the plain sort
// of the same names is the floor of.
void BM_SectionReadBook(benchmark::State& state) {
  const auto people = kit::device::parseVCards(vcardBook());
  for (auto _ : state) {
    auto sections = app::organisation::sectionAddressBook(people);
    benchmark::DoNotOptimize(sections);
  }
  state.SetItemsProcessed(state.iterations() * kContacts);
}
BENCHMARK(BM_SectionReadBook)->Unit(benchmark::kMillisecond);

void BM_PlainSortOfTheNames(benchmark::State& state) {
  const auto people = kit::device::parseVCards(vcardBook());
  std::vector<std::string> names;
  for (const auto& p : people) names.push_back(p.lastName + p.firstName);
  for (auto _ : state) {
    auto copy = names;
    std::sort(copy.begin(), copy.end());
    benchmark::DoNotOptimize(copy);
  }
  state.SetItemsProcessed(state.iterations() * kContacts);
}
BENCHMARK(BM_PlainSortOfTheNames)->Unit(benchmark::kMillisecond);

// The plain sort with the vCard reading included, as the picker reads the book too.
void BM_ReadAndPlainSort(benchmark::State& state) {
  for (auto _ : state) {
    const auto people = kit::device::parseVCards(vcardBook());
    std::vector<std::string> names;
    for (const auto& p : people) names.push_back(p.lastName + p.firstName);
    std::sort(names.begin(), names.end());
    benchmark::DoNotOptimize(names);
  }
  state.SetItemsProcessed(state.iterations() * kContacts);
}
BENCHMARK(BM_ReadAndPlainSort)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
