/*
 * Checks which observers a post reaches, what they are handed, and how long they stay registered.
 * Adding an observer returns a token, and the observer lives as long as the token does, so the
 * tests keep tokens in variables even where they are not used again. Several tests add or remove
 * observers from inside a callback, while a post is still being delivered, and one lets the token
 * outlive the center.
 */
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using platform::Notification;
using platform::NotificationCenter;
using platform::NotificationObject;
using platform::ObserverToken;

struct User {
    std::string name;
};

TEST(NotificationCenter, DeliversToObserversOfTheNameWhoseObjectFilterMatches)
{
    NotificationCenter center;
    User alice { "alice" };
    User bob { "bob" };
    std::vector<std::string> heard;
    // The returned callback keeps its own copy of the label, since the parameter is gone once
    // record returns, but refers to the shared list heard.
    auto record = [&](std::string observer) {
        return [&heard, observer](const Notification& notification) {
            heard.push_back(observer + ":" + std::string(notification.userInfo.at("what").stringValue()));
        };
    };
    auto any = center.addObserver("UserChanged", record("any"));
    auto onlyAlice = center.addObserver("UserChanged", &alice, record("alice"));
    auto onlyDevice = center.addObserver("UserChanged", "device-1", record("device"));
    auto otherName = center.addObserver("TabsChanged", record("tabs"));

    struct Case {
        NotificationObject object;
        std::vector<std::string> expected;
    };
    // Matching observers hear in the order they were added. &bob has the same type as &alice but
    // another address, so only the unfiltered observer hears it. "device-1" matches by its text,
    // though it is posted as a std::string and the filter was a literal. A post without an object
    // does not reach the filtered observers.
    const Case cases[] = {
        { &alice, { "any:x", "alice:x" } },
        { &bob, { "any:x" } },
        { std::string("device-1"), { "any:x", "device:x" } },
        { "device-2", { "any:x" } },
        { {}, { "any:x" } },
    };
    for (const auto& testCase : cases) {
        heard.clear();
        center.post("UserChanged", testCase.object, { { "what", "x" } });
        EXPECT_EQ(heard, testCase.expected);
    }
}

TEST(NotificationCenter, HandsTheObjectAndUserInfoToTheObserver)
{
    NotificationCenter center;
    User alice { "alice" };
    std::optional<Notification> received;
    // The notification is copied, so that it can be examined after the post has returned.
    auto token = center.addObserver("UserChanged", [&](const Notification& notification) { received = notification; });

    center.post("UserChanged", &alice, { { "count", 3 } });

    ASSERT_TRUE(received);
    EXPECT_EQ(received->name, "UserChanged");
    EXPECT_EQ(received->object.pointer(), &alice);
    EXPECT_EQ(received->userInfo.at("count").integerValue(), 3);
}

TEST(NotificationCenter, DestroyingTheTokenRemovesTheObserver)
{
    NotificationCenter center;
    int calls = 0;
    auto token = center.addObserver("Changed", [&](const Notification&) { ++calls; });
    center.post("Changed");
    token.reset();
    center.post("Changed");

    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, ObserversMayRemoveThemselvesAndOthersWhileAPostIsDelivered)
{
    NotificationCenter center;
    std::string order;
    std::unique_ptr<ObserverToken> first, second, third;
    // In the first post this observer adds "1", then removes itself and the third, which must not
    // be called even though its turn was still to come. The second adds "2" in both posts, which
    // makes "122".
    first = center.addObserver("Changed", [&](const Notification&) {
        order += "1";
        first.reset();
        third.reset();
    });
    second = center.addObserver("Changed", [&](const Notification&) { order += "2"; });
    third = center.addObserver("Changed", [&](const Notification&) { order += "3"; });

    center.post("Changed");
    center.post("Changed");

    EXPECT_EQ(order, "122");
}

TEST(NotificationCenter, ObserverAddedDuringAPostHearsFromTheNextPostOn)
{
    NotificationCenter center;
    int lateCalls = 0;
    std::unique_ptr<ObserverToken> late;
    auto adder = center.addObserver("Changed", [&](const Notification&) {
        // The check keeps the second post from adding another observer, which would replace the
        // token and remove the one being counted.
        if (!late)
            late = center.addObserver("Changed", [&](const Notification&) { ++lateCalls; });
    });

    center.post("Changed");
    EXPECT_EQ(lateCalls, 0);
    center.post("Changed");
    EXPECT_EQ(lateCalls, 1);
}

TEST(NotificationCenter, TokenMayOutliveItsCenter)
{
    std::unique_ptr<ObserverToken> token;
    {
        NotificationCenter center;
        token = center.addObserver("Changed", [](const Notification&) { });
    }
    // The center is already destroyed here, so removing the observer must not touch it. Getting
    // past this line is the test.
    token.reset();
    SUCCEED();
}

} // namespace
