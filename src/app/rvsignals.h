#pragma once

class QObject;

/// Makes SIGTERM, SIGINT and SIGHUP end the program the way Quit does: the event loop ends,
/// so a running conversion stops LibreOffice and removes its private folder. The handler only
/// writes a byte to a pipe that the event loop watches. Does nothing outside Unix.
void quitOnTerminationSignals(QObject *parent);
