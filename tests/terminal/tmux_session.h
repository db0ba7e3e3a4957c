#pragma once
// The built program in a real terminal: a tmux server of the test's own, keys
// sent as a user types them, the screen read back.
#include <chrono>
#include <string>
#include <vector>

namespace ts::test {

bool TmuxAvailable();
// Runs a shell command; returns its standard output.
std::string Shell(const std::string& command, int* status = nullptr);

class TmuxSession {
public:
    // Starts `command` through sh in an 80 x 25 window, in directory dir.
    TmuxSession(const std::string& dir, const std::string& command, int cols = 80, int rows = 25);
    ~TmuxSession();

    // Keys in tmux's send-keys names ("Enter", "Down", "M-s") or literal text.
    void Keys(const std::string& keyNames);
    void Text(const std::string& literal);
    std::string Screen();
    std::string ScreenWithEscapes();
    std::vector<std::string> Lines();
    // Waits until the screen holds text; false after the time limit.
    bool WaitFor(const std::string& text,
                 std::chrono::milliseconds limit = std::chrono::milliseconds(5000));
    bool WaitGone(const std::string& text,
                  std::chrono::milliseconds limit = std::chrono::milliseconds(5000));
    std::string Format(const std::string& format);
    void Resize(int cols, int rows);
    // The program's process (the child of the pane's shell), 0 when gone.
    int ProgramPid();
    void Kill();

private:
    std::string Tmux(const std::string& args, int* status = nullptr);
    std::string socket_;
    bool alive_ = true;
};

}  // namespace ts::test
