#include "platform/services/WidgetCenter.h"

namespace platform {

namespace {

    class NoWidgetCenter final : public WidgetCenter {
    public:
        void reloadAllTimelines() override { }
    };

    WidgetCenter* s_installed = nullptr;

} // namespace

WidgetCenter& WidgetCenter::shared()
{
    static NoWidgetCenter none;
    return s_installed ? *s_installed : none;
}

void WidgetCenter::setShared(WidgetCenter* center) { s_installed = center; }

} // namespace platform
