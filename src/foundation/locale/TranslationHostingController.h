#pragma once

#include "foundation/locale/TranslationView.h"

#include "platform/ui/ViewController.h"

#include <memory>

namespace vu {

// The invisible one-point screen that runs a translation batch while it is a child of a
// host screen: the batch starts when it moves to its host. Taken away before the batch
// ended, it stops the batch and still reports the end, so every batch ends once.
class TranslationHostingController final : public platform::ViewController {
public:
    explicit TranslationHostingController(TranslationView);
    ~TranslationHostingController() override;

    const TranslationView& rootView() const { return m_rootView; }
    bool isFinished() const { return m_isFinished; }

    void loadView() override;
    void didMoveToParent(platform::ViewController*) override;

private:
    void runTranslationTask();
    void deliver(const std::optional<std::string>& identifier, const std::optional<std::string>& text);
    void finish();

    TranslationView m_rootView;
    std::unique_ptr<platform::TranslationSession> m_session;
    bool m_isStarted { false };
    bool m_isFinished { false };
};

} // namespace vu
