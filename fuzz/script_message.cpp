// Fuzzes the reading of messages that page scripts post to their tab. The input's first byte
// picks the handler (even: the page's own world, odd: the app's client world), the rest is the
// message body as a property list. A message posted in the page's world never asks for what
// only the app's own scripts may ask (requests, downloads, files, other apps, the clipboard).
#include "browser/tab/ScriptMessageRequest.h"
#include "platform/foundation/PropertyList.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!size)
        return 0;
    bool fromPage = data[0] % 2 == 0;
    auto body = platform::parsePropertyList(std::span(data + 1, size - 1));
    if (!body)
        return 0;
    auto request = vu::readScriptMessage(fromPage ? vu::kPageScriptHandlerName : vu::kInternalScriptHandlerName, *body);
    if (!request)
        return 0;
    namespace requests = vu::ScriptMessageRequests;
    if (auto* window = std::get_if<requests::OpenWindow>(&*request); window && window->fromPageWorld != fromPage)
        __builtin_trap();
    bool pageMayAsk = std::holds_alternative<requests::Log>(*request)
        || std::holds_alternative<requests::Print>(*request)
        || std::holds_alternative<requests::AddSearchHistory>(*request)
        || std::holds_alternative<requests::ReaderSetting>(*request)
        || std::holds_alternative<requests::OpenWindow>(*request);
    if (fromPage && !pageMayAsk)
        __builtin_trap();
    return 0;
}
