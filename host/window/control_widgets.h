// The controls of one platform window as the toolkit's own widgets, each placed at its control's bounds:
// what they show is read from the platform after every event, and what the user does to them goes to
// the platform as the actions a script would write, never into the widget itself.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "driver/toolkit.h"
#include "scenario/actions.h"

namespace host::window {

// Names a drop-down for assistive technologies, by a label widget or else by a text, and the button in
// it that takes the focus too, so that what is said of the focused button is the drop-down's name.
void nameDropDown(GtkWidget* dropDown, GtkWidget* label, const std::string& text);

class ControlWidgets {
 public:
  struct Hooks {
    std::function<bool()> acceptsInput;   // false while another window is modal over this one
    std::function<void(Action)> perform;  // an action on this window
    std::function<void()> beep;
    // A text of the dialog's own, in the language it speaks (the help button's name).
    std::function<std::string(const std::string&)> text;
  };
  // body: where the window's controls go; footer: where its default and cancel buttons go, so that they
  // stay in sight when the body scrolls.
  // body and footer are layers made by newLayer.
  ControlWidgets(GtkWidget* body, GtkWidget* footer, Hooks hooks);
  // A part of the window where widgets stand at their controls' bounds.
  static GtkWidget* newLayer();
  ~ControlWidgets();
  ControlWidgets(const ControlWidgets&) = delete;
  ControlWidgets& operator=(const ControlWidgets&) = delete;

  // Shows the controls of window (another window of the same kind replaces the former's widgets).
  void bind(WindowRef window);
  // Makes every widget show its control's state now: created for a control that came, gone with one
  // that went. portChanged: the window's port looks different, so images are taken again.
  void sync(bool portChanged);
  // The widgets' part of the window: hidden while the Summary pane stands over the panel.
  void setBodyShown(bool shown);

 private:
  struct Shown {
    OSType kind = 0;
    GtkWidget* widget = nullptr;
    GtkWidget* text = nullptr;            // the editable of a field
    GtkEventController* focus = nullptr;  // the field's: its focus coming, its keys
    GtkEventController* keys = nullptr;
    GtkWidget* label = nullptr;  // the control that this static text names, as last set
    ControlRef control = nullptr;
    ControlWidgets* owner = nullptr;
    bool inFooter = false;
    std::string mnemonic;                  // its text as last shown, its mnemonic marked
    platform::driver::ControlState state;  // as last shown
    bool shownOnce = false;
  };

  Shown& widgetFor(ControlRef control, const platform::driver::ControlState& state);
  void show(Shown& shown, const platform::driver::ControlState& state, bool visible, bool portChanged);
  void place(Shown& shown, const Rect& bounds);
  void showImage(Shown& shown, const Rect& bounds);
  // The picture file's pixels as the platform decodes them, or nullptr.
  static GdkTexture* pictureTexture(const std::string& path);
  // The port's pixels within bounds, or nullptr.
  GdkTexture* portPixels(cairo_surface_t* port, const Rect& bounds) const;
  void relateLabels();
  void assignMnemonics();
  void orderByReading();
  static bool hasText(const Shown& shown);
  static bool readsBefore(const Shown& a, const Shown& b);
  void groupRadios();
  void remove(ControlRef control);
  bool takesInput(const Shown& shown) const;
  void perform(Action action) { hooks_.perform(std::move(action)); }
  std::optional<ControlTarget> targetFor(const Shown& shown) const;

  static void clicked(GtkButton* button, gpointer shown);
  static void toggled(GtkCheckButton* button, gpointer shown);
  static void selected(GObject* popup, GParamSpec* property, gpointer shown);
  static void insertText(GtkEditable* editable, const char* text, int length, int* position, gpointer shown);
  static void deleteText(GtkEditable* editable, int start, int end, gpointer shown);
  static void selectionMoved(GObject* editable, GParamSpec* property, gpointer shown);
  static void focusEntered(GtkEventControllerFocus* focus, gpointer shown);
  static gboolean fieldKey(GtkEventControllerKey* keys, guint keyval, guint keycode, GdkModifierType state,
                           gpointer shown);
  void clipboardKey(guint keyval, Shown& field);
  void paste(const ControlTarget& field, const char* text);

  WindowRef window_ = nullptr;
  GtkWidget* body_;
  GtkWidget* footer_;
  Hooks hooks_;
  std::map<ControlRef, std::unique_ptr<Shown>> shown_;
  ControlRef focused_ = nullptr;  // the platform's focus as last shown
  int footerTop_ = 0;
  bool syncing_ = false;  // the widgets are being set from the platform: their signals are not the user's
  GCancellable* reads_ = nullptr;
  GtkCssProvider* style_ = nullptr;  // the clipboard's reads for this window, cancelled when it goes
};

}  // namespace host::window
