#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/LayoutGuide.h"
#include "platform/ui/Responder.h"
#include "platform/ui/ViewChangeObserver.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class DragInteraction;
class DropInteractionDelegate;
class DropSession;
class GestureRecognizer;
class ViewController;
class Window;

enum class LayoutAxis { Horizontal, Vertical };

// "No intrinsic size on this axis".
inline constexpr double kNoIntrinsicMetric = -1;

// A node of the view tree. A view owns its subviews (shared_ptr, since screens keep references
// to views they also show); the superview link is a plain back pointer that the tree keeps
// correct. Views are made with std::make_shared.
class View : public Responder, public LayoutItem {
public:
    View();
    explicit View(Rect frame);
    ~View() override;

    // The tree.
    View* superview() const { return m_superview; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return m_subviews; }
    void addSubview(std::shared_ptr<View>);
    void insertSubview(std::shared_ptr<View>, std::size_t index);
    virtual void removeFromSuperview();
    void bringSubviewToFront(View&);
    void sendSubviewToBack(View&);
    bool isDescendant(const View& ofView) const;
    // This view or the first descendant (depth first, in subview order) with the tag.
    View* viewWithTag(int tag);
    virtual Window* window() const;
    // The controller whose view this is, or nullptr.
    ViewController* viewController() const { return m_viewController; }
    std::shared_ptr<View> sharedView() { return std::static_pointer_cast<View>(shared_from_this()); }

    // Geometry. The frame is in the superview's coordinates; the bounds origin is the scroll offset.
    Rect frame() const { return m_frame; }
    virtual void setFrame(Rect);
    Rect bounds() const { return m_bounds; }
    virtual void setBounds(Rect);
    Point center() const { return { m_frame.midX(), m_frame.midY() }; }
    Point convertPoint(Point, const View* toView) const;
    Rect convertRect(Rect, const View* toView) const;
    // Every side's margin until one is set: where the content of a row or a cell ends.
    static constexpr double kDefaultLayoutMargin = 8;
    EdgeInsets layoutMargins() const { return m_layoutMargins; }
    void setLayoutMargins(EdgeInsets margins);
    // The part of the view that the window's safe area leaves free.
    virtual EdgeInsets safeAreaInsets() const;

    // Appearance.
    bool isHidden() const { return m_hidden; }
    virtual void setHidden(bool);
    double alpha() const { return m_alpha; }
    void setAlpha(double alpha);
    const std::optional<Color>& backgroundColor() const { return m_backgroundColor; }
    virtual void setBackgroundColor(std::optional<Color>);
    // The view's own tint, else the superview's, else the system blue.
    Color tintColor() const;
    void setTintColor(std::optional<Color>);
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    const std::string& accessibilityLabel() const { return m_accessibilityLabel; }
    void setAccessibilityLabel(std::string label) { m_accessibilityLabel = std::move(label); }
    const std::string& accessibilityIdentifier() const { return m_accessibilityIdentifier; }
    void setAccessibilityIdentifier(std::string identifier) { m_accessibilityIdentifier = std::move(identifier); }
    bool isUserInteractionEnabled() const { return m_userInteractionEnabled; }
    void setUserInteractionEnabled(bool);
    bool clipsToBounds() const { return m_clipsToBounds; }
    void setClipsToBounds(bool);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double);
    // A line drawn along the view's edge, inside its bounds; no line at width 0.
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width)
    {
        m_borderWidth = width;
        notifyChange(kViewChangeColors);
    }
    const std::optional<Color>& borderColor() const { return m_borderColor; }
    void setBorderColor(std::optional<Color> color)
    {
        m_borderColor = std::move(color);
        notifyChange(kViewChangeColors);
    }
    // Whether the view and all its ancestors are shown; a view outside a window is not.
    bool isVisibleInWindow() const;

    // Layout.
    void setNeedsLayout();
    bool needsLayout() const { return m_needsLayout; }
    // Lays out this view and its subtree now when a layout is pending anywhere in it.
    void layoutIfNeeded();
    // Places the subviews; the default applies the active constraints of the subviews.
    virtual void layoutSubviews();
    virtual Size intrinsicContentSize() const { return { kNoIntrinsicMetric, kNoIntrinsicMetric }; }
    // The size the view would like within `size`; the intrinsic size where it has one.
    virtual Size sizeThatFits(Size) const;
    // The size the view's constraints and content ask for, on an axis whose fitting priority is
    // below required: a fixed length the view holds, its intrinsic size, its content view's, or
    // a row of subviews tied edge to edge across it; the target on an axis nothing of these sets.
    Size systemLayoutSizeFitting(Size target, LayoutPriority horizontalPriority = kLayoutPriorityRequired,
        LayoutPriority verticalPriority = kLayoutPriorityRequired) const;
    // The subview that fills this view and holds its content, whose fitting size is this view's
    // (a cell's content view); nullptr for most views.
    virtual const View* fillingContentView() const { return nullptr; }
    LayoutPriority contentCompressionResistancePriority(LayoutAxis) const;
    void setContentCompressionResistancePriority(LayoutPriority, LayoutAxis);
    LayoutPriority contentHuggingPriority(LayoutAxis) const;
    void setContentHuggingPriority(LayoutPriority, LayoutAxis);
    bool translatesAutoresizingMaskIntoConstraints() const { return m_translatesAutoresizingMask; }
    void setTranslatesAutoresizingMaskIntoConstraints(bool translates) { m_translatesAutoresizingMask = translates; }

    // Constraints held by this view (installed here while active), in the order added.
    const std::vector<std::shared_ptr<LayoutConstraint>>& constraints() const { return m_constraints; }
    // Whether any direct subview holds constraints of its own.
    bool hasSubviewsHoldingConstraints() const { return m_subviewsHoldingConstraints > 0; }
    void addConstraint(std::shared_ptr<LayoutConstraint>);
    void removeConstraint(const LayoutConstraint&);
    LayoutGuide& safeAreaLayoutGuide();
    LayoutGuide& layoutMarginsGuide();

    // Hit testing, in this view's coordinates.
    virtual View* hitTest(Point);
    virtual bool pointInside(Point) const;

    // Gestures.
    void addGestureRecognizer(std::shared_ptr<GestureRecognizer>);
    void removeGestureRecognizer(const GestureRecognizer&);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return m_gestureRecognizers; }
    // Drag sources of a plain view, in the order added.
    void addDragInteraction(std::shared_ptr<DragInteraction>);
    void removeDragInteraction(const DragInteraction&);
    const std::vector<std::shared_ptr<DragInteraction>>& dragInteractions() const { return m_dragInteractions; }
    // A drop target of the view as a whole: the delegate (held weakly) judges and takes what is
    // let go over the view. A web view's delegate takes the page's drops in place of the engine.
    std::shared_ptr<DropInteractionDelegate> dropInteractionDelegate() const { return m_dropInteractionDelegate.lock(); }
    void setDropInteractionDelegate(std::weak_ptr<DropInteractionDelegate>);
    // The person lets go of a drag over the view; whether the delegate took it.
    bool userDrop(const DropSession&);

    // Ends text editing in this subtree: the first responder inside it resigns.
    bool endEditing(bool force);

    // Tells the window's change observer, if any, that something the view shows changed.
    // Every setter of what a view shows calls it; a view of its own drawing calls it too.
    void notifyChange(ViewChanges) const;

    // LayoutItem
    View* layoutSpace() const override { return m_superview; }
    Rect layoutFrame() const override { return m_frame; }
    View* asView() override { return this; }
    std::shared_ptr<LayoutItem> layoutItemReference() override;

    // Responder
    Responder* nextResponder() const override;
    Window* responderWindow() const override { return window(); }

