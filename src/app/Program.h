#pragma once
// Bringing the application up, running it and taking it down.

// Registers the file types, creates the application object and binds the menu commands.
void initApplication();
// Opens the first window: the splash window, which runs the start-up decision.
void openDefaultWindow();
// A write past the file-size limit must fail like a full disk, with its message, instead
// of ending the program with open edits: the limit's signal is ignored.
void ignoreFileSizeSignal();
// Runs initApplication, opens the first window and runs the event loop; returns the exit
// status. Needs the QApplication to exist.
int runApplication();
