#include "platform/ui/ImpactFeedbackGenerator.h"

namespace platform {

namespace {

class SilentFeedbackGenerator final : public ImpactFeedbackGenerator {
public:
    void impactOccurred(Style) override { }
};

ImpactFeedbackGenerator*& installed()
{
    static ImpactFeedbackGenerator* generator = nullptr;
    return generator;
}

} // namespace

ImpactFeedbackGenerator& ImpactFeedbackGenerator::shared()
{
    static SilentFeedbackGenerator silent;
    return installed() ? *installed() : silent;
}

void ImpactFeedbackGenerator::setShared(ImpactFeedbackGenerator* generator)
{
    installed() = generator;
}

} // namespace platform
