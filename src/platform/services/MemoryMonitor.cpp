#include "platform/services/MemoryMonitor.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/runloop/RunLoop.h"

#include <gio/gio.h>

namespace platform {

bool MemoryMonitor::start()
{
    static GMemoryMonitor* s_monitor = nullptr;
    if (s_monitor)
        return false;
    s_monitor = g_memory_monitor_dup_default();
    if (!s_monitor)
        return false;
    // Every level (low, medium, critical) asks for the same: free what can be made again.
    g_signal_connect(s_monitor, "low-memory-warning", G_CALLBACK(+[](GMemoryMonitor*, GMemoryMonitorWarningLevel, gpointer) {
        RunLoop::main().post([] { NotificationCenter::defaultCenter().post(kMemoryWarning); });
    }), nullptr);
    return true;
}

} // namespace platform
