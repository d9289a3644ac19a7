#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace platform {

// An item of a collection view. Its content goes into contentView(), which fills the cell.
class CollectionViewCell : public View {
public:
    CollectionViewCell();

    // The identifier it was registered under; set when the collection view makes it.
    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }
    View& contentView() { return *m_contentView; }
    const View& contentView() const { return *m_contentView; }

    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected)
    {
        m_selected = selected;
        notifyChange(kViewChangeSelected);
    }
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted)
    {
        m_highlighted = highlighted;
        notifyChange(kViewChangeSelected);
    }

    // Called before a reused cell is handed out again.
    virtual void prepareForReuse() { }

    void layoutSubviews() override;
    const View* fillingContentView() const override { return m_contentView.get(); }

private:
    friend class CollectionView;

    std::string m_reuseIdentifier;
    std::shared_ptr<View> m_contentView;
    bool m_selected { false };
    bool m_highlighted { false };
};

} // namespace platform
