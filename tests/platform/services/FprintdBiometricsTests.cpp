#include "platform/runloop/ManualClock.h"
#include "platform/runloop/ProcessQuit.h"
#include "platform/runloop/WorkerPool.h"
#include "platform/services/FprintdBiometrics.h"
#include "support/BusyWorkers.h"
#include "support/FakeFprintd.h"
#include "support/PrivateSessionBus.h"
#include "support/RunUntil.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <unistd.h>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

using vu::test::FakeFprintd;

// The private bus stands in for the system bus, where fprintd lives.
class FprintdBiometricsTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_bus = vu::test::startPrivateSessionBus();
        setenv("DBUS_SYSTEM_BUS_ADDRESS", g_test_dbus_get_bus_address(s_bus), 1);
    }
    static void TearDownTestSuite()
    {
        WorkerPool::shared().waitUntilIdle();
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        g_test_dbus_down(s_bus);
        g_object_unref(s_bus);
    }

    static Biometrics::Availability availabilityOf(FprintdBiometrics& biometrics)
    {
        std::mutex mutex;
        std::optional<Biometrics::Availability> answer;
        biometrics.queryAvailability([&](Biometrics::Availability availability) {
            std::lock_guard lock(mutex);
            answer = availability;
        });
        EXPECT_TRUE(vu::test::runUntil([&] {
            std::lock_guard lock(mutex);
            return answer.has_value();
        }));
        std::lock_guard lock(mutex);
        return answer.value_or(Biometrics::Availability {});
    }

    static Biometrics::Outcome evaluated(FprintdBiometrics& biometrics)
    {
        std::atomic<int> outcome { -1 };
        biometrics.evaluate(Biometrics::Policy::biometricsOnly, "Unlock admin", [&](Biometrics::Outcome answer) {
            outcome = static_cast<int>(answer);
        });
        EXPECT_TRUE(vu::test::runUntil([&] { return outcome >= 0; }));
        return static_cast<Biometrics::Outcome>(outcome.load());
    }

    static inline GTestDBus* s_bus { nullptr };
};

TEST_F(FprintdBiometricsTest, WithoutAReaderThereAreNoBiometrics)
{
    FprintdBiometrics biometrics;
    auto availability = availabilityOf(biometrics);
    EXPECT_FALSE(availability.isAvailable);
    EXPECT_EQ(availability.type, Biometrics::BiometryType::none);
    EXPECT_EQ(evaluated(biometrics), Biometrics::Outcome::failed);
}

TEST_F(FprintdBiometricsTest, AReaderWithoutAnEnrolledFingerOffersNone)
{
    FakeFprintd service({ .enrolled = {} });
    FprintdBiometrics biometrics;
    EXPECT_FALSE(availabilityOf(biometrics).isAvailable);
    EXPECT_EQ(service.calls().back(), std::string("ListEnrolledFingers ") + g_get_user_name());
}

TEST_F(FprintdBiometricsTest, AMatchingFingerUnlocksAfterRetries)
{
    FakeFprintd service({ .statuses = { { "verify-retry-scan", false }, { "verify-match", true } } });
    FprintdBiometrics biometrics;
    auto availability = availabilityOf(biometrics);
    EXPECT_TRUE(availability.isAvailable);
    EXPECT_EQ(availability.type, Biometrics::BiometryType::touchID);
    EXPECT_EQ(evaluated(biometrics), Biometrics::Outcome::success);
    auto calls = service.calls();
    std::string user = g_get_user_name();
    EXPECT_EQ(std::vector<std::string>(calls.end() - 5, calls.end()),
        (std::vector<std::string> { "GetDefaultDevice", "Claim " + user, "VerifyStart any", "VerifyStop", "Release" }))
        << "the reader is claimed for the person and released after";
}

TEST_F(FprintdBiometricsTest, NoMatchOrABusyReaderFails)
{
    struct Case {
        FakeFprintd::Script script;
        const char* what;
    };
    for (auto& test : { Case { { .statuses = { { "verify-no-match", true } } }, "no match" },
             Case { { .statuses = { { "verify-disconnected", true } } }, "the reader went away" },
             Case { { .claimAllowed = false }, "the reader is in use" } }) {
        FakeFprintd service(test.script);
        FprintdBiometrics biometrics;
        EXPECT_EQ(evaluated(biometrics), Biometrics::Outcome::failed) << test.what;
        if (test.script.claimAllowed)
            EXPECT_EQ(service.calls().back(), "Release") << test.what;
    }
}

