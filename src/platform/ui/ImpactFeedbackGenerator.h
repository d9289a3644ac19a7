#pragma once

namespace platform {

// A short tap of the device's vibration motor. A desktop has none: the shipped player does
// nothing, and a test installs one that records each impact.
class ImpactFeedbackGenerator {
public:
    enum class Style { Light, Medium, Heavy };

    virtual ~ImpactFeedbackGenerator() = default;

    // The player in use: the one installed, else the silent one.
    static ImpactFeedbackGenerator& shared();
    // Installs a player (borrowed); nullptr goes back to the silent one.
    static void setShared(ImpactFeedbackGenerator*);

    virtual void impactOccurred(Style) = 0;
};

} // namespace platform
