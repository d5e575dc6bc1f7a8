#pragma once
// Bringing the application up, running it and taking it down.

// Registers the file types, creates the application object and binds the menu commands.
void initApplication();
// Opens the first window: the splash window, which runs the start-up decision.
void openDefaultWindow();
// A write past the file-size limit must fail like a full disk, with its message, instead
// of ending the program with open edits: the limit's signal is ignored.
void ignoreFileSizeSignal();
namespace app {
// Every way out (File > Quit, the main window's close box): asks once about the open
// asset's unsaved edits, Save, Discard or Cancel, and quits unless the answer was Cancel
// or the save failed. True when the quit goes ahead.
bool quitProgram();
// The desktop's session is ending (logout): the same question, with the same answers;
// false asks the session to cancel. Sets nothing when there is nothing to ask.
bool sessionMayEnd();
// Answers the desktop's logout request through sessionMayEnd.
void installSessionHandler();
}  // namespace app

// Runs initApplication, opens the first window and runs the event loop; returns the exit
// status. Needs the QApplication to exist.
int runApplication();
