// What a screen reader hears of the painted view. wx has no accessible
// objects on GTK, so the toolkit's own ones are named directly: the canvas,
// which keeps the keyboard focus, takes the name of the part the keys work
// on ("Row 3, Conga 2, step 5, on", "Tempo 120", "Play button, stopped"),
// and each slider window is a slider named for its row ("Conga 2 volume")
// with its position. GTK is in the process already; its headers are not
// needed for these few calls.
#include "editor/DrumEditorView.h"

#include "editor/EditorHost.h"
#include "model/RowBank.h"
#include "editor/DrumEditorDoc.h"
#include "model/HitLevels.h"
#include "editor/ViewKeys.h"
#include "platform/resources/Resources.h"
#include "res/ResourceIds.h"

#include <string>

#if defined(__WXGTK__)
#include <dlfcn.h>
#endif

namespace {

#if defined(__WXGTK__)
struct AtkCalls
{
    void* (*pfnAccessible)(void*) = nullptr;
    void (*pfnSetName)(void*, const char*) = nullptr;
    void (*pfnSetDescription)(void*, const char*) = nullptr;
    void (*pfnSetRole)(void*, int) = nullptr;
    int (*pfnRoleForName)(const char*) = nullptr;
    bool bOk = false;
};

const AtkCalls& Atk()
{
    static AtkCalls s_calls = [] {
        AtkCalls c;
        c.pfnAccessible = (void* (*)(void*))dlsym(RTLD_DEFAULT, "gtk_widget_get_accessible");
        c.pfnSetName = (void (*)(void*, const char*))dlsym(RTLD_DEFAULT, "atk_object_set_name");
        c.pfnSetDescription = (void (*)(void*, const char*))dlsym(RTLD_DEFAULT, "atk_object_set_description");
        c.pfnSetRole = (void (*)(void*, int))dlsym(RTLD_DEFAULT, "atk_object_set_role");
        c.pfnRoleForName = (int (*)(const char*))dlsym(RTLD_DEFAULT, "atk_role_for_name");
        c.bOk = c.pfnAccessible && c.pfnSetName && c.pfnSetDescription && c.pfnSetRole && c.pfnRoleForName;
        return c;
    }();
    return s_calls;
}
#endif

// Names one window's accessible object; nothing where there is no ATK.
void NameWindow(wxWindow* pWindow, const wxString& strName, const wxString& strDescription, const char* pszRole)
{
#if defined(__WXGTK__)
    const AtkCalls& atk = Atk();
    void* pObject = atk.bOk && pWindow && pWindow->GetHandle() ? atk.pfnAccessible(pWindow->GetHandle()) : nullptr;
    if (!pObject)
        return;
    if (pszRole) {
        const int nRole = atk.pfnRoleForName(pszRole);
        if (nRole > 0)
            atk.pfnSetRole(pObject, nRole);
    }
    atk.pfnSetName(pObject, strName.utf8_str());
    atk.pfnSetDescription(pObject, strDescription.utf8_str());
#else
    (void)pWindow, (void)strName, (void)strDescription, (void)pszRole;
#endif
}

wxString Text(UINT nId)
{
    return wxString::FromUTF8(LoadStringResource(nId));
}

} // namespace

wxString CDrumEditorView::DescribeKeyPart() const
{
    const CRowBank* pApp = &GetEditorHost()->GetRows();
    CDrumEditorDoc* pDoc = GetDocument();
    const int row = m_nCursorRow;
    const wxString strRow = wxString::Format(Text(61510), row + 1, wxString::FromUTF8(pApp->m_strRowName[row]));
    switch (m_nKeyPart) {
    case VIEWPART_GRID: {
        const LONG nCell = pDoc ? pDoc->m_nGrid[row][m_nCursorStep] : 0;
        const HitLevel nLevel = HitLevelOfCell(nCell);
        const int nState = !nCell ? 61513 : nLevel == HIT_ACCENT ? IDS_CELL_ACCENT : nLevel == HIT_GHOST ? IDS_CELL_GHOST : 61512;
        return wxString::Format(Text(61511), strRow, m_nCursorStep + 1, Text(nState));
    }
    case VIEWPART_TEMPO:
        return wxString::Format(Text(61514), wxString::FromUTF8(FormatTempo(pDoc ? pDoc->GetShownTempo() : 0)));
    case VIEWPART_VOLUME:
        return wxString::Format(Text(61515), strRow, pApp->m_nVolumePos[row] + 1);
    case VIEWPART_PAN:
        return wxString::Format(Text(61516), strRow, pApp->m_nPanPos[row] + 1);
    default:
        return Text(m_bPlaying ? 61517 : 61518);
    }
}

void CDrumEditorView::UpdateAccessible()
{
    if (!m_pCanvas)
        return;
    NameWindow(m_pCanvas, DescribeKeyPart(), Text(61519), nullptr);
    const CRowBank* pApp = &GetEditorHost()->GetRows();
    for (int r = 0; r < ROW_COUNT; r++)
        for (CBitmapSlider* pSlider : {m_volumeSliders[r], m_panSliders[r]})
            if (pSlider) {
                const bool bVolume = pSlider == m_volumeSliders[r];
                const int nPos = bVolume ? pApp->m_nVolumePos[r] : pApp->m_nPanPos[r];
                NameWindow(pSlider, wxString::Format(Text(bVolume ? 61520 : 61521), wxString::FromUTF8(pApp->m_strRowName[r])),
                           wxString::Format(Text(61522), nPos + 1, pSlider->m_nPositions), "slider");
            }
}
