/*
 * Keeps one table of the tws-find commands and checks a command line against it. CheckCommandWords
 * finds the row, counts the words by its Arguments text, refuses tree options that do not fit,
 * then calls the row's own check if there is one. The run functions depend on that order, since
 * they read opt.words without testing its size. The usage text, the man page's synopsis and the
 * suggestions for a mistyped command are built from the same rows, so a change to a row reaches
 * them all.
 */
#include "finder/finder_commands.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "common/command_line.h"
#include "common/text.h"
#include "common/text_guard.h"
#include "finder/atlas.h"
#include "finder/finder_options.h"
#include "finder/finder_searches.h"
#include "finder/nearest.h"
#include "names/name_fold.h"
#include "names/near_miss_rule.h"
#include "names/phonetic.h"
#include "search/search_type_info.h"
#include "trees/resolve.h"

namespace ts {

namespace {

// nearest LATITUDE LONGITUDE [COUNT]: the options it cannot honour refused.
void CheckNearestWords(const FinderOptions& opt) {
    // Nothing is kept from this reading: RunNearest is later given the words themselves, not the
    // numbers.
    ReadNearestWords(opt.words);
    // These options need a test here because CheckGivenOptions holds only the tree options against
    // a row's list. A pick of 0 means none was given.
    if (opt.report || !opt.sort.empty() || opt.pick != 0 || opt.fuzzy)
        Fail("nearest takes no --report, --sort, --pick or --fuzzy: it lists the places "
             "nearest first");
}

int RunNearestCommand(FinderOptions& opt) {
    // choice points at this array and at opt.classes, so both must live until RunNearest returns;
    // that is why it is called from this same scope.
    bool chosen[StateTableSize + 1] = {};
    ChooseStates(opt.states, opt.dir, chosen);
    NearestChoice choice;
    choice.states = chosen;
    // An empty filter means every place, so the pointer is set only when there are classes to
    // keep.
    if (!opt.classes.classes.empty())
        choice.classes = &opt.classes;
    return RunNearest(opt.words, opt.dir, opt.format, opt.limit, choice,
                      {opt.cp437, opt.toTerminal});
}

// The sound codes resolve and atlas compare a tree's places by: the
// program's own and the National Archives' unless --soundex chooses one.
SoundsLikeCodes SoundsOfTree(const FinderOptions& opt) {
    // Asked first, because opt.scheme alone cannot tell a chosen scheme from none: without
    // --soundex the tree is compared by two codes, with it by one.
    if (!opt.schemeGiven)
        return SoundsLikeCodes::ClassicAndNara;
    if (opt.scheme == SoundexScheme::Nara)
        return SoundsLikeCodes::Nara;
    if (opt.scheme == SoundexScheme::DaitchMokotoff)
        return SoundsLikeCodes::DaitchMokotoff;
    return SoundsLikeCodes::Classic;
}

// resolve FILE with the options that apply to it.
int RunResolveCommand(FinderOptions& opt) {
    ResolveOptions r;
    // text becomes csv here and kml in RunAtlasCommand, so --format text given outright has the
    // same effect.
    r.format = opt.format == "text" ? "csv" : opt.format;
    if (r.format == "geojson")
        Fail("resolve writes csv, json, ndjson, webtrees, kml, gpx or svg");
    r.gedcomOut = opt.gedcomOut;
    r.accept = opt.accept;
    r.review = opt.review;
    r.choices = opt.choices;
    r.jobs = Jobs(opt);
    r.sounds = SoundsOfTree(opt);
    // words[1] exists because the row's Arguments is the one word FILE, which CheckCommandWords
    // has required by then.
    return RunResolve(opt.words[1], opt.dir, r);
}

// atlas FILE: the tree's events on the map, at the positions resolve writes.
int RunAtlasCommand(FinderOptions& opt) {
    AtlasOptions a;
    // Other formats pass through unchanged; RunAtlas refuses those it does not write.
    a.format = opt.format == "text" ? "kml" : opt.format;
    a.choice.accept = opt.accept;
    a.choice.includeLiving = opt.includeLiving;
    a.choice.familyLines = opt.familyLines;
    a.choices = opt.choices;
    a.jobs = Jobs(opt);
    a.sounds = SoundsOfTree(opt);
    return RunAtlas(opt.words[1], opt.dir, a);
}

// code NAME...: each name's code under the chosen scheme, of the name folded
// as the searches fold it (" (historical)" dropped): NAME, a tab, the code
// (Daitch-Mokotoff's codes joined by |).
int RunCodeCommand(FinderOptions& opt) {
    std::string out;
    // Word 0 is the command itself. The lines are gathered and written in one go at the end.
    for (size_t i = 1; i < opt.words.size(); ++i) {
        std::vector<std::string> codes;
        for (const std::string& spelling : Spellings(opt, opt.words[i])) {
            std::string folded = FoldName(NameArgument(opt, spelling));
            DropHistorical(folded);
            for (std::string& c : SoundCodes(opt.scheme, folded)) codes.push_back(std::move(c));
        }
        // Several spellings of a name can give the same code. Sorting brings equal codes together
        // for unique to drop: R163, R150, R163 comes out as R150|R163.
        std::sort(codes.begin(), codes.end());
        codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
        std::string joined;
        for (const std::string& c : codes) joined += (joined.empty() ? "" : "|") + c;
        out += GuardedText(opt.words[i]) + "\t" + joined + "\n";
    }
    // errno is read at once, before another call can change it.
    if (!WriteOut(out))
        return OutputFailure(errno);
    return FinishOutput(0);
}

}  // namespace

// A new command is one row here (its check and run beside it or in a file
// of its own), its words in man/tws-find.1's SYNOPSIS and in TWS_FIND_TYPES
// of completions/words.cmake: the tests of the table say where either
// differs.
const std::vector<FinderCommand> FinderCommands = {
    {TypePlaceholder, "NAME", "one NAME (quote a name with blanks)",
     {"data", "states", "format", "sort", "limit", "class", "soundex", "fuzzy", "report", "cp437",
      "jobs"},
     true, CheckNamedWords, RunNamedCommand},
    {"near", "LATITUDE LONGITUDE RADIUS", "LATITUDE LONGITUDE RADIUS",
     {"data", "states", "format", "sort", "limit", "class", "report", "cp437", "jobs"}, true,
     CheckNearWords, RunNearCommand},
    {"near-place", "NAME RADIUS", "NAME RADIUS",
     {"data", "states", "pick", "format", "sort", "limit", "class", "report", "cp437", "jobs"},
     true, CheckNearPlaceWords, RunNearPlaceCommand},
    {"nearest", "LATITUDE LONGITUDE [COUNT]", "LATITUDE LONGITUDE and at most a COUNT",
     {"data", "states", "class", "limit", "format", "cp437"}, true, CheckNearestWords,
     RunNearestCommand},
    {"resolve", "FILE", "one FILE (a GEDCOM file or a list of places; - for standard input)",
     {"data", "format", "gedcom-out", "accept", "review", "choices", "soundex", "jobs"}, true,
     nullptr,
     RunResolveCommand},
    {"atlas", "FILE", "one FILE (a GEDCOM file; - for standard input)",
     {"data", "format", "living", "family-lines", "accept", "choices", "soundex", "jobs"}, true,
     nullptr, RunAtlasCommand},
    {"code", "NAME...", "one NAME or more", {"soundex", "cp437"}, false, nullptr, RunCodeCommand},
};

namespace {

// Splits Arguments at its blanks, so the text shown in the usage line is also what sets how many
// words are allowed. LATITUDE LONGITUDE [COUNT] gives three words.
std::vector<std::string> ArgumentWords(const FinderCommand& c) {
    std::vector<std::string> out;
    std::string word;
    for (const char* p = c.Arguments;; ++p) {
        // The closing zero is treated as a blank, so the last word is stored before the loop ends.
        if (*p == ' ' || *p == '\0') {
            if (!word.empty())
                out.push_back(word);
            word.clear();
            if (*p == '\0')
                break;
        } else {
            word += *p;
        }
    }
    return out;
}

bool Optional(const std::string& w) {
    return !w.empty() && w.front() == '[';
}

bool Repeated(const std::string& w) {
    // Longer than the three dots themselves, so that a name is left when ManSynopsis cuts them
    // off.
    return w.size() > 3 && w.compare(w.size() - 3, 3, "...") == 0;
}

const OptionRow& OptionNamed(const char* longName) {
    // Compared as strings, since comparing the two pointers would ask whether they are the same
    // address.
    for (const OptionRow& o : finder_options::OptionTable)
        if (std::string(o.longName) == longName)
            return o;
    // Every row names options of the table: the tests hold them to it.
    return finder_options::OptionTable.front();
}

// "[-d DIR]", "[--report]": as --help shows an option in a usage line.
std::string UsageOf(const OptionRow& o) {
    // The short form is shown where there is one; ManSynopsis makes the same choice for its flags.
    std::string s = o.shortName ? std::string("-") + o.shortName : std::string("--") + o.longName;
    if (o.takesValue)
        s += std::string(" ") + o.argument;
    return "[" + s + "]";
}

std::string Roff(std::string_view text) {
    std::string out;
    // A plain hyphen may be set by roff as a typographic one; the escaped form stays a minus that
    // can be copied and searched for. near-place becomes near\-place.
    for (char c : text) out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out;
}

// The words one row shows after "tws-find".
std::vector<std::string> UsageWords(const FinderCommand& c) {
    std::vector<std::string> words;
    for (const char* name : c.Options) words.push_back(UsageOf(OptionNamed(name)));
    // The command and its words kept on one line.
    words.push_back(std::string(c.Word) + " " + c.Arguments);
    // The last element holds blanks of its own. CommandUsage breaks lines between elements only,
    // which is what keeps the command with its arguments.
    return words;
}

}  // namespace

const FinderCommand* FindCommand(const std::string& word) {
    // The placeholder is a name for the help text, so typing it literally does not count as
    // finding a command.
    for (const FinderCommand& c : FinderCommands)
        if (word == c.Word && word != TypePlaceholder)
            return &c;
    // All search types share one row, taken by position: the placeholder's row must stay first in
    // the table.
    if (SearchTypeOfCommand(word) != 0)
        return &FinderCommands.front();
    return nullptr;
}

// Counts the words without brackets: nearest needs 2 and takes at most 3, while code, with
// NAME..., needs 1 and has no upper limit.
size_t LeastWords(const FinderCommand& c) {
    size_t n = 0;
    for (const std::string& w : ArgumentWords(c)) n += Optional(w) ? 0 : 1;
    return n;
}

size_t MostWords(const FinderCommand& c) {
    const std::vector<std::string> words = ArgumentWords(c);
    for (const std::string& w : words)
        if (Repeated(w))
            return SIZE_MAX;
    return words.size();
}

std::vector<std::string> CommandWords() {
    std::vector<std::string> out;
    for (const FinderCommand& c : FinderCommands) {
        if (std::string(c.Word) != TypePlaceholder) {
            out.emplace_back(c.Word);
            continue;
        }
        // The placeholder's row is replaced by the command of each search type that has one. The
        // order matters, as CommandsNear keeps it among equally close words.
        for (const SearchTypeInfo& t : SearchTypes)
            if (!t.FinderCommand.empty())
                out.emplace_back(t.FinderCommand);
    }
    return out;
}

std::vector<std::string> CommandsNear(const std::string& word) {
    // Only the typed word is lowered, so the commands themselves have to be in lower case to come
    // out as near.
    const std::string typed = LowerAz(word);
    const int allowance = NearMissAllowance(typed);
    std::vector<std::pair<int, std::string>> near;
    for (const std::string& w : CommandWords()) {
        const int d = EditDistance(typed, w, allowance);
        if (d <= allowance)
            near.emplace_back(d, w);
    }
    // Nearest first; the stable sort leaves words at the same distance in the order of the table.
    std::stable_sort(near.begin(), near.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (auto& n : near) out.push_back(std::move(n.second));
    return out;
}

std::string CommandUsage() {
    constexpr size_t Width = 80;
    const std::string indent(16, ' ');
    std::string out;
    for (const FinderCommand& c : FinderCommands) {
        std::string line = out.empty() ? "usage: tws-find" : "       tws-find";
        for (const std::string& w : UsageWords(c)) {
            // The 1 is for the blank before the word, and a line stays below 80 characters: at 70,
            // a word of 8 still fits (79), one of 9 goes to the next line.
            if (line.size() + 1 + w.size() >= Width) {
                out += line + "\n";
                // One blank short of the indent, because the next line of code adds one before
                // each word. Words then begin after 16 characters, the same as behind the 15 of
                // usage: tws-find and its blank.
                line = indent.substr(0, indent.size() - 1);
            }
            line += " " + w;
        }
        out += line + "\n";
    }
    return out + "       tws-find --help | --version\n";
}

// The usage lines again as man page source, with the same options in the same order. Flags and
// command words are bold, and whatever the user replaces is italic and in lower case.
std::string ManSynopsis() {
    std::string out;
    for (const FinderCommand& c : FinderCommands) {
        out += ".B tws\\-find\n";
        for (const char* name : c.Options) {
            const OptionRow& o = OptionNamed(name);
            const std::string flag =
                o.shortName ? std::string("-") + o.shortName : std::string("--") + o.longName;
            out += o.takesValue ? ".RB [ " + Roff(flag) + "\n.IR " + LowerAz(o.argument) + " ]\n"
                                : ".RB [ " + Roff(flag) + " ]\n";
        }
        // type is italic, not bold, since the user puts a search type in its place.
        out += std::string(c.Word) == TypePlaceholder ? ".I type\n"
                                                      : ".B " + Roff(c.Word) + "\n";
        for (const std::string& a : ArgumentWords(c)) {
            // The marks are cut off before the name is set: [COUNT] loses its first and last
            // character and becomes count, NAME... loses three and becomes name.
            if (Optional(a))
                out += ".RI [ " + LowerAz(a.substr(1, a.size() - 2)) + " ]\n";
            else if (Repeated(a))
                out += ".IR " + LowerAz(a.substr(0, a.size() - 3)) + " ...\n";
            else
                out += ".I " + LowerAz(a) + "\n";
        }
        out += ".br\n";
    }
    return out + ".B tws\\-find\n.BR \\-\\-help \" | \" \\-\\-version\n";
}

namespace {

// Tells whether an option was named at all, which its value cannot: an empty file name looks the
// same as none.
bool Given(const FinderOptions& opt, const char* longName) {
    return std::find(opt.given.begin(), opt.given.end(), longName) != opt.given.end();
}

// The options of a tree's commands: given to a command whose row lacks one,
// it would change nothing (the other options' words are checked for every
// command, and a row's own check says what it cannot honour).
constexpr const char* TreeOptions[] = {"gedcom-out", "accept", "review", "choices", "living",
                                       "family-lines"};

// No tree option given to a command that would not honour it, and none
// contradicting another: a usage error, never passed over.
void CheckGivenOptions(const FinderCommand& c, const FinderOptions& opt) {
    const std::string& word = opt.words[0];
    for (const char* name : TreeOptions) {
        // The row must list an option for it to pass, so a new tree option belongs both in
        // TreeOptions and in the rows that honour it.
        const bool listed = std::any_of(c.Options.begin(), c.Options.end(),
                                        [&](const char* o) { return std::string(name) == o; });
        if (Given(opt, name) && !listed)
            Fail(std::string("--") + name + " does not go with " + word + " (see --help for what " + word +
                 " takes)");
    }
    for (const char* named : {"choices", "gedcom-out"}) {
        const std::string value = std::string(named) == "choices" ? opt.choices : opt.gedcomOut;
        // Later code takes an empty name to mean that the option was not used, so an empty word
        // would be dropped without notice.
        if (Given(opt, named) && value.empty())
            Fail(std::string("--") + named + " needs a file name, not an empty word");
    }
    if (opt.review && opt.gedcomOut == "-")
        Fail("--review and --gedcom-out - both write to standard output: give --gedcom-out a "
             "file");
    // Naming a format is refused whatever its value, text included.
    if (opt.review && Given(opt, "format"))
        Fail("--review writes the review file (tab-separated): no --format with it");
}

}  // namespace

// opt.words must hold at least the command, as word 0 is read without a test. The reference
// returned is to a row of the table, so it stays good after opt is gone.
const FinderCommand& CheckCommandWords(const FinderOptions& opt) {
    const std::string& word = opt.words[0];
    const FinderCommand* c = FindCommand(word);
    if (!c) {
        const std::vector<std::string> near = CommandsNear(word);
        // Relies on Fail not returning: the row is used through c right after this block.
        Fail("unknown search type '" + word + "'" +
             (near.empty() ? std::string(" (see --help)")
                           : "; did you mean " + JoinedWords(near) + "? (see --help)"));
    }
    // The command itself is not counted: nearest followed by four words gives 4, above its 3, and
    // is refused.
    const size_t given = opt.words.size() - 1;
    if (given < LeastWords(*c) || given > MostWords(*c))
        Fail(word + " needs " + c->Needs);
    CheckGivenOptions(*c, opt);
    // Last, so that a row's check can rely on the number of words. resolve, atlas and code have
    // none.
    if (c->Check)
        c->Check(opt);
    return *c;
}

}  // namespace ts
