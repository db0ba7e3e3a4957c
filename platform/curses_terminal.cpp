#include "platform/curses_terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <term.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "common/cp437.h"
#include "platform/stop_signals.h"
#include "ui/keys.h"

namespace ts {

// The fewest rows the screen works in: the grid without its top border.
constexpr int SmallestRows = ScreenRows - 1;

namespace {

// The terminal a stop signal gives back before the program ends.
CursesTerminal* g_active = nullptr;

void StopActiveTerminal(int) {
    if (g_active)
        g_active->Stop();
}

long long NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// PC colour numbers in terminal order: PC blue is the terminal's 4, PC brown
// its yellow.
const short PcToTerminal[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                               COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

constexpr int EscDelayMs = 25;

// The terminal's own line drawing for a box, shade or block character of
// code page 437; 0 for any other byte.
chtype LineDrawing(uint8_t b) {
    switch (b) {
        case 0xB3:
        case 0xBA: return ACS_VLINE;
        case 0xC4:
        case 0xCD: return ACS_HLINE;
        case 0xDA:
        case 0xC9:
        case 0xD5:
        case 0xD6: return ACS_ULCORNER;
        case 0xBF:
        case 0xBB:
        case 0xB7:
        case 0xB8: return ACS_URCORNER;
        case 0xC0:
        case 0xC8:
        case 0xD3:
        case 0xD4: return ACS_LLCORNER;
        case 0xD9:
        case 0xBC:
        case 0xBD:
        case 0xBE: return ACS_LRCORNER;
        case 0xC3:
        case 0xCC:
        case 0xC6:
        case 0xC7: return ACS_LTEE;
        case 0xB4:
        case 0xB9:
        case 0xB5:
        case 0xB6: return ACS_RTEE;
        case 0xC2:
        case 0xCB:
        case 0xD1:
        case 0xD2: return ACS_TTEE;
        case 0xC1:
        case 0xCA:
        case 0xCF:
        case 0xD0: return ACS_BTEE;
        case 0xC5:
        case 0xCE:
        case 0xD7:
        case 0xD8: return ACS_PLUS;
        case 0xB0:
        case 0xB1:
        case 0xB2: return ACS_CKBOARD;
        case 0xDB:
        case 0xDC:
        case 0xDD:
        case 0xDE:
        case 0xDF: return ACS_BLOCK;
        default: return 0;
    }
}

// The glyph of a code page 437 byte without UTF-8: the terminal's own line
// drawing for the box characters, the closest ASCII for the rest.
chtype NarrowGlyph(uint8_t b) {
    if (b >= 32 && b < 127)
        return b;
    if (const chtype line = LineDrawing(b))
        return line;
    switch (b) {
        case 0x18:
        case 0x1E: return '^';
        case 0x19:
        case 0x1F: return 'v';
        case 0x1A:
        case 0x10: return '>';
        case 0x1B:
        case 0x11: return '<';
        case 0x00:
        case 0xFF: return ' ';
        default: break;
    }
    // Letters and signs: 0x80 to 0xAF, then 0xE0 to 0xFE.
    static const char Latin[] =
        "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--?"
        "?!<>";
    static const char Greek[] = "aBGpSsutFOOd8fen=+><()/~o..vn2#";
    if (b >= 0x80 && b <= 0xAF)
        return static_cast<unsigned char>(Latin[b - 0x80]);
    if (b >= 0xE0 && b <= 0xFE)
        return static_cast<unsigned char>(Greek[b - 0xE0]);
    return '*';
}

// A mouse event as a key: a notch of the wheel, or a click of the left
// button on a cell of the grid (the window's row less rowShift, its column
// less colShift); 0 for anything else.
int MouseKey(int rowShift, int colShift) {
    MEVENT ev{};
    if (getmouse(&ev) != OK)
        return 0;
    if (ev.bstate & BUTTON4_PRESSED)
        return KeyWheelUp;
    if (ev.bstate & BUTTON5_PRESSED)
        return KeyWheelDown;
    const int row = ev.y - rowShift + 1, col = ev.x - colShift + 1;
    if ((ev.bstate & BUTTON1_PRESSED) && row >= 1 && row <= ScreenRows && col >= 1 &&
        col <= ScreenCols)
        return ClickKey(row, col);
    return 0;
}

// Esc read: Alt+letter comes as Esc and the letter at once; anything else
// that came with it is the next key.
int EscOrAlt() {
    wint_t next = 0;
    const int status = get_wch(&next);
    if (status == OK && next < 128 && std::isalpha(static_cast<int>(next)))
        return AltKeyFor(static_cast<int>(next));
    if (status == OK)
        unget_wch(static_cast<wchar_t>(next));
    else if (status == KEY_CODE_YES)
        ungetch(static_cast<int>(next));
    return KeyEsc;
}

// Sleeps until the terminal or a signal wakes the program; false when the
// terminal has gone: hung up, or readable again and again with nothing to
// decode, which means the input has ended.
bool SleepForInput(int& emptyWakeups) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {StopSignalFd(), POLLIN, 0}};
    const int n = poll(fds, StopSignalFd() >= 0 ? 2 : 1, -1);
    // Not tried again: a signal (a resize among them) ends the sleep, and the
    // caller reads what it brought.
    if (n < 0 && errno == EINTR)
        return true;
    if (n < 0 || (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)))
        return false;
    return !((fds[0].revents & POLLIN) && ++emptyWakeups > 100);
}

}  // namespace

