#pragma once

#include "extensions/widgets/PageWidget.h"
#include "extensions/widgets/WidgetBundle.h"
#include "extensions/widgets/WidgetFamily.h"
#include "platform/foundation/Error.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class GTKWindowPresenter;
class Window;
}

namespace vu::widgets {

class TimelineReloader;

// The desktop's stand-in for the system's widget host: one widget of the bundle in a window of
// its family's size, drawn again whenever its timeline is due. A tap on a button sends its intent
// to the app of the same data root over D-Bus, starting the app (`appExecutable`) when none runs.
// The live activity shows as its banner, drawn again whenever the app sends new content; its
// window closes when the activity ends, and a tap opens the app's downloads screen.
class WidgetHost {
public:
    struct Options {
        const WidgetConfiguration* configuration { nullptr };
        WidgetFamily family { WidgetFamily::Small };
        // The page widget's configured page, by address; none: the query's default.
        std::optional<std::string> pageURL;
        std::filesystem::path appExecutable;
    };

    explicit WidgetHost(Options);
    ~WidgetHost();

    // Shows the widget and keeps it current until its window is closed.
    platform::Expected<void> show();
    // Draws the widget once into a PNG file.
    platform::Expected<void> render(const std::filesystem::path&);

private:
    // False when there is nothing to show: the activity does not run.
    bool reload();
    std::optional<PageEntity> configuredPage() const;
    void send(const WidgetIntent&) const;

    Options m_options;
    std::shared_ptr<platform::Window> m_window;
    std::unique_ptr<platform::GTKWindowPresenter> m_presenter;
    std::unique_ptr<TimelineReloader> m_reloader;
};

} // namespace vu::widgets
