#pragma once
// Collection view layouts: where each item (and section header or footer) of a
// collection view goes. CollectionViewLayout is the hook a screen's custom
// layout overrides (content size, attributes in a rectangle, the resting
// offset of a drag); CollectionViewFlowLayout lines items up in rows (vertical
// scrolling) or columns (horizontal), and is what most custom layouts extend.
// A layout belongs to one collection view (a back link set by the view, which
// owns the layout). Main thread only.
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/Geometry.h"
#include "kit/ui/IndexPath.h"

namespace kit::ui {

class CollectionView;

struct CollectionViewLayoutAttributes {
  enum class Category { Cell, SupplementaryView };
  static inline const std::string kHeaderKind = "UICollectionElementKindSectionHeader";
  static inline const std::string kFooterKind = "UICollectionElementKindSectionFooter";

  IndexPath indexPath;
  Category category = Category::Cell;
  std::string kind;  // for supplementary views
  Rect frame;
  double alpha = 1;
  AffineTransform transform;
  int zIndex = 0;
  bool hidden = false;
  Point center() const { return frame.center(); }
};

class CollectionViewLayout {
 public:
  virtual ~CollectionViewLayout() = default;

  // The view using this layout (back link; the view owns us). Null when unused.
  CollectionView* collectionView() const { return view_; }

  // Recomputes after an invalidation, before the view asks anything else.
  virtual void prepareLayout() {}
  virtual Size collectionViewContentSize() const = 0;
  virtual std::vector<CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(const Rect& rect) const = 0;
  virtual std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
      const IndexPath& indexPath) const = 0;
  virtual std::optional<CollectionViewLayoutAttributes> layoutAttributesForSupplementaryViewOfKind(
      const std::string& kind, const IndexPath& indexPath) const {
    return std::nullopt;
  }
  // Where a drag that would rest at `proposed` comes to rest instead.
  virtual Point targetContentOffsetForProposedContentOffset(Point proposed, Point velocity) const { return proposed; }
  virtual bool shouldInvalidateLayoutForBoundsChange(const Rect& newBounds) const { return false; }

  void invalidateLayout() { valid_ = false; }
  bool isValid() const { return valid_; }

 private:
  friend class CollectionView;
  CollectionView* view_ = nullptr;  // owns us
  bool valid_ = false;
};

enum class ScrollDirection { Vertical, Horizontal };

class CollectionViewFlowLayout : public CollectionViewLayout {
 public:
  ScrollDirection scrollDirection = ScrollDirection::Vertical;
  Size itemSize{50, 50};
  double minimumLineSpacing = 10;
  double minimumInteritemSpacing = 10;
  EdgeInsets sectionInset;
  Size headerReferenceSize;
  Size footerReferenceSize;
  // As the phone does: a line of several items spreads its spare room between
  // them and a lone item is centred. Off: items follow each other from the
  // start of the line at the minimum spacing (tag lists).
  bool justifiesLines = true;

  void prepareLayout() override;
  Size collectionViewContentSize() const override { return contentSize_; }
  std::vector<CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(const Rect& rect) const override;
  std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
      const IndexPath& indexPath) const override;
  std::optional<CollectionViewLayoutAttributes> layoutAttributesForSupplementaryViewOfKind(
      const std::string& kind, const IndexPath& indexPath) const override;

 private:
  struct Section {
    std::vector<Rect> items;
    std::optional<Rect> header;
    std::optional<Rect> footer;
    Rect extent;  // all of the section, for quick rejection
  };
  std::vector<Section> sections_;
  Size contentSize_;
};

}  // namespace kit::ui
