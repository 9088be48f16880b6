#pragma once
// What the program is busy with (0 idle, 2 busy loading a register map or switching an Ostra mode,
// 3 a user-started bus search) and the folders it works in.

#include <QString>

#include <atomic>

class CGuiState
{
public:
    enum { STATE_IDLE = 0, STATE_BUSY = 2, STATE_SEARCH = 3 };

    // Takes the current folder as working folder and reads the folder settings of the settings file.
    CGuiState();
    virtual ~CGuiState();

    void setState(int state) { m_state = state; }
    int getState() const { return m_state; }

    // The current folder when the state was created, with a trailing '/'; the device database lies
    // below it.
    QString workingFolder;
    // Section "Programm": "Verzeichnis", "UpdateVerzeichnis", "DatVerzeichnis", "RefVerzeichnis",
    // each the program folder when empty; section "Init": "NewDirectoryStructure".
    QString programFolder;
    QString updateFolder;
    QString datFolder;
    QString refFolder;
    int newDirectoryStructure = 0;

private:
    std::atomic<int> m_state{STATE_IDLE};
};
