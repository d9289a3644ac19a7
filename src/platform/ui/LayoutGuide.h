#pragma once

#include "platform/ui/LayoutItem.h"

namespace platform {

// A rectangle of a view that constraints can tie to: its safe area or its margins.
class LayoutGuide final : public LayoutItem, public std::enable_shared_from_this<LayoutGuide> {
public:
    enum class Kind { SafeArea, Margins };

    LayoutGuide(View& owningView, Kind kind)
        : m_owningView(&owningView)
        , m_kind(kind)
    {
    }

    View* owningView() const { return m_owningView; }
    Kind kind() const { return m_kind; }

    View* layoutSpace() const override { return m_owningView; }
    Rect layoutFrame() const override;
    std::shared_ptr<LayoutItem> layoutItemReference() override { return shared_from_this(); }

private:
    View* m_owningView;
    Kind m_kind;
};

} // namespace platform
