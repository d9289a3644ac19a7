/*
 * Carries out the provider's calls on the disk and reports each result through the given
 * completion before the call returns. Calls that change something go through the same stages:
 * checkIdentifier() and checkName() judge the text alone, FileProviderItem::url() turns an
 * identifier into a place, and checkPlace() then asks the disk where the links on the way lead.
 * The order matters, as the later stages take the text to be well formed. Import, rename and
 * reparent end in move(), trash and delete in removeItem(). Lookups and enumerators skip the
 * checks and pass their argument straight on.
 */
#include "extensions/fileprovider/FileProviderExtension.h"

#include "extensions/fileprovider/FileProviderEnumerator.h"
#include "extensions/fileprovider/FileProviderItem.h"
#include "platform/foundation/FileSystem.h"

#include <cerrno>
#include <filesystem>
#include <fmt/core.h>

namespace vu {

namespace {

using platform::Error;
using platform::URL;

Error refusal(int code, std::string_view what, std::string_view name)
{
    return platform::makeError(platform::kFileErrorDomain, code, fmt::format("{} \"{}\"", what, name));
}

// A name the person gives to a new or moved item.
std::optional<Error> checkName(std::string_view name)
{
    // A "/" would turn one name into several path components. A string_view can also hold a NUL,
    // at which the system's path calls stop reading, so "a", NUL, "b" would reach the disk as "a".
    // "." and ".." are tested here, ahead of the leading dot, and so get EINVAL rather than EPERM.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos
        || name.find('\0') != std::string_view::npos)
        return refusal(EINVAL, "Not a file name:", name);
    if (name.starts_with('.'))
        return refusal(EPERM, "Names beginning with \".\" are not allowed:", name);
    return std::nullopt;
}

// An identifier names a visible item below the root only when each of its components is a name
// that checkName() takes.
std::optional<Error> checkIdentifier(std::string_view identifier, bool allowsRoot)
{
    if (identifier == platform::kFileProviderRootContainerItemIdentifier) {
        if (allowsRoot)
            return std::nullopt;
        return refusal(EPERM, "The storage folder itself cannot be changed:", identifier);
    }
    // Takes one component per round: "a/b" checks "a", then "b". A leading, final or doubled "/"
    // leaves an empty component, which checkName() refuses, and so does an empty identifier.
    for (std::string_view rest = identifier;;) {
        auto slash = rest.find('/');
        if (checkName(rest.substr(0, slash)))
            return refusal(EPERM, "Not an item of the storage folder:", identifier);
        // Without a further "/" substr() above took all that was left, so the last component has
        // been checked by now.
        if (slash == std::string_view::npos)
            return std::nullopt;
        rest = rest.substr(slash + 1);
    }
}

// Whether the folder, with every link in its path followed, is the storage root or lies below it.
bool liesInsideRoot(const std::filesystem::path& folder)
{
    auto root = FileProviderItem::rootURL();
    if (!root)
        return false;
    std::error_code error;
    // The root's path has to end in "/" here: parent_path() of "/g/S/" is "/g/S", but of "/g/S" it
    // is "/g", which would widen the test to the folder around the storage.
    auto canonicalRoot = std::filesystem::weakly_canonical(std::filesystem::path(root->path()).parent_path(), error);
    // The weak form resolves the part of the path that exists and keeps the rest as written, so a
    // folder that is yet to be made can be judged too.
    auto canonicalFolder = std::filesystem::weakly_canonical(folder, error);
    if (error)
        return false;
    // Works on components, not characters: from "/g/S" the folder "/g/S2" is "../S2" and is
    // refused, though its text begins the same. The root itself gives "." and passes.
    auto relative = canonicalFolder.lexically_relative(canonicalRoot);
    return !relative.empty() && *relative.begin() != "..";
}

std::optional<Error> checkPlace(const URL& url)
{
    std::filesystem::path path(url.path());
    // Links are followed in the parent only. The last component is the item itself, so a link
    // lying in the storage can be removed or renamed whatever it points to.
    if (!liesInsideRoot(path.parent_path()))
        return refusal(EPERM, "Outside the storage folder:", path.string());
    return std::nullopt;
}

// Moves without replacing anything; the item handed back describes the target.
void move(const URL& source, const URL& target, const platform::FileProviderExtension::ItemCompletion& completion)
{
    // Must come before the move, as a link among the target's folders would otherwise carry the
    // file out of the storage.
    if (auto error = checkPlace(target))
        return completion(nullptr, error);
    if (auto moved = platform::moveItemWithoutReplacing(source.path(), target.path()); !moved)
        return completion(nullptr, moved.error());
    completion(FileProviderItem::forURL(target), std::nullopt);
}

std::optional<Error> removeItem(const URL& url)
{
    if (auto error = checkPlace(url))
        return error;
    std::error_code error;
    // Removes a folder with all it holds, and a link without touching its target. A failure midway
    // leaves what was already removed gone.
    std::filesystem::remove_all(url.path(), error);
    // An item that is already gone is removed.
    if (error && error != std::errc::no_such_file_or_directory)
        return platform::fileError(error.value(), "remove", url.path()).error();
    return std::nullopt;
}

} // namespace

