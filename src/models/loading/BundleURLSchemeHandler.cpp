/*
 * Turns a bundle address into the bytes of an app resource. The address is first split into a name
 * and an extension, the pair is then looked up in the bundle and checked to lie inside its
 * resources folder, and last the file is read. A step that comes up empty ends the task with the
 * same 404 error, whatever the cause. Otherwise the task gets the response, the data and the
 * finish, in that order.
 */
#include "models/loading/BundleURLSchemeHandler.h"

#include "foundation/text/FileTypes.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/URL.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLResponse.h"
#include "platform/web/URLSchemeTask.h"

#include <optional>
#include <system_error>

namespace vu {

namespace {

struct BundleResourceName {
    std::string name;
    std::string extension;
};

std::optional<BundleResourceName> resourceName(const platform::URL& url)
{
    // Decoding comes before the checks, so that an escaped "%2F" or "%2E%2E" is tested as "/" or
    // "..".
    auto decoded = platform::percentDecode(url.resourceSpecifier());
    if (!decoded || decoded->empty())
        return std::nullopt;
    // "style.min.css" gives the name "style" and the extension "min.css".
    auto dot = decoded->find('.');
    if (dot == std::string::npos || dot == 0)
        return std::nullopt;
    BundleResourceName resource { decoded->substr(0, dot), decoded->substr(dot + 1) };
    if (decoded->find('/') != std::string::npos || decoded->find("..") != std::string::npos)
        return std::nullopt;
    return resource;
}

// The resource's file, only when it lies inside the resources folder after links are followed.
std::optional<std::filesystem::path> resourceFile(const platform::Bundle& bundle, const BundleResourceName& resource)
{
    auto path = bundle.pathForResource(resource.name, resource.extension);
    if (!path)
        return std::nullopt;
    std::error_code error;
    auto file = std::filesystem::canonical(*path, error);
    if (error)
        return std::nullopt;
    auto root = std::filesystem::canonical(bundle.resourcePath(), error);
    if (error)
        return std::nullopt;
    // Both paths are canonical by now, so comparing their text is enough: root "/app/res" and file
    // "/app/key" give "../key", which is refused.
    auto relative = file.lexically_relative(root);
    if (relative.empty() || *relative.begin() == "..")
        return std::nullopt;
    return file;
}

void fail(platform::URLSchemeTask& task)
{
    (void)task.didFailWithError(platform::makeError(platform::Bundle::reverseDomainPrefix() + ".pageload.error", 404, {}));
}

} // namespace

BundleURLSchemeHandler::BundleURLSchemeHandler()
    : m_bundle(platform::Bundle::main())
{
}

BundleURLSchemeHandler::BundleURLSchemeHandler(const platform::Bundle& bundle)
    : m_bundle(bundle)
{
}

void BundleURLSchemeHandler::startURLSchemeTask(platform::WebView&, std::shared_ptr<platform::URLSchemeTask> task)
{
    auto& url = task->request().url();
    auto resource = resourceName(url);
    auto file = resource ? resourceFile(m_bundle, *resource) : std::nullopt;
    // The data holds a value only when the file did, and the file only when the resource did; the
    // code after the check relies on this to dereference the resource.
    auto data = file ? platform::readFile(*file) : platform::Expected<platform::Data>(std::unexpected(platform::Error {}));
    if (!data) {
        fail(*task);
        return;
    }
    (void)task->didReceiveResponse(std::make_shared<platform::URLResponse>(url,
        mimeTypeForExtension(resource->extension), static_cast<std::int64_t>(data->size()), std::nullopt));
    (void)task->didReceiveData(*data);
    (void)task->didFinish();
}

} // namespace vu
