/*
 * Builds the cell around one content view, resizing it before the base class lays out.
 */
#include "platform/ui/CollectionViewCell.h"

namespace platform {

CollectionViewCell::CollectionViewCell()
    : m_contentView(std::make_shared<View>())
{
    addSubview(m_contentView);
}

void CollectionViewCell::layoutSubviews()
{
    m_contentView->setFrame({ {}, bounds().size });
    View::layoutSubviews();
}

} // namespace platform