// The process's quit ends a wait for a finger at once, so that nothing holds the exit: with a day to
// wait for a finger, the check has failed before the test's own patience is out (here in a process
// of its own: the quit is the whole process's).
TEST_F(FprintdBiometricsTest, AWaitForAFingerEndsWhenTheProcessQuits)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            FakeFprintd service({});
            FprintdBiometrics biometrics(std::chrono::hours(24));
            std::atomic<int> outcome { -1 };
            biometrics.evaluate(Biometrics::Policy::biometricsOnly, "Unlock admin",
                [&](Biometrics::Outcome answer) { outcome = static_cast<int>(answer); });
            auto calls = [&] { return service.calls(); };
            bool started = vu::test::runUntil([&] { return std::ranges::count(calls(), std::string("VerifyStart any")) > 0; });
            bool waited = outcome < 0;
            beginProcessQuit();
            bool ended = vu::test::runUntil([&] { return outcome >= 0; });
            _exit(started && waited && ended && outcome == static_cast<int>(Biometrics::Outcome::failed) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The reader's calls have a thread of their own: with every worker of the pool held (as a long save
// holds one), the availability is answered and a finger is checked all the same.
TEST_F(FprintdBiometricsTest, TheReaderIsAskedWhileEveryWorkerIsBusy)
{
    FakeFprintd service({ .statuses = { { "verify-match", true } } });
    FprintdBiometrics biometrics;
    vu::test::BusyWorkers busy;
    EXPECT_TRUE(availabilityOf(biometrics).isAvailable);
    EXPECT_EQ(evaluated(biometrics), Biometrics::Outcome::success);
    EXPECT_EQ(service.calls().back(), "Release");
}

// The object's end cancels the checks still running: a check waiting for a finger fails before the
// object is gone, and its completion is the last thing the object calls.
TEST_F(FprintdBiometricsTest, AnObjectThatGoesFailsItsRunningCheckBeforeItIsGone)
{
    FakeFprintd service({});
    auto biometrics = std::make_unique<FprintdBiometrics>(std::chrono::hours(24));
    std::atomic<int> outcome { -1 };
    std::atomic<int> completions { 0 };
    biometrics->evaluate(Biometrics::Policy::biometricsOnly, "Unlock admin", [&](Biometrics::Outcome answer) {
        outcome = static_cast<int>(answer);
        ++completions;
    });
    ASSERT_TRUE(vu::test::runUntil([&] { return !service.calls().empty() && service.calls().back() == "VerifyStart any"; }));
    EXPECT_EQ(outcome, -1);
    biometrics.reset();
    EXPECT_EQ(outcome, static_cast<int>(Biometrics::Outcome::failed)) << "answered before the object was gone";
    EXPECT_EQ(completions, 1);
}

// The backend with a count of the availability answers it gave, on whichever thread they came.
class AnswerCountingBiometrics final : public Biometrics {
public:
    void queryAvailability(AvailabilityCompletion completion) override
    {
        m_backend.queryAvailability([this, completion = std::move(completion)](Availability availability) {
            completion(availability);
            ++m_answers;
        });
    }
    void evaluate(Policy policy, const std::string& reason, Completion completion) override
    {
        m_backend.evaluate(policy, reason, std::move(completion));
    }
    int answers() const { return m_answers; }

private:
    std::atomic<int> m_answers { 0 };
    // Last: its end waits for the answers that count.
    FprintdBiometrics m_backend;
};

// Every caller reads the device's answer of the last 15 s, asked off the main loop: a reader that is
// on the bus but never answers leaves the biometric methods unavailable once the answer's time is up,
// and a later answer (here the service going away) counts again.
TEST_F(FprintdBiometricsTest, AMuteServiceLeavesNoBiometricsAfterTheAnswersTime)
{
    ManualClock clock;
    AnswerCountingBiometrics biometrics;
    Biometrics::setShared(&biometrics);
    {
        FakeFprintd service({ .isMute = true });
        EXPECT_FALSE(Biometrics::availability()) << "not known yet, and nothing waits for it";
        std::vector<bool> answers;
        Biometrics::whenAvailabilityKnown([&](bool available) { answers.push_back(available); });
        ASSERT_TRUE(vu::test::runUntil([&] { return !service.calls().empty(); }));
        EXPECT_TRUE(answers.empty());

        clock.advance(RunLoop::Duration(Biometrics::kAvailabilityAnswerTime));
        EXPECT_EQ(answers, std::vector { false });
        EXPECT_EQ(Biometrics::availability(), false);
        EXPECT_EQ(Biometrics::availableBiometryType(), Biometrics::BiometryType::none);
    }
    // The mute service's late answer (it went away) comes back to the main loop, and counts.
    ASSERT_TRUE(vu::test::runUntil([&] { return biometrics.answers() == 1; }));
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(Biometrics::availability(), false);

    // A fresh answer of a reader with a finger: asked again once the answer is older than 15 s.
    FakeFprintd service({});
    clock.advance(RunLoop::Duration(Biometrics::kAvailabilityFreshness + 1));
    EXPECT_EQ(Biometrics::availability(), false) << "the old answer holds while the new one is asked";
    EXPECT_TRUE(vu::test::runUntil([&] { return Biometrics::availability() == true; }));
    EXPECT_EQ(Biometrics::availableBiometryType(), Biometrics::BiometryType::touchID);
    Biometrics::setShared(nullptr);
}

} // namespace
} // namespace platform
