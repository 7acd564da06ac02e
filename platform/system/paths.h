// Where things are on this machine: the running executable, the per-user
// data and configuration folders, the temporary folder.
#pragma once

#include <string>

namespace sys {

// Full path of the running executable ("/proc/self/exe"), or empty.
std::string ModuleFileName();

// The per-user local application data folder: $XDG_DATA_HOME when it is set
// and absolute, else $HOME/.local/share; empty when neither can be had. No
// trailing "/".
std::string LocalAppDataFolder();

// The per-user configuration folder of this program: $XDG_CONFIG_HOME/zuva,
// else $HOME/.config/zuva; empty when neither can be had. Not created here.
std::string UserConfigFolder();

// The per-user state folder of this program (logs and crash dumps):
// $XDG_STATE_HOME/zuva, else $HOME/.local/state/zuva; empty when neither can
// be had. Not created here.
std::string UserStateFolder();

// $TMPDIR when set, else "/tmp"; always ends in "/".
std::string TempFolder();

// Creates path and every missing folder above it; the last level gets
// mode, the others 0755 (less the umask). True when path is a folder then.
bool CreateFolders(const std::string& path, unsigned mode);

// True when the current user may create files in folder.
bool FolderWritable(const std::string& folder);

// True when the running executable is an installed copy: the prefix it is
// installed under (the parent of its folder) holds the program's desktop
// entry "share/applications/<desktopId>.desktop".
bool IsInstalledProgram(const std::string& desktopId);

// Creates one folder level with mode 0777 (less the umask). True when it was
// made; false when it exists already or cannot be made.
bool CreateFolder(const std::string& path);

} // namespace sys
