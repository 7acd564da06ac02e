#include "app/crash_dump.h"

#include "app/common.h"
#include "platform/system/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr size_t kPathBytes = 4096;

// Prepared at install, read by the filter: the signal handler may not build
// paths with allocation. Set once, before any other thread starts.
char g_moduleFolder[kPathBytes];
char g_stateFolder[kPathBytes];

void CopyText(char* out, size_t capacity, const char* text)
{
    size_t n = 0;
    while (text[n] != '\0' && n + 1 < capacity) {
        out[n] = text[n];
        ++n;
    }
    out[n] = '\0';
}

void AppendText(char* out, size_t capacity, const char* text)
{
    const size_t at = std::strlen(out);
    CopyText(out + at, capacity - at, text);
}

void AppendDigits(char*& p, int value, int digits)
{
    for (int i = digits - 1; i >= 0; --i) {
        p[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    p += digits;
}

// Creates every missing level of folder; the last one private to the user,
// since a dump holds the process's memory.
void CreateFolders(char* folder)
{
    for (char* slash = std::strchr(folder + 1, '/'); slash != nullptr; slash = std::strchr(slash + 1, '/')) {
        *slash = '\0';
        ::mkdir(folder, 0755);
        *slash = '/';
    }
    ::mkdir(folder, 0700);
}

// Opens folder/name anew; the path it used is left in path.
int CreateDumpFile(const char* folder, const char* name, char* path)
{
    if (folder[0] == '\0') {
        return -1;
    }
    CopyText(path, kPathBytes, folder);
    AppendText(path, kPathBytes, name);
    // Private: the dump holds the process's memory, the WiFi password among it.
    return ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

void Say(const char* text)
{
    ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

} // namespace

void CrashDumpName(const sys::LocalTime& time, char* out, size_t capacity)
{
    char name[64] = "ZUVA_Dump_v1.0-";
    char* p = name + std::strlen(name);
    AppendDigits(p, time.year, 4);
    AppendDigits(p, time.month, 2);
    AppendDigits(p, time.day, 2);
    *p++ = '-';
    AppendDigits(p, time.hour, 2);
    AppendDigits(p, time.minute, 2);
    AppendDigits(p, time.second, 2);
    std::strcpy(p, ".dmp");
    CopyText(out, capacity, name);
}

void InstallCrashDump()
{
    // An installed copy's folder is not the user's to write in, even where
    // root may.
    if (!sys::IsInstalledProgram(kDesktopId)) {
        CopyText(g_moduleFolder, sizeof g_moduleFolder, WideToAnsi(GetModuleDirectory()).c_str());
    }
    const std::string state = sys::UserStateFolder();
    CopyText(g_stateFolder, sizeof g_stateFolder, state.empty() ? "" : (state + "/").c_str());
    sys::SetUnhandledExceptionFilter(CrashFilter);
}

std::string CrashDumpFolder()
{
    if (g_moduleFolder[0] != '\0' && sys::FolderWritable(g_moduleFolder)) {
        std::string folder = g_moduleFolder;
        return folder.back() == '/' ? folder : folder + "/";
    }
    return g_stateFolder;
}

int WriteCrashDump(const sys::ExceptionPointers* pointers)
{
    char name[64];
    CrashDumpName(sys::SignalSafeLocalTime(), name, sizeof name);
    static char path[kPathBytes];
    int fd = CreateDumpFile(g_moduleFolder, name, path);
    if (fd < 0 && g_stateFolder[0] != '\0') {
        static char folder[kPathBytes];
        CopyText(folder, sizeof folder, g_stateFolder);
        folder[std::strlen(folder) - 1] = '\0'; // without its "/"

        CreateFolders(folder);
        fd = CreateDumpFile(g_stateFolder, name, path);
    }
    if (fd < 0) {
        Say("ZUVA crashed; no crash dump could be created\n");
        return -1;
    }
    // As on the platform this was made for, the write's result is not
    // tested: a dump cut short is still worth keeping.
    sys::MiniDumpWriteDump(fd, pointers);
    ::close(fd);
    Say("ZUVA crashed; crash dump: ");
    Say(path);
    Say("\n");
    return 1;
}

int CrashFilter(const sys::ExceptionPointers* pointers)
{
    WriteCrashDump(pointers);
    return sys::EXCEPTION_EXECUTE_HANDLER;
}
