#include "platform/data_directory.h"

#include <dirent.h>
#include <unistd.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/states.h"

namespace ts {

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

bool IsAbsolute(const std::string& path) {
    return !path.empty() && path[0] == '/';
}

// The share/townscope beside the bin directory this program runs from: a
// make install PREFIX=DIR puts the data in DIR/share/townscope.
std::string BesideTheProgram() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "";
    std::string exe(path, static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    if (slash == std::string::npos)
        return "";
    std::string bin = exe.substr(0, slash);
    const size_t up = bin.rfind('/');
    if (up == std::string::npos || bin.substr(up + 1) != "bin")
        return "";
    return bin.substr(0, up) + "/share/townscope";
}

}  // namespace

std::string InstalledShareDirectory() {
    return BesideTheProgram();
}

bool HoldsStateFiles(const std::string& directory) {
    DIR* d = opendir(directory.c_str());
    if (!d)
        return false;
    bool found = false;
    // Only a state's own file name counts: TWS. and one of the 50
    // abbreviations, in capitals (TWS.TXT or TWS.AL.idx alone do not).
    auto capital = [](char c) { return c >= 'A' && c <= 'Z'; };
    while (const dirent* e = readdir(d))
        if (std::strncmp(e->d_name, "TWS.", 4) == 0 && capital(e->d_name[4]) &&
            capital(e->d_name[5]) && e->d_name[6] == '\0' &&
            StateIndexOf(std::string_view(e->d_name + 4, 2)) != 0)
            found = true;
    closedir(d);
    return found;
}

DataDirectoryChoice FindDataDirectory(const std::string& commandLine) {
    DataDirectoryChoice c;
    const std::string named = !commandLine.empty() ? commandLine : Env("TOWNSCOPE_DATA");
    if (!named.empty()) {
        // A directory the user names is the one used, whatever it holds.
        c.named = true;
        c.searched.push_back(named);
        c.directory = named;
        return c;
    }
    std::vector<std::string> candidates{"."};
    // The XDG rules: a relative path in these variables is invalid and
    // ignored, as if it were not there.
    std::string dataHome = Env("XDG_DATA_HOME");
    if (!IsAbsolute(dataHome) && !Env("HOME").empty())
        dataHome = Env("HOME") + "/.local/share";
    if (IsAbsolute(dataHome))
        candidates.push_back(dataHome + "/townscope");
    std::vector<std::string> dataDirs;
    const std::string dirs = Env("XDG_DATA_DIRS");
    for (size_t start = 0; start <= dirs.size();) {
        size_t colon = dirs.find(':', start);
        if (colon == std::string::npos)
            colon = dirs.size();
        if (IsAbsolute(dirs.substr(start, colon - start)))
            dataDirs.push_back(dirs.substr(start, colon - start));
        start = colon + 1;
    }
    if (dataDirs.empty())
        dataDirs = {"/usr/local/share", "/usr/share"};
    // The installed program's own data before the system's.
    const std::string own = BesideTheProgram();
    if (!own.empty())
        candidates.push_back(own);
    for (const std::string& dir : dataDirs)
        if (dir + "/townscope" != own)
            candidates.push_back(dir + "/townscope");
    for (const std::string& dir : candidates) {
        c.searched.push_back(dir);
        if (HoldsStateFiles(dir)) {
            c.directory = dir;
            return c;
        }
    }
    return c;
}

std::string NoStateFilesMessage(const DataDirectoryChoice& choice) {
    std::string where;
    for (const std::string& dir : choice.searched) where += (where.empty() ? "" : ", ") + dir;
    std::string message = "no state files (TWS.*) in " + where +
                          "; build them from GNIS text with tws-build (see tws-build(1)), or "
                          "name their directory with --data DIR or TOWNSCOPE_DATA";
    // Run from the top of a checkout: make has built the sample's files there.
    const char* const checkoutSample = "build/share/townscope";
    if (!choice.named && HoldsStateFiles(checkoutSample))
        message += std::string("; the sample's are in ") + checkoutSample + " (--data " +
                   checkoutSample + ")";
    return message;
}

std::string DataDirectoryProblem(const DataDirectoryChoice& choice) {
    struct stat st {};
    if (choice.named && stat(choice.directory.c_str(), &st) != 0)
        return "no such directory: " + choice.directory;
    if (choice.named && !S_ISDIR(st.st_mode))
        return "not a directory: " + choice.directory;
    if (choice.directory.empty() || !HoldsStateFiles(choice.directory))
        return NoStateFilesMessage(choice);
    return "";
}

}  // namespace ts
