/*
 * Runs one translation batch, driven by the controller's moves into and out of a parent. Entering
 * a parent starts the session, whose results pass through deliver to the view's handler.
 * Completion, a missing session and early removal all meet in finish, which reports the end once.
 */
#include "foundation/locale/TranslationHostingController.h"

#include "platform/runloop/RunLoop.h"
#include "platform/services/TranslationService.h"
#include "platform/ui/Label.h"

#include <fmt/core.h>

namespace vu {

TranslationHostingController::TranslationHostingController(TranslationView rootView)
    : m_rootView(std::move(rootView))
{
}

TranslationHostingController::~TranslationHostingController() = default;

void TranslationHostingController::loadView()
{
    setView(std::make_shared<platform::Label>(std::optional<std::string>("Text")));
}

void TranslationHostingController::didMoveToParent(platform::ViewController* parent)
{
    // A batch starts once in the controller's life; moving to another parent later does not run it
    // again.
    if (parent && !m_isStarted) {
        runTranslationTask();
        return;
    }
    if (!parent && m_isStarted)
        finish();
}

void TranslationHostingController::runTranslationTask()
{
    m_isStarted = true;
    m_session = platform::TranslationService::shared()->makeSession(m_rootView.configuration);
    if (!m_session) {
        // Without a session the end is reported right here, while the move to the parent is still
        // being handled.
        finish();
        return;
    }
    // The callbacks hold the controller weakly, so a running session does not keep it alive.
    std::weak_ptr<platform::Responder> weakSelf = weak_from_this();
    auto self = [weakSelf] {
        return std::static_pointer_cast<TranslationHostingController>(weakSelf.lock());
    };
    m_session->translations(
        m_rootView.requests,
        [self](const platform::TranslationSession::Response& response) {
            // Results that arrive after the end was reported are dropped, so the handler gets
            // nothing after (none, none).
            if (auto controller = self(); controller && !controller->m_isFinished)
                controller->deliver(response.clientIdentifier, response.targetText);
        },
        [self](std::optional<platform::Error> error) {
            auto controller = self();
            if (!controller)
                return;
            if (error)
                fmt::print(stderr, "Translation failed: {}\n", error->message);
            controller->finish();
        });
}

void TranslationHostingController::deliver(
    const std::optional<std::string>& identifier, const std::optional<std::string>& text)
{
    // The handler may take this controller away from its host, which can release it.
    auto keepAlive = sharedController();
    auto handler = m_rootView.resultHandler;
    if (handler)
        handler(identifier, text);
}

void TranslationHostingController::finish()
{
    if (m_isFinished)
        return;
    // Set before the handler runs: if it removes this controller, didMoveToParent calls finish
    // again, and that call must return at once.
    m_isFinished = true;
    // The session may be the caller; it goes away once its call has returned.
    if (m_session)
        platform::RunLoop::main().post([session = std::shared_ptr<platform::TranslationSession>(std::move(m_session))] { });
    deliver(std::nullopt, std::nullopt);
}

} // namespace vu
