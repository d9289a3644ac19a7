/*
 * Holds one process-wide pointer without owning it, so the installed object must outlive its
 * installation or be replaced first.
 */
#include "models/tabs/store/OpenBrowserPanes.h"

namespace vu {

namespace {

    const OpenBrowserPanes* s_currentOpenBrowserPanes = nullptr;

} // namespace

const OpenBrowserPanes* OpenBrowserPanes::current() { return s_currentOpenBrowserPanes; }

void OpenBrowserPanes::setCurrent(const OpenBrowserPanes* panes) { s_currentOpenBrowserPanes = panes; }

} // namespace vu
