#pragma once

#include "screens/settings/HistoryViewController.h"

#include <memory>

namespace vu {

// The synced Firefox history by day: the history browser over a synced history store of its
// own; each day opens in a day list with a store of its own again.
class FirefoxHistoryViewController final : public HistoryViewController {
public:
    FirefoxHistoryViewController(User&, OpenURLHandler);
    ~FirefoxHistoryViewController() override;

    History* history() const override { return m_syncedHistory.get(); }
    std::shared_ptr<platform::ViewController> dayViewController(int day) override;

private:
    std::unique_ptr<History> m_syncedHistory;
};

} // namespace vu
