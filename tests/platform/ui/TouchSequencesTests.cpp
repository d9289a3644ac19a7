// Fingers reported one at a time become events that carry every finger that is down.

#include "platform/ui/TouchSequences.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {

namespace {

// Fixes the type to Direct and y to 0, so a test tells its touches apart by identifier, phase and
// x.
Touch finger(std::uint64_t identifier, Touch::Phase phase, double x)
{
    return { .identifier = identifier, .phase = phase, .type = Touch::Type::Direct, .location = { x, 0 } };
}

// "id:phase@x" of each touch, the reported one first.
std::string describe(const std::vector<Touch>& touches)
{
    std::string text;
    for (auto& touch : touches) {
        // Indexed by the numeric value of the phase, so the order of the names has to follow the
        // enumerators of Touch::Phase. A value past the last name would read outside the array.
        constexpr const char* phases[] = { "began", "moved", "still", "ended", "cancelled", "in", "hover", "out" };
        text += (text.empty() ? "" : " ") + std::to_string(touch.identifier) + ":"
            + phases[static_cast<int>(touch.phase)] + "@" + std::to_string(static_cast<int>(touch.location.x));
    }
    return text;
}

} // namespace

TEST(TouchSequences, EachEventCarriesEveryFingerThatIsDown)
{
    using P = Touch::Phase;
    // One object serves all the steps, so each expectation rests on the fingers the earlier steps
    // left down.
    TouchSequences sequences;
    struct Step {
        Touch reported;
        const char* touches;
    };
    // The still fingers are expected with the one reported longest ago first. Finger 1 moved after
    // finger 2 began, so when finger 3 begins, 2 comes before 1, and 1 stands at 15, its latest
    // place.
    const Step steps[] = {
        { finger(1, P::Began, 10), "1:began@10" },
        { finger(2, P::Began, 90), "2:began@90 1:still@10" },
        { finger(1, P::Moved, 15), "1:moved@15 2:still@90" },
        { finger(3, P::Began, 50), "3:began@50 2:still@90 1:still@15" },
        { finger(2, P::Ended, 90), "2:ended@90 1:still@15 3:still@50" },
        { finger(1, P::Cancelled, 15), "1:cancelled@15 3:still@50" },
        { finger(3, P::Ended, 50), "3:ended@50" },
    };
    for (auto& step : steps)
        EXPECT_EQ(describe(sequences.touchesFor(step.reported)), step.touches);
    EXPECT_TRUE(sequences.isEmpty()) << "no finger is left behind";
}

TEST(TouchSequences, APointerComesAloneAndLeavesTheFingersAsTheyAre)
{
    TouchSequences sequences;
    sequences.touchesFor(finger(1, Touch::Phase::Began, 10));
    Touch pointer { .phase = Touch::Phase::Began, .type = Touch::Type::IndirectPointer, .location = { 40, 0 } };
    EXPECT_EQ(sequences.touchesFor(pointer).size(), 1u);
    // The pointer began and never ended, yet finger 2 finds just finger 1 beside it, so the
    // pointer was not kept.
    EXPECT_EQ(describe(sequences.touchesFor(finger(2, Touch::Phase::Began, 70))), "2:began@70 1:still@10");
}

} // namespace platform
