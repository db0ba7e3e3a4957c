#pragma once
// The real terminal, through ncursesw: shows the grid with the PC glyphs and
// colours, turns the terminal's keys into the program's key codes, rings the
// bell for the speaker, and gives the terminal back on every way out.
#include <string>

#include "ui/terminal.h"

namespace ts {

class CursesTerminal : public Terminal {
public:
    CursesTerminal() = default;
    CursesTerminal(const CursesTerminal&) = delete;
    CursesTerminal& operator=(const CursesTerminal&) = delete;
    // Gives the terminal back, on every way out of its scope.
    ~CursesTerminal() override { Stop(); }
    // Takes over the terminal; without colours it is driven as a monochrome
    // one (attributes only), whatever it can show. On failure returns false
    // with a one-line reason.
    bool Start(std::string& why, bool colours = true);
    // Gives the terminal back as it was found; safe to call more than once.
    void Stop();
    bool HasColours() const { return colours_; }
    // Whether the locale speaks UTF-8 (else only ASCII and line drawing go out).
    bool Utf8() const { return utf8_; }

    void Present(const Screen& screen) override;
    void PresentSoon(const Screen& screen) override;
    int PollKey() override;
    int WaitForKey(const Screen& screen) override;
    void Sound(int hz, int ticks) override;

private:
    int NextKey(bool wait, const Screen* screen);
    void Draw(const Screen& screen, bool full);
    void DrawSizeNotice();
    void Measure();
    int AttributesFor(int attr, short& pair);
    void CheckStop();

    bool started_ = false;
    bool colours_ = false;
    bool bright_ = false;
    bool tooSmall_ = false;
    bool utf8_ = true;  // the locale speaks UTF-8
    int firstRow_ = 0;  // the first grid row shown (0-based): 1 on a 24-row terminal
    int rowOffset_ = 0, colOffset_ = 0;
    bool needFull_ = true;
    int lastShape_ = -1;
    long long lastPresentMs_ = 0;
    long long lastBellMs_ = -1000000;
    short pairOf_[16][8] = {};
    short nextPair_ = 1;
};

// Translation of what the terminal library delivers into key codes: a
// function key of the library, or a typed character. 0 means no meaning.
int TranslateFunctionKey(int libraryKey);
int TranslateTypedChar(char32_t c);
// Makes the VT220 Home and End strings (ESC [1~ [7~ and [4~ [8~) those keys
// on the current terminal, whatever its terminfo entry says.
void DefineVt220HomeEnd();

// The program's fixed answer when the terminal cannot be used.
bool StandardStreamsAreTerminals();

}  // namespace ts
