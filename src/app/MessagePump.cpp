#include "app/MessagePump.h"

#include "platform/msgwin/MsgWin.h"

#include <wx/app.h>

#if defined(__WXGTK__) && defined(TAKTWERK_HAVE_GIO)
#include <glib.h>

// GTK draws at G_PRIORITY_HIGH_IDLE + 20 and wx runs its pending events from
// an idle source, so a tick handed to wx could wait behind input and drawing.
// A source of our own at G_PRIORITY_HIGH is dispatched ahead of both.
namespace {

gboolean PumpPrepare(GSource*, gint* pnTimeout)
{
    *pnTimeout = -1;
    return HasPostedMessages();
}

gboolean PumpCheck(GSource*)
{
    return HasPostedMessages();
}

gboolean PumpDispatch(GSource*, GSourceFunc, gpointer)
{
    DispatchPostedMessages();
    return G_SOURCE_CONTINUE;
}

GSourceFuncs g_pumpFuncs = {PumpPrepare, PumpCheck, PumpDispatch, nullptr, nullptr, nullptr};

// Posting threads only make the sleeping loop look at its sources again.
void WakeMainContext(void*)
{
    g_main_context_wakeup(nullptr);
}

} // namespace

static GSource* g_pSource = nullptr;

void InstallMessagePump()
{
    if (g_pSource)
        return;
    g_pSource = g_source_new(&g_pumpFuncs, sizeof(GSource));
    g_source_set_priority(g_pSource, G_PRIORITY_HIGH);
    // A message box opened by a handler runs a nested loop; messages keep flowing.
    g_source_set_can_recurse(g_pSource, TRUE);
    g_source_set_name(g_pSource, "taktwerk messages");
    g_source_attach(g_pSource, nullptr);
    SetMessageWakeHook(WakeMainContext, nullptr);
}

void RemoveMessagePump()
{
    SetMessageWakeHook(nullptr, nullptr);
    if (!g_pSource)
        return;
    g_source_destroy(g_pSource);
    g_source_unref(g_pSource);
    g_pSource = nullptr;
}

#else

namespace {

void WakeApp(void*);

void Drain()
{
    DispatchPostedMessages();
    if (HasPostedMessages()) // posted by the handlers, when no wake was due
        WakeApp(nullptr);
}

void WakeApp(void*)
{
    if (wxTheApp)
        wxTheApp->CallAfter(Drain);
}

} // namespace

void InstallMessagePump()
{
    SetMessageWakeHook(WakeApp, nullptr);
}

void RemoveMessagePump()
{
    SetMessageWakeHook(nullptr, nullptr);
}

#endif
