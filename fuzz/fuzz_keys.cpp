// Random key codes through the whole dialogue, run, browser, field editor and
// menu picker, over a small data directory. Printing and saving are left out:
// their keys would create files named by the fuzzer.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "app/program.h"
#include "tests/support/script_terminal.h"
#include "ui/keys.h"

namespace {

// Turns each pair of input bytes into one key code, queues the codes in a scripted terminal and
// lets the real program consume them from start-up through the search dialogue. The data directory
// is built on first use and shared by every later input in the process, so an input's outcome
// rests on its bytes and length. Nothing is compared: a run fails only by a crash, a sanitizer
// report or an exception other than the script running out.
const std::string& DataDirectory() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/townscope-fuzzkeys-XXXXXX";
        std::string d = mkdtemp(tmpl);
        // Two states with places; the others are missing.
        const unsigned char al[] = {2,   0,   0xB2, 0x07, 0x08, 0x07, 0xEC, 0x13, 0xB4, 0x14, 'G',
                                    'r', 'e', 'e',  'n',  'e',  0xFF, 'J',  'e',  'f',  'f',  0xFF,
                                    'B', 'i', 'r',  'm',  0xFF, 2,    33,   31,   15,   86,   48,
                                    35,  'S', 'p',  'r',  'i',  'n',  'g',  0xFF, 1,    32,   50,
                                    0,   87,  50,   0,    'S',  'p',  'r',  'i',  'n',  'g',  0xFF,
                                    2,   33,  40,   0,    86,   40,   0};
        // The table holds zero bytes, so its length must come from sizeof and not from a string
        // function.
        FILE* f = std::fopen((d + "/TWS.AL").c_str(), "wb");
        std::fwrite(al, 1, sizeof al, f);
        std::fclose(f);
        f = std::fopen((d + "/TWS.CO").c_str(), "wb");
        std::fwrite(al, 1, sizeof al, f);
        std::fclose(f);
        return d;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ts::test::ScriptTerminal term;
    // Every screen shown is read, as a terminal would read it.
    term.onWait = [](const ts::Screen& s) {
        // Screen rows count from 1. The text is thrown away, since only the act of reading each
        // row matters.
        for (int r = 1; r <= ts::ScreenRows; ++r) (void)ts::RowText(s, r);
    };
    // An odd last byte is ignored, so inputs of 4 and 5 bytes both give two keys.
    for (size_t i = 0; i + 1 < size; i += 2) {
        // The low byte comes first and the cast keeps the sign: FF FF gives -1, not 65535.
        int k = static_cast<int16_t>(data[i] | (data[i + 1] << 8));
        // Mostly the keys the program knows, sometimes anything at all.
        if ((data[i + 1] & 0xF0) != 0xF0) {
            // A raw code survives only when the second byte is F0 or above, so it lies from -4096
            // to -1. Otherwise the first byte picks from these 35 entries: 36 % 35 is 1, which is
            // KeyEsc. Adding or moving an entry changes what saved inputs do.
            static const int common[] = {ts::KeyEnter,
                                         ts::KeyEsc,
                                         ts::KeyDown,
                                         ts::KeyUp,
                                         ts::KeySpace,
                                         ts::KeyPgDn,
                                         ts::KeyPgUp,
                                         ts::KeyHome,
                                         ts::KeyEnd,
                                         ts::KeyBackspace,
                                         ts::KeyLeft,
                                         ts::KeyRight,
                                         ts::KeyIns,
                                         ts::KeyDel,
                                         '1',
                                         '2',
                                         '3',
                                         '4',
                                         '5',
                                         '9',
                                         '0',
                                         'a',
                                         's',
                                         'S',
                                         'N',
                                         'y',
                                         '-',
                                         ' ',
                                         'p',
                                         ts::KeyWheelUp,
                                         ts::KeyWheelDown,
                                         ts::ClickKey(7, 5),
                                         ts::ClickKey(8, 30),
                                         ts::KeyCtrlU,
                                         ts::KeyCtrlW};
            k = common[data[i] % (sizeof common / sizeof common[0])];
        }
        // This must follow the table choice so that it also catches raw codes equal to one of
        // these keys. Replacing the key instead of dropping it keeps one key for each byte pair.
        if (k == ts::KeyAltP || k == ts::KeyAltS || k == ts::KeyMetaP || k == ts::KeyMetaS ||
            k == 0)
            k = ts::KeyDown;
        term.keys.push_back(k);
    }
    // The program holds a pointer to term, which is declared earlier and therefore outlives it.
    ts::Program p;
    p.con.terminal = &term;
    p.run.DataDirectory = DataDirectory();
    p.out.PrinterSetting = "/dev/null";
    // The script can run out at any depth of the dialogue, and that counts as a normal end.
    try {
        ts::StartProgram(p, size % 3 == 0 ? "M" : "");
        ts::SearchDialogue(p);
    } catch (const ts::test::ScriptExhausted&) {
    }
    return 0;
}
