#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace platform {
class AlertController;
}

namespace vu {

// The dialog a page asked for (an alert, a confirmation or a prompt) while the page waits for the
// answer. The person's own navigation never waits behind it: it takes the dialog away, answers
// the page as the dialog's cancel button would, and answers the page's next dialogs the same way
// at once until another page has come, so that a page that asks in a loop holds nothing up.
// It counts the dialogs each page asks for: a page that asked kLoopingCount times loops, and is
// not loaded again by itself when its tab comes back at the next start.
class PageDialogs {
public:
    // More dialogs than a page asks for in its ordinary course; a page that asks again whatever
    // the answer reaches it in moments.
    static constexpr int kLoopingCount = 5;

    // The page asks for a dialog (shown or not); true when this one makes it loop.
    bool pageDidAsk() { return ++m_askedCount == kLoopingCount; }
    bool pageLoops() const { return m_askedCount >= kLoopingCount; }

    // Whether a dialog the page asks for now is shown; when not, the caller answers it as its
    // cancel button would.
    bool mayShow() const { return !m_isRefusing; }
    // The dialog shown (nothing when none could be), and how to answer the page as its cancel
    // button would.
    void hold(std::shared_ptr<platform::AlertController>, std::function<void()> cancel);
    // Takes the pending dialog away, answered as cancelled (its tab is hidden or goes).
    void cancel();
    // The person navigates: cancel(), and the page's next dialogs are answered so until
    // pageDidChange().
    void cancelForNavigation()
    {
        cancel();
        m_isRefusing = true;
    }
    // A navigation ended without a new page: the page's dialogs are shown again.
    void pageDidChange() { m_isRefusing = false; }
    // A navigation committed its page: dialogs are shown again, and counted for the new page.
    void pageDidCommit()
    {
        pageDidChange();
        m_askedCount = 0;
    }

    // The page's completion, to be run once, whichever comes first: a button of the dialog or
    // the cancel of the person's navigation.
    template<typename... Arguments>
    static std::function<void(Arguments...)> answerOnce(std::function<void(Arguments...)> completion)
    {
        auto pending = std::make_shared<std::function<void(Arguments...)>>(std::move(completion));
        return [pending](Arguments... arguments) {
            if (auto answer = std::exchange(*pending, nullptr))
                answer(std::move(arguments)...);
        };
    }

private:
    std::weak_ptr<platform::AlertController> m_dialog;
    std::function<void()> m_cancel;
    bool m_isRefusing { false };
    int m_askedCount { 0 };
};

} // namespace vu
