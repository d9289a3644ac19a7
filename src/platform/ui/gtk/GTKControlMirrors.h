#pragma once

#include "platform/ui/gtk/GTKViewMirror.h"

namespace platform {

class ActivityIndicatorView;
class Button;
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

// The mirrors of the controls: each shows its view with one GTK control and sends what the
// person does with it back through the calls a test makes.

class LabelMirror final : public ViewMirror {
public:
    LabelMirror(Label&, MirrorContext&);
    GtkWidget* childContainer() const override { return nullptr; }
    void update(View&, ViewChanges) override;
};

class ButtonMirror final : public ViewMirror {
public:
    ButtonMirror(Button&, MirrorContext&);
    GtkWidget* childContainer() const override { return nullptr; }
    void update(View&, ViewChanges) override;

private:
    static void clicked(GtkButton*, gpointer);
};

class TextFieldMirror final : public ViewMirror {
public:
    TextFieldMirror(TextField&, MirrorContext&);
    GtkWidget* childContainer() const override { return nullptr; }
    void update(View&, ViewChanges) override;

private:
    static void insertText(GtkEditable*, const char*, int, int*, gpointer);
    static void deleteText(GtkEditable*, int, int, gpointer);
    static void activate(GtkWidget*, gpointer);
    static void focusEntered(GtkEventControllerFocus*, gpointer);
    GtkEditable* editable() const;
    bool m_secure;
};

class TextViewMirror final : public ViewMirror {
public:
    TextViewMirror(TextView&, MirrorContext&);
    GtkWidget* childContainer() const override { return nullptr; }
    void update(View&, ViewChanges) override;

private:
    static void insertText(GtkTextBuffer*, GtkTextIter*, const char*, int, gpointer);
    static void deleteRange(GtkTextBuffer*, GtkTextIter*, GtkTextIter*, gpointer);
    static void focusEntered(GtkEventControllerFocus*, gpointer);
    GtkTextBuffer* buffer() const;
};

class SwitchMirror final : public ViewMirror {
public:
    SwitchMirror(Switch&, MirrorContext&);
    GtkWidget* childContainer() const override { return nullptr; }
    void update(View&, ViewChanges) override;

private:
    static gboolean stateSet(GtkSwitch*, gboolean, gpointer);
};

class SliderMirror final : public ViewMirror {
public:
    SliderMirror(Slider&, MirrorContext&);
    GtkWidget* childContainer() const override { return nullptr; }
    void update(View&, ViewChanges) override;

private:
    static void valueChanged(GtkRange*, gpointer);
};

class SegmentedControlMirror final : public ViewMirror {
public:
    SegmentedControlMirror(SegmentedControl&, MirrorContext&);
    GtkWidget* childContainer() const override { return nullptr; }
    void update(View&, ViewChanges) override;

private:
    static void toggled(GtkToggleButton*, gpointer);
};

class ImageViewMirror final : public ViewMirror {
public:
    ImageViewMirror(ImageView&, MirrorContext&);
    void update(View&, ViewChanges) override;

private:
    GtkWidget* m_picture;
};

class ActivityIndicatorMirror final : public ViewMirror {
public:
    ActivityIndicatorMirror(ActivityIndicatorView&, MirrorContext&);
    GtkWidget* childContainer() const override { return nullptr; }
    void update(View&, ViewChanges) override;
};

class ProgressMirror final : public ViewMirror {
public:
    ProgressMirror(ProgressView&, MirrorContext&);
    GtkWidget* childContainer() const override { return nullptr; }
    void update(View&, ViewChanges) override;
};

class SearchBarMirror final : public ViewMirror {
public:
    SearchBarMirror(SearchBar&, MirrorContext&);
    GtkWidget* childContainer() const override { return nullptr; }
    void update(View&, ViewChanges) override;

private:
    static void changed(GtkSearchEntry*, gpointer);
    static void stopSearch(GtkSearchEntry*, gpointer);
    static void focusEntered(GtkEventControllerFocus*, gpointer);
};

// Pixels of an image: a file or an in-memory picture; nothing for a symbol until the
// symbol table of the icon theme is there.
GdkPaintable* paintableForImage(const class Image&);

} // namespace platform
