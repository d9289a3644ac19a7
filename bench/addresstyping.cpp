// Typing an address while the search-suggestion service's name server does not answer (a slow or
// cut-off DNS): every keystroke cancels the suggestion request of the one before, whose name lookup
// still hangs. The lookups of the service's host hang in the tests' stand-in for a silent name server
// (getaddrinfo taken over in this executable), for 5 s each as the system's resolver waits by
// default, and nothing leaves the machine. Measured: the longest time the main loop was held, by a
// keystroke or by one of its passes in between (goal: under 50 ms), and the longest keystroke.
#include "BenchDataRoot.h"
#include "foundation/url/ServiceHosts.h"
#include "platform/net/support/StalledNameLookups.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/WorkerPool.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "screens/addressbar/AddressEntryFakes.h"
#include "screens/addressbar/SuggestionsTextField.h"
#include "support/TemporaryFolder.h"
#include "ui/controls/TextField.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/UserManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string_view>

namespace {

using platform::Value;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kTypedAddress = "www.example.org/news";
// How long the system's resolver waits for a silent name server before it gives up (glibc: 5 s).
constexpr auto kResolverSilence = std::chrono::seconds(5);

double milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// A user whose address entry asks the search-suggestion service, open over a pane in a window.
class TypingUser {
public:
    TypingUser()
    {
        useBenchDataRoot(m_root.path());
        m_user = std::make_unique<vu::User>("bench", true, vu::UserType::custom, "Bench");
        m_user->settings().setValue(Value(1), "searchSuggestions");
        m_user->settings().setValue(Value(5), "completionMaxEntries", "suggestions");
        m_services = std::make_unique<vu::test::FakeServices>(*m_user);
        m_pane->m_user = m_user.get();
        m_window->setRootViewController(m_pane);
        m_window->makeKeyAndVisible();
        m_pane->view().addSubview(m_anchor);
        m_field = vu::SuggestionsTextField::present(*m_anchor, *m_pane, false, {}, "", {}, {});
        platform::RunLoop::main().runUntilIdle();
    }
    ~TypingUser()
    {
        m_field.reset();
        m_window->close();
        m_window->setRootViewController(nullptr);
        platform::WorkerPool::shared().waitUntilIdle();
        platform::RunLoop::main().runUntilIdle();
        m_services.reset();
        m_user.reset();
        vu::UserManager::resetShared();
    }

    void type(std::string_view text) { m_field->textField()->insertText(text); }

private:
    vu::test::TemporaryFolder m_root { "vu-bench-typing" };
    std::unique_ptr<vu::User> m_user;
    std::unique_ptr<vu::test::FakeServices> m_services;
    std::shared_ptr<vu::test::FakeBrowser> m_pane = std::make_shared<vu::test::FakeBrowser>();
    std::shared_ptr<platform::Window> m_window = std::make_shared<platform::Window>(platform::Rect { {}, { 1024, 768 } });
    std::shared_ptr<platform::View> m_anchor = std::make_shared<platform::View>(platform::Rect { { 10, 10 }, { 100, 30 } });
    std::shared_ptr<vu::SuggestionsTextField> m_field;
};

void BM_TypingAnAddressWhileTheNameServerIsSilent(benchmark::State& state)
{
    vu::test::StalledNameLookups lookups(vu::ServiceHosts::current().duckDuckGoSuggestions,
        std::chrono::duration_cast<std::chrono::milliseconds>(kResolverSilence));
    auto& loop = platform::RunLoop::main();
    Clock::duration longestPass {};
    Clock::duration longestKeystroke {};
    int hanging = 0;
    {
        TypingUser user;
        loop.setPassObserver([&](platform::RunLoop::Duration pass) {
            longestPass = std::max(longestPass, std::chrono::duration_cast<Clock::duration>(pass));
        });
        for (auto _ : state) {
            for (char character : kTypedAddress) {
                int lookupsBefore = lookups.started();
                auto typed = Clock::now();
                user.type(std::string_view(&character, 1));
                longestKeystroke = std::max(longestKeystroke, Clock::now() - typed);
                // The next keystroke comes while this one's suggestion request waits for its lookup.
                while (lookups.started() == lookupsBefore) {
                    loop.waitForWork(platform::RunLoop::Duration(0.001));
                    loop.runUntilIdle();
                }
            }
        }
        loop.setPassObserver({});
        hanging = lookups.started() - lookups.ended();
        lookups.release();
    }
    state.counters["longest_ms"] = milliseconds(std::max(longestPass, longestKeystroke));
    state.counters["keystroke_ms"] = milliseconds(longestKeystroke);
    // Lookups of cancelled requests still hanging when the last key was typed: nobody waited for them.
    state.counters["lookups_hanging"] = hanging;
}
BENCHMARK(BM_TypingAnAddressWhileTheNameServerIsSilent)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
