// Where the program and its files live. Nothing is ever written beside the program: shipped
// data is read from the shared data folder, settings go to the XDG config folder, user data
// to the XDG data folder, the error log to the XDG state folder and temporary files to a
// private folder. Folders are returned without a trailing slash.
#pragma once

#include <string>

namespace plat {

std::string ProgramFile();    // the running executable, from /proc/self/exe
std::string ProgramFolder();  // its folder

std::string HomeFolder();
// The XDG base folders: the variable when it holds an absolute path, else the default below
// the home folder. The runtime folder has no default and may be empty.
std::string XdgConfigHome();
std::string XdgDataHome();
std::string XdgStateHome();
std::string XdgCacheHome();
std::string XdgRuntimeDir();

std::string ProfilePath();        // the settings file
std::string SharedDataFolder();   // <prefix>/share/lumitrac, or data/ of the source tree
std::string UserDataFolder();     // writable copies and user data
std::string StateFolder();        // the error log

// The private folder for temporary files (mode 0700, owned by the user), made once per run.
// A folder of that name that is not ours (another owner, a link) is passed over for a fresh
// one. Empty when no folder can be made.
std::string PrivateTempFolder();
void ResetPrivateTempFolderForTest();

// The user's folder for sockets (the single-instance socket, the editor link): "korvane" in
// the runtime folder, else the private temporary folder; mode 0700 and the user's own, or
// empty when there is none.
std::string UserRuntimeFolder();

// True for a regular file (not a link) whose folder is exactly the private temporary folder.
bool IsFileInPrivateTempFolder(const std::string& path);

}  // namespace plat
