/*
 * Keeps one process-wide pointer to the current panes, null until set and not owned here.
 */
#include "tabs/store/OpenBrowserPanes.h"

namespace vu {

namespace {

    const OpenBrowserPanes* s_current = nullptr;

} // namespace

const OpenBrowserPanes* OpenBrowserPanes::current() { return s_current; }

void OpenBrowserPanes::setCurrent(const OpenBrowserPanes* panes) { s_current = panes; }

} // namespace vu
