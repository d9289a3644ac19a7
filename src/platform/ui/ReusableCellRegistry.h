#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// The cell factories of a table or collection view by reuse identifier, and the cells that
// scrolled out, kept per identifier until dequeue() hands them out again.
template <typename Cell> class ReusableCellRegistry {
public:
    using Factory = std::function<std::shared_ptr<Cell>()>;

    void registerFactory(std::string reuseIdentifier, Factory factory)
    {
        m_factories[std::move(reuseIdentifier)] = std::move(factory);
    }

    // The cell kept last for that identifier, prepared for reuse, or a new one from its
    // factory; nullptr when no factory is registered and none is kept.
    std::shared_ptr<Cell> dequeue(const std::string& reuseIdentifier)
    {
        if (auto& kept = m_kept[reuseIdentifier]; !kept.empty()) {
            auto cell = kept.back();
            kept.pop_back();
            cell->prepareForReuse();
            return cell;
        }
        if (auto found = m_factories.find(reuseIdentifier); found != m_factories.end())
            return found->second();
        return nullptr;
    }

    // Keeps a cell that left the screen, when it has a reuse identifier.
    void keep(const std::shared_ptr<Cell>& cell)
    {
        if (!cell->reuseIdentifier().empty())
            m_kept[cell->reuseIdentifier()].push_back(cell);
    }

private:
    std::map<std::string, Factory> m_factories;
    std::map<std::string, std::vector<std::shared_ptr<Cell>>> m_kept;
};

} // namespace platform
