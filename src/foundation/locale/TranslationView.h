#pragma once

#include "platform/services/TranslationSession.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vu {

// Called with (client identifier, translated text) per result, then once with (none, none)
// when the batch has ended.
using TranslationResultHandler
    = std::function<void(const std::optional<std::string>& identifier, const std::optional<std::string>& text)>;

// What the hidden translation host shows and runs: the batch of one translation.
struct TranslationView {
    std::vector<platform::TranslationSession::Request> requests;
    platform::TranslationSession::Configuration configuration;
    TranslationResultHandler resultHandler;
};

} // namespace vu
