#include "app/DesktopRegistration.h"

#include "gui/ProgramIcon.h"
#include "platform/resources/Resources.h"
#include "wave/SafeReplace.h"
#include "res/ResourceIds.h"

#include <sys/stat.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/tokenzr.h>
#include <wx/utils.h>

namespace {

std::string ResourceText(const char* pszType)
{
    HINSTANCE h = GetModuleInstance();
    HRSRC hRes = FindResource(h, "TAKTWERK", pszType);
    if (!hRes)
        return "";
    return std::string((const char*)LockResource(LoadResource(h, hRes)), SizeofResource(h, hRes));
}

time_t ModifiedTime(const wxString& path)
{
    struct stat st;
    return stat(path.utf8_str(), &st) == 0 ? st.st_mtime : 0;
}

bool ReadAll(const wxString& path, std::string& out)
{
    wxFFile file(path, "rb");
    if (!file.IsOpened())
        return false;
    wxFileOffset n = file.Length();
    out.resize(n > 0 ? (size_t)n : 0);
    return n <= 0 || file.Read(&out[0], out.size()) == out.size();
}

// Written beside the target and renamed over it. A home that cannot take
// them (read-only) only loses the desktop's file type: no box for it.
bool WriteAtomically(const wxString& path, const std::string& bytes)
{
    wxLogNull quiet;
    wxFileName::Mkdir(wxFileName(path).GetPath(), 0755, wxPATH_MKDIR_FULL);
    return ReplaceFileWith(path.utf8_str(), bytes.data(), bytes.size()) == 0;
}

// A newer file of the user's own (or another build's) stays.
bool Install(const wxString& path, const std::string& bytes, time_t tOurs)
{
    std::string existing;
    if (wxFileName::FileExists(path)) {
        if (ReadAll(path, existing) && existing == bytes)
            return false;
        if (ModifiedTime(path) > tOurs)
            return false;
    }
    return WriteAtomically(path, bytes);
}

std::string PngOf(int nIcon)
{
    wxImage image = LoadIconImage(nIcon);
    if (!image.IsOk())
        return "";
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    wxMemoryOutputStream out;
    if (!image.SaveFile(out, wxBITMAP_TYPE_PNG))
        return "";
    std::string bytes(out.GetLength(), '\0');
    out.CopyTo(&bytes[0], bytes.size());
    return bytes;
}

bool KnownToInstalledDesktop()
{
    wxString dirs;
    if (!wxGetEnv("XDG_DATA_DIRS", &dirs) || dirs.empty())
        dirs = "/usr/local/share:/usr/share";
    wxStringTokenizer tok(dirs, ":");
    while (tok.HasMoreTokens()) {
        wxString dir = tok.GetNextToken();
        if (!dir.empty() && wxFileName::FileExists(dir + "/mime/application/x-taktwerk-pattern.xml"))
            return true;
    }
    return false;
}

wxString FindTool(const char* pszName)
{
    wxString path;
    wxGetEnv("PATH", &path);
    wxStringTokenizer tok(path, ":");
    while (tok.HasMoreTokens()) {
        wxString candidate = tok.GetNextToken() + "/" + pszName;
        if (wxFileName::IsFileExecutable(candidate))
            return candidate;
    }
    return "";
}

// The tools run on their own; the program does not wait for them.
void RunTool(const char* pszName, const wxString& strArgument)
{
    wxString tool = FindTool(pszName);
    if (tool.empty())
        return;
    const wxString args[] = {tool, strArgument};
    const wchar_t* argv[] = {args[0].wc_str(), args[1].wc_str(), nullptr};
    wxExecute(argv, wxEXEC_ASYNC | wxEXEC_HIDE_CONSOLE);
}

} // namespace

wxString GetUserDataFolder()
{
    wxString base;
    if (!wxGetEnv("XDG_DATA_HOME", &base) || base.empty() || !wxIsAbsolutePath(base))
        base = wxFileName::GetHomeDir() + "/.local/share";
    return base;
}

wxString DesktopExecLine(const wxString& strProgramPath)
{
    wxString quoted;
    bool bQuote = false;
    for (wxUniChar c : strProgramPath) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
            bQuote = true;
        } else if (c == ' ' || c == '\t' || c == '\'' || c == '>' || c == '<' || c == '~' || c == '|' || c == '&' ||
                   c == ';' || c == '*' || c == '?' || c == '#' || c == '(' || c == ')') {
            bQuote = true;
        }
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    // Inside a desktop entry's value a backslash is itself escaped.
    quoted.Replace("\\", "\\\\");
    return (bQuote ? "\"" + quoted + "\"" : quoted) + " %f";
}

int RegisterDesktopFiles(const wxString& strProgramPath)
{
    if (KnownToInstalledDesktop())
        return 0;
    wxString data = GetUserDataFolder();
    time_t tOurs = ModifiedTime(strProgramPath);

    std::string desktop = ResourceText("DESKTOP");
    std::string mime = ResourceText("MIMEINFO");
    if (desktop.empty() || mime.empty())
        return 0;
    // The entry starts the program that registered it, wherever it lives,
    // and is shown while that program is there (TryExec takes a plain path).
    auto replaceValue = [&desktop](const char* pszKey, const std::string& value) {
        const std::string key = std::string("\n") + pszKey + "=";
        size_t pos = desktop.find(key);
        if (pos == std::string::npos)
            return;
        size_t end = desktop.find('\n', pos + 1);
        desktop.replace(pos + key.size(), (end == std::string::npos ? desktop.size() : end) - (pos + key.size()), value);
    };
    replaceValue("Exec", DesktopExecLine(strProgramPath).utf8_string());
    replaceValue("TryExec", strProgramPath.utf8_string());

    int nMime = Install(data + "/mime/packages/taktwerk.xml", mime, tOurs) ? 1 : 0;
    int nDesktop = Install(data + "/applications/taktwerk.desktop", desktop, tOurs) ? 1 : 0;
    int nIcons = 0;
    std::string program = PngOf(128), pattern = PngOf(129);
    if (!program.empty()) {
        wxImage image = LoadIconImage(IDR_MAINFRAME);
        wxString size = wxString::Format("%dx%d", image.GetWidth(), image.GetHeight());
        nIcons += Install(data + "/icons/hicolor/" + size + "/apps/taktwerk.png", program, tOurs) ? 1 : 0;
    }
    if (!pattern.empty()) {
        wxImage image = LoadIconImage(IDI_PATTERN);
        wxString size = wxString::Format("%dx%d", image.GetWidth(), image.GetHeight());
        nIcons += Install(data + "/icons/hicolor/" + size + "/mimetypes/application-x-taktwerk-pattern.png", pattern,
                          tOurs)
                      ? 1
                      : 0;
    }
    if (nMime)
        RunTool("update-mime-database", data + "/mime");
    if (nDesktop)
        RunTool("update-desktop-database", data + "/applications");
    return nMime + nDesktop + nIcons;
}
