#pragma once
// An in-memory terminal for screen scenarios: keys come from a script, a test
// that runs out of keys fails at once, and the speaker only records.
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ui/terminal.h"

namespace ts::test {

struct ScriptExhausted : std::runtime_error {
    ScriptExhausted()
        : std::runtime_error("the key script ran out: the program waited for another key") {}
};

class ScriptTerminal : public Terminal {
public:
    std::deque<int> keys;       // delivered to waits, one by one
    std::deque<int> typeAhead;  // waiting already: what a poll returns
    std::vector<std::pair<int, int>> tones;
    // Called at every wait for a key with the screen as it is shown then.
    std::function<void(const Screen&)> onWait;

    // Called at every poll that finds no key typed ahead: a test types a key
    // here while the program waits for something other than a key.
    std::function<void()> onIdlePoll;

    void Present(const Screen&) override {}
    void PresentSoon(const Screen&) override {}
    int PollKey() override {
        if (typeAhead.empty() && onIdlePoll)
            onIdlePoll();
        if (typeAhead.empty())
            return 0;
        const int k = typeAhead.front();
        typeAhead.pop_front();
        return k;
    }
    int WaitForKey(const Screen& screen) override {
        if (onWait)
            onWait(screen);
        if (!typeAhead.empty())
            return PollKey();
        if (keys.empty())
            throw ScriptExhausted();
        const int k = keys.front();
        keys.pop_front();
        return k;
    }
    void Sound(int hz, int ticks) override { tones.emplace_back(hz, ticks); }

    // Adds the characters of text as keys ("\r" is Enter, "\x1b" Esc).
    void Type(const std::string& text) {
        for (unsigned char c : text) keys.push_back(c);
    }
    void Press(std::initializer_list<int> codes) {
        for (int c : codes) keys.push_back(c);
    }
    // How many warning sounds were made (each is four tones).
    int Chirps() const {
        int n = 0;
        for (const auto& t : tones)
            if (t.first == 247)
                ++n;
        return n;
    }
};

}  // namespace ts::test
