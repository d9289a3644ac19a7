// The desktop's services are asked on workers, which the process's end joins: a call that never
// answers is given up when the process quits, and holds no end.

#include "platform/runloop/ProcessQuit.h"
#include "platform/runloop/ProcessThreads.h"
#include "platform/services/DesktopAppearance.h"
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

// A session bus that takes connections and never says a word: a connection's handshake waits for
// it for as long as nobody gives up.
class SilentBus {
public:
    explicit SilentBus(const std::filesystem::path& socketPath)
    {
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
        bool isListening = m_listener >= 0 && ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0
            && ::listen(m_listener, 8) == 0;
        if (isListening)
            setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socketPath.string()).c_str(), 1);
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

// Each service's worker connects to the bus that never answers; the process quits meanwhile, and
// its end, which joins the workers, comes (here in a process of its own: the end is the whole
// process's).
TEST(ServiceCallsAtQuit, ACallThatNeverAnswersHoldsNoEnd)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        std::function<std::shared_ptr<void>()> ask;
    };
    const Case cases[] = {
        { "the settings portal",
            [] {
                auto appearance = std::make_shared<platform::DesktopAppearance>();
                appearance->startWatching();
                return appearance;
            } },
        { "the accessibility bus",
            [] {
                auto reader = std::make_shared<platform::ScreenReader>();
                reader->startWatching();
                return reader;
            } },
        { "the notification service",
            [] {
                auto center = std::make_shared<platform::DesktopNotificationCenter>("Test");
                center->add({ "quit", "Title", "Body" });
                return center;
            } },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        vu::test::TemporaryFolder folder("vu-silent-bus");
        EXPECT_EXIT(
            {
                SilentBus bus(folder.path() / "bus");
                auto service = test.ask();
                bool isAsking = bus.waitForConnection();
                platform::beginProcessQuit();
                platform::endProcessThreads();
                std::fputs(isAsking ? "ended while asking\n" : "never asked\n", stderr);
                std::fflush(stderr);
                _exit(0);
            },
            testing::ExitedWithCode(0), "ended while asking");
    }
}

} // namespace
