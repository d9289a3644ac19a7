/*
 * Turns scroll steps into bar movements or fullscreen commands, depending on the mode. In mode 1 a
 * state machine goes from off through turningOn to on and back through turningOff, while the bars
 * follow the finger. A drag that ends halfway is settled to one side by the direction of its last
 * recorded step. State and step are references to the caller's values, so they outlast this
 * object.
 */
#include "browser/window/AutoFullscreen.h"

#include <algorithm>

namespace vu {

namespace {

constexpr double kFlickThreshold = 22;
constexpr double kSlack = 10;

// With a distance of 150, nothing moves up to a delta of -10, -85 gives 0.5, and -160 puts the
// bars fully out.
double slideInFraction(double delta, double distance)
{
    return std::clamp((-kSlack - delta) / distance, 0.0, 1.0);
}

// The mirror image for scrolling back: with a distance of 150, a delta of 10 still gives 1, 85
// gives 0.5 and 160 gives 0.
double slideOutFraction(double delta, double distance)
{
    double fraction = 1 - std::max((delta - kSlack) / distance, 0.0);
    return fraction > 0 ? fraction : 0;
}

} // namespace

void AutoFullscreen::update(double delta, double offset, double contentHeight, const Pane& pane, Client& client)
{
    // Mode 3 keeps no state: the check of isFullscreenMode stops further steps of the same flick
    // from repeating the command once the mode has switched.
    if (pane.mode == 3) {
        if (delta > kFlickThreshold && pane.isFullscreenMode)
            client.performCommand(ToolbarItemType::normalMode);
        else if (delta < -kFlickThreshold && !pane.isFullscreenMode)
            client.performCommand(ToolbarItemType::fullscreen);
        return;
    }
    if (pane.mode != 1 || pane.isFullscreenMode || !pane.hasToolbarViews)
        return;

    double top = 0;
    double bottom = 0;
    switch (pane.browserLayout) {
    case 0:
        top = pane.topToolbarHeight + pane.bottomToolbarHeight + pane.tabStripHeight;
        break;
    case 2:
        bottom = pane.topToolbarHeight + pane.bottomToolbarHeight + pane.tabStripHeight;
        break;
    default:
        top = pane.topToolbarHeight;
        bottom = pane.bottomToolbarHeight;
        // The tab strip normally moves with the top bar; with no top bar it joins the bottom one,
        // so heights of 0, 50 and 36 give a bottom group of 86.
        if (top == 0 && bottom > 0)
            bottom += pane.tabStripHeight;
        else
            top += pane.tabStripHeight;
        break;
    }
    // The page scrolls one and a half times the height of the taller group while the bars travel
    // their full way.
    double distance = std::max(top, bottom) * 1.5;

    // A page that shrank to about the pane's height brings the bars back.
    if (contentHeight >= 0 && pane.viewHeight >= contentHeight - distance && m_state != State::off)
        m_state = State::turningOff;
    // This must come before the height check below, which the end marker's negative content height
    // would also satisfy, leaving the slide unsettled.
    if (offset == kEndOffset) {
        settle(top, bottom, client);
        return;
    }
    // A page barely taller than the pane starts no slide: with bars of 60 and 40 and a view of
    // 700, that holds up to a content height of 820.
    if (pane.viewHeight >= contentHeight - (top + bottom) * 1.2) {
        if (contentHeight >= 0)
            settle(top, bottom, client);
        return;
    }

    switch (m_state) {
    case State::off:
        if (delta < -kSlack) {
            m_state = State::turningOn;
            move(slideInFraction(delta, distance), top, bottom, client);
        }
        break;
    case State::turningOn:
        // Recorded on each step, so that settle knows which way the page was last going if the
        // drag ends here.
        record(delta);
        if (delta < -kSlack - distance) {
            m_state = State::on;
            move(1, top, bottom, client);
            m_step.reset();
            client.updateStatusBarView();
        } else {
            move(slideInFraction(delta, distance), top, bottom, client);
        }
        break;
    case State::on:
        if (delta > kSlack) {
            m_state = State::turningOff;
            move(slideOutFraction(delta, distance), top, bottom, client);
        }
        break;
    case State::turningOff:
        // Close to the top of the page no step is kept, and settle reads a missing step in this
        // state as "bring the bars back".
        if (offset <= distance)
            m_step.reset();
        else
            record(delta);
        if (delta > distance + kSlack) {
            m_state = State::off;
            m_step.reset();
            move(0, top, bottom, client);
            client.updateStatusBarView();
        } else {
            move(slideOutFraction(delta, distance), top, bottom, client);
        }
        break;
    }
}

// Gives a command only when the mode does not match the orientation yet, so a rotation that
// changes nothing performs nothing.
std::optional<ToolbarItemType> AutoFullscreen::orientationCommand(int mode, bool isLandscape, bool isFullscreenMode)
{
    if (mode != 2)
        return std::nullopt;
    if (isLandscape)
        return isFullscreenMode ? std::nullopt : std::optional(ToolbarItemType(ToolbarItemType::fullscreenMode));
    return isFullscreenMode ? std::optional(ToolbarItemType(ToolbarItemType::normalMode)) : std::nullopt;
}

// A growing delta means the page is moving back towards its top: -40 after -50 is growing, while
// an equal delta is not. The first step has nothing to compare with and goes by its sign.
void AutoFullscreen::record(double delta)
{
    bool isGrowing = m_step ? delta > m_step->first : delta > 0;
    m_step = std::pair(delta, isGrowing);
}

// Finishes a slide that stopped halfway. From turningOn, a last step back towards the top returns
// the bars and anything else takes them out; from turningOff, they go out only if the last step
// went down again. In the states off and on nothing happens, so a second end notice for the same
// drag is harmless.
void AutoFullscreen::settle(double top, double bottom, Client& client)
{
    auto before = m_state;
    if (m_state == State::turningOn)
        m_state = m_step && m_step->second ? State::off : State::on;
    else if (m_state == State::turningOff)
        m_state = !m_step || m_step->second ? State::off : State::on;
    if (m_state == before)
        return;
    m_step.reset();
    client.setToolbarsOffset(m_state == State::on ? 1 : 0, top, bottom, false, true);
    client.updateStatusBarView();
}

// Applied at once without animation, because the next scroll step already brings the next
// fraction; only settle animates.
void AutoFullscreen::move(double fraction, double top, double bottom, Client& client)
{
    client.setToolbarsOffset(fraction, top, bottom, true, false);
}

} // namespace vu
