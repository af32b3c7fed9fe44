/*
 * Turns a collection view's counts, sizes and spacings into stored frames, then answers queries
 * from those frames. prepareLayout makes one pass over the sections, moving a single position
 * along the scrolling axis and keeping a Section of rectangles for each. The const queries read
 * that stored result without asking the view or its delegate again, so they reflect the last
 * prepareLayout and find nothing before the first. Section and item numbers are used directly as
 * positions in the stored vectors.
 */
#include "kit/ui/CollectionViewLayout.h"

#include <algorithm>

#include "kit/ui/CollectionView.h"

namespace kit::ui {

// Flow layout: lines of items (rows when scrolling vertically, columns when
// horizontally). With justifiesLines a line of several items spreads its spare
// room evenly between them and a lone item is centred; without, items follow
// each other at the minimum spacing. Items are centred across their line.
void CollectionViewFlowLayout::prepareLayout() {
  // Cleared before the view is looked up, so a layout without a view ends up empty with zero
  // content size instead of keeping old frames.
  sections_.clear();
  contentSize_ = {0, 0};
  CollectionView* cv = collectionView();
  if (!cv) return;
  // Null when the view's delegate doesn't implement the flow methods; the layout's own properties
  // then serve every section. An empty optional from one of those methods likewise keeps the
  // property for that value.
  auto* flow = dynamic_cast<CollectionViewDelegateFlowLayout*>(cv->delegate.get());
  bool vertical = scrollDirection == ScrollDirection::Vertical;
  Size viewSize = cv->bounds().size;
  // Work in "main" (scrolling) and "cross" axes.
  double crossExtent = vertical ? viewSize.width : viewSize.height;
  double pos = 0;  // along the scrolling axis
  long sectionCount = cv->numberOfSections();
  for (long s = 0; s < sectionCount; ++s) {
    Section sec;
    EdgeInsets in = sectionInset;
    double lineSp = minimumLineSpacing, interSp = minimumInteritemSpacing;
    Size headerSize = headerReferenceSize, footerSize = footerReferenceSize;
    if (flow) {
      if (auto v = flow->layout_insetForSectionAtIndex(cv, this, s)) in = *v;
      if (auto v = flow->layout_minimumLineSpacingForSectionAtIndex(cv, this, s)) lineSp = *v;
      if (auto v = flow->layout_minimumInteritemSpacingForSectionAtIndex(cv, this, s)) interSp = *v;
      if (auto v = flow->layout_referenceSizeForHeaderInSection(cv, this, s)) headerSize = *v;
      if (auto v = flow->layout_referenceSizeForFooterInSection(cv, this, s)) footerSize = *v;
    }
    double sectionStart = pos;
    double headerMain = vertical ? headerSize.height : headerSize.width;
    // A header with no length along the scrolling axis stays unset, so it takes no room and the
    // queries report none. A set one spans the full cross extent, since the section's insets apply
    // only after it.
    if (headerMain > 0) {
      sec.header = vertical ? Rect(0, pos, crossExtent, headerMain) : Rect(pos, 0, headerMain, crossExtent);
      pos += headerMain;
    }
    double inStart = vertical ? in.top : in.left, inEnd = vertical ? in.bottom : in.right;
    double crossStart = vertical ? in.left : in.top, crossEnd = vertical ? in.right : in.bottom;
    double avail = crossExtent - crossStart - crossEnd;
    pos += inStart;
    long count = cv->numberOfItemsInSection(s);
    // A negative count gives a section without items; its insets, header and footer still take
    // their room.
    sec.items.resize(static_cast<size_t>(std::max(0L, count)));
    std::vector<Size> sizes(sec.items.size());
    for (long i = 0; i < count; ++i) {
      Size sz = itemSize;
      if (flow)
        if (auto v = flow->layout_sizeForItemAtIndexPath(cv, this, {static_cast<int>(s), static_cast<int>(i)})) sz = *v;
      sizes[static_cast<size_t>(i)] = sz;
    }
    auto crossOf = [vertical](Size z) { return vertical ? z.width : z.height; };
    auto mainOf = [vertical](Size z) { return vertical ? z.height : z.width; };
    size_t i = 0;
    bool anyLine = false;
    while (i < sizes.size()) {
      size_t first = i;
      // The first item is taken without a width check, so an item larger than the line gets a line
      // of its own and the loop still advances.
      double used = crossOf(sizes[i]);
      ++i;
      // Greedy fill at the minimum spacing. With avail 300, spacing 10 and items 100 wide, used
      // goes 100, 210, and a third would need 320, so the line holds two. The tiny tolerance keeps
      // rounding error from pushing out an item that fits exactly.
      while (i < sizes.size() && used + interSp + crossOf(sizes[i]) <= avail + 1e-9) {
        used += interSp + crossOf(sizes[i]);
        ++i;
      }
      size_t n = i - first;
      double lineMain = 0;
      double itemsCross = 0;
      for (size_t k = first; k < i; ++k) {
        lineMain = std::max(lineMain, mainOf(sizes[k]));
        itemsCross += crossOf(sizes[k]);
      }
      // Those two items of 100 in 300 get a gap of (300 - 200) / 1 = 100, which puts them at both
      // edges. The section's last line is spread the same way when it holds several items.
      double gap = (justifiesLines && n > 1) ? (avail - itemsCross) / static_cast<double>(n - 1) : interSp;
      double c = crossStart;
      // An item wider than avail gets a negative offset and overhangs evenly: 340 in 300 starts 20
      // before crossStart.
      if (justifiesLines && n == 1) c = crossStart + (avail - itemsCross) / 2;
      // Added before each line but the first, so no line spacing trails the last one ahead of the
      // end inset.
      if (anyLine) pos += lineSp;
      for (size_t k = first; k < i; ++k) {
        Size z = sizes[k];
        // The tallest item (widest when scrolling horizontally) sets the line's size; a 40 high
        // item in a 60 high line starts 10 down.
        double m = pos + (lineMain - mainOf(z)) / 2;
        sec.items[k] = vertical ? Rect(c, m, z.width, z.height) : Rect(m, c, z.width, z.height);
        c += crossOf(z) + gap;
      }
      pos += lineMain;
      anyLine = true;
    }
    pos += inEnd;
    double footerMain = vertical ? footerSize.height : footerSize.width;
    if (footerMain > 0) {
      sec.footer = vertical ? Rect(0, pos, crossExtent, footerMain) : Rect(pos, 0, footerMain, crossExtent);
      pos += footerMain;
    }
    // Runs from before the header to after the footer, insets included, so neighbouring sections
    // meet without a gap.
    sec.extent = vertical ? Rect(0, sectionStart, crossExtent, pos - sectionStart)
                          : Rect(sectionStart, 0, pos - sectionStart, crossExtent);
    sections_.push_back(std::move(sec));
  }
  contentSize_ = vertical ? Size{crossExtent, pos} : Size{pos, crossExtent};
}

std::vector<CollectionViewLayoutAttributes> CollectionViewFlowLayout::layoutAttributesForElementsInRect(
    const Rect& rect) const {
  std::vector<CollectionViewLayoutAttributes> out;
  for (size_t s = 0; s < sections_.size(); ++s) {
    const auto& sec = sections_[s];
    // Skips a whole section without testing its items one by one.
    if (!sec.extent.intersects(rect) && !(sec.extent.isEmpty() && rect.contains(sec.extent.origin))) continue;
    // A section's header or footer, when it reaches into rect.
    auto addSupplementary = [&](const std::optional<Rect>& frame, const std::string& kind) {
      if (!frame || !frame->intersects(rect)) return;
      CollectionViewLayoutAttributes a;
      a.category = CollectionViewLayoutAttributes::Category::SupplementaryView;
      a.kind = kind;
      a.indexPath = {static_cast<int>(s), 0};
      a.frame = *frame;
      out.push_back(a);
    };
    addSupplementary(sec.header, CollectionViewLayoutAttributes::kHeaderKind);
    for (size_t i = 0; i < sec.items.size(); ++i) {
      if (!sec.items[i].intersects(rect)) continue;
      CollectionViewLayoutAttributes a;
      a.indexPath = {static_cast<int>(s), static_cast<int>(i)};
      a.frame = sec.items[i];
      out.push_back(a);
    }
    addSupplementary(sec.footer, CollectionViewLayoutAttributes::kFooterKind);
  }
  return out;
}

std::optional<CollectionViewLayoutAttributes> CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(
    const IndexPath& ip) const {
  if (ip.section < 0 || static_cast<size_t>(ip.section) >= sections_.size()) return std::nullopt;
  const auto& sec = sections_[static_cast<size_t>(ip.section)];
  if (ip.row < 0 || static_cast<size_t>(ip.row) >= sec.items.size()) return std::nullopt;
  CollectionViewLayoutAttributes a;
  a.indexPath = ip;
  a.frame = sec.items[static_cast<size_t>(ip.row)];
  return a;
}

std::optional<CollectionViewLayoutAttributes> CollectionViewFlowLayout::layoutAttributesForSupplementaryViewOfKind(
    const std::string& kind, const IndexPath& ip) const {
  if (ip.section < 0 || static_cast<size_t>(ip.section) >= sections_.size()) return std::nullopt;
  const auto& sec = sections_[static_cast<size_t>(ip.section)];
  // Only the section of ip selects the frame; its row is passed back unchanged.
  const auto& r = kind == CollectionViewLayoutAttributes::kHeaderKind ? sec.header : sec.footer;
  if (!r) return std::nullopt;
  CollectionViewLayoutAttributes a;
  a.category = CollectionViewLayoutAttributes::Category::SupplementaryView;
  a.kind = kind;
  a.indexPath = ip;
  a.frame = *r;
  return a;
}

}  // namespace kit::ui
