/*
 * Storage for the shared window and view pointers, null at start-up.
 */
#include "rvglobals.h"

RVMainWindow *g_mainWindow = nullptr;
RVView *g_mainView = nullptr;
RVView *g_subScreenView = nullptr;
