// The main loop: search type, name or centre and radius, states, then the run.
#include "app/program.h"
#include "common/text.h"
#include "search/search_type_info.h"
#include "names/soundex.h"
#include "ui/keys.h"
#include "ui/quit_prompt.h"

namespace ts {

namespace {

// The row 2 hints are written over one another, so their lengths matter. This one fills columns 7
// to 28, and SearchTypeHint at column 9 also ends at 28, giving "- for Search Type Menu".
// SearchListHint at column 13 then replaces just "Search Type", and CityInputHint there is padded
// to 16 characters to wipe the rest up to column 28.
const char* const ExitHint = "- to Exit program     ";
const char* const SearchTypeHint = "for Search Type Menu";
const char* const SearchListHint = "Search List";
const char* const CityInputHint = "City Input      ";
const char* const NothingEntered =
    "                    No information entered!  <press any key>                    ";
const char* const NoStateWarning =
    " You must select at least one state to begin searching!  (Any key to continue)  ";
// The trailing blank makes this 42 characters, as long as LongitudeFormat, so either line covers
// the other completely and the 42 blanks of LongitudeEntryStep wipe both.
const char* const LatitudeFormat = "ddmmss format (Degrees, Minutes, Seconds) ";
const char* const LongitudeFormat = "dddmmss format (Degrees, Minutes, Seconds)";
const char* const RadiusPrompt = "Enter radius of search (miles):";
const char* const CentreOpening = "Find all Cities within X miles of a given ";

const char* const BadCoordinateMessage =
    "     Bad Coordinate input!  Check format and number range!  <press any key>     ";

constexpr int NameWidth = 45;

// Where the dialogue draws: the hints of rows 2 and 3, the entry lines, and
// the menus in their boxes. Rows and columns counted from 1.
struct Place {
    int row, col;
};
constexpr Place EscKeyAt{2, 3}, ExitHintAt{2, 7}, SearchTypeHintAt{2, 9}, SearchListHintAt{2, 13};
constexpr Place PromptAt{10, 30}, FieldAt{11, 30}, FormatLineAt{12, 30}, RadiusPromptAt{13, 30},
    RadiusFieldAt{14, 30};
constexpr Place SpaceBarKeyAt{3, 38}, ToggleHintAt{3, 50}, StateEnterKeyAt{2, 41},
    StateEnterHintAt{2, 50};

// A menu: its box (left column, inner width, item rows), the caption on the
// box's top row, and the list (left column, width, the lowest row of the bar).
struct MenuPlace {
    int boxLeft, boxWidth, boxRows;
    Place caption;
    int listLeft, listWidth, lastRow;
};
// The boxes stand side by side: left column 2, 23 inner columns and a border end at 26, the group
// box runs from 27 to 47, and the state box starts at 48. The clearing calls below rely on these
// columns, so a moved or widened box needs them changed too.
constexpr MenuPlace TypeMenuAt{2, 23, 7, {5, 7}, 3, 22, 15};
constexpr MenuPlace GroupMenuAt{27, 19, 6, {5, 30}, 28, 18, 13};
constexpr MenuPlace BasisMenuAt{27, 18, 1, {5, 30}, 28, 17, 9};
constexpr MenuPlace StateMenuAt{48, 17, 17, {5, 51}, 49, 16, 23};

void Show(Console& con, const std::string& text, Place at, ColourRole role) {
    Print(con, text, at.row, at.col, role);
}


// Each step function returns the step to go to next, so the order of the dialogue lies in those
// return values. Run and Quit have no function: SearchDialogue acts on them itself.
enum class Step {
    TypeMenu,
    TypeMenuNoRedraw,
    NameEntry,
    GroupMenu,
    BasisMenu,
    CityEntry,
    LatitudeEntry,
    LongitudeEntry,
    RadiusEntry,
    StateList,
    Run,
    Quit,
};

// The top row must come to 80 columns: two corners, two rules of 28 and a title of 22 with its
// blanks. A title of another length needs different rules.
void MainFrame(Console& con) {
    ClearRegion(con.screen, 0, 0, con.Colour(HeaderText), 1, 80, 1, 4);
    const std::string rule28(28, '\xCD');
    Print(con, "\xC9" + rule28 + "  Townscope Explorer  " + rule28 + "\xBB", 1, 1, HeaderText);
    for (int row = 2; row <= 3; ++row) {
        Print(con, "\xBA", row, 1, HeaderText);
        Print(con, "\xBA", row, 80, HeaderText);
    }
    Print(con, "\xC8" + std::string(78, '\xCD') + "\xBC", 4, 1, HeaderText);
}

// Starts at column 27 so that the Search Type menu to the left stays on the screen, and reaches
// down to row 13 to take in the group menu as well as the basis menu.
void ClearMenuArea(Console& con) {
    ClearRegion(con.screen, 0, 0, con.Colour(WorkArea), 27, 75, 5, 13);
}
// Starts at row 10, below the basis menu's last bar row of 9, so that menu remains visible while
// the prompts and fields under it go.
void ClearEntryArea(Console& con) {
    ClearRegion(con.screen, 0, 0, con.Colour(WorkArea), 27, 75, 10, 15);
}

// One typed name or coordinate: the prompt, the 45-character field, and the
// message for an empty entry.
void EntryPrompt(Program& p) {
    Console& con = p.con;
    DialogueState& d = p.dlg;
    con.EscPressed = false;
    d.Retry = false;
    // The qualifier carries its own closing bracket: "North Latitude)" gives "Enter Coordinate
    // (North Latitude): ". A qualifier without one would leave the prompt open.
    const std::string prompt = d.CoordinatePromptMode
                                   ? "Enter Coordinate (" + d.EntryQualifier + ": "
                                   : "Enter " + d.EntryNoun + " name (" + d.EntryQualifier + ":";
    Show(con, prompt, PromptAt, WorkArea);
    std::string field = PadTo(d.SearchText, NameWidth);
    con.LastKey = FieldEditor(con, field, FieldAt.row, FieldAt.col, con.Colour(InputField));
    // Esc drops what was typed: SearchText keeps its value from before the edit, and Retry stays
    // false, so AskEntry ends too. Callers must test EscPressed before they use the text.
    if (con.LastKey == KeyEsc) {
        con.EscPressed = true;
        return;
    }
    d.SearchText = TrimBlanks(field);
    // SearchText keeps the letters as typed for the screen and the report, while the search itself
    // works with the upper-case key.
    if (!d.SearchText.empty()) {
        d.Query.SearchKey = UpperAz(d.SearchText);
        return;
    }
    Print(con, NothingEntered, 25, 1, WarningLine);
    Chirp(con);
    WaitKey(con);
    d.Retry = true;
}

// The help line is drawn after each pass because the message for an empty entry has taken its
// place on row 25. helpIndex is the search type for a name, but the search basis, 1 or 2, around a
// centre.
void AskEntry(Program& p, int helpIndex) {
    do {
        EntryPrompt(p);
        HelpLine(p.con, p.tab, helpIndex);
    } while (p.dlg.Retry);
}

// A latitude (6) or longitude (7): its format line, the entry, and the check,
// until the entry is valid or left with Esc. A rejected text is offered again.
void AskCoordinate(Program& p, const char* formatLine, int fullLength) {
    for (;;) {
        Show(p.con, formatLine, FormatLineAt, WorkArea);
        AskEntry(p, p.dlg.SearchBasis);
        if (p.con.EscPressed)
            return;
        // Entry 2 is the help text of the coordinate search, put there by BasisMenuStep, which has
        // to run before this. On rejection SearchText is left alone, and EntryPrompt fills the
        // next field from it.
        if (ValidateCoordinate(p.con, p.dlg.SearchText, fullLength, p.tab.TypeDescriptions[2]) ==
            CoordinateVerdict::Accepted)
            return;
    }
}

// Has to run again whenever a type is chosen, since the city and coordinate steps replace the
// qualifier with their own.
void SetNounAndQualifier(DialogueState& d) {
    const SearchTypeInfo& t = InfoOf(d.Query.SearchType);
    d.EntryNoun = t.EntryNoun;
    d.EntryQualifier = t.EntryQualifier;
}

// Tests for non-zero and not for 1, because a search around a chosen place sets the flags to -1.
// Entries count from 1.
int TickedStates(const Tables& tab) {
    int n = 0;
    for (int i = 1; i <= tab.StateListCount; ++i)
        if (tab.SearchFlags[i])
            ++n;
    return n;
}

// The help lines of the two sounds-like searches name the sound code when it
// is not the program's own: "Find NARA Soundex match(es) ...", and for
// Daitch-Mokotoff, whose codes do not keep the first letter, "... (any
// first letter)". Each stays within the 78 columns the help line shows.
void NameTheScheme(Tables& tab, SoundexScheme scheme) {
    // Changes the descriptions in place, so they must be freshly loaded: a second call on the same
    // texts would give "Find NARA NARA Soundex".
    if (scheme == SoundexScheme::Classic)
        return;
    const std::string name = scheme == SoundexScheme::Nara ? "NARA " : "Daitch-Mokotoff ";
    for (const SearchTypeInfo& t : SearchTypes) {
        if (t.Rule != NameRule::SoundsLike)
            continue;
        std::string& s = tab.TypeDescriptions[t.Type];
        // Position 5 is just past "Find ", so a description that opens differently is left without
        // the name.
        if (s.rfind("Find ", 0) == 0)
            s.insert(5, name);
        const std::string firstLetter = " (first letter must match)";
        const size_t at = s.find(firstLetter);
        if (scheme == SoundexScheme::DaitchMokotoff && at != std::string::npos)
            s.replace(at, firstLetter.size(), " (any first letter)");
    }
}

// The Search Type menu drawn afresh.
Step TypeMenuStep(Program& p) {
    Console& con = p.con;
    Tables& tab = p.tab;
    DialogueState& d = p.dlg;
    // The reload undoes earlier edits: BasisMenuStep overwrites entries 1 and 2, and NameTheScheme
    // inserts into others. It must therefore come before NameTheScheme.
    LoadTypeDescriptions(tab);
    NameTheScheme(tab, d.Query.Scheme);
    const MenuPlace& at = TypeMenuAt;
    DrawBox(con, at.boxLeft, at.boxWidth, at.boxRows);
    Show(con, " Search Type ", at.caption, MenuBox);
    ListPainter(con, tab.SearchTypeName, at.listLeft, at.listWidth, 8, 1, d.Query.SearchType, 8);
    return Step::TypeMenuNoRedraw;
}

// The Search Type menu run: Enter chooses the type, Esc asks to quit.
Step TypeMenuNoRedrawStep(Program& p) {
    Console& con = p.con;
    Tables& tab = p.tab;
    DialogueState& d = p.dlg;
    const MenuPlace& at = TypeMenuAt;
    MenuPicker(con, tab, p.menu,
               {8, d.Query.SearchType, at.lastRow, at.listLeft, at.listWidth}, tab.SearchTypeName,
               d.Query.SearchType);
    if (con.LastKey == KeyEsc) {
        // When the user stays, the menu is still drawn, so only the hint is put back and the
        // picker runs again with the same type selected.
        if (QuitPrompt(con, p.StartCursor))
            return Step::Quit;
        Show(con, ExitHint, ExitHintAt, HeaderText);
        return Step::TypeMenuNoRedraw;
    }
    // A finished longitude entry leaves this mode on. Without the reset, a name search after a
    // coordinate search would be prompted with "Enter Coordinate".
    d.CoordinatePromptMode = false;
    SetNounAndQualifier(d);
    Show(con, SearchTypeHint, SearchTypeHintAt, HeaderText);
    if (d.Query.SearchType == CitiesNear) {
        d.SearchBasis = 1;
        d.GroupIndex = 1;
        return Step::BasisMenu;
    } else {
        return Step::NameEntry;
    }
}

// The name of a search other than around a centre.
Step NameEntryStep(Program& p) {
    Console& con = p.con;
    DialogueState& d = p.dlg;
    // SearchText may hold a coordinate from an earlier pass, so the field is filled from
    // SavedName, the last name accepted by this step or by CityEntryStep.
    d.SearchText = d.SavedName;
    AskEntry(p, d.Query.SearchType);
    ClearMenuArea(con);
    if (con.EscPressed) {
        Show(con, ExitHint, ExitHintAt, HeaderText);
        return Step::TypeMenu;
    }
    d.SavedName = d.SearchText;
    // A new name starts the group menu at its first line. Esc from the State List returns to that
    // menu without passing here, so the group chosen before is still selected then.
    d.GroupIndex = 1;
    d.SearchBasis = 1;
    return Step::GroupMenu;
}

// The state-group menu; Enter goes on to the State List.
Step GroupMenuStep(Program& p) {
    Console& con = p.con;
    Tables& tab = p.tab;
    DialogueState& d = p.dlg;
    const MenuPlace& at = GroupMenuAt;
    DrawBox(con, at.boxLeft, at.boxWidth, at.boxRows);
    Show(con, " Search List ", at.caption, MenuBox);
    ListPainter(con, tab.StateGroupName, at.listLeft, at.listWidth, 7, 1, d.GroupIndex, 7);
    MenuPicker(con, tab, p.menu, {7, d.GroupIndex, at.lastRow, at.listLeft, at.listWidth},
               tab.StateGroupName, d.GroupIndex);
    if (con.LastKey == KeyEsc) {
        ClearMenuArea(con);
        Show(con, ExitHint, ExitHintAt, HeaderText);
        return Step::TypeMenu;
    }
    SelectedLine(con, tab, p.menu);
    return Step::StateList;
}

// Around a city or around coordinates.
Step BasisMenuStep(Program& p) {
    Console& con = p.con;
    Tables& tab = p.tab;
    DialogueState& d = p.dlg;
    // Borrows the slots of search types 1 and 2, because the steps after this menu look up their
    // help by search basis. TypeMenuStep loads the proper texts again.
    tab.TypeDescriptions[1] = std::string(CentreOpening) + "City";
    tab.TypeDescriptions[2] = std::string(CentreOpening) + "set of Cooordinates";
    const MenuPlace& at = BasisMenuAt;
    DrawBox(con, at.boxLeft, at.boxWidth, at.boxRows);
    Show(con, " Search List ", at.caption, MenuBox);
    ListPainter(con, tab.SearchBasisName, at.listLeft, at.listWidth, 2, 1, d.SearchBasis, 2);
    MenuPicker(con, tab, p.menu, {2, d.SearchBasis, at.lastRow, at.listLeft, at.listWidth},
               tab.SearchBasisName, d.SearchBasis);
    if (con.LastKey == KeyEsc) {
        ClearMenuArea(con);
        Show(con, ExitHint, ExitHintAt, HeaderText);
        return Step::TypeMenu;
    }
    return d.SearchBasis == 1 ? Step::CityEntry : Step::LatitudeEntry;
}

// The centre place by name.
Step CityEntryStep(Program& p) {
    Console& con = p.con;
    DialogueState& d = p.dlg;
    d.EntryQualifier = "exact)";
    d.SearchText = d.SavedName;
    Show(con, SearchListHint, SearchListHintAt, HeaderText);
    AskEntry(p, d.SearchBasis);
    if (con.EscPressed) {
        Show(con, SearchTypeHint, SearchTypeHintAt, HeaderText);
        ClearEntryArea(con);
        return Step::BasisMenu;
    }
    d.SavedName = d.SearchText;
    // No state is ticked beforehand around a city: the user ticks those in which to look for the
    // centre. RadiusEntryStep turns this mask into ticks.
    p.menu.GroupMask = std::string(StateTableSize, '0');
    return Step::RadiusEntry;
}

// The centre latitude, checked and normalised.
Step LatitudeEntryStep(Program& p) {
    Console& con = p.con;
    DialogueState& d = p.dlg;
    d.EntryQualifier = "North Latitude)";
    d.CoordinatePromptMode = true;
    d.SearchText = d.LatitudeText;
    AskCoordinate(p, LatitudeFormat, 6);
    if (con.EscPressed) {
        ClearEntryArea(con);
        d.CoordinatePromptMode = false;
        return Step::BasisMenu;
    }
    // Stored in normalised form, so that Esc from the longitude offers the latitude back in that
    // form.
    d.LatitudeText = NormaliseCoordinate(d.SearchText, 6);
    d.SearchText = d.LatitudeText;
    return Step::LongitudeEntry;
}

// The centre longitude, checked and normalised.
Step LongitudeEntryStep(Program& p) {
    Console& con = p.con;
    DialogueState& d = p.dlg;
    d.EntryQualifier = "West Longitude)";
    d.SearchText = d.LongitudeText;
    AskCoordinate(p, LongitudeFormat, 7);
    // CoordinatePromptMode stays on here, as the latitude step needs it too; that step switches it
    // off when it is left with Esc.
    if (con.EscPressed) {
        return Step::LatitudeEntry;
    }
    d.LongitudeText = NormaliseCoordinate(d.SearchText, 7);
    d.SearchText = d.LongitudeText;
    Show(con, std::string(42, ' '), FormatLineAt, WorkArea);
    // Around coordinates the State List is skipped, so the mask marks each state for the search.
    p.menu.GroupMask = std::string(StateTableSize, '1');
    return Step::RadiusEntry;
}

// The radius, 2 to 99 miles; the caption and, around coordinates, the centre.
Step RadiusEntryStep(Program& p) {
    Console& con = p.con;
    Tables& tab = p.tab;
    DialogueState& d = p.dlg;
    if (d.SearchBasis == 1)
        Show(con, CityInputHint, SearchListHintAt, HeaderText);
    Show(con, RadiusPrompt, RadiusPromptAt, WorkArea);
    int n = 0;
    bool escaped = false;
    for (;;) {
        // The field starts blank on each pass. An entry outside 2 to 99, such as "1", is dropped
        // without a message and asked for again.
        std::string field = TwoBlanks;
        con.LastKey =
            FieldEditor(con, field, RadiusFieldAt.row, RadiusFieldAt.col, con.Colour(InputField));
        if (con.LastKey == KeyEsc) {
            escaped = true;
            break;
        }
        const int64_t v = LenientNumber(field);
        if (v >= 2 && v <= 99) {
            n = static_cast<int>(v);
            break;
        }
    }
    if (escaped) {
        // Only rows 13 to 15 go, so the name or coordinate prompt on rows 10 and 11 stays for the
        // step that is returned to.
        ClearRegion(con.screen, 0, 0, con.Colour(WorkArea), 30, 75, 13, 15);
        Show(con, SearchTypeHint, SearchTypeHintAt, HeaderText);
        con.EscPressed = false;
        return d.SearchBasis == 1 ? Step::CityEntry : Step::LatitudeEntry;
    }
    d.SearchRadius = n;
    ClearEntryArea(con);
    // The order matters: the mask sets the ticks, and the ticks set the SearchFlags that the run
    // reads. Around coordinates no later step sets those flags before the run.
    MaskToTicks(tab, p.menu);
    TicksToFlags(tab);
    // Coordinates already fix the centre, so the query can be aimed and run at once. A named city
    // has no position until the run has found it, so its caption is provisional and the State List
    // comes first.
    if (d.SearchBasis == 2) {
        AimAtCoordinates(d.Query, d.LatitudeText, d.LongitudeText, n);
        d.CoordinateText = d.Query.CoordinateText;
        d.ProximityCaption = CaptionAroundCoordinates(d.Query.CoordinateText, n);
        return Step::Run;
    }
    d.ProximityCaption = CaptionBeforeCentre(d.SearchText, n);
    return Step::StateList;
}

// The State List: Enter (or Space around a place) with a state ticked starts the run.
Step StateListStep(Program& p) {
    Console& con = p.con;
    Tables& tab = p.tab;
    DialogueState& d = p.dlg;
    Show(con, SearchListHint, SearchListHintAt, HeaderText);
    Show(con, "   SpaceBar ", SpaceBarKeyAt, HeaderKey);
    Show(con, "- to Toggle State ON/OFF", ToggleHintAt, HeaderText);
    Show(con, EnterSymbol, StateEnterKeyAt, HeaderKey);
    Show(con, "- search checkmarked state(s)", StateEnterHintAt, HeaderText);
    const MenuPlace& at = StateMenuAt;
    DrawBox(con, at.boxLeft, at.boxWidth, at.boxRows);
    Show(con, " State List ", at.caption, MenuBox);
    for (;;) {
        // Receives the picked line but decides nothing: the ticks choose the states, so Enter on
        // an unticked state does not add it.
        int sel = 1;
        ListPainter(con, tab.StateDisplayName, at.listLeft, at.listWidth, 18, 1, 1,
                    tab.StateListCount);
        SelectedLine(con, tab, p.menu);
        MenuPicker(con, tab, p.menu,
                   {tab.StateListCount, 1, at.lastRow, at.listLeft, at.listWidth,
                    d.Query.SearchType == CitiesNear},
                   tab.StateDisplayName, sel);
        if (con.LastKey == KeyEsc)
            break;
        // With no state ticked the warning is shown and the list is painted again from its first
        // line; the loop ends only with a tick or Esc.
        if (TickedStates(tab) > 0)
            break;
        Print(con, NoStateWarning, 25, 1, WarningLine);
        Chirp(con);
        WaitKey(con);
    }
    if (con.LastKey == KeyEsc) {
        // Clears from column 48, leaving the menus to the left as they were. The next call wipes
        // the SpaceBar and Enter hints from rows 2 and 3, which is why ArrowHint has to be drawn
        // again.
        ClearRegion(con.screen, 0, 0, con.Colour(WorkArea), 48, 75, 5, 24);
        ClearRegion(con.screen, 0, 0, con.Colour(HeaderText), 40, 78, 2, 3);
        Show(con, SearchTypeHint, SearchTypeHintAt, HeaderText);
        ArrowHint(con);
        return d.Query.SearchType == CitiesNear ? Step::BasisMenu : Step::GroupMenu;
    }
    return Step::Run;
}

}  // namespace

CoordinateVerdict ValidateCoordinate(Console& con, std::string_view text, int fullLength,
                                     const std::string& helpLine) {
    if (CoordinateAccepted(text, fullLength))
        return CoordinateVerdict::Accepted;
    Print(con, BadCoordinateMessage, 25, 1, WarningLine);
    Chirp(con);
    WaitKey(con);
    // Padded to 80 columns so that nothing of the longer warning remains beside the help text.
    Print(con, PadTo("  " + helpLine, 80), 25, 1, StatusLine);
    return CoordinateVerdict::Rejected;
}

void SearchDialogue(Program& p) {
    Console& con = p.con;
    DialogueState& d = p.dlg;
    for (;;) {
        // The results of the last run fill the screen, so the frame and hints are built anew.
        // Names, coordinates and menu choices in the dialogue state survive; the search type alone
        // is reset here.
        ClearScreen(con.screen);
        MainFrame(con);
        Show(con, "Esc ", EscKeyAt, HeaderKey);
        Show(con, ExitHint, ExitHintAt, HeaderText);
        ArrowHint(con);
        d.Query.SearchType = CityExact;
        Step step = Step::TypeMenu;
        while (step != Step::Run) {
            switch (step) {
                case Step::TypeMenu: step = TypeMenuStep(p); break;
                case Step::TypeMenuNoRedraw: step = TypeMenuNoRedrawStep(p); break;
                case Step::NameEntry: step = NameEntryStep(p); break;
                case Step::GroupMenu: step = GroupMenuStep(p); break;
                case Step::BasisMenu: step = BasisMenuStep(p); break;
                case Step::CityEntry: step = CityEntryStep(p); break;
                case Step::LatitudeEntry: step = LatitudeEntryStep(p); break;
                case Step::LongitudeEntry: step = LongitudeEntryStep(p); break;
                case Step::RadiusEntry: step = RadiusEntryStep(p); break;
                case Step::StateList: step = StateListStep(p); break;
                // These two are never dispatched: Run ends the while loop, and Quit is caught
                // after the switch, where a return can leave both loops.
                case Step::Run:
                case Step::Quit: break;
            }
            if (step == Step::Quit)
                return;
        }
        // False means the user quit from the results browser; otherwise the dialogue begins again
        // at the Search Type menu.
        if (!SearchRun(p))
            return;
    }
}

}  // namespace ts
