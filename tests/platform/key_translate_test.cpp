#include <curses.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/curses_terminal.h"
#include "ui/keys.h"

namespace ts {

// The terminal library's keys become the program's codes, keypad keys included.
TEST(KeyTranslation, FunctionKeys) {
    const struct {
        int library, code;
    } cases[] = {{KEY_UP, KeyUp},       {KEY_DOWN, KeyDown},
                 {KEY_LEFT, KeyLeft},   {KEY_RIGHT, KeyRight},
                 {KEY_HOME, KeyHome},   {KEY_END, KeyEnd},
                 {KEY_PPAGE, KeyPgUp},  {KEY_NPAGE, KeyPgDn},
                 {KEY_IC, KeyIns},      {KEY_DC, KeyDel},
                 {KEY_A1, KeyHome},     {KEY_A3, KeyPgUp},
                 {KEY_C1, KeyEnd},      {KEY_C3, KeyPgDn},
                 {KEY_ENTER, KeyEnter}, {KEY_BACKSPACE, KeyBackspace},
                 {KEY_F(1), 0},         {KEY_B2, 0}};
    for (const auto& c : cases) EXPECT_EQ(TranslateFunctionKey(c.library), c.code) << c.library;
}

// Typed characters: Enter and Backspace in all their forms, code page 437 for the rest.
TEST(KeyTranslation, TypedCharacters) {
    EXPECT_EQ(TranslateTypedChar(U'\r'), KeyEnter);
    EXPECT_EQ(TranslateTypedChar(U'\n'), KeyEnter);
    EXPECT_EQ(TranslateTypedChar(127), KeyBackspace);
    EXPECT_EQ(TranslateTypedChar(8), KeyBackspace);
    EXPECT_EQ(TranslateTypedChar(U'a'), 'a');
    EXPECT_EQ(TranslateTypedChar(U'\t'), 9);
    EXPECT_EQ(TranslateTypedChar(U'\u00F1'), 0xA4);
    EXPECT_EQ(TranslateTypedChar(U'\u00E9'), 0x82);
    // Letters code page 437 lacks are typed as tws-build stores them: the
    // closest letter, the okina as an apostrophe; others are left out.
    EXPECT_EQ(TranslateTypedChar(U'\u0151'), 'o');
    EXPECT_EQ(TranslateTypedChar(U'\u0101'), 'a');
    EXPECT_EQ(TranslateTypedChar(U'\u016B'), 'u');
    EXPECT_EQ(TranslateTypedChar(U'\u02BB'), '\'');
    EXPECT_EQ(TranslateTypedChar(U'\u4E2D'), 0);
    EXPECT_EQ(TranslateTypedChar(U'\u00F3'), KeyMetaS) << "Alt+S sent as a meta character";
    EXPECT_EQ(TranslateTypedChar(U'\u00F0'), KeyMetaP);
    EXPECT_EQ(TranslateTypedChar(U'\u00ED'), KeyMetaM) << "Alt+M sent as a meta character";
    EXPECT_EQ(AltKeyFor('m'), KeyAltM);
    EXPECT_EQ(AltKeyFor('s'), KeyAltS);
    EXPECT_EQ(AltKeyFor('P'), KeyAltP);
}

// Under TERM=xterm-256color (whose entry has ESC O H and ESC O F) the VT220
// strings tmux and screen send still come as Home and End, one key each.
TEST(KeyTranslation, Vt220HomeAndEndWhateverTheEntrySays) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    FILE* in = fdopen(fds[0], "r");
    FILE* out = std::fopen("/dev/null", "w");
    ASSERT_TRUE(in && out);
    SCREEN* screen = newterm("xterm-256color", out, in);
    ASSERT_NE(screen, nullptr) << "no terminfo entry for xterm-256color";
    keypad(stdscr, TRUE);
    DefineVt220HomeEnd();
    nodelay(stdscr, TRUE);
    const struct {
        const char* sent;
        int key;
    } cases[] = {{"\033[1~", KeyHome}, {"\033[7~", KeyHome}, {"\033[4~", KeyEnd},
                 {"\033[8~", KeyEnd},  {"\033OH", KeyHome},  {"\033OF", KeyEnd}};
    for (const auto& c : cases) {
        const std::string sent = std::string(c.sent) + "z";
        ASSERT_EQ(write(fds[1], sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
        std::vector<int> got;
        for (int k; (k = getch()) != ERR;) got.push_back(k);
        ASSERT_EQ(got.size(), 2u) << "one key, then the z: " << (c.sent + 1);
        EXPECT_EQ(TranslateFunctionKey(got[0]), c.key) << (c.sent + 1);
        EXPECT_EQ(got[1], 'z');
    }
    endwin();
    delscreen(screen);
    std::fclose(in);
    std::fclose(out);
    close(fds[1]);
}

}  // namespace ts
