#pragma once
// What the console needs from the machine: show the grid, hand over keys,
// sound a tone. The real terminal lives in platform/; tests script one.
#include "ui/screen.h"

namespace ts {

class Terminal {
public:
    virtual ~Terminal() = default;
    // Shows the grid now.
    virtual void Present(const Screen& screen) = 0;
    // Shows the grid if it has not been shown for a while: for long runs that
    // change the grid without waiting for keys.
    virtual void PresentSoon(const Screen& screen) = 0;
    // The next key typed ahead, or 0 at once when none is waiting.
    virtual int PollKey() = 0;
    // Shows the grid and blocks until a key comes.
    virtual int WaitForKey(const Screen& screen) = 0;
    // Sounds a tone of hz for ticks of 1/18.2 s and returns when it has ended.
    virtual void Sound(int hz, int ticks) = 0;
};

}  // namespace ts
