/*
 * Answers loads of the "error:" scheme with an HTML page built from a localized template.
 * errorPageAddress packs status, message and failed address into such an address; when the web
 * view loads it, startURLSchemeTask unpacks them with parameters, fills the template and hands the
 * page to the task. The packing and unpacking functions have to agree on the key names and on the
 * encoding of values.
 */
#include "models/loading/ErrorURLSchemeHandler.h"

#include "ui/shell/ResponderLookup.h"
#include "foundation/locale/LocaleManager.h"
#include "foundation/text/HTMLEntities.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/URLCharacterSet.h"
#include "platform/net/URLResponse.h"
#include "platform/web/URLSchemeTask.h"
#include "platform/web/WebView.h"
#include "platform/web/WebViewConfiguration.h"
#include "users/User.h"

#include <charconv>

namespace vu {

namespace {

std::optional<std::int64_t> decimalInteger(std::string_view text)
{
    // std::from_chars accepts a minus sign but no plus sign, so a leading plus is dropped first.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be a number that fits 64 bits: "404" gives 404, while "404x", a lone
    // "+" and an overflowing number give nothing.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

void ErrorURLSchemeHandler::registerOn(platform::WebViewConfiguration& configuration)
{
    // A scheme that already has a handler is left alone, so a second call on one configuration
    // keeps the first handler.
    if (platform::WebView::handlesURLScheme(kScheme) || configuration.urlSchemeHandler(kScheme))
        return;
    (void)configuration.setURLSchemeHandler(std::make_shared<ErrorURLSchemeHandler>(), kScheme);
}

std::optional<ErrorURLSchemeHandler::Parameters> ErrorURLSchemeHandler::parameters(const platform::URL& url)
{
    auto specifier = url.resourceSpecifier();
    if (specifier.empty())
        return std::nullopt;
    Parameters result;
    std::string_view rest(specifier);
    // Pieces are split at "&" before their values are decoded, so an encoded "%26" stays inside
    // its value. For "status=404&msg=Not%20Found" the loop first takes "status=404", then the
    // message "Not Found". Unknown keys are ignored, and the last of a repeated key wins.
    while (!rest.empty()) {
        auto end = rest.find('&');
        auto piece = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (piece.starts_with("url="))
            result.url = platform::percentDecode(piece.substr(4));
        else if (piece.starts_with("msg="))
            result.message = platform::percentDecode(piece.substr(4));
        else if (piece.starts_with("status="))
            result.status = decimalInteger(piece.substr(7));
    }
    return result;
}

std::string ErrorURLSchemeHandler::errorPageAddress(std::int64_t status, std::string_view message, std::string_view url)
{
    static constexpr auto kValueAllowed = platform::URLCharacterSet::urlQueryAllowed().removing("&=");
    return "error:status=" + std::to_string(status) + "&msg=" + platform::percentEncode(message, kValueAllowed)
        + "&url=" + platform::percentEncode(url, kValueAllowed);
}

std::string ErrorURLSchemeHandler::fillTemplate(std::string_view templateText, const Parameters& parameters)
{
    // Values are escaped before they enter the page, so markup in a message or address shows as
    // text. A missing text becomes empty and a missing status becomes -1.
    auto url = escapingHTML(parameters.url.value_or(""));
    auto message = escapingHTML(parameters.message.value_or(""));
    auto status = std::to_string(parameters.status.value_or(-1));
    // One pass: a value that holds a placeholder's text stays as it is.
    std::string page;
    page.reserve(templateText.size() + url.size() + message.size());
    std::size_t position = 0;
    while (position < templateText.size()) {
        auto next = templateText.find("{{", position);
        if (next == std::string_view::npos) {
            page += templateText.substr(position);
            break;
        }
        page += templateText.substr(position, next - position);
        auto rest = templateText.substr(next);
        if (rest.starts_with(kURLPlaceholder)) {
            page += url;
            position = next + kURLPlaceholder.size();
        } else if (rest.starts_with(kMessagePlaceholder)) {
            page += message;
            position = next + kMessagePlaceholder.size();
        } else if (rest.starts_with(kStatusPlaceholder)) {
            page += status;
            position = next + kStatusPlaceholder.size();
        } else {
            // Braces that start no known placeholder are copied as they are, and the scan resumes
            // right after them, which also guarantees progress.
            page += "{{";
            position = next + 2;
        }
    }
    return page;
}

platform::Error ErrorURLSchemeHandler::pageLoadError()
{
    return platform::makeError(platform::Bundle::reverseDomainPrefix() + ".pageload.error", kFailureCode, {});
}

void ErrorURLSchemeHandler::startURLSchemeTask(platform::WebView& webView, std::shared_ptr<platform::URLSchemeTask> task)
{
    // Each early exit reports the failure to the task, so the load ends instead of staying
    // pending. The lambda borrows the task and is only called within this method.
    auto fail = [&task] { (void)task->didFailWithError(pageLoadError()); };
    auto& url = task->request().url();
    auto values = parameters(url);
    if (!values)
        return fail();
    // The user of the screen or pane that shows the web view, if any, is told when a translated
    // copy of the page is ready.
    std::optional<std::string> userID;
    if (auto* owner = user(webView))
        userID = owner->id();
    auto document = LocaleManager::shared().localizedDocument(kTemplateName, kTemplateExtension, userID, nullptr, false);
    if (!document)
        return fail();
    auto templateData = platform::readFile(*document);
    if (!templateData)
        return fail();
    // The byte view has an explicit length, since the file data need not end in a null character.
    auto page = fillTemplate(
        std::string_view(reinterpret_cast<const char*>(templateData->data()), templateData->size()), *values);
    // The page keeps its "error:" address, so that what the failed address holds can never
    // give the page another origin.
    auto response = std::make_shared<platform::URLResponse>(url, "text/html", static_cast<std::int64_t>(page.size()), "utf-8");
    (void)task->didReceiveResponse(std::move(response));
    (void)task->didReceiveData(std::span(reinterpret_cast<const std::uint8_t*>(page.data()), page.size()));
    (void)task->didFinish();
}

} // namespace vu
