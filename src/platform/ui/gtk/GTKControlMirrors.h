#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/gtk/GTKViewMirror.h"

#include <optional>

namespace platform {

class ActivityIndicatorView;
class Button;
class ColorChooserView;
class DatePicker;
class ImageView;
class Label;
class ProgressView;
class SearchBar;
class SegmentedControl;
class Slider;
class Switch;
class TextField;
class TextInput;
class TextView;
class Toolbar;

// The mirrors of the controls: each shows its view with one GTK control and sends what the
// person does with it back through the calls a test makes.

class LabelMirror final : public ViewMirror {
public:
    LabelMirror(Label&, MirrorContext&);
    void update(View&, ViewChanges) override;
};

class ButtonMirror final : public ViewMirror {
public:
    ButtonMirror(Button&, MirrorContext&);
    void update(View&, ViewChanges) override;
    // The button's menu when it is its primary action, else a tap.
    void activate(View&) override;

private:
    bool isInteractive() const override { return true; }
    static void clicked(GtkButton*, gpointer);
    static std::optional<Color> foregroundColor(const Button&);
    static bool hasBezel(const Button&);
};

class TextFieldMirror final : public ViewMirror {
public:
    TextFieldMirror(TextField&, MirrorContext&);
    void update(View&, ViewChanges) override;
    // The text takes the room beside the left and right views, never the room under them.
    void placeControl(const View&) override;

private:
    bool isInteractive() const override { return true; }
    static void insertText(GtkEditable*, const char*, int, int*, gpointer);
    static void deleteText(GtkEditable*, int, int, gpointer);
    static void activate(GtkWidget*, gpointer);
    static void pressed(GtkGestureClick*, int, double, double, gpointer);
    static void focusEntered(GtkEventControllerFocus*, gpointer);
    static void focusLeft(GtkEventControllerFocus*, gpointer);
    GtkEditable* editable() const;
    void dimPlaceholder();
    bool m_secure;
};

class TextViewMirror final : public ViewMirror {
public:
    TextViewMirror(TextView&, MirrorContext&);
    void update(View&, ViewChanges) override;

private:
    bool isInteractive() const override { return true; }
    static void insertText(GtkTextBuffer*, GtkTextIter*, const char*, int, gpointer);
    static void deleteRange(GtkTextBuffer*, GtkTextIter*, GtkTextIter*, gpointer);
    static void focusEntered(GtkEventControllerFocus*, gpointer);
    static void focusLeft(GtkEventControllerFocus*, gpointer);
    GtkTextBuffer* buffer() const;
    // Whether the widget shows the model's text: keys typed faster than the presenter flushes
    // find it an edit behind.
    bool showsModelText(const TextView&) const;
};

class SwitchMirror final : public ViewMirror {
public:
    SwitchMirror(Switch&, MirrorContext&);
    void update(View&, ViewChanges) override;

private:
    bool isInteractive() const override { return true; }
    static gboolean stateSet(GtkSwitch*, gboolean, gpointer);
};

class SliderMirror final : public ViewMirror {
public:
    SliderMirror(Slider&, MirrorContext&);
    void update(View&, ViewChanges) override;

private:
    bool isInteractive() const override { return true; }
    static void valueChanged(GtkRange*, gpointer);
};

// A date picker as GTK's widgets: a calendar for the day and spin buttons for the hour and minute
// (the hours and minutes of a count-down), in the picker's zone. A compact picker shows them in
// the popover of a button that shows its value, so that it takes no more room than a row's
// control; a count-down shows them in place. A person's change goes back to the picker as a date
// or a duration.
class DatePickerMirror final : public ViewMirror {
public:
    DatePickerMirror(DatePicker&, MirrorContext&);
    void update(View&, ViewChanges) override;

    GtkWidget* calendar() const { return m_calendar; }
    GtkWidget* hourButton() const { return m_hours; }
    GtkWidget* minuteButton() const { return m_minutes; }

private:
    bool isInteractive() const override { return true; }
    static void daySelected(GtkCalendar*, gpointer);
    static void spinChanged(GtkSpinButton*, gpointer);
    void userChanged();
    // Puts the wheels into the button's popover or in place of the button.
    void placeWheels(bool compact);

    GtkWidget* m_button { nullptr };
    GtkWidget* m_buttonLabel { nullptr };
    GtkWidget* m_popover { nullptr };
    // Held whichever parent they have now.
    GObjectPtr<GtkWidget> m_wheels;
    GtkWidget* m_calendar { nullptr };
    GtkWidget* m_hours { nullptr };
    GtkWidget* m_minutes { nullptr };
};

// GTK's colour chooser (its palette, and its editor for any other colour) for the system's.
class ColorChooserMirror final : public ViewMirror {
public:
    ColorChooserMirror(ColorChooserView&, MirrorContext&);
    void update(View&, ViewChanges) override;

private:
    bool isInteractive() const override { return true; }
    static void colorChanged(GObject*, GParamSpec*, gpointer);
};

// A toggle button that shows one segment of the control as it is now: its picture or title,
// whether it is selected and whether it is enabled.
GtkWidget* segmentButton(const SegmentedControl&, int index, int scale);

class SegmentedControlMirror final : public ViewMirror {
public:
    SegmentedControlMirror(SegmentedControl&, MirrorContext&);
    void update(View&, ViewChanges) override;

private:
    bool isInteractive() const override { return true; }
    static void toggled(GtkToggleButton*, gpointer);
};

class ImageViewMirror final : public ViewMirror {
public:
    ImageViewMirror(ImageView&, MirrorContext&);
    void update(View&, ViewChanges) override;
};

class ActivityIndicatorMirror final : public ViewMirror {
public:
    ActivityIndicatorMirror(ActivityIndicatorView&, MirrorContext&);
    void update(View&, ViewChanges) override;
};

class ProgressMirror final : public ViewMirror {
public:
    ProgressMirror(ProgressView&, MirrorContext&);
    void update(View&, ViewChanges) override;

private:
    void showTint(const ProgressView&);

    GObjectPtr<GtkCssProvider> m_tintStyle;
};

class SearchBarMirror final : public ViewMirror {
public:
    SearchBarMirror(SearchBar&, MirrorContext&);
    void update(View&, ViewChanges) override;

private:
    bool isInteractive() const override { return true; }
    static void changed(GtkSearchEntry*, gpointer);
    static void stopSearch(GtkSearchEntry*, gpointer);
    static void focusEntered(GtkEventControllerFocus*, gpointer);
};

// A toolbar's items side by side as a navigation bar shows them, on the bar's colour and drawn
// light or dark as the toolbar asks. The items are made again when anything they show changed.
class ToolbarMirror final : public ViewMirror {
public:
    ToolbarMirror(Toolbar&, MirrorContext&);
    void update(View&, ViewChanges) override;

private:
    bool isInteractive() const override { return true; }
    static bool isDark(const Toolbar&);
    std::string describe(const Toolbar&) const;
    void rebuild(const Toolbar&);
    std::string m_shown;
};

} // namespace platform
