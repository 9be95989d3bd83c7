#pragma once

class SessionSaver;

// Writes the saver's waiting save when the process ends through exit() while the object lives. Qt
// ends the program that way, without unwinding main, when its connection to the display breaks (the
// X server or the compositor goes away): the objects on main's stack, the saver among them, are
// never destroyed then. Made on the interface thread after the saver and gone before it.
class SaveAtExit {
public:
    explicit SaveAtExit(SessionSaver& saver);
    ~SaveAtExit();
    SaveAtExit(const SaveAtExit&) = delete;
    SaveAtExit& operator=(const SaveAtExit&) = delete;
};
