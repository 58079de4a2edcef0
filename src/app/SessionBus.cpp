#include "app/SessionBus.h"

#ifdef TAKTWERK_HAVE_GIO
#include <gio/gio.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {

// Where the session bus is, or "" when there is none. Never starts a bus.
std::string SessionBusAddress()
{
    const char* pszAddress = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (pszAddress && *pszAddress)
        return pszAddress;
    const char* pszRuntime = std::getenv("XDG_RUNTIME_DIR");
    if (!pszRuntime || !*pszRuntime)
        return "";
    std::string path = std::string(pszRuntime) + "/bus";
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))
        return "";
    return "unix:path=" + path;
}

// One connection for the run, made again if it closed or the bus moved.
GDBusConnection* Connection()
{
    static GDBusConnection* s_pConnection = nullptr;
    static std::string s_strAddress;
    std::string strAddress = SessionBusAddress();
    if (s_pConnection && (g_dbus_connection_is_closed(s_pConnection) || strAddress != s_strAddress)) {
        g_object_unref(s_pConnection);
        s_pConnection = nullptr;
    }
    if (!s_pConnection && !strAddress.empty()) {
        auto flags = (GDBusConnectionFlags)(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
        s_pConnection = g_dbus_connection_new_for_address_sync(strAddress.c_str(), flags, nullptr, nullptr, nullptr);
        if (s_pConnection) {
            g_dbus_connection_set_exit_on_close(s_pConnection, FALSE);
            s_strAddress = strAddress;
        }
    }
    return s_pConnection;
}

} // namespace

BOOL BroadcastSessionSignal(const char* pszName)
{
    GDBusConnection* pConnection = Connection();
    if (!pConnection)
        return FALSE;
    if (!g_dbus_connection_emit_signal(pConnection, nullptr, TAKTWERK_BUS_PATH, TAKTWERK_BUS_INTERFACE, pszName,
                                       nullptr, nullptr))
        return FALSE;
    return g_dbus_connection_flush_sync(pConnection, nullptr, nullptr) ? TRUE : FALSE;
}

#else

BOOL BroadcastSessionSignal(const char*)
{
    return FALSE;
}

#endif
