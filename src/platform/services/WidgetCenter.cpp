/*
 * Hands out the installed widget backend, or a built-in one whose reload does nothing, so callers
 * can ask for a reload without checking that a backend exists.
 */
#include "platform/services/WidgetCenter.h"

namespace platform {

namespace {

    class NoWidgetCenter final : public WidgetCenter {
    public:
        void reloadAllTimelines() override { }
    };

    WidgetCenter* s_installedWidgetCenter = nullptr;

} // namespace

WidgetCenter& WidgetCenter::shared()
{
    static NoWidgetCenter none;
    return s_installedWidgetCenter ? *s_installedWidgetCenter : none;
}

void WidgetCenter::setShared(WidgetCenter* center) { s_installedWidgetCenter = center; }

} // namespace platform
