/*
 * Computes item frames in one pass over the sections, tracking a position along the scroll
 * direction and one across it. Each item's size comes from the delegate, the fixed item size or a
 * measured cell, and decides whether the current line can still take it. The view's item counts
 * and bounds are read here, so both must be current before layout() runs.
 */
#include "platform/ui/CollectionViewFlowLayout.h"

#include "platform/ui/CollectionView.h"

#include <algorithm>

namespace platform {

namespace {

// Lengths along the scroll direction ("along") and across it, so one walk serves both directions.
struct Axes {
    bool vertical;

    double along(Size size) const { return vertical ? size.height : size.width; }
    double across(Size size) const { return vertical ? size.width : size.height; }
    Rect rect(double along, double across, Size size) const
    {
        return vertical ? Rect { { across, along }, size } : Rect { { along, across }, size };
    }
    Size size(double along, double across) const { return vertical ? Size { across, along } : Size { along, across }; }
};

} // namespace

Size CollectionViewFlowLayout::sizeForItem(CollectionView& collectionView, IndexPath indexPath) const
{
    if (auto* delegate = collectionView.delegate()) {
        if (auto size = delegate->sizeForItem(collectionView, indexPath))
            return *size;
    }
    // An estimate with just one side zero still counts as set and leads to measuring.
    if (m_estimatedItemSize == Size {})
        return m_itemSize;
    return collectionView.selfSizedItemSize(indexPath, m_estimatedItemSize);
}

CollectionViewLayout::Geometry CollectionViewFlowLayout::layout(CollectionView& collectionView) const
{
    Axes axes { m_scrollDirection == CollectionViewScrollDirection::Vertical };
    auto bounds = collectionView.bounds().size;
    double insetBefore = axes.vertical ? m_sectionInset.top : m_sectionInset.left;
    double insetAfter = axes.vertical ? m_sectionInset.bottom : m_sectionInset.right;
    double insetStart = axes.vertical ? m_sectionInset.left : m_sectionInset.top;
    double insetEnd = axes.vertical ? m_sectionInset.right : m_sectionInset.bottom;
    // When the insets exceed the view, the line gets zero length instead of a negative one.
    double lineEnd = std::max(insetStart, axes.across(bounds) - insetEnd);

    Geometry geometry;
    double along = 0;
    for (int section = 0; section < collectionView.numberOfSections(); ++section) {
        along += insetBefore;
        double across = insetStart;
        double lineThickness = 0;
        for (int item = 0; item < collectionView.numberOfItems(section); ++item) {
            IndexPath indexPath { section, item };
            auto size = sizeForItem(collectionView, indexPath);
            // A new line when the item does not fit; an item wider than a line gets a line of its own.
            if (across > insetStart && across + axes.across(size) > lineEnd) {
                along += lineThickness + m_minimumLineSpacing;
                across = insetStart;
                lineThickness = 0;
            }
            geometry.itemFrames[indexPath] = axes.rect(along, across, size);
            // In a 320-wide view with 50-wide items, 10 apart and no insets, a row starts items at
            // 0, 60, 120, 180 and 240; the next would span 300 to 350 and wraps.
            across += axes.across(size) + m_minimumInteritemSpacing;
            lineThickness = std::max(lineThickness, axes.along(size));
        }
        // The last line adds no line spacing, and an empty section takes up just its two insets.
        along += lineThickness + insetAfter;
    }
    geometry.contentSize = axes.size(along, axes.across(bounds));
    return geometry;
}

} // namespace platform
