#include "app/BringToFront.h"

#include <wx/toplevel.h>

#if defined(__WXGTK__) && defined(TAKTWERK_HAVE_GIO)
#include <dlfcn.h>
#include <glib-object.h>

namespace {

// GTK and GDK are in the process already (wx runs on them); their headers
// are not needed for three calls, looked up once.
struct GtkCalls
{
    void* (*pfnWidgetGetWindow)(void*) = nullptr;
    void (*pfnPresentWithTime)(void*, guint32) = nullptr;
    guint32 (*pfnX11ServerTime)(void*) = nullptr;
    GType (*pfnX11WindowType)() = nullptr;

    GtkCalls()
    {
        pfnWidgetGetWindow = (void* (*)(void*))dlsym(RTLD_DEFAULT, "gtk_widget_get_window");
        pfnPresentWithTime = (void (*)(void*, guint32))dlsym(RTLD_DEFAULT, "gtk_window_present_with_time");
        pfnX11ServerTime = (guint32(*)(void*))dlsym(RTLD_DEFAULT, "gdk_x11_get_server_time");
        pfnX11WindowType = (GType(*)())dlsym(RTLD_DEFAULT, "gdk_x11_window_get_type");
    }
};

} // namespace

void BringToFront(wxTopLevelWindow* pWindow)
{
    if (pWindow->IsIconized())
        pWindow->Iconize(false);
    static GtkCalls s_calls;
    void* pWidget = pWindow->GetHandle();
    void* pGdkWindow = pWidget && s_calls.pfnWidgetGetWindow ? s_calls.pfnWidgetGetWindow(pWidget) : nullptr;
    // On X11 the request takes the server's time of now, as a click would.
    if (pGdkWindow && s_calls.pfnPresentWithTime && s_calls.pfnX11ServerTime && s_calls.pfnX11WindowType &&
        G_TYPE_CHECK_INSTANCE_TYPE(pGdkWindow, s_calls.pfnX11WindowType())) {
        s_calls.pfnPresentWithTime(pWidget, s_calls.pfnX11ServerTime(pGdkWindow));
        return;
    }
    pWindow->Raise();
}

#else

void BringToFront(wxTopLevelWindow* pWindow)
{
    if (pWindow->IsIconized())
        pWindow->Iconize(false);
    pWindow->Raise();
}

#endif
