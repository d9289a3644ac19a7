#pragma once

namespace platform {

// The system's home-screen widgets, which draw what the app leaves in the app group's defaults.
// Linux has none yet: the shipped backend does nothing; tests install a recorder.
class WidgetCenter {
public:
    virtual ~WidgetCenter() = default;

    // The backend in use: the one installed with setShared, else the one that does nothing.
    static WidgetCenter& shared();
    // Installs a backend (borrowed); nullptr goes back to the one that does nothing.
    static void setShared(WidgetCenter*);

    // Asks every widget of the app to read its data again.
    virtual void reloadAllTimelines() = 0;
};

} // namespace platform
