#pragma once
// Where the state files are read from, the same for the program and the
// finder: the directory named on the command line, else TOWNSCOPE_DATA, else
// the current directory when it holds a state file, else
// $XDG_DATA_HOME/townscope, else share/townscope beside the bin directory the
// program was installed in (PREFIX/bin/tws-find reads PREFIX/share/townscope),
// else the townscope folder of each directory of $XDG_DATA_DIRS (by default
// /usr/local/share and /usr/share). Relative paths in the XDG variables are
// ignored.
#include <string>
#include <vector>

namespace ts {

struct DataDirectoryChoice {
    std::string directory;              // the one chosen; empty when none holds a state file
    std::vector<std::string> searched;  // every directory looked at, in order
    bool named = false;                 // given by the command line or TOWNSCOPE_DATA
};

// True when the directory holds at least one file named TWS.XX for one of
// the 50 states' abbreviations XX.
bool HoldsStateFiles(const std::string& directory);

// The data directory by the order above; commandLine is empty when none was given.
DataDirectoryChoice FindDataDirectory(const std::string& commandLine);

// The share/townscope beside the bin directory this program runs from
// (PREFIX/share/townscope for PREFIX/bin/townscope); empty when the program
// is not in a directory named bin.
std::string InstalledShareDirectory();

// One line saying where state files were looked for and how to make them;
// run from a checkout whose build has made the sample's, it names them.
std::string NoStateFilesMessage(const DataDirectoryChoice& choice);

// What keeps the chosen directory from being read, the same words for every
// program: "no such directory: DIR" for a named one that is not a directory,
// the message above when it holds no state file; empty when it can be read.
std::string DataDirectoryProblem(const DataDirectoryChoice& choice);

}  // namespace ts
