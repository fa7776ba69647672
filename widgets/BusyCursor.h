// The busy pointer over every window of the program for the lifetime of a guard: put one
// around work on the user-interface thread that may take longer than a moment (loading,
// saving, printing). Guards nest; the pointer comes back when the last one goes. Messages
// are shown after the guard's scope, under the ordinary pointer.
#pragma once

class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;

    // Gives the pointer back before the guard goes, for a message or a dialog.
    void release();

private:
    bool m_active = false;
};
