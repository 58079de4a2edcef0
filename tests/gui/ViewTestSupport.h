// What the view, mouse and skin tests share: the running program's view and
// document, an engine that writes down what it is asked, and pixel checks.
#pragma once

#include "GuiTestSupport.h"

#include "app/DocManager.h"
#include "editor/DrumEditorDoc.h"
#include "editor/DrumEditorView.h"
#include "gui/ResourceBitmap.h"
#include "platform/resources/Resources.h"
#include "sound/DirectSoundEngine.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include <wx/image.h>

inline CDrumEditorDoc* TestDoc()
{
    return dynamic_cast<CDrumEditorDoc*>(GetApp()->GetDocManager()->GetCurrentDocument());
}

inline CDrumEditorView* TestView()
{
    CDrumEditorDoc* pDoc = TestDoc();
    return pDoc ? dynamic_cast<CDrumEditorView*>(pDoc->GetFirstView()) : nullptr;
}

struct EngineCall
{
    std::string strWhat; // "SetVolume", "SetPan", "PlaySample"
    int nSample;
    long lValue;
};

// Stands in for the application's engine while it lives, and remembers the
// calls the editor makes. It opens no sound module.
class CRecordingEngine : public CDirectSoundEngine
{
public:
    CRecordingEngine() : CDirectSoundEngine(nullptr, nullptr), m_pSaved(GetApp()->m_pEngine)
    {
        GetApp()->m_pEngine = this;
    }
    ~CRecordingEngine() override { GetApp()->m_pEngine = m_pSaved; }

    void SetVolume(int nSample, long lVolume) override { m_calls.push_back({"SetVolume", nSample, lVolume}); }
    void SetPan(int nSample, long lPan) override { m_calls.push_back({"SetPan", nSample, lPan}); }
    void PlaySample(int nSample, long, long lPan, long lVolume, DWORD dwFrequency, BOOL bLoop) override
    {
        m_calls.push_back({"PlaySample", nSample, m_lPlayGain}); // the hit's gain
        m_bUnchanged = lPan == SOUND_UNCHANGED && lVolume == SOUND_UNCHANGED && dwFrequency == SOUND_UNCHANGED;
        m_bLooped = bLoop != FALSE;
    }

    int Count(const std::string& strWhat) const
    {
        int n = 0;
        for (const EngineCall& c : m_calls)
            n += c.strWhat == strWhat;
        return n;
    }
    // The value of the last such call for a sample, or 1 when there was none.
    long Last(const std::string& strWhat, int nSample) const
    {
        for (auto it = m_calls.rbegin(); it != m_calls.rend(); ++it)
            if (it->strWhat == strWhat && it->nSample == nSample)
                return it->lValue;
        return 1;
    }

    std::vector<EngineCall> m_calls;
    bool m_bUnchanged = false;
    bool m_bLooped = true;

private:
    CDirectSoundEngine* m_pSaved;
};

// The view's pixels as they are on screen.
inline wxImage ViewPixels()
{
    return TestView()->GetBackingBitmap().ConvertToImage();
}

// True when the block of picture at (x, y) is exactly the image given.
inline bool ShowsImage(const wxImage& picture, int x, int y, const wxImage& expected)
{
    for (int j = 0; j < expected.GetHeight(); j++)
        for (int i = 0; i < expected.GetWidth(); i++)
            if (picture.GetRed(x + i, y + j) != expected.GetRed(i, j) ||
                picture.GetGreen(x + i, y + j) != expected.GetGreen(i, j) ||
                picture.GetBlue(x + i, y + j) != expected.GetBlue(i, j))
                return false;
    return true;
}

inline wxImage SchemeImage(const char* pszBase, int nScheme)
{
    return LoadResourceBitmap(GetModuleInstance(), (std::string(pszBase) + SchemeSuffix(nScheme)).c_str())
        .ConvertToImage();
}

// A cleared pattern of nBars bars at tempo 120, stopped, every row at full
// volume and centre pan, drawn afresh.
inline void FreshPattern(int nBars = 4)
{
    CDrumEditorDoc* pDoc = TestDoc();
    CDrumEditorView* pView = TestView();
    if (pView->m_bPlaying)
        pView->StopPlayback();
    pDoc->m_nBars = nBars;
    pDoc->m_nStepPeriod = 250;
    pDoc->m_nTempo = 0;
    pDoc->m_nSwing = 50;
    pDoc->m_nSwingNote = 16;
    pDoc->m_nSpeedDivisor = 1;
    std::memset(pDoc->m_nGrid, 0, sizeof(pDoc->m_nGrid));
    pDoc->SetModifiedFlag(FALSE);
    for (int r = 0; r < ROW_COUNT; r++) {
        GetApp()->m_rows.m_nVolumePos[r] = 4;
        GetApp()->m_rows.m_nPanPos[r] = 2;
    }
    pView->m_nContextRow = -1;
    pView->InvalidateView();
    PumpEvents(30);
}

// A real mouse event delivered to a window, as the toolkit would.
inline void SendMouse(wxWindow* pWindow, wxEventType type, const wxPoint& pt, bool bLeftHeld = false)
{
    wxMouseEvent event(type);
    event.SetPosition(pt);
    event.SetEventObject(pWindow);
    event.SetId(pWindow->GetId());
    event.m_leftDown = bLeftHeld || type == wxEVT_LEFT_DOWN;
    pWindow->HandleWindowEvent(event);
}

inline void Click(wxWindow* pWindow, const wxPoint& pt)
{
    SendMouse(pWindow, wxEVT_LEFT_DOWN, pt);
    SendMouse(pWindow, wxEVT_LEFT_UP, pt);
}
