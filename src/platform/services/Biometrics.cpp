#include "platform/services/Biometrics.h"

#include <atomic>

namespace platform {

namespace {

    std::atomic<Biometrics*> s_installed { nullptr };

} // namespace

Biometrics& Biometrics::shared()
{
    static UnavailableBiometrics unavailable;
    auto* installed = s_installed.load();
    return installed ? *installed : unavailable;
}

void Biometrics::setShared(Biometrics* biometrics) { s_installed.store(biometrics); }

} // namespace platform
