#pragma once

#include "platform/ui/CollectionViewLayout.h"

namespace platform {

enum class CollectionViewScrollDirection { Vertical, Horizontal };

// Items in lines across the scroll direction: scrolling vertically, left to right in rows that
// wrap at the view's width; scrolling horizontally, top to bottom in columns that wrap at its
// height. Sections follow one another along the scroll direction, each within its insets.
// Items start at the leading edge of a line, the minimum spacing apart.
class CollectionViewFlowLayout : public CollectionViewLayout {
public:
    // The size of an item unless the collection view's delegate gives one.
    Size itemSize() const { return m_itemSize; }
    void setItemSize(Size size) { m_itemSize = size; }
    // Not zero: items size themselves, each as large as its cell's constraints and content ask
    // (measured by the collection view, with this as the target), unless the delegate gives a
    // size. Zero (the default): every item has the item size.
    Size estimatedItemSize() const { return m_estimatedItemSize; }
    void setEstimatedItemSize(Size size) { m_estimatedItemSize = size; }
    // Between lines.
    double minimumLineSpacing() const { return m_minimumLineSpacing; }
    void setMinimumLineSpacing(double spacing) { m_minimumLineSpacing = spacing; }
    // Between items of a line.
    double minimumInteritemSpacing() const { return m_minimumInteritemSpacing; }
    void setMinimumInteritemSpacing(double spacing) { m_minimumInteritemSpacing = spacing; }
    EdgeInsets sectionInset() const { return m_sectionInset; }
    void setSectionInset(EdgeInsets insets) { m_sectionInset = insets; }
    CollectionViewScrollDirection scrollDirection() const { return m_scrollDirection; }
    void setScrollDirection(CollectionViewScrollDirection direction) { m_scrollDirection = direction; }

    Geometry layout(CollectionView&) const override;

private:
    Size sizeForItem(CollectionView&, IndexPath) const;

    Size m_itemSize { 50, 50 };
    Size m_estimatedItemSize;
    double m_minimumLineSpacing { 10 };
    double m_minimumInteritemSpacing { 10 };
    EdgeInsets m_sectionInset;
    CollectionViewScrollDirection m_scrollDirection { CollectionViewScrollDirection::Vertical };
};

} // namespace platform
