#pragma once

#include "platform/foundation/Error.h"
#include "platform/ui/ViewChangeObserver.h"

#include <filesystem>
#include <functional>
#include <memory>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _GtkFileChooser GtkFileChooser;

namespace platform {

class View;
class Window;

// Shows one headless window as a real GtkWindow and feeds what a person does there back into
// it through the calls tests use (taps, typed text, key presses, scrolling, menus). Each view
// has one widget, made by its class's mirror, placed at the frame the headless layout
// computed. Changes reach the widgets once per main-loop turn (or as a frame that GTK draws
// before that turn begins), only for the views that changed. One presenter per window; it
// observes the window while it lives.
class GTKWindowPresenter final : public ViewChangeObserver {
public:
    // Fails without a display.
    static Expected<std::unique_ptr<GTKWindowPresenter>> create(std::shared_ptr<Window>);
    ~GTKWindowPresenter() override;
    GTKWindowPresenter(const GTKWindowPresenter&) = delete;
    GTKWindowPresenter& operator=(const GTKWindowPresenter&) = delete;

    Window& window() const { return *m_window; }
    GtkWindow* nativeWindow() const;
    // The widget that shows the view, or nullptr while it has none.
    GtkWidget* widgetFor(const View&) const;
    // Shows the pending changes now instead of at the next idle turn.
    void flush();
    // Draws the window's content (without the window's frame) as it shows now into a PNG file,
    // once GTK has placed it; fails when it never shows.
    Expected<void> writeSnapshotPNG(const std::filesystem::path&);
    // The number of view widgets alive, parked cell widgets included.
    std::size_t mirrorCount() const;
    // How many times a view's widget was brought in line with everything about the view (at
    // its arrival in the window, or shown whole again), each view of a subtree counted.
    std::size_t fullRefreshCount() const;
    // The file chooser a file picker shows now, or nullptr.
    GtkFileChooser* fileChooser() const;
    // Told when the person closed the window (after the headless window closed).
    void setCloseHandler(std::function<void()>);

    void viewDidChange(View&, ViewChanges) override;
    // GTK's frame clock of the window.
    std::unique_ptr<FrameTicks> frameTicks(std::function<void()>) override;

    class Impl;

private:
    explicit GTKWindowPresenter(std::shared_ptr<Window>);

    std::shared_ptr<Window> m_window;
    std::unique_ptr<Impl> m_impl;
};

} // namespace platform
