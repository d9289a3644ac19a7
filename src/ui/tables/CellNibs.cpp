/*
 * Keeps a process-wide table from cell names to loaders and makes view trees from it. The first
 * instantiate() of a name runs its loader and stores the result; later calls reuse it.
 * Registration and overrides both go through replace().
 */
#include "ui/tables/CellNibs.h"

#include "platform/ui/View.h"

#include <map>

namespace vu {

namespace {

struct Entry {
    CellNibs::Loader loader;
    // Unset means not loaded yet. A loader that returned an empty function counts as loaded: it
    // isn't run again, and instantiate() gives null.
    std::optional<CellNibs::Instantiate> loaded;
};

// The registry and the nib cache in one: made on first use, never emptied. Registration runs
// during start-up; loading and instantiation run on the main thread.
std::map<std::string, Entry, std::less<>>& entries()
{
    static std::map<std::string, Entry, std::less<>> entries;
    return entries;
}

} // namespace

std::optional<CellNibs::Loader> CellNibs::replace(std::string name, std::optional<Loader> loader)
{
    auto& all = entries();
    std::optional<Loader> previous;
    if (auto found = all.find(name); found != all.end()) {
        previous = std::move(found->second.loader);
        all.erase(found);
    }
    if (loader)
        all.emplace(std::move(name), Entry { std::move(*loader), std::nullopt });
    return previous;
}

bool CellNibs::registerNib(std::string name, Loader loader)
{
    replace(std::move(name), std::move(loader));
    return true;
}

std::shared_ptr<platform::View> CellNibs::instantiate(std::string_view name)
{
    auto& all = entries();
    auto found = all.find(name);
    if (found == all.end())
        return nullptr;
    auto& entry = found->second;
    if (!entry.loaded)
        entry.loaded = entry.loader();
    return *entry.loaded ? (*entry.loaded)() : nullptr;
}

CellNibs::ScopedOverride::ScopedOverride(std::string name, Loader loader)
    : m_name(name)
    , m_previous(CellNibs::replace(std::move(name), std::move(loader)))
{
}

// If the name had no description before, this removes it again. Nested overrides of one name must
// end in reverse order.
CellNibs::ScopedOverride::~ScopedOverride() { CellNibs::replace(m_name, std::move(m_previous)); }

} // namespace vu