protected:
    virtual void willMoveToSuperview(View*) { }
    virtual void didMoveToSuperview() { }
    virtual void didMoveToWindow() { }
    virtual void didAddSubview(View&) { }
    virtual void willRemoveSubview(View&) { }

private:
    friend class ViewController;
    void attach(std::shared_ptr<View>, std::size_t index);
    void detach(bool keepFirstResponder);
    void notifyMovedToWindow();
    void layoutSubtree();
    // Lists a subview that needs layout for this view's next pass.
    void listForLayout(View& subview);
    void unlistForLayout(View& subview);

    View* m_superview { nullptr };
    std::vector<std::shared_ptr<View>> m_subviews;
    ViewController* m_viewController { nullptr };
    Rect m_frame;
    Rect m_bounds;
    EdgeInsets m_layoutMargins { kDefaultLayoutMargin, kDefaultLayoutMargin, kDefaultLayoutMargin, kDefaultLayoutMargin };
    bool m_hidden { false };
    double m_alpha { 1 };
    std::optional<Color> m_backgroundColor;
    std::optional<Color> m_tintColor;
    int m_tag { 0 };
    std::string m_accessibilityLabel;
    std::string m_accessibilityIdentifier;
    bool m_userInteractionEnabled { true };
    bool m_clipsToBounds { false };
    double m_cornerRadius { 0 };
    double m_borderWidth { 0 };
    std::optional<Color> m_borderColor;
    bool m_needsLayout { true };
    // Whether this view is in its superview's m_subviewsNeedingLayout.
    bool m_isListedForLayout { false };
    // The direct subviews that asked to be laid out since this view's last pass, so that a
    // pass visits those and not every subview: one label changed among thousands costs what
    // it costs among ten. Entries leave when they leave this view; one laid out by itself
    // meanwhile stays listed and is passed over.
    std::vector<View*> m_subviewsNeedingLayout;
    int m_subviewsHoldingConstraints { 0 };
    bool m_translatesAutoresizingMask { true };
    LayoutPriority m_compressionResistance[2] { kLayoutPriorityDefaultHigh, kLayoutPriorityDefaultHigh };
    LayoutPriority m_hugging[2] { kLayoutPriorityDefaultLow, kLayoutPriorityDefaultLow };
    std::vector<std::shared_ptr<LayoutConstraint>> m_constraints;
    std::shared_ptr<LayoutGuide> m_safeAreaGuide;
    std::shared_ptr<LayoutGuide> m_marginsGuide;
    std::vector<std::shared_ptr<GestureRecognizer>> m_gestureRecognizers;
    std::vector<std::shared_ptr<DragInteraction>> m_dragInteractions;
    std::weak_ptr<DropInteractionDelegate> m_dropInteractionDelegate;
};

} // namespace platform
