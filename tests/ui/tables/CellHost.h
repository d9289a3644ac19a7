#pragma once

#include "SampleListScreen.h"

#include "foundation/storage/StorageManager.h"
#include "platform/runloop/ManualClock.h"
#include "platform/ui/ImpactFeedbackGenerator.h"
#include "platform/ui/NavigationController.h"
#include "support/TemporaryFolder.h"
#include "support/ui/ScreenDriver.h"
#include "users/User.h"

#include <gtest/gtest.h>

namespace vu::test {

// Shows cells in a list screen of a user, as the app's screens show them, and counts the
// haptic taps.
class CellHost : public ::testing::Test {
protected:
    CellHost()
    {
        StorageManager::resetShared({ .documents = m_root / "Documents", .temporary = m_root / "tmp" });
        m_user.emplace("u1", true, UserType::custom, "Ann");
        platform::ImpactFeedbackGenerator::setListener([this](auto) { ++m_impacts; });
    }
    ~CellHost() override { platform::ImpactFeedbackGenerator::setListener({}); }

    // Shows the cells, one row each; returns the first.
    template <typename Cell> std::shared_ptr<Cell> host(std::vector<std::shared_ptr<TableViewCell>> cells)
    {
        m_screen->extraBuild = [this, cells] { m_screen->addCells(cells, 0); };
        m_screen->setUser(&*m_user);
        m_driver.emplace(std::make_shared<platform::NavigationController>(m_screen));
        return std::dynamic_pointer_cast<Cell>(cells.front());
    }
    template <typename Cell> std::shared_ptr<Cell> host(std::shared_ptr<TableViewCell> cell)
    {
        return host<Cell>(std::vector { std::move(cell) });
    }

    // The controller presented last, as the kind expected.
    template <typename Controller> Controller* shown()
    {
        return dynamic_cast<Controller*>(&m_driver->currentScreen());
    }

    TemporaryFolder m_root;
    platform::ManualClock m_clock;
    std::optional<User> m_user;
    std::shared_ptr<SampleListScreen> m_screen = std::make_shared<SampleListScreen>();
    std::optional<ScreenDriver> m_driver;
    int m_impacts { 0 };
};

} // namespace vu::test
