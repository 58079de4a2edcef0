// What the editor needs of the program it runs in: the engine, the rows, the
// skin, the main window and the settings. The application implements it and
// registers itself once at start-up, so the editor never includes the
// application's own headers.
#pragma once

#include "platform/wintypes.h"

class CDirectSoundEngine;
class CMidiTransport;
class CClockFollower;
class CRowBank;
class CSkin;
class wxConfigBase;
class wxWindow;

class CEditorHost
{
public:
    // NULL before the engine is made and after it is gone.
    virtual CDirectSoundEngine* GetEngine() const = 0;
    virtual CRowBank& GetRows() = 0;
    virtual CSkin& GetSkin() = 0;
    // The main frame: owner of the editor's dialogs and messages.
    virtual wxWindow* GetMainWindow() const = 0;
    // The window the view's canvas is placed in.
    virtual wxWindow* GetViewParent() const = 0;
    virtual wxConfigBase* GetConfig() const = 0;
    virtual int GetColorScheme() const = 0;
    // Keeps the scheme and loads its skin into the window.
    virtual void SetColorScheme(int nScheme) = 0;
    // The document tells of every change of its modified flag.
    virtual void OnDocumentModified(bool bModified) = 0;
    // What the sequencer sends over MIDI; NULL without a MIDI client.
    virtual CMidiTransport* GetMidiTransport() { return nullptr; }
    // The notes that come in over MIDI are posted there (WM_MIDI_IN).
    virtual void SetMidiInputTarget(HWND) {}
    // The incoming clock, when the settings say to follow it; NULL else.
    virtual const CClockFollower* GetClockFollower() const { return nullptr; }

protected:
    ~CEditorHost() = default;
};

// The host the editor works in; NULL until one is set.
CEditorHost* GetEditorHost();
void SetEditorHost(CEditorHost* pHost);
