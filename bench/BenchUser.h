#pragma once

#include "BenchDataRoot.h"
#include "models/filters/FilterManager.h"
#include "foundation/storage/PropertyList.h"
#include "platform/foundation/Bundle.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/WorkerPool.h"
#include "support/TemporaryFolder.h"
#include "users/User.h"

#include <filesystem>
#include <memory>

// Lets the workers and the main loop run until neither has anything left to do.
inline void settleAll()
{
    do
        platform::WorkerPool::shared().waitUntilIdle();
    while (platform::RunLoop::main().runUntilIdle() > 0);
}

inline std::filesystem::path madeFolder(std::filesystem::path folder)
{
    std::filesystem::create_directories(folder);
    return folder;
}

// A benchmark's user of its own in a data root of its own, gone with it.
class BenchUser {
public:
    BenchUser()
        : m_resources(madeFolder(m_root.path() / "resources"))
    {
        vu::PropertyList::setResourceBundle(&m_resources);
        useBenchDataRoot(m_root.path());
        m_user = std::make_unique<vu::User>("bench", true, vu::UserType::custom, "Bench");
        settleAll();
    }
    ~BenchUser()
    {
        m_user.reset();
        settleAll();
        vu::PropertyList::setResourceBundle(nullptr);
    }
    BenchUser(const BenchUser&) = delete;
    BenchUser& operator=(const BenchUser&) = delete;

    vu::FilterManager& filters() { return m_user->filters(); }
    std::filesystem::path folder() const { return *m_user->folder(); }
    // The user's stores saved and let go: the next filters() starts the engine anew.
    void restart()
    {
        m_user->releaseStores({});
        settleAll();
    }

private:
    vu::test::TemporaryFolder m_root;
    platform::Bundle m_resources;
    std::unique_ptr<vu::User> m_user;
};

