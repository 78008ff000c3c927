// The program's life from WinMain's first line to its last: the
// process-wide pieces are started in one order and stopped in the reverse
// order once the application's forms are gone, so nothing of the program
// is left for the end of the process.
#pragma once

class TProgramLifetime {
public:
    // Starts, in this order: the COM apartment, the popup menus' owner window, the queue through
    // which work reaches the user-interface thread. (The tray icon list and its callback window
    // come with the main form's tray icon.)
    TProgramLifetime();
    // Destroys the application's forms (the main form saves here), then
    // stops, in this order: the tray icons still alive and their list, the
    // tray callback window, the user-interface thread's queue (work still
    // waiting in it is dropped), the popup owner window, the COM apartment.
    ~TProgramLifetime();
    TProgramLifetime(const TProgramLifetime&) = delete;
    TProgramLifetime& operator=(const TProgramLifetime&) = delete;
};
