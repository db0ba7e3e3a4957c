/*
 * Drives a program in a detached tmux session by running one tmux command line after another
 * through popen. The constructor starts a server on a socket of its own with the session j, and
 * later calls reach both through socket_ and the target j until kill-server ends them. Keys and
 * Text return once tmux has taken the input, not once the program has reacted, so a caller polls
 * with WaitFor or WaitGone before it reads the screen.
 */
#include "tests/terminal/tmux_session.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace ts::test {

namespace {

// Within single quotes sh takes everything literally but the quote itself, so each quote closes
// the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

int g_sessions = 0;

}  // namespace

std::string Shell(const std::string& command, int* status) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    // This is the raw wait status, not the exit code: 0 still means success, but exit code 1
    // arrives as 256 on Linux.
    const int rc = pclose(p);
    if (status)
        *status = rc;
    return out;
}

bool TmuxAvailable() {
    int status = 0;
    Shell("command -v tmux >/dev/null 2>&1", &status);
    return status == 0;
}

TmuxSession::TmuxSession(const std::string& dir, const std::string& command, int cols, int rows) {
    socket_ = "townscope-test-" + std::to_string(getpid()) + "-" + std::to_string(++g_sessions);
    const std::string script = "cd " + Quote(dir) + " && " + command;
    // dir is now quoted for the pane's shell, and the whole script is quoted again for the shell
    // popen starts; each shell strips one layer.
    Tmux("-f /dev/null new-session -d -s j -x " + std::to_string(cols) + " -y " +
         std::to_string(rows) + " " + Quote("TERM=tmux-256color; export TERM; " + script));
    Tmux("set-option -g window-size manual");
    // Keeps the pane when its command ends, so the last screen can still be read.
    Tmux("set-option -g remain-on-exit on");
}

TmuxSession::~TmuxSession() {
    Tmux("kill-server");
}

std::string TmuxSession::Tmux(const std::string& args, int* status) {
    return Shell("tmux -L " + socket_ + " " + args + " 2>/dev/null", status);
}

void TmuxSession::Keys(const std::string& keyNames) {
    Tmux("send-keys -t j " + keyNames);
}
void TmuxSession::Text(const std::string& literal) {
    Tmux("send-keys -t j -l " + Quote(literal));
}
std::string TmuxSession::Screen() {
    return Tmux("capture-pane -p -t j");
}
std::string TmuxSession::ScreenWithEscapes() {
    return Tmux("capture-pane -e -p -t j");
}

std::vector<std::string> TmuxSession::Lines() {
    std::vector<std::string> out;
    std::istringstream in(Screen());
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

bool TmuxSession::WaitFor(const std::string& text, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (Screen().find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    // One last look, as the text may have come during the final sleep.
    return Screen().find(text) != std::string::npos;
}

bool TmuxSession::WaitGone(const std::string& text, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (Screen().find(text) == std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return false;
}

std::string TmuxSession::Format(const std::string& format) {
    std::string s = Tmux("display-message -p -t j " + Quote(format));
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

void TmuxSession::Resize(int cols, int rows) {
    Tmux("resize-window -t j -x " + std::to_string(cols) + " -y " + std::to_string(rows));
}

int TmuxSession::ProgramPid() {
    const std::string shell = Format("#{pane_pid}");
    if (shell.empty())
        return 0;
    std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
    // Only the first child is read; pid stays 0 if the file cannot be opened or is empty.
    int pid = 0;
    children >> pid;
    return pid;
}

void TmuxSession::Kill() {
    Tmux("kill-server");
}

}  // namespace ts::test
