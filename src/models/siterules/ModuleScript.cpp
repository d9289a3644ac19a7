#include "models/siterules/ModuleScript.h"

#include "foundation/text/JavaScriptLiteral.h"
#include "platform/foundation/ASCIIText.h"
#include "foundation/rules/ModuleTypes.h"
#include "users/DictionaryReaders.h"

#include <array>
#include <charconv>

namespace vu {

namespace {

    struct PageAPIFunction {
        std::string_view name;
        std::string_view parameters;
        std::string_view message;
        std::string_view use;
    };

    constexpr std::array<PageAPIFunction, 12> kPageAPIFunctions { {
        { "startDownload", "url,filename", "{download:url, name:filename}", "ModuleUsesDownloads" },
        { "getRequest", "url,callback", "{get:url, callback:callback}", "ModuleUsesRequests" },
        { "getRequestWithHeader", "url,header,callback", "{get:url, header:header, callback:callback}",
            "ModuleUsesRequests" },
        { "postRequest", "url,content,callback", "{post:url, content:content, callback:callback}", "ModuleUsesRequests" },
        { "postRequestWithHeader", "url,content,header,callback",
            "{post:url, header:header, content:content, callback:callback}", "ModuleUsesRequests" },
        { "openAppWithURL", "url", "{openApp:url}", "ModuleUsesOtherApps" },
        { "openWindow", "url", "{openWindow:url}", "ModuleUsesWindows" },
        { "openPrompt", "text,buttons,callback", "{prompt:text, buttons:buttons, callback:callback}", {} },
        { "openAlert", "text", "{alert:text}", {} },
        { "setClipboard", "text", "{clipboard:text}", "ModuleUsesClipboard" },
        { "openFile", "name", "{openFile:name}", "ModuleUsesFiles" },
        { "executeCommand", "cmd", "{command:cmd}", {} },
    } };

    constexpr std::array<std::string_view, 6> kPageAPIUseOrder { "ModuleUsesRequests", "ModuleUsesDownloads",
        "ModuleUsesClipboard", "ModuleUsesOtherApps", "ModuleUsesWindows", "ModuleUsesFiles" };

    bool isDecimalNumber(std::string_view text)
    {
        if (text.starts_with('-'))
            text.remove_prefix(1);
        if (text.empty())
            return false;
        double number = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        return error == std::errc() && end == text.data() + text.size() && (text.front() >= '0' && text.front() <= '9');
    }

    // A chosen value stays as it stands where it is a number or a Bool (the module compares it
    // as such); every other text becomes a string literal.
    std::string selectValueText(const platform::Value& value)
    {
        if (!value.isString())
            return {};
        const auto& text = *value.string();
        if (text == "true" || text == "false" || isDecimalNumber(text))
            return text;
        return javaScriptStringLiteral(text);
    }

    std::string settingValueText(const platform::Dictionary& setting, bool automatic, const ModuleScript::Context& context)
    {
        const auto* value = platform::find(setting, "value");
        if (!value)
            value = platform::find(setting, "defaultValue");
        const auto& current = value ? *value : platform::Value::null();
        switch (moduleSettingTypeFromRawValue(intValueForKey("type", setting, 0))) {
        case ModuleSettingType::boolean:
        case ModuleSettingType::confirmation:
            return current.isBoolean() && current.boolValue() ? "true" : "false";
        case ModuleSettingType::integer:
            return std::to_string(current.isInteger() ? current.integerValue() : 0);
        case ModuleSettingType::select:
            return selectValueText(current);
        case ModuleSettingType::language:
            return javaScriptStringLiteral(context.languageCode);
        case ModuleSettingType::autorun:
            return automatic ? "true" : "false";
        case ModuleSettingType::lastSearchTerm:
            return javaScriptStringLiteral(context.lastSearchTerm);
        case ModuleSettingType::device:
            return javaScriptStringLiteral(context.isPhone ? "iPhone" : "iPad");
        case ModuleSettingType::string:
        case ModuleSettingType::password:
            return javaScriptStringLiteral(current.isString() ? *current.string() : std::string());
        }
        return {};
    }

} // namespace

const std::string& ModuleScript::pageAPI()
{
    static const std::string text = [] {
        std::string functions;
        for (auto& function : kPageAPIFunctions) {
            functions += "function " + std::string(function.name) + "(" + std::string(function.parameters) + ") {\n";
            functions += "   window.webkit.messageHandlers.VuredUvarazInternal.postMessage(" + std::string(function.message)
                + ");\n}\n";
        }
        return functions;
    }();
    return text;
}

std::string ModuleScript::text(const platform::Dictionary& record, bool automatic, const Context& context)
{
    std::string script;
    if (auto* settings = platform::find(record, "settings"); settings && settings->dictionary()) {
        for (auto& [name, setting] : *settings->dictionary()) {
            if (setting.dictionary())
                script += "var " + name + "=" + settingValueText(*setting.dictionary(), automatic, context) + ";\n";
        }
    }
    script += pageAPI();
    script += stringValueForKey("code", record, "");
    return script;
}

std::vector<std::string> ModuleScript::pageAPIUses(std::string_view code)
{
    std::vector<std::string> uses;
    for (auto use : kPageAPIUseOrder) {
        for (auto& function : kPageAPIFunctions) {
            if (function.use == use && code.find(std::string(function.name) + "(") != std::string_view::npos) {
                uses.emplace_back(use);
                break;
            }
        }
    }
    return uses;
}

bool ModuleScript::isSwitchedOn(const platform::Value& value)
{
    if (value.isBoolean() || value.isNumber())
        return value.boolValue();
    if (auto* text = value.string())
        return *text == "1" || platform::asciiLowercased(*text).starts_with('t');
    return false;
}

} // namespace vu
