#include "editor/EditorHost.h"

namespace {

CEditorHost* g_pEditorHost = nullptr;

} // namespace

CEditorHost* GetEditorHost()
{
    return g_pEditorHost;
}

void SetEditorHost(CEditorHost* pHost)
{
    g_pEditorHost = pHost;
}
