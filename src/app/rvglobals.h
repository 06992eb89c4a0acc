#pragma once

class RVMainWindow;
class RVView;

// Process-wide pointers, each set once and never reset.
extern RVMainWindow *g_mainWindow; // set right after the main window is constructed
extern RVView *g_mainView; // the view on the main window's prompter page
extern RVView *g_subScreenView; // the view in the presenter's window