std::unique_ptr<platform::FileProviderItem> FileProviderExtension::itemForIdentifier(const std::string& identifier)
{
    // No check is made: an item can be built for an identifier that names nothing on the disk, and
    // its getters then find nothing there.
    return std::make_unique<FileProviderItem>(identifier);
}

std::optional<URL> FileProviderExtension::urlForItemWithPersistentIdentifier(const std::string& identifier)
{
    return FileProviderItem::url(identifier);
}

std::optional<std::string> FileProviderExtension::persistentIdentifierForItemAtURL(const URL& url)
{
    return FileProviderItem::identifier(url);
}

void FileProviderExtension::startProvidingItemAtURL(const URL&, const Completion& completion)
{
    completion(std::nullopt);
}

void FileProviderExtension::importDocumentAtURL(
    const URL& url, const std::string& parentIdentifier, const ItemCompletion& completion)
{
    auto name = url.lastPathComponent();
    // The second check runs only when the first found nothing, and its result lands in the same
    // variable, so the completion gets the first refusal.
    if (auto error = checkIdentifier(parentIdentifier, true); error || (error = checkName(name)))
        return completion(nullptr, error);
    auto parent = FileProviderItem::url(parentIdentifier);
    // url() returns nothing in just one case, when there is no storage root; the error handed on
    // is then a default one.
    if (!parent)
        return completion(nullptr, Error {});
    move(url, parent->appendingPathComponent(name), completion);
}

void FileProviderExtension::createDirectoryWithName(
    const std::string& name, const std::string& parentIdentifier, const ItemCompletion& completion)
{
    if (auto error = checkIdentifier(parentIdentifier, true); error || (error = checkName(name)))
        return completion(nullptr, error);
    auto parent = FileProviderItem::url(parentIdentifier);
    if (!parent)
        return completion(nullptr, Error {});
    auto target = parent->appendingPathComponent(name);
    if (auto error = checkPlace(target))
        return completion(nullptr, error);
    std::filesystem::path path(target.path());
    std::error_code error;
    // Needed because create_directories() does not treat an existing folder as a failure.
    // symlink_status() looks at a link itself, so a link whose target is missing also counts as a
    // taken name.
    if (std::filesystem::exists(std::filesystem::symlink_status(path, error)))
        return completion(nullptr, platform::fileError(EEXIST, "create the folder", path).error());
    // Makes missing parent folders along the way as well, so the parent need not be on the disk
    // yet.
    std::filesystem::create_directories(path, error);
    if (error)
        return completion(nullptr, platform::fileError(error.value(), "create the folder", path).error());
    completion(FileProviderItem::forURL(target), std::nullopt);
}

void FileProviderExtension::renameItemWithIdentifier(
    const std::string& identifier, const std::string& name, const ItemCompletion& completion)
{
    // The root is not accepted as the item, since renaming it would move the storage folder
    // itself.
    if (auto error = checkIdentifier(identifier, false); error || (error = checkName(name)))
        return completion(nullptr, error);
    auto source = FileProviderItem::url(identifier);
    if (!source)
        return completion(nullptr, Error {});
    // The item stays in its folder: "a/b.txt" renamed to "c.txt" becomes "a/c.txt".
    move(*source, source->deletingLastPathComponent().appendingPathComponent(name), completion);
}

void FileProviderExtension::reparentItemWithIdentifier(const std::string& identifier,
    const std::string& parentIdentifier, const std::optional<std::string>& newName, const ItemCompletion& completion)
{
    auto error = checkIdentifier(identifier, false);
    if (!error)
        error = checkIdentifier(parentIdentifier, true);
    // Only a new name needs the check; a kept one already passed as the last component of the
    // identifier.
    if (!error && newName)
        error = checkName(*newName);
    if (error)
        return completion(nullptr, error);
    auto source = FileProviderItem::url(identifier);
    auto parent = FileProviderItem::url(parentIdentifier);
    if (!source || !parent)
        return completion(nullptr, Error {});
    move(*source, parent->appendingPathComponent(newName.value_or(source->lastPathComponent())), completion);
}

void FileProviderExtension::trashItemWithIdentifier(const std::string& identifier, const ItemCompletion& completion)
{
    if (auto error = checkIdentifier(identifier, false))
        return completion(nullptr, error);
    auto url = FileProviderItem::url(identifier);
    if (!url)
        return completion(nullptr, Error {});
    if (auto error = removeItem(*url))
        return completion(nullptr, error);
    // Built after the removal from the same URL: isTrashed() looks at the disk, finds nothing at
    // that place and so answers true.
    completion(FileProviderItem::forURL(*url), std::nullopt);
}

void FileProviderExtension::deleteItemWithIdentifier(const std::string& identifier, const Completion& completion)
{
    if (auto error = checkIdentifier(identifier, false))
        return completion(error);
    auto url = FileProviderItem::url(identifier);
    // Without a storage root there is nothing to delete, which counts as success here, while
    // trashing hands back an error in the same case.
    if (!url)
        return completion(std::nullopt);
    completion(removeItem(*url));
}

std::unique_ptr<platform::FileProviderEnumerator> FileProviderExtension::enumeratorForContainerItemIdentifier(
    const std::string& identifier)
{
    return std::make_unique<FileProviderEnumerator>(identifier);
}

} // namespace vu
