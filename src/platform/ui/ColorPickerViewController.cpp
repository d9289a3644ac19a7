/*
 * Runs the colour sheet around a ColorChooserView and a close button. The controller keeps its own
 * copy of the colour and the alpha setting, so both can be set before the view loads; viewDidLoad
 * then hands them to the chooser. A choice travels from the chooser's value-changed action through
 * userSelectColor to the delegate, and a tap on the button goes through userFinish, which tells
 * the delegate before dismissing.
 */
#include "platform/ui/ColorPickerViewController.h"

#include "platform/ui/Button.h"
#include "platform/ui/ColorChooserView.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutConstraint.h"

namespace platform {

namespace {

constexpr double kColorPickerCloseSide = 44;

void pinColorPickerEdge(View& view, LayoutAttribute attribute, View& other, LayoutAttribute otherAttribute, double constant = 0)
{
    // A width or height is fixed by the constant alone, so the constraint gets no second view and
    // `other` goes unused, as for the 44 by 44 close button.
    bool isSize = otherAttribute == LayoutAttribute::NotAnAttribute;
    LayoutConstraint::make(view, attribute, LayoutRelation::Equal, isSize ? nullptr : &other, otherAttribute, 1, constant)
        ->setActive(true);
}

} // namespace

void ColorPickerViewController::viewDidLoad()
{
    auto& root = view();
    m_chooser = std::make_shared<ColorChooserView>();
    m_chooser->setSupportsAlpha(m_supportsAlpha);
    m_chooser->setColor(m_selectedColor);
    m_closeButton = std::make_shared<Button>();
    m_closeButton->setImage(Image::systemImage("xmark"));
    m_closeButton->setAccessibilityLabel("Close");
    for (auto& part : { std::static_pointer_cast<View>(m_chooser), std::static_pointer_cast<View>(m_closeButton) }) {
        part->setTranslatesAutoresizingMaskIntoConstraints(false);
        root.addSubview(part);
    }
    pinColorPickerEdge(*m_closeButton, LayoutAttribute::Top, root, LayoutAttribute::Top, 8);
    pinColorPickerEdge(*m_closeButton, LayoutAttribute::Right, root, LayoutAttribute::Right, -8);
    pinColorPickerEdge(*m_closeButton, LayoutAttribute::Width, root, LayoutAttribute::NotAnAttribute, kColorPickerCloseSide);
    pinColorPickerEdge(*m_closeButton, LayoutAttribute::Height, root, LayoutAttribute::NotAnAttribute, kColorPickerCloseSide);
    // The chooser hangs from the button, so its top lies 8 + 44 + 8 = 60 below the root's top.
    // Negative constants move right and bottom edges inwards.
    pinColorPickerEdge(*m_chooser, LayoutAttribute::Top, *m_closeButton, LayoutAttribute::Bottom, 8);
    pinColorPickerEdge(*m_chooser, LayoutAttribute::Left, root, LayoutAttribute::Left, 16);
    pinColorPickerEdge(*m_chooser, LayoutAttribute::Right, root, LayoutAttribute::Right, -16);
    pinColorPickerEdge(*m_chooser, LayoutAttribute::Bottom, root, LayoutAttribute::Bottom, -16);

    // The controller owns both controls and they own these handlers, so a strong reference here
    // would form a cycle that keeps all three alive.
    std::weak_ptr<Responder> weakSelf = weak_from_this();
    m_chooser->addAction(kControlEventValueChanged, [weakSelf](Control& sender) {
        auto self = std::static_pointer_cast<ColorPickerViewController>(weakSelf.lock());
        auto& chooser = static_cast<ColorChooserView&>(sender);
        if (self && chooser.color())
            self->userSelectColor(*chooser.color());
    });
    m_closeButton->addAction(kControlEventTouchUpInside, [weakSelf](Control&) {
        if (auto self = std::static_pointer_cast<ColorPickerViewController>(weakSelf.lock()))
            self->userFinish();
    });
}

void ColorPickerViewController::setSelectedColor(std::optional<Color> color)
{
    m_selectedColor = std::move(color);
    // A choice made in the chooser is already stored there, so it is not set and announced twice.
    // setColor sends no action, so this cannot lead back into userSelectColor.
    if (m_chooser && m_chooser->color() != m_selectedColor)
        m_chooser->setColor(m_selectedColor);
}

void ColorPickerViewController::setSupportsAlpha(bool supports)
{
    m_supportsAlpha = supports;
    if (m_chooser)
        m_chooser->setSupportsAlpha(supports);
}

void ColorPickerViewController::userSelectColor(Color color)
{
    setSelectedColor(m_supportsAlpha ? color : color.withAlphaComponent(1));
    if (m_delegate)
        m_delegate->colorPickerViewControllerDidSelectColor(*this);
}

void ColorPickerViewController::userFinish()
{
    // The delegate may drop its reference to the picker while being told; this one keeps the
    // object alive until dismiss has been called.
    auto keep = sharedController();
    if (m_delegate)
        m_delegate->colorPickerViewControllerDidFinish(*this);
    dismiss(true);
}

} // namespace platform
