#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class View;
}

namespace vu {

// The interface descriptions of the cells, by name. A description is built in code: loading
// it (once per name, on first use, kept for the life of the process) gives the function that
// makes one cell's view tree with its outlets; every cell is a new instantiation.
class CellNibs {
public:
    using Instantiate = std::function<std::shared_ptr<platform::View>()>;
    using Loader = std::function<Instantiate()>;

    // Declares the description of a name; cell classes register theirs at start-up. A later
    // registration of the same name replaces it (and drops what was loaded of it).
    static bool registerNib(std::string name, Loader);
    // The first top-level object of a new instantiation of the description, or nothing when no
    // description has that name.
    static std::shared_ptr<platform::View> instantiate(std::string_view name);

    // While alive, `name` has another description; the previous one comes back afterwards.
    class ScopedOverride {
    public:
        ScopedOverride(std::string name, Loader);
        ~ScopedOverride();
        ScopedOverride(const ScopedOverride&) = delete;
        ScopedOverride& operator=(const ScopedOverride&) = delete;

    private:
        std::string m_name;
        std::optional<Loader> m_previous;
    };

private:
    static std::optional<Loader> replace(std::string name, std::optional<Loader>);
};

// Registers the description of a cell class whose view tree is made by `T::instantiateNib()`.
template <typename T> bool registerCellNib(std::string name)
{
    return CellNibs::registerNib(std::move(name), [] { return CellNibs::Instantiate([] { return T::instantiateNib(); }); });
}

} // namespace vu
