#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace platform {

// Calls the function once; later calls are dropped, as the engine ignores a second decision.
template<typename... Arguments, typename Function>
std::function<void(Arguments...)> once(Function function)
{
    auto called = std::make_shared<bool>(false);
    return [called, function = std::move(function)](Arguments... arguments) {
        if (*called)
            return;
        *called = true;
        function(std::forward<Arguments>(arguments)...);
    };
}

} // namespace platform
