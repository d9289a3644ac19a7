#pragma once

#include "platform/ui/Geometry.h"

#include <functional>
#include <memory>

namespace platform {

class View;

// A gesture attached to a view, as a callable action: the backend (or a test) recognises the
// gesture and calls recognize(), which runs the handler with the gesture's location and state.
class GestureRecognizer {
public:
    enum class Kind { Tap, LongPress, Pan, Swipe, Pinch };
    enum class State { Possible, Began, Changed, Ended, Cancelled, Failed };
    // The way a swipe recognizer's fingers move.
    enum class Direction { Right, Left, Up, Down };
    using Handler = std::function<void(GestureRecognizer&)>;

    GestureRecognizer(Kind kind, Handler handler)
        : m_kind(kind)
        , m_handler(std::move(handler))
    {
    }

    Kind kind() const { return m_kind; }
    State state() const { return m_state; }
    View* view() const { return m_view; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    // Location in the view's coordinates.
    Point location() const { return m_location; }
    int numberOfTapsRequired() const { return m_numberOfTapsRequired; }
    void setNumberOfTapsRequired(int count) { m_numberOfTapsRequired = count; }
    int numberOfTouchesRequired() const { return m_numberOfTouchesRequired; }
    void setNumberOfTouchesRequired(int count) { m_numberOfTouchesRequired = count; }
    Direction direction() const { return m_direction; }
    void setDirection(Direction direction) { m_direction = direction; }
    double minimumPressDuration() const { return m_minimumPressDuration; }
    void setMinimumPressDuration(double seconds) { m_minimumPressDuration = seconds; }

    // The gesture was made at `location` (in the view) and reached `state`.
    void recognize(Point location, State state = State::Ended)
    {
        if (!m_enabled || !m_handler)
            return;
        m_location = location;
        m_state = state;
        m_handler(*this);
        if (state == State::Ended || state == State::Cancelled || state == State::Failed)
            m_state = State::Possible;
    }

private:
    friend class View;
    Kind m_kind;
    Handler m_handler;
    State m_state { State::Possible };
    View* m_view { nullptr };
    bool m_enabled { true };
    Point m_location;
    int m_numberOfTapsRequired { 1 };
    int m_numberOfTouchesRequired { 1 };
    double m_minimumPressDuration { 0.5 };
    Direction m_direction { Direction::Right };
};

} // namespace platform
