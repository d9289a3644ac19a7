#pragma once

#include "ui/tables/TableViewController.h"

#include <memory>

namespace vu {

// The list screen a row belongs to, held weakly by the row's closures: a change reported after
// the screen has gone finds nothing.
class WeakScreen {
public:
    explicit WeakScreen(TableViewController& screen)
        : m_screen(screen.weak_from_this())
    {
    }
    std::shared_ptr<TableViewController> lock() const
    {
        return std::static_pointer_cast<TableViewController>(m_screen.lock());
    }

private:
    std::weak_ptr<platform::Responder> m_screen;
};

} // namespace vu
