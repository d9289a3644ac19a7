#pragma once

#include "screens/bookmarks/HistoryDayViewController.h"

#include <memory>

namespace vu {

// One day of the synced Firefox history: the day list over a synced history store of its own.
class FirefoxHistoryDayViewController final : public HistoryDayViewController {
public:
    FirefoxHistoryDayViewController(User*, int day, OpenURLHandler);
    ~FirefoxHistoryDayViewController() override;

private:
    FirefoxHistoryDayViewController(User*, std::unique_ptr<History>, int day, OpenURLHandler);

    std::unique_ptr<History> m_syncedHistory;
};

} // namespace vu
