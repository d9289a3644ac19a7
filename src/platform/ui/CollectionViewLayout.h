#pragma once

#include "platform/ui/Geometry.h"

#include <map>

namespace platform {

class CollectionView;

// Places the items of a collection view.
class CollectionViewLayout {
public:
    struct Geometry {
        // In content coordinates.
        std::map<IndexPath, Rect> itemFrames;
        Size contentSize;
    };

    virtual ~CollectionViewLayout() = default;
    // The frames of all items for the view's current item counts and bounds.
    virtual Geometry layout(CollectionView&) const = 0;
};

} // namespace platform
