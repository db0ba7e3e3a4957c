#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/sample_data.h"
#include "trees/choices.h"
#include "trees/review.h"

namespace ts {

using test::TempDir;

namespace {

struct Ran {
    std::string out, err;
    int status = 0;
};

Ran TwsFind(const TempDir& dir, const std::string& args, const std::string& data = test::SampleDir()) {
    const std::string cmd = "cd " + dir.path + " && " + TWS_FIND + " -d " + data + " " + args +
                            " </dev/null >" + dir.path + "/.stdout 2>" + dir.path + "/.stderr";
    const int rc = std::system(cmd.c_str());
    Ran r{dir.Read(".stdout"), dir.Read(".stderr"), WEXITSTATUS(rc)};
    unlink((dir.path + "/.stdout").c_str());
    unlink((dir.path + "/.stderr").c_str());
    return r;
}

// The review file with the choice of each place given put in its column.
std::string WithChoices(const std::string& review,
                        const std::vector<std::pair<std::string, std::string>>& choices) {
    std::string out;
    size_t at = 0;
    while (at < review.size()) {
        const size_t nl = review.find('\n', at);
        std::string line = review.substr(at, nl - at);
        at = nl == std::string::npos ? review.size() : nl + 1;
        std::vector<std::string> f;
        for (size_t b = 0;;) {
            const size_t tab = line.find('\t', b);
            f.push_back(line.substr(b, tab - b));
            if (tab == std::string::npos)
                break;
            b = tab + 1;
        }
        for (const auto& [place, choice] : choices)
            if (f.size() > 5 && f[0] == place)
                f[5] = choice;
        for (size_t i = 0; i < f.size(); ++i) out += (i ? "\t" : "") + f[i];
        out += "\n";
    }
    return out;
}

// The rows of a review file whose place is the one given: its fields.
std::vector<std::string> RowOf(const std::string& review, const std::string& place) {
    const size_t at = review.find("\n" + place + "\t");
    if (at == std::string::npos)
        return {};
    const std::string line = review.substr(at + 1, review.find('\n', at + 1) - at - 1);
    std::vector<std::string> f;
    for (size_t b = 0;;) {
        const size_t tab = line.find('\t', b);
        f.push_back(line.substr(b, tab - b));
        if (tab == std::string::npos)
            break;
        b = tab + 1;
    }
    f.resize(std::max<size_t>(f.size(), 7));  // so that a test of a column never reads past the row
    return f;
}

const char* const Tree =
    "0 HEAD\n1 CHAR UTF-8\n0 @I1@ INDI\n1 BIRT\n2 DATE 1785\n2 PLAC Lancaster\n1 DEAT\n2 PLAC Springfield\n"
    "1 RESI\n2 PLAC Texas\n1 BURI\n2 PLAC Voulder, Colorado\n1 CENS\n2 PLAC Nowhereville, KS\n"
    "1 EMIG\n2 PLAC Atlantis\n1 EVEN\n2 PLAC =2+3, CO\n1 IMMI\n2 PLAC Fargo, ND\n"
    "1 NATU\n2 PLAC York, England\n0 TRLR\n";

}  // namespace

// Every form of a choice a person may write, and what each means; and the
// texts that are none, each refused with its reason.
TEST(Choices, ReadsEachFormOfAChoice) {
    struct Case {
        const char* text;
        ChoiceKind kind;
        const char* back;  // ChoiceText of what was read
    } cases[] = {
        {"", ChoiceKind::None, ""},
        {"22320", ChoiceKind::Feature, "22320"},
        {" 0042 ", ChoiceKind::Feature, "0042"},
        {"Lancaster County, PA", ChoiceKind::County, "Lancaster County, PA"},
        {"Lancaster, Pennsylvania", ChoiceKind::County, "Lancaster County, PA"},
        {"Orleans Parish, LA", ChoiceKind::County, "Orleans County, LA"},
        {"PA", ChoiceKind::State, "PA"},
        {"pennsylvania", ChoiceKind::State, "PA"},
        {"Abroad", ChoiceKind::Abroad, "abroad"},
        {"SKIP", ChoiceKind::Skip, "skip"},
        {"40.0408 -76.3092", ChoiceKind::Position, "40.04080 -76.30920"},
        {"40.0408, -76.3092", ChoiceKind::Position, "40.04080 -76.30920"},
        {"40.0408N 76.3092W", ChoiceKind::Position, "40.04080 -76.30920"},
        {"13.47S,172.6E", ChoiceKind::Position, "-13.47000 172.60000"},
        // As the review shows a candidate, as a spreadsheet writes a number,
        // and the answers' own standard forms.
        {"20362 Springfield (Clark) OH", ChoiceKind::Feature, "20362"},
        {"20362.0", ChoiceKind::Feature, "20362"},
        {"Clark, Ohio, United States", ChoiceKind::County, "Clark County, OH"},
        {"Clark County, Ohio, USA", ChoiceKind::County, "Clark County, OH"},
        {"Springfield, Clark, Ohio", ChoiceKind::Town, "Springfield, Clark County, OH"},
        {"Springfield, Clark, Ohio, United States", ChoiceKind::Town, "Springfield, Clark County, OH"},
        {"Springfield, Clark County, OH", ChoiceKind::Town, "Springfield, Clark County, OH"},
        {"40 N, 76 W", ChoiceKind::Position, "40.00000 -76.00000"},
    };
    for (const Case& c : cases) {
        Choice choice;
        std::string why;
        ASSERT_TRUE(ParseChoice(c.text, choice, why)) << c.text << ": " << why;
        EXPECT_EQ(choice.kind, c.kind) << c.text;
        EXPECT_EQ(ChoiceText(choice), c.back) << c.text;
    }
    for (const char* bad : {"91 -76", "40 -181", "40.5", "40N 76N", "Lancaster, Nowhere", "Atlantis",
                            "12345678901234567890", "40.0408 -76.3092 3", "nan inf"}) {
        Choice choice;
        std::string why;
        EXPECT_FALSE(ParseChoice(bad, choice, why)) << bad;
        EXPECT_NE(why.find(bad), std::string::npos) << bad << ": " << why;
    }
    // Still refused, each saying what is read: a place of two towns' names,
    // a candidate's id with more digits after it, a position longitude first.
    const std::pair<const char*, const char*> refused[] = {
        {"Springfield, Clark, Sangamon, Ohio", "a town \"Lititz, Lancaster, PA\" (town, county, state)"},
        {"20362.5", "a feature id digits alone (\"22320\")"},
        {"-83.8 39.9", "written latitude first (\"39.9 -83.8\")"},
        {"-105.1, 39.7", "written latitude first"},
        {"144.8 13.4", "written latitude first"}};
    for (const auto& [bad, message] : refused) {
        Choice choice;
        std::string why;
        EXPECT_FALSE(ParseChoice(bad, choice, why)) << bad;
        EXPECT_NE(why.find(message), std::string::npos) << bad << ": " << why;
    }
}

// A text a spreadsheet would take for a formula gets a ' before it, and
// only such a text; taken off again, every text is as it was.
TEST(Choices, SpreadsheetGuardIsUndoneExactly) {
    const std::pair<const char*, const char*> cases[] = {
        {"=2+3, CO", "'=2+3, CO"}, {"+1", "'+1"},       {"-1, TX", "'-1, TX"}, {"@SUM(A1)", "'@SUM(A1)"},
        {"'=x", "''=x"},           {"'Tis, VA", "'Tis, VA"}, {"Boulder", "Boulder"}, {"", ""},
        {"''", "''"}};
    for (const auto& [text, guarded] : cases) {
        EXPECT_EQ(SpreadsheetGuarded(text), guarded) << text;
        EXPECT_EQ(SpreadsheetUnguarded(SpreadsheetGuarded(text)), text) << text;
    }
}

// A choices file of the wrong shape, or with a row that cannot be read:
// a message naming the file and the line.
TEST(Choices, BadFilesNameTheirLine) {
    const std::string mark = std::string(ChoicesMark) + " for tree.ged\n";
    const std::string header = "place\tuses\tanswer\twhy\tsettle\tchoice\tcandidates\n";
    const std::pair<std::string, std::string> cases[] = {
        {"place\tchoice\nBoulder\t2962\n", "c.tsv line 1: not a choices file"},
        {"", "c.tsv line 1: not a choices file"},
        {mark + "place\tuses\n", "c.tsv line 2: a choices file's header"},
        {mark + header + "Boulder\t1\t\t\t\t2962\n\nBoulder\t1\t\t\t\tCO\n",
         "c.tsv line 5: the place \"Boulder\" is on line 3 too"},
        {mark + header + "Boulder\t1\t\t\t\t91 -105\n", "c.tsv line 3: \"91 -105\" is no position"},
        {mark + header + "Fargo\t1\t\t\t\tNorth\n", "c.tsv line 3: \"North\" is no choice"},
        {mark + header + "Bo\x1b[2Jlder\t1\t\t\t\t2962\n", "c.tsv line 3: a control character (U+001B)"},
        {mark + header + "Boulder\r\t1\t\t\t\t2962\n", "c.tsv line 3: a control character (U+000D)"},
        {mark + header + "Bo\xE9lder\t1\t\t\t\t2962\n", "c.tsv line 3: a byte that is not UTF-8 (0xE9)"},
        {mark + header + "\"Boulder\t1\t\t\t\t2962\n", "c.tsv line 3: a double quote that is never closed"},
        {mark + header + "\t1\t\t\t\t2962\n", "c.tsv line 3: a choice with no place"},
    };
    for (const auto& [bytes, message] : cases) {
        ChoicesFile f;
        std::string why;
        EXPECT_FALSE(ParseChoices(bytes, "c.tsv", f, why)) << bytes;
        EXPECT_EQ(why.substr(0, message.size()), message) << why;
    }
    // Every bad line named in one reading, in order; the rows read kept.
    {
        ChoicesFile f;
        std::string why;
        EXPECT_FALSE(ParseChoices(mark + header + "Boulder\t1\t\t\t\tNorth\nFargo\t1\t\t\t\tND\n\"Lyon\t1\n"
                                      "Boulder\t1\t\t\t\tCO\nNome\t1\t\t\t\t91 0\n",
                                  "c.tsv", f, why));
        EXPECT_EQ(why, "c.tsv line 3: \"North\" is no choice: write a feature id, a county (\"Lancaster County, "
                       "PA\"), a town (\"Lititz, Lancaster, PA\"), a state, abroad, skip, or a latitude and longitude\n"
                       "c.tsv line 5: a double quote that is never closed\n"
                       "c.tsv line 7: \"91 0\" is no position: the latitude is from -90 to 90, the longitude from "
                       "-180 to 180");
        ASSERT_EQ(f.rows.size(), 2u);
        EXPECT_EQ(f.badRows.size(), 3u);
    }
    // A first line a spreadsheet quoted (it holds a comma), the quote
    // closed or left open, is the mark; so is a row of quotes alone blank.
    for (const std::string& first : {"\"" + std::string(ChoicesMark) + " for tree.ged: fill in, then run\"\n",
                                     "\"" + std::string(ChoicesMark) + " for tree.ged: fill in, then run\n"}) {
        ChoicesFile f;
        std::string why;
        EXPECT_TRUE(ParseChoices(first + header + "Boulder\t1\t\t\t\t2962\n\"\t\t\t\n", "c.tsv", f, why))
            << first << why;
        EXPECT_EQ(f.rows.size(), 1u) << first;
    }
    // As a spreadsheet saves it: a byte order mark, CR LF, quoted fields,
    // the trailing empty cells dropped.
    ChoicesFile f;
    std::string why;
    ASSERT_TRUE(ParseChoices("\xEF\xBB\xBF" + mark + header +
                                 "\"\"\"Old Farm\"\", Boulder, CO\"\t1\t\t\t\t\"2962\"\r\n'=2+3, CO\t1\t\t\t\tCO\r\n"
                                 "Fargo\t1\nPago Pago\t1\t\t\t\t'-14.27 -170.7\n",
                             "c.tsv", f, why))
        << why;
    ASSERT_EQ(f.rows.size(), 4u);
    // A position south or west written back with the guard before its sign.
    EXPECT_EQ(f.rows[3].choice.kind, ChoiceKind::Position);
    EXPECT_EQ(f.rows[3].choiceText, "-14.27 -170.7");
    EXPECT_EQ(f.rows[0].place, "\"Old Farm\", Boulder, CO");
    EXPECT_EQ(f.rows[0].choice.featureId, "2962");
    EXPECT_EQ(f.rows[1].place, "=2+3, CO");
    EXPECT_EQ(f.rows[1].choice.kind, ChoiceKind::State);
    EXPECT_EQ(f.rows[2].line, 5);
    EXPECT_EQ(f.rows[2].choice.kind, ChoiceKind::None);
    // As a spreadsheet saves "Unicode text": UTF-16 with its byte order mark.
    std::string utf16 = "\xFF\xFE";
    for (char c : mark + "place\tchoice\r\nBoulder\t2962\r\n") {
        utf16 += c;
        utf16 += '\0';
    }
    ASSERT_TRUE(ParseChoices(utf16, "c.tsv", f, why)) << why;
    ASSERT_EQ(f.rows.size(), 1u);
    EXPECT_EQ(f.rows[0].place, "Boulder");
    EXPECT_EQ(f.rows[0].choice.featureId, "2962");
}

// A FIFO is refused at once (never waited on), a file past the bound
// without being read, a directory as one.
TEST(Choices, FifosHugeFilesAndDirectoriesAreRefused) {
    TempDir dir;
    ASSERT_EQ(mkfifo((dir.path + "/fifo").c_str(), 0600), 0);
    const int huge = open((dir.path + "/huge").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(huge, 0);
    ASSERT_EQ(ftruncate(huge, static_cast<off_t>(MaxChoicesBytes) + 1), 0);
    close(huge);
    const std::pair<const char*, const char*> cases[] = {
        {"fifo", " is a FIFO"}, {"huge", " bytes; a choices file is at most 16 MB"}, {"", " is a directory"},
        {"missing", "cannot read "}};
    for (const auto& [name, message] : cases) {
        ChoicesFile f;
        std::string why;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(ReadChoices(dir.path + "/" + name, f, why)) << name;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        EXPECT_NE(why.find(message), std::string::npos) << name << ": " << why;
    }
}

// The review file of a tree: each row with its answer, why, what would
// settle it and its candidates as choices name them; a formula guarded;
// the places naming only a state after the rest.
TEST(ChoicesCommand, ReviewFileSaysWhatWouldSettleEachPlace) {
    TempDir dir;
    dir.Write("tree.ged", Tree);
    const Ran r = TwsFind(dir, "--review resolve tree.ged");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
              std::string(ChoicesMark) + " for tree.ged: fill in the column choice, then run tws-find "
                                         "--choices with this file");
    const struct {
        const char* place;
        const char* settle;
        const char* candidate;
    } rows[] = {{"Lancaster", "a state", "22320 Lancaster (Lancaster) PA"},
                {"Springfield", "a state", "7230 Springfield (Sangamon) IL"},
                {"Voulder, Colorado", "a choice", "2962 Boulder (Boulder) CO"},
                {"Nowhereville, KS", "a choice", ""},
                {"'=2+3, CO", "a choice", ""},
                {"Texas", "a county", "Texas"}};
    for (const auto& row : rows) {
        const std::vector<std::string> f = RowOf(r.out, row.place);
        ASSERT_NE(r.out.find(std::string("\n") + row.place + "\t"), std::string::npos) << row.place << "\n" << r.out;
        EXPECT_EQ(f[4], row.settle) << row.place;
        EXPECT_EQ(f[5], "") << row.place;
        EXPECT_NE(f[6].find(row.candidate), std::string::npos) << row.place << ": " << f[6];
    }
    EXPECT_EQ(r.out.find("\n=2+3"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\nFargo, ND\t"), std::string::npos) << "written as found: not listed";
    // Texas, a state alone, comes after every other place to look at; the
    // place read as abroad after it, for a US place may have been misread.
    EXPECT_GT(r.out.find("\nTexas\t"), r.out.find("\nNowhereville, KS\t"));
    EXPECT_GT(r.out.find("\nTexas\t"), r.out.find("\n'=2+3, CO\t"));
    EXPECT_GT(r.out.find("\nYork, England\t"), r.out.find("\nTexas\t"));
    EXPECT_EQ(RowOf(r.out, "York, England")[4], "abroad, or a choice");
}

// The round trip: choices written into the review file are answered
// how=chosen and written into the copy; a review run given the file keeps
// every choice (and a row of a place the tree no longer names) and lists
// the places still open first.
TEST(ChoicesCommand, ChoicesAreKeptAndWritten) {
    TempDir dir;
    dir.Write("tree.ged", Tree);
    const Ran review = TwsFind(dir, "--review resolve tree.ged");
    ASSERT_EQ(review.status, 0) << review.err;
    dir.Write("choices.tsv", WithChoices(review.out, {{"Lancaster", "22320"},
                                                      {"Springfield", "Sangamon County, IL"},
                                                      {"Texas", "skip"},
                                                      {"Voulder, Colorado", "2962"},
                                                      {"'=2+3, CO", "39.7 -105.1"},
                                                      {"Atlantis", "abroad"}}) +
                                 "Gone, OH\t3\t\t\t\tOH\t\n");
    const Ran csv = TwsFind(dir, "--choices choices.tsv resolve tree.ged");
    ASSERT_EQ(csv.status, 0) << csv.err;
    for (const char* line : {"\nLancaster,unique,chosen,PA,Lancaster,Lancaster,40.04083,-76.30917,22320,town,,",
                             "\nSpringfield,unique,chosen,IL,,Sangamon,",
                             "\nTexas,none,chosen,", "\nAtlantis,outside,chosen,",
                             "\n\"Voulder, Colorado\",unique,chosen,CO,Boulder,Boulder,40.03750,-105.30250,2962,town,,",
                             ",unique,chosen,,,,39.70000,-105.10000,,position,,"})
        EXPECT_NE(csv.out.find(line), std::string::npos) << line << "\n" << csv.out;
    const Ran copy = TwsFind(dir, "--choices choices.tsv --gedcom-out - resolve tree.ged");
    ASSERT_EQ(copy.status, 0) << copy.err;
    for (const char* lines : {"2 PLAC Lancaster\n3 MAP\n4 LATI N40.0408\n", "2 PLAC Springfield\n3 MAP\n",
                              "2 PLAC Voulder, Colorado\n3 MAP\n4 LATI N40.0375\n",
                              "2 PLAC =2+3, CO\n3 MAP\n4 LATI N39.7000\n4 LONG W105.1000\n",
                              "2 PLAC Texas\n1 BURI", "2 PLAC Atlantis\n1 EVEN"})
        EXPECT_NE(copy.out.find(lines), std::string::npos) << lines << "\n" << copy.out;
    const Ran again = TwsFind(dir, "--review --choices choices.tsv resolve tree.ged");
    ASSERT_EQ(again.status, 0) << again.err;
    // The open places first, then the chosen with their choices as written,
    // then the row of the place no longer in the tree.
    EXPECT_LT(again.out.find("\nNowhereville, KS\t"), again.out.find("\nLancaster\t"));
    EXPECT_EQ(RowOf(again.out, "Lancaster")[5], "22320");
    EXPECT_EQ(RowOf(again.out, "Lancaster")[4], "chosen");
    EXPECT_EQ(RowOf(again.out, "'=2+3, CO")[5], "39.7 -105.1");
    EXPECT_EQ(RowOf(again.out, "Springfield")[5], "Sangamon County, IL");
    EXPECT_EQ(RowOf(again.out, "Gone, OH")[4], "not in this tree");
    EXPECT_EQ(RowOf(again.out, "Gone, OH")[5], "OH");
    // The new file read back answers as the first did.
    dir.Write("again.tsv", again.out);
    EXPECT_EQ(TwsFind(dir, "--choices again.tsv resolve tree.ged").out, csv.out);
}

// Choices that cannot stand: status 2, a message naming the line, nothing
// written (no answers, no copy).
TEST(ChoicesCommand, ChoicesThatCannotStandWriteNothing) {
    TempDir dir;
    dir.Write("tree.ged", Tree);
    const std::string head = std::string(ChoicesMark) + "\nplace\tchoice\n";
    const std::pair<std::string, std::string> cases[] = {
        {head + "Lancaster\t999999\n", "c.tsv line 3: feature 999999 is not in the data"},
        {head + "Lancaster\tNowhere County, PA\n", "c.tsv line 3: no county \"Nowhere\" in Pennsylvania"},
        {head + "Lancaster\t40 -200\n", "c.tsv line 3: \"40 -200\" is no position"},
        {head + "Paris, France\tabroad\nLyon\tabroad\n", "c.tsv is another tree's choices: none of its 2 places"},
        {head + "Lancaster\tPA\nLancaster\tOH\n", "c.tsv line 4: the place \"Lancaster\" is on line 3 too"},
    };
    for (const auto& [bytes, message] : cases) {
        dir.Write("c.tsv", bytes);
        const Ran r = TwsFind(dir, "--choices c.tsv --gedcom-out out.ged resolve tree.ged");
        EXPECT_EQ(r.status, 2) << bytes;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        EXPECT_FALSE(dir.Exists("out.ged"));
    }
    // The review written over the very file it keeps, or added to its end:
    // said so, in words true of both, not read as a file of the wrong shape.
    for (const char* redirect : {">", ">>"}) {
        dir.Write("c.tsv", head + "Lancaster\t22320\n");
        const std::string cmd = "cd " + dir.path + " && " + TWS_FIND + " -d " + test::SampleDir() +
                                " --review --choices c.tsv resolve tree.ged " + redirect + "c.tsv 2>err.txt";
        EXPECT_EQ(WEXITSTATUS(std::system(cmd.c_str())), 2);
        EXPECT_NE(dir.Read("err.txt").find("standard output is the choices file c.tsv (a > empties it before the "
                                           "run begins, a >> adds the review to its end)"),
                  std::string::npos)
            << redirect << dir.Read("err.txt");
    }
}

// Every bad line of a choices file named in one run, those that cannot be
// read beside those the data cannot stand for; a state whose file is
// missing, or data whose ids side files are missing, said so rather than
// asking for the choice again.
TEST(ChoicesCommand, EveryBadLineNamedWithWhatIsMissing) {
    TempDir dir;
    dir.Write("tree.ged", Tree);
    const std::string head = std::string(ChoicesMark) + "\nplace\tchoice\n";
    dir.Write("c.tsv", head + "Lancaster\t999999\nSpringfield\tNorth\nTexas\tNowhere County, TX\n"
                              "Atlantis\t-105 39.7\nFargo, ND\tabroad\n");
    const Ran all = TwsFind(dir, "--review --choices c.tsv resolve tree.ged");
    EXPECT_EQ(all.status, 2);
    EXPECT_EQ(all.out, "");
    size_t at = 0;
    for (const char* line : {"c.tsv line 3: feature 999999 is not in the data", "c.tsv line 4: \"North\" is no choice",
                             "c.tsv line 5: no county \"Nowhere\" in Texas", "c.tsv line 6: \"-105 39.7\" is no position"}) {
        const size_t found = all.err.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << "\n" << all.err;
        at = found == std::string::npos ? at : found;
    }
    // Data without Pennsylvania's file, or without the ids side files.
    ASSERT_EQ(std::system(("cp -r " + test::SampleDir() + " " + dir.path + "/nopa && rm " + dir.path +
                           "/nopa/TWS.PA* && cp -r " + test::SampleDir() + " " + dir.path + "/noids && rm " +
                           dir.path + "/noids/*.ids").c_str()),
              0);
    dir.Write("c.tsv", head + "Lancaster\tLancaster County, PA\n");
    const Ran nopa = TwsFind(dir, "--choices c.tsv resolve tree.ged", dir.path + "/nopa");
    EXPECT_EQ(nopa.status, 2);
    EXPECT_NE(nopa.err.find("c.tsv line 3: the data has no file for Pennsylvania (TWS.PA)"), std::string::npos)
        << nopa.err;
    dir.Write("c.tsv", head + "Lancaster\t22320\n");
    const Ran noids = TwsFind(dir, "--choices c.tsv resolve tree.ged", dir.path + "/noids");
    EXPECT_EQ(noids.status, 2);
    EXPECT_NE(noids.err.find("c.tsv line 3: feature 22320 is not found: the data's side files that hold the "
                             "feature ids (TWS.XX.ids) are missing or of an earlier build"),
              std::string::npos)
        << noids.err;
    EXPECT_NE(noids.err.find("run tws-build again"), std::string::npos) << noids.err;
    EXPECT_EQ(noids.err.find("choose again"), std::string::npos) << noids.err;
}

// A candidate pasted as the review shows it, and the answers' standard
// forms of a town and of a county, are chosen as the place they name.
TEST(ChoicesCommand, NaturalTextsChooseTheirPlace) {
    TempDir dir;
    dir.Write("tree.ged", Tree);
    dir.Write("c.tsv", std::string(ChoicesMark) + "\nplace\tchoice\n"
                       "Lancaster\t22320 Lancaster (Lancaster) PA\n"
                       "Springfield\tSpringfield, Sangamon, Illinois, United States\n"
                       "Texas\tLancaster, Pennsylvania, United States\n");
    const Ran r = TwsFind(dir, "--choices c.tsv resolve tree.ged");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* line : {"\nLancaster,unique,chosen,PA,Lancaster,Lancaster,40.04083,-76.30917,22320,town,,",
                             "\nSpringfield,unique,chosen,IL,Springfield,Sangamon,", ",7230,town,,",
                             "\nTexas,unique,chosen,PA,,Lancaster,"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

// A choice names a feature by its GNIS id: data built again (from a
// source whose records come in another order, with places added) answers
// the same place; data without the feature says so.
TEST(ChoicesCommand, FeatureIdSurvivesRebuiltData) {
    TempDir dir;
    const std::string header =
        "feature_id|feature_name|feature_class|state_name|state_numeric|county_name|county_numeric|map_name|"
        "date_created|date_edited|bgn_type|bgn_authority|bgn_date|prim_lat_dms|prim_long_dms|prim_lat_dec|"
        "prim_long_dec\n";
    const std::string a = "501|Zedville|Populated Place|Colorado|08|Boulder|013|||||||400000N|1050000W|40|-105\n";
    const std::string b = "502|Zedville|Populated Place|Colorado|08|Otero|089|||||||380000N|1035000W|38|-103.5\n";
    const std::string c = "503|Aardvark|Populated Place|Colorado|08|Otero|089|||||||381000N|1034000W|38.1|-103.4\n";
    const std::string d = "504|Zedville|Populated Place|Texas|48|Llano|299|||||||304500N|0984000W|30.75|-98.67\n";
    auto build = [&](const std::string& name, const std::string& rows) {
        dir.Write(name + ".txt", header + rows);
        return std::system((std::string(TWS_BUILD) + " -o " + dir.path + "/" + name + " " + dir.path + "/" +
                            name + ".txt >/dev/null 2>&1")
                               .c_str());
    };
    ASSERT_EQ(build("one", a + b), 0);
    ASSERT_EQ(build("two", d + c + b + a), 0);
    ASSERT_EQ(build("three", a + c), 0);
    dir.Write("tree.ged", "0 HEAD\n0 @I1@ INDI\n1 BIRT\n2 PLAC Zedville\n0 TRLR\n");
    const Ran review = TwsFind(dir, "--review resolve tree.ged", dir.path + "/one");
    ASSERT_NE(review.out.find("\nZedville\t"), std::string::npos) << review.out;
    EXPECT_NE(RowOf(review.out, "Zedville")[6].find("502 Zedville (Otero) CO"), std::string::npos);
    dir.Write("c.tsv", WithChoices(review.out, {{"Zedville", "502"}}));
    for (const char* data : {"one", "two"}) {
        const Ran r = TwsFind(dir, "--choices c.tsv resolve tree.ged", dir.path + "/" + data);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("\nZedville,unique,chosen,CO,Zedville,Otero,38.00000,-103.83333,502,town,,"),
                  std::string::npos)
            << data << ": " << r.out;
    }
    // In the third the name is one town, not the one chosen.
    const Ran gone = TwsFind(dir, "--choices c.tsv resolve tree.ged", dir.path + "/three");
    EXPECT_EQ(gone.status, 2);
    EXPECT_NE(gone.err.find("c.tsv line 3: feature 502 is not in the data"), std::string::npos) << gone.err;
    // A feature no candidate holds is looked for in every state file.
    dir.Write("co.ged", "0 HEAD\n0 @I1@ INDI\n1 BIRT\n2 PLAC Zedville, CO\n0 TRLR\n");
    dir.Write("far.tsv", std::string(ChoicesMark) + "\nplace\tchoice\nZedville, CO\t504\n");
    const Ran far = TwsFind(dir, "--choices far.tsv resolve co.ged", dir.path + "/two");
    EXPECT_NE(far.out.find("\n\"Zedville, CO\",unique,chosen,TX,Zedville,Llano,"), std::string::npos)
        << far.out << far.err;
}

// A place holding characters the review file shows escaped (a direction
// override): its row, as written or with the raw character typed back,
// meets the place.
TEST(ChoicesCommand, EscapedPlacesMeetTheirRows) {
    TempDir dir;
    dir.Write("tree.ged", "0 HEAD\n1 CHAR UTF-8\n0 @I1@ INDI\n1 BIRT\n2 PLAC Nowh\xE2\x80\xAE" "ere, KS\n0 TRLR\n");
    const Ran review = TwsFind(dir, "--review resolve tree.ged");
    ASSERT_NE(review.out.find("\nNowh\\u202Eere, KS\t"), std::string::npos) << review.out;
    for (const std::string& place : {std::string("Nowh\\u202Eere, KS"), std::string("Nowh\xE2\x80\xAE" "ere, KS")}) {
        dir.Write("c.tsv", std::string(ChoicesMark) + "\nplace\tchoice\n" + place + "\t46.877 -96.79\n");
        const Ran r = TwsFind(dir, "--choices c.tsv resolve tree.ged");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(",unique,chosen,,,,46.87700,-96.79000,,position,,"), std::string::npos) << r.out;
    }
}

}  // namespace ts
