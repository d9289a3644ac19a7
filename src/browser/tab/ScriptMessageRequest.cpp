/*
 * Turns the loosely typed body of a script message into at most one typed request.
 * readScriptMessage sends text bodies to the log or to printing and passes dictionaries to the
 * reader for the handler's world. Each reader tries its keys in a fixed order and returns at the
 * first one that yields a request. The helpers return nothing for a missing key or a wrong type,
 * which is what lets a reader go on to the next key. Nothing is kept between messages.
 */
#include "browser/tab/ScriptMessageRequest.h"

#include <array>
#include <cmath>
#include <utility>

namespace vu {

namespace {

    using namespace ScriptMessageRequests;

    // The limit counts bytes, and a longer text is refused whole, not cut.
    std::optional<std::string> text(const platform::Dictionary& body, std::string_view key)
    {
        auto found = body.find(key);
        if (found == body.end() || !found->second.string() || found->second.string()->size() > kMaximumScriptMessageText)
            return std::nullopt;
        return *found->second.string();
    }

    // A script's number is an integer when it has no fraction.
    std::optional<std::int64_t> integer(const platform::Dictionary& body, std::string_view key)
    {
        auto found = body.find(key);
        if (found == body.end())
            return std::nullopt;
        if (found->second.isInteger())
            return found->second.integerValue();
        if (found->second.isReal()) {
            auto real = found->second.realValue();
            // The range is checked before the cast, since converting a double that does not fit is
            // undefined; below 9.0e15 a double also still holds every whole number exactly. 3.0
            // gives 3, while 3.5, NaN and infinity give nothing.
            if (std::isfinite(real) && std::trunc(real) == real && std::abs(real) < 9.0e15)
                return static_cast<std::int64_t>(real);
        }
        return std::nullopt;
    }

    // All or nothing: one element that is no dictionary, or one value that is no text, refuses the
    // whole list. An empty array is accepted and gives an empty list.
    std::optional<std::vector<std::map<std::string, std::string>>> textDictionaries(
        const platform::Dictionary& body, std::string_view key)
    {
        auto found = body.find(key);
        if (found == body.end() || !found->second.array())
            return std::nullopt;
        std::vector<std::map<std::string, std::string>> result;
        for (const auto& element : *found->second.array()) {
            if (!element.dictionary())
                return std::nullopt;
            std::map<std::string, std::string> entry;
            for (const auto& [name, value] : *element.dictionary()) {
                if (!value.string())
                    return std::nullopt;
                entry.emplace(name, *value.string());
            }
            result.push_back(std::move(entry));
        }
        return result;
    }

    // "Yes|No" gives two parts, "a||b" three with an empty one in the middle, and an empty text
    // one empty part. Only an absent text gives no parts.
    std::vector<std::string> splitAtBars(const std::optional<std::string>& text)
    {
        std::vector<std::string> parts;
        if (!text)
            return parts;
        std::string_view rest(*text);
        for (;;) {
            auto bar = rest.find('|');
            // Without a bar the count is npos, so substr takes the whole rest.
            parts.emplace_back(rest.substr(0, bar));
            if (bar == std::string_view::npos)
                return parts;
            rest.remove_prefix(bar + 1);
        }
    }

    std::optional<ScriptMessageRequest> readPageRequest(const platform::Dictionary& body)
    {
        if (auto term = text(body, "addSearchHistory"))
            return AddSearchHistory { *term };
        constexpr std::array<std::pair<std::string_view, std::string_view>, 4> readerKeys { {
            { "readermode-fontsize", "readerFontSize" },
            { "readermode-color", "readerColor" },
            { "readermode-font", "readerFont" },
            { "readermode-speed", "readerSpeed" },
        } };
        // With several usable reader keys in one message, the first in the array's order wins and
        // the others are dropped.
        for (auto [messageKey, settingKey] : readerKeys) {
            if (auto value = integer(body, messageKey))
                return ReaderSetting { std::string(settingKey), *value };
        }
        if (auto address = text(body, "openWindow"))
            return OpenWindow { *address, true };
        return std::nullopt;
    }

    std::optional<ScriptMessageRequest> readInternalRequest(const platform::Dictionary& body)
    {
        if (auto address = text(body, "favIcon"))
            return FavIcon { *address };
        if (auto feeds = textDictionaries(body, "feeds"))
            return Feeds { std::move(*feeds) };
        if (auto address = text(body, "openWindow"))
            return OpenWindow { *address, false };
        if (auto name = text(body, "openFile"))
            return OpenFile { *name };
        if (auto message = text(body, "prompt")) {
            // A prompt nobody can answer is not shown; matching goes on with the next key.
            if (auto callback = text(body, "callback"))
                return Prompt { *message, *callback, splitAtBars(text(body, "buttons")) };
        }
        if (auto message = text(body, "alert"))
            return Alert { *message };
        if (auto clipboard = text(body, "clipboard"))
            return Clipboard { *clipboard };
        if (auto command = text(body, "command"))
            return Command { *command };
        if (auto address = text(body, "download"))
            return Download { *address, text(body, "name") };
        if (auto address = text(body, "openApp"))
            return OpenApp { *address };
        // The callback is optional here, unlike for a prompt. A body with both "get" and "post"
        // texts becomes a GET.
        if (auto address = text(body, "get"))
            return HTTPRequest { "GET", *address, text(body, "callback"), std::nullopt, text(body, "header") };
        if (auto address = text(body, "post"))
            return HTTPRequest { "POST", *address, text(body, "callback"), text(body, "content"), text(body, "header") };
        return std::nullopt;
    }

} // namespace

std::optional<ScriptMessageRequest> readScriptMessage(std::string_view handlerName, const platform::Value& body)
{
    // Any name other than the internal one is read as the page's handler, with its smaller set of
    // requests.
    bool isInternal = handlerName == kInternalScriptHandlerName;
    if (auto* string = body.string()) {
        // The same text from the internal handler is logged instead.
        if (!isInternal && *string == "print")
            return Print {};
        return Log { (isInternal ? "JSDEBUGGER: " : "JSDEBUGGER (Page): ") + string->substr(0, 4096) };
    }
    auto* dictionary = body.dictionary();
    if (!dictionary)
        return std::nullopt;
    return isInternal ? readInternalRequest(*dictionary) : readPageRequest(*dictionary);
}

} // namespace vu
