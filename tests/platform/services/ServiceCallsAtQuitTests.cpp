// The desktop's services are asked on workers, which the process's end joins: a call that never
// answers is given up when the process quits, and holds no end.

#include "platform/runloop/ProcessQuit.h"
#include "platform/runloop/ProcessThreads.h"
#include "platform/services/DesktopAppearance.h"
#include "platform/services/GeoClueLocationProvider.h"
#include "platform/services/ScreenReader.h"
#include "platform/services/UserNotificationCenter.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// A bus that takes connections and never says a word: a connection's handshake waits for it for as
// long as nobody gives up. The session bus, or the system bus with kSystemBus.
class SilentBus {
public:
    static constexpr const char* kSessionBus = "DBUS_SESSION_BUS_ADDRESS";
    static constexpr const char* kSystemBus = "DBUS_SYSTEM_BUS_ADDRESS";

    SilentBus(const std::filesystem::path& socketPath, const char* bus)
    {
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
        bool isListening = m_listener >= 0
            && ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0
            && ::listen(m_listener, 8) == 0;
        if (isListening)
            setenv(bus, ("unix:path=" + socketPath.string()).c_str(), 1);
    }
    ~SilentBus()
    {
        if (m_connection >= 0)
            ::close(m_connection);
        ::close(m_listener);
    }

    // Waits for the first connection, which is then kept open and unanswered.
    bool waitForConnection()
    {
        m_connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        return m_connection >= 0;
    }

private:
    int m_listener { -1 };
    int m_connection { -1 };
};

// Each service's worker (the location service's thread of its own) connects to the bus that never
// answers; the process quits meanwhile, and the service's end and the process's, which join them,
// come (here in a process of its own: the end is the whole process's).
TEST(ServiceCallsAtQuit, ACallThatNeverAnswersHoldsNoEnd)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        const char* bus;
        std::function<std::shared_ptr<void>()> ask;
    };
    const Case cases[] = {
        { "the settings portal", SilentBus::kSessionBus,
            [] {
                auto appearance = std::make_shared<platform::DesktopAppearance>();
                appearance->startWatching();
                return appearance;
            } },
        { "the accessibility bus", SilentBus::kSessionBus,
            [] {
                auto reader = std::make_shared<platform::ScreenReader>();
                reader->startWatching();
                return reader;
            } },
        { "the notification service", SilentBus::kSessionBus,
            [] {
                auto center = std::make_shared<platform::DesktopNotificationCenter>("Test");
                center->add({ "quit", "Title", "Body" });
                return center;
            } },
        { "the location service", SilentBus::kSystemBus,
            [] {
                auto location = std::make_shared<platform::GeoClueLocationProvider>("vureduvaraz");
                location->requestWhenInUseAuthorization();
                return location;
            } },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        vu::test::TemporaryFolder folder("vu-silent-bus");
        EXPECT_EXIT(
            {
                SilentBus bus(folder.path() / "bus", test.bus);
                auto service = test.ask();
                bool isAsking = bus.waitForConnection();
                platform::beginProcessQuit();
                service.reset();
                platform::endProcessThreads();
                std::fputs(isAsking ? "ended while asking\n" : "never asked\n", stderr);
                std::fflush(stderr);
                _exit(0);
            },
            testing::ExitedWithCode(0), "ended while asking");
    }
}

} // namespace
