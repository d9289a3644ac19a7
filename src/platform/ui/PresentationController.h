#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/TraitCollection.h"

namespace platform {

class PresentationController;
class ViewController;
enum class ModalPresentationStyle;

// Answers about a presentation, from a controller that the presenting screen names.
class AdaptivePresentationControllerDelegate {
public:
    virtual ~AdaptivePresentationControllerDelegate() = default;
    // The style to use in a compact environment; None keeps the presentation as it is.
    virtual ModalPresentationStyle adaptivePresentationStyle(PresentationController&, const TraitCollection&);
    virtual bool presentationControllerShouldDismiss(PresentationController&) { return true; }
    // Only after the user closed the presentation (swipe, tap outside), never after dismiss().
    virtual void presentationControllerDidDismiss(PresentationController&) { }
};

// How one controller is presented: its style after adaptation and where its view goes.
class PresentationController {
public:
    explicit PresentationController(ViewController& presented)
        : m_presented(&presented)
    {
    }
    virtual ~PresentationController() = default;

    ViewController& presentedViewController() const { return *m_presented; }
    ViewController* presentingViewController() const;
    AdaptivePresentationControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(AdaptivePresentationControllerDelegate* delegate) { m_delegate = delegate; }

    // The style in effect for these traits: in a compact width, sheets and popovers become full
    // screen unless the delegate answers None.
    ModalPresentationStyle adaptedStyle(const TraitCollection&);
    // Where the presented view goes within the window's bounds.
    virtual Rect frameOfPresentedView(Rect windowBounds, const TraitCollection&);

    // The user closes the presentation by a gesture: the delegate may refuse; after dismissal
    // it is told.
    void userDismiss();

private:
    ViewController* m_presented;
    AdaptivePresentationControllerDelegate* m_delegate { nullptr };
};

} // namespace platform
