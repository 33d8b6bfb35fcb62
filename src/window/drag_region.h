#pragma once
// Moving the undecorated window: a primary-button press on an element marked with the attribute
// data-shell-drag-region (the title bar, the drag strip, the mini player's header) asks the window
// plug-in to start a move. A press on a control inside such a region (a button, a link, a field, ...)
// stays the control's.
namespace drag_region {

// The page script, injected into the main frame at document start.
extern const char* const kScript;

// Registers the script with the shell. Call before the main window exists.
void install();

}  // namespace drag_region