void DefineVt220HomeEnd() {
    // tmux and screen send these for Home and End even when TERM inside names
    // a terminal (xterm-256color) whose entry has other strings; without them
    // ESC [ 1 ~ reaches the program as Esc and typed characters.
    static const struct {
        const char* sequence;
        int key;
    } forms[] = {{"\033[1~", KEY_HOME}, {"\033[7~", KEY_HOME}, {"\033[4~", KEY_END}, {"\033[8~", KEY_END}};
    for (const auto& f : forms)
        if (key_defined(f.sequence) != f.key)
            define_key(f.sequence, f.key);
}

bool StandardStreamsAreTerminals() {
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

int TranslateFunctionKey(int k) {
    switch (k) {
        case KEY_UP: return KeyUp;
        case KEY_DOWN: return KeyDown;
        case KEY_LEFT: return KeyLeft;
        case KEY_RIGHT: return KeyRight;
        case KEY_HOME:
        case KEY_A1:
        case KEY_FIND: return KeyHome;
        case KEY_END:
        case KEY_C1:
        case KEY_SELECT:
        case KEY_LL: return KeyEnd;
        case KEY_PPAGE:
        case KEY_A3: return KeyPgUp;
        case KEY_NPAGE:
        case KEY_C3: return KeyPgDn;
        case KEY_IC: return KeyIns;
        case KEY_DC: return KeyDel;
        case KEY_BACKSPACE: return KeyBackspace;
        case KEY_ENTER: return KeyEnter;
        default: return 0;
    }
}

int TranslateTypedChar(char32_t c) {
    // Alt+P, Alt+S and Alt+M as meta characters (the high bit set on p, s, m).
    if (c == 0xF0)
        return KeyMetaP;
    if (c == 0xF3)
        return KeyMetaS;
    if (c == 0xED)
        return KeyMetaM;
    if (c == '\r' || c == '\n')
        return KeyEnter;
    if (c == 127 || c == 8)
        return KeyBackspace;
    if (c >= 1 && c < 128)
        return static_cast<int>(c);
    if (const int b = Cp437FromUnicode(c); b > 0)
        return b;
    // A letter code page 437 does not have is typed as tws-build stores it:
    // its closest letter (the okina as an apostrophe, a macron's a as a).
    std::string utf8;
    AppendUtf8(utf8, c);
    // A character with no closest letter comes back as '?': left out.
    const std::string closest = Cp437Closest(utf8);
    return closest.size() == 1 && closest[0] != '?' ? static_cast<unsigned char>(closest[0]) : 0;
}

bool CursesTerminal::Start(std::string& why, bool colours) {
    if (!StandardStreamsAreTerminals()) {
        why = "Townscope Explorer needs a terminal: standard input and output must both be one.";
        return false;
    }
    setlocale(LC_ALL, "");
    // Without UTF-8 nothing above 127 goes to the terminal: the line drawing
    // comes from its own character set, the rest from the closest ASCII.
    utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    InstallStopSignals();
    SetStopAction(StopActiveTerminal);

    if (newterm(nullptr, stdout, stdin) == nullptr) {
        const char* term = std::getenv("TERM");
        why = term && *term ? std::string("Townscope Explorer cannot drive this terminal: TERM=") +
                                  term + " is unknown (no terminfo entry for it)."
                            : std::string("Townscope Explorer cannot drive this terminal: TERM is "
                                          "not set.");
        return false;
    }
    // A terminal that cannot place the cursor or clear itself cannot show a
    // screen of cells: say so instead of drawing garbage.
    const char* cup = tigetstr(const_cast<char*>("cup"));
    const char* clear = tigetstr(const_cast<char*>("clear"));
    if (!cup || cup == reinterpret_cast<char*>(-1) || !clear ||
        clear == reinterpret_cast<char*>(-1)) {
        endwin();
        const char* term = std::getenv("TERM");
        why = std::string("this terminal (TERM=") + (term ? term : "") +
              ") cannot place the cursor; Townscope Explorer needs a full-screen terminal.";
        return false;
    }
    started_ = true;
    g_active = this;
    set_escdelay(EscDelayMs);
    cbreak();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    DefineVt220HomeEnd();
    nodelay(stdscr, TRUE);
    scrollok(stdscr, FALSE);
    idlok(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    curs_set(0);
    // The wheel and the left button; a click is delivered when pressed, so no
    // wait for a double click. Shift+drag stays the terminal's own selection.
    mousemask(BUTTON1_PRESSED | BUTTON4_PRESSED | BUTTON5_PRESSED, nullptr);
    mouseinterval(0);
    colours_ = colours && has_colors();
    if (colours_) {
        start_color();
        bright_ = COLORS >= 16;
    }
    Measure();
    return true;
}

void CursesTerminal::Stop() {
    if (!started_)
        return;
    started_ = false;
    g_active = nullptr;
    if (const char* se = tigetstr(const_cast<char*>("Se")); se && se != reinterpret_cast<char*>(-1))
        putp(se);
    curs_set(1);
    endwin();
    std::fflush(stdout);
}

void CursesTerminal::CheckStop() {
    StopIfSignalled();
}

int CursesTerminal::AttributesFor(int attr, short& pair) {
    const int fg = attr & 0x0F;
    const int bg = (attr >> 4) & 0x07;
    int a = (attr & 0x80) ? A_BLINK : A_NORMAL;
    if (!colours_) {
        if (bg == 7)
            a |= A_REVERSE;
        if (fg >= 8)
            a |= A_BOLD;
        pair = 0;
        return a;
    }
    int termFg = PcToTerminal[fg & 7];
    if (fg >= 8) {
        if (bright_)
            termFg += 8;
        else
            a |= A_BOLD;
    }
    short& p = pairOf_[termFg][bg];
    if (p == 0 && nextPair_ < COLOR_PAIRS) {
        init_pair(nextPair_, static_cast<short>(termFg), PcToTerminal[bg]);
        p = nextPair_++;
    }
    pair = p;
    return a;
}

void CursesTerminal::Measure() {
    // 25 rows or more: the whole grid, in the middle. Exactly 24 rows (the
    // default of most terminal windows): grid rows 2 to 25, the top border
    // with the name left out. Fewer, or under 80 columns: the size notice.
    tooSmall_ = LINES < SmallestRows || COLS < ScreenCols;
    firstRow_ = LINES == ScreenRows - 1 ? 1 : 0;
    rowOffset_ = tooSmall_ || firstRow_ ? 0 : (LINES - ScreenRows) / 2;
    colOffset_ = tooSmall_ ? 0 : (COLS - ScreenCols) / 2;
    needFull_ = true;
    erase();
}

void CursesTerminal::DrawSizeNotice() {
    erase();
    char line[160];
    // The least that works, as the check above takes it.
    std::snprintf(line, sizeof line, "Townscope Explorer needs a terminal of %d x %d;", ScreenCols,
                  SmallestRows);
    mvaddstr(0, 0, line);
    std::snprintf(line, sizeof line, "this one is %d x %d. Please make it larger.", COLS, LINES);
    mvaddstr(1, 0, line);
    mvaddstr(2, 0, "Ctrl+C quits");
    curs_set(0);
    lastShape_ = -1;
    refresh();
}

void CursesTerminal::Draw(const Screen& s, bool full) {
    if (full)
        clearok(curscr, TRUE);
    for (int r = firstRow_; r < ScreenRows; ++r) {
        const int y = r - firstRow_ + rowOffset_;
        for (int c = 0; c < ScreenCols; ++c) {
            const int x = c + colOffset_;
            const Cell& cell = s.cells[r][c];
            short pair = 0;
            const int a = AttributesFor(cell.attr, pair);
            if (!utf8_) {
                const chtype ch = NarrowGlyph(cell.ch) | static_cast<chtype>(a) | COLOR_PAIR(pair);
                if (y == LINES - 1 && x == COLS - 1)
                    mvinsch(y, x, ch);
                else
                    mvaddch(y, x, ch);
                continue;
            }
            wchar_t wc[2] = {static_cast<wchar_t>(Cp437Glyph[cell.ch]), 0};
            cchar_t cc;
            setcchar(&cc, wc, static_cast<attr_t>(a), pair, nullptr);
            // The bottom-right cell of the terminal is inserted, not added, so
            // that writing it cannot scroll the terminal.
            if (y == LINES - 1 && x == COLS - 1)
                mvins_wch(y, x, &cc);
            else
                mvadd_wch(y, x, &cc);
        }
    }
    const CursorState& cur = s.cursor;
    int shape = 0;
    if (!CursorHidden(cur))
        shape = (cur.start & 0x1F) <= 5 ? 2 : 1;
    // Where assistive tools read: the cursor when it shows, else the place the
    // screen says has the user's attention (the bar, the top result line).
    const int focusRow = shape != 0 ? cur.row : s.focusRow;
    const int focusCol = shape != 0 ? cur.col : s.focusCol;
    if (focusRow - 1 >= firstRow_)
        move(focusRow - 1 - firstRow_ + rowOffset_, focusCol - 1 + colOffset_);
    if (shape != lastShape_) {
        curs_set(shape);
        if (shape != 0) {
            // Underline for overwrite, block for insert, where the terminal can.
            const char* ss = tigetstr(const_cast<char*>("Ss"));
            if (ss && ss != reinterpret_cast<char*>(-1))
                putp(tiparm(ss, shape == 2 ? 2 : 4));
        }
        lastShape_ = shape;
    }
    refresh();
}

void CursesTerminal::Present(const Screen& screen) {
    CheckStop();
    if (!started_)
        return;
    lastPresentMs_ = NowMs();
    if (tooSmall_) {
        DrawSizeNotice();
        return;
    }
    Draw(screen, needFull_);
    needFull_ = false;
}

void CursesTerminal::PresentSoon(const Screen& screen) {
    CheckStop();
    if (NowMs() - lastPresentMs_ >= 40) {
        // Keys are not read during a run, but a resize must still be seen.
        int ch;
        while ((ch = getch()) == KEY_RESIZE) Measure();
        if (ch != ERR)
            ungetch(ch);
        Present(screen);
    }
}

int CursesTerminal::NextKey(bool wait, const Screen* screen) {
    int emptyWakeups = 0;
    for (;;) {
        CheckStop();
        wint_t wc = 0;
        const int status = get_wch(&wc);
        if (status == KEY_CODE_YES) {
            if (wc == KEY_RESIZE) {
                Measure();
                if (screen)
                    Present(*screen);
                continue;
            }
            // Keys pressed while the size notice shows act on nothing.
            if (tooSmall_)
                continue;
            if (wc == KEY_MOUSE) {
                if (const int k = MouseKey(rowOffset_ - firstRow_, colOffset_))
                    return k;
                continue;
            }
            const int k = TranslateFunctionKey(static_cast<int>(wc));
            if (k != 0)
                return k;
            continue;
        }
        if (status == OK) {
            if (tooSmall_)
                continue;
            if (wc == KeyEsc)
                return EscOrAlt();
            const int k = TranslateTypedChar(static_cast<char32_t>(wc));
            if (k != 0)
                return k;
            continue;
        }
        if (!wait)
            return 0;
        if (!SleepForInput(emptyWakeups)) {
            // The terminal has gone: nothing more can be asked of the user.
            Stop();
            std::_Exit(129);
        }
    }
}

int CursesTerminal::PollKey() {
    return NextKey(false, nullptr);
}

int CursesTerminal::WaitForKey(const Screen& screen) {
    Present(screen);
    return NextKey(true, &screen);
}

void CursesTerminal::Sound(int hz, int ticks) {
    const long long now = NowMs();
    // The notes of one warning ring the bell once.
    if (hz < 20000 && now - lastBellMs_ > 400) {
        beep();
        lastBellMs_ = now;
    }
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::microseconds(static_cast<long long>(ticks * 1000000.0 / 18.2));
    while (std::chrono::steady_clock::now() < until) {
        CheckStop();
        std::this_thread::sleep_until(
            std::min(until, std::chrono::steady_clock::now() + std::chrono::milliseconds(20)));
    }
}

}  // namespace ts
