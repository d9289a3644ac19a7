#pragma once

#include "platform/ui/SplitViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vu {

class User;

// The settings window: a split view whose left column lists the user's root panel and whose
// right column shows the panel chosen there; collapsed (a narrow window) one navigation stack
// of the root panel takes their place. Moving between the two forms moves the keyboard focus
// to the list that shows. While the window is shown, the counts of the user's website data in
// the panels stay current.
class SettingsRootViewController : public platform::SplitViewController, public platform::SplitViewControllerDelegate {
public:
    using FinishedHandler = std::function<void()>;

    static constexpr platform::Size kPreferredContentSize { 750, 850 };
    static constexpr double kMinimumPrimaryColumnWidth = 300;
    static constexpr double kMaximumPrimaryColumnWidth = 330;
    static constexpr double kPreferredPrimaryColumnWidth = 315;

    // Makes the window for the user and presents it on top of whatever `presenting` already
    // presents. The finished handler runs once, when the window closes.
    static std::shared_ptr<SettingsRootViewController> present(platform::ViewController& presenting, User*,
        bool asAdmin, std::optional<std::string> sessionId, FinishedHandler = {});

    explicit SettingsRootViewController(User*);

    User* user() const { return m_user; }
    // Makes the top list of the column the first responder, so keyboard commands reach it.
    virtual void focusColumn(Column);

    // ViewController
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // SplitViewControllerDelegate
    void splitViewControllerDidCollapse(platform::SplitViewController&) override;
    void splitViewControllerDidExpand(platform::SplitViewController&) override;

private:
    User* m_user;
};

} // namespace vu
