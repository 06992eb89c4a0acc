#pragma once

class QObject;

/// Makes SIGTERM, SIGINT and SIGHUP end the program the way Quit does, whatever is on screen:
/// open boxes and dialogs are rejected, the loops of a read or a conversion under way end (so
/// a conversion stops LibreOffice and removes its private folder), and the event loop ends
/// with exit code 0, its clean-up on aboutToQuit done. This repeats until the main loop is
/// gone, also when the signal came before it ran. The handler only writes a byte to a pipe
/// that the event loop watches; a window thread that never gets back to its loop is ended
/// outright some seconds later. Does nothing outside Unix.
void quitOnTerminationSignals(QObject *parent);
