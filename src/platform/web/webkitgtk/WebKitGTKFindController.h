#pragma once

#include "platform/web/FindConfiguration.h"

#include <deque>
#include <functional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitFindController WebKitFindController;

namespace platform {

// Looks for text in the page of an engine view with the engine's find controller, which selects
// the match it finds, brings it into view, marks the others and counts them (up to a bound). The
// controller answers each search once, in order, so the completions wait in a queue. Searches
// still unanswered when this goes are answered with no match. Owned by the backend, next to the
// engine view.
class WebKitGTKFindController {
public:
    explicit WebKitGTKFindController(WebKitWebView*);
    ~WebKitGTKFindController();
    WebKitGTKFindController(const WebKitGTKFindController&) = delete;
    WebKitGTKFindController& operator=(const WebKitGTKFindController&) = delete;

    void find(const std::string& text, FindConfiguration, std::function<void(FindResult)>);
    // Ends the search: the engine takes its highlights of the matches off the page, and lets go
    // of the match it selected.
    void finish();

private:
    struct Signals;
    void answer(FindResult);

    WebKitFindController* m_controller;
    std::deque<std::function<void(FindResult)>> m_pending;
};

} // namespace platform
