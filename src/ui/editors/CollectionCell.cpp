/*
 * Runs the row's select closure if one is set, and drops both closures after the base class has
 * released its own.
 */
#include "ui/editors/CollectionCell.h"

namespace vu {

void CollectionCell::releaseHandlers()
{
    TableViewCell::releaseHandlers();
    m_checkHandler = nullptr;
    m_selectHandler = nullptr;
}

void CollectionCell::select(TableViewController&, bool)
{
    if (m_selectHandler)
        m_selectHandler();
}

} // namespace vu
