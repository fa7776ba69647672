// The command line read as a pure function: which start pictures, or which text to print
// and which code to end with.
#include "CommandLine.h"
#include "AlignCommand.h"
#include "ChangeCommand.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <ostream>

namespace {

using CommandLine::Outcome;

// One row of the first table. The action column decides which other columns count: a Run row is
// judged by its files, an Exit row by its exit code and text, and the columns that do not apply
// hold {}, 0 or "" as fillers that the test does not read.
struct Case {
    const char *name;
    // The whole argument list with the program name at index 0, as main would get it. One row
    // passes an empty list, so the parser must not take element 0 for granted.
    QStringList arguments;
    Outcome::Action action;
    QStringList files; // Run only
    int exitCode;      // Exit only
    // Searched for as a substring, so a short distinctive piece is enough. An empty string is
    // found in any text, so an Exit row needs a real piece here or it would check nothing.
    const char *text;  // Exit only: a part of the printed text
};

// Cases print as their names in test listings.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

// The fixture holds nothing of its own. It exists to give the table's rows a test suite name
// separate from the other tables, so that each row runs and fails as a test by itself.
class Reading : public ::testing::TestWithParam<Case> {};

// Parses the row's arguments once and then splits on the action: Run rows compare the files and
// return, Exit rows go on to the code, the text and, for a non-zero code, the fixed frame around
// the message.
TEST_P(Reading, GivesTheOutcome)
{
    const Case &c = GetParam();
    const Outcome o = CommandLine::parse(c.arguments);
    // Stops here on a mismatch, because files, exit code and text mean different things for each
    // action. The parser's own text goes into the failure message, since a call refused by
    // surprise explains itself there.
    ASSERT_EQ(o.action, c.action) << o.text.toStdString();
    // A call that starts the window has nothing to print, so the text must be empty. The return
    // keeps the filler exit code and text of Run rows away from the checks below.
    if (c.action == Outcome::Run) {
        EXPECT_EQ(o.files, c.files);
        EXPECT_TRUE(o.text.isEmpty());
        return;
    }
    EXPECT_EQ(o.exitCode, c.exitCode);
    // The literals hold umlauts and German quotation marks, so they are decoded as UTF-8 before
    // the search. A row may give a fragment such as "genannt sind 3." or a whole line with its
    // line break.
    EXPECT_TRUE(o.text.contains(QString::fromUtf8(c.text))) << o.text.toStdString();
    // Holds for help, version and error texts alike: the line break is part of the text, so
    // whoever prints it must not add another one.
    EXPECT_TRUE(o.text.endsWith('\n'));
    // Help and version end with 0 and skip this frame. The checks spell out the name motivo, and
    // the help row called as motivo-test shows that a usage line follows the name of the call, so
    // a new refused row should keep "motivo" as its first argument.
    if (c.exitCode != 0) {
        // A wrong call says what is wrong, how to call, and where to read more.
        EXPECT_TRUE(o.text.startsWith("motivo: ")) << o.text.toStdString();
        EXPECT_TRUE(o.text.contains("Aufruf: motivo [OPTIONEN] [BILD1 [BILD2]]\n"));
        EXPECT_TRUE(o.text.contains("Mehr dazu: motivo --help\n"));
    }
}

// Holds the line break that parse() puts at the end. The version test uses it for both forms, the
// printed text with the break and versionText() without it.
const QString kVersionLine = QStringLiteral("Zelvano Motivo 1.0\n");

// Several rows pin which rule wins: help beats a third picture and a missing second one. Counts in
// messages cover pictures and values together: two pictures and 100, 100, 0, 0, 0 give "genannt
// sind 7". In the toolkit row, -platform and -style each take the next word, --style=fusion and
// -reverse take none, and a.png and b.png remain. The last argument turns a row's name into the
// test's name, so names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, Reading,
    ::testing::Values(
        Case{"NoArguments", {"motivo"}, Outcome::Run, {}, 0, ""},
        Case{"NotEvenTheProgramName", {}, Outcome::Run, {}, 0, ""},
        Case{"OnePicture", {"motivo", "a.png"}, Outcome::Run, {"a.png"}, 0, ""},
        Case{"TwoPictures",
             {"motivo", "/tmp/a b.png", "b.tif"},
             Outcome::Run,
             {"/tmp/a b.png", "b.tif"},
             0,
             ""},
        Case{"NamesAfterDoubleDashMayBeginWithADash",
             {"motivo", "--", "-a.png", "--b.png"},
             Outcome::Run,
             {"-a.png", "--b.png"},
             0,
             ""},
        Case{"ThreePictures",
             {"motivo", "a.png", "b.png", "c.png"},
             Outcome::Exit,
             {},
             2,
             "Höchstens zwei Bilder, BILD1 und BILD2; genannt sind 3."},
        Case{"LongHelp", {"motivo", "--help"}, Outcome::Exit, {}, 0, "Aufruf: motivo"},
        Case{"ShortHelp", {"motivo", "-h"}, Outcome::Exit, {}, 0, "Aufruf: motivo"},
        Case{"HelpWinsOverTooManyPictures",
             {"motivo", "a", "b", "c", "--help"},
             Outcome::Exit,
             {},
             0,
             "Aufruf: motivo"},
        Case{"HelpNamesTheProgramAsCalled",
             {"/usr/local/bin/motivo-test", "-h"},
             Outcome::Exit,
             {},
             0,
             "Aufruf: motivo-test [OPTIONEN] [BILD1 [BILD2]]\n"},
        Case{"LongVersion", {"motivo", "--version"}, Outcome::Exit, {}, 0, "Zelvano Motivo 1.0\n"},
        Case{"ShortVersion", {"motivo", "-v", "a.png"}, Outcome::Exit, {}, 0, "Zelvano Motivo"},
        Case{"UnknownLongOption",
             {"motivo", "--farbe", "a.png"},
             Outcome::Exit,
             {},
             2,
             "motivo: Unbekannte Option „--farbe“."},
        Case{"UnknownShortOption",
             {"motivo", "-x"},
             Outcome::Exit,
             {},
             2,
             "motivo: Unbekannte Option „-x“."},
        Case{"AlignWithOnePicture",
             {"motivo", "--align", "a.png"},
             Outcome::Exit,
             {},
             2,
             "--align braucht genau zwei Bilder, BILD1 und BILD2; genannt sind 1."},
        Case{"AlignWithThreePictures",
             {"motivo", "--align", "a.png", "b.png", "c.png"},
             Outcome::Exit,
             {},
             2,
             "genannt sind 3."},
        Case{"ModelWithoutAlign",
             {"motivo", "--ohne-rotation", "a.png", "b.png"},
             Outcome::Exit,
             {},
             2,
             "gelten nur zusammen mit --align"},
        Case{"TwoModels",
             {"motivo", "--align", "--ohne-rotation", "--mit-stauchung", "a.png", "b.png"},
             Outcome::Exit,
             {},
             2,
             "schließen einander aus"},
        Case{"HelpWinsOverAlign",
             {"motivo", "--align", "a.png", "-h"},
             Outcome::Exit,
             {},
             0,
             "--align [--ohne-rotation | --mit-stauchung | --modell MODELL]\n"},
        Case{"ModelWithoutName",
             {"motivo", "--align", "a.png", "b.png", "--modell"},
             Outcome::Exit,
             {},
             2,
             "--modell braucht einen Namen: rotation, stauchung, beide oder auto."},
        Case{"UnknownModel",
             {"motivo", "--align", "--modell", "schief", "a.png", "b.png"},
             Outcome::Exit,
             {},
             2,
             "Unbekanntes Modell „schief“: erlaubt sind rotation, stauchung, beide und auto."},
        Case{"ModelNamedTwice",
             {"motivo", "--align", "--modell=auto", "--ohne-rotation", "a.png", "b.png"},
             Outcome::Exit,
             {},
             2,
             "schließen einander aus"},
        Case{"ModelByNameWithoutAlign",
             {"motivo", "--modell", "auto", "a.png", "b.png"},
             Outcome::Exit,
             {},
             2,
             "gelten nur zusammen mit --align"},
        Case{"RefineWithTooFewValues",
             {"motivo", "--refine", "a.png", "b.png", "110", "100", "0"},
             Outcome::Exit,
             {},
             2,
             "--refine braucht BILD1 BILD2 ZOOMED2 STAUCHY WINKEL XMOVE YMOVE; genannt sind 5 "
             "Angaben."},
        Case{"RefineWithAWord",
             {"motivo", "--refine", "a.png", "b.png", "110", "100", "links", "0", "0"},
             Outcome::Exit,
             {},
             2,
             "WINKEL „links“ ist keine Zahl."},
        Case{"RefineWithInfinity",
             {"motivo", "--refine", "a.png", "b.png", "inf", "100", "0", "0", "0"},
             Outcome::Exit,
             {},
             2,
             "ZOOMED2 „inf“ ist keine Zahl."},
        Case{"RefineBeyondAControlsRange",
             {"motivo", "--refine", "a.png", "b.png", "110", "0,5", "0", "0", "0"},
             Outcome::Exit,
             {},
             2,
             "STAUCHY muss zwischen 1 und 30000 liegen."},
        Case{"ValueGivenToAFlag",
             {"motivo", "--help=ja"},
             Outcome::Exit,
             {},
             2,
             "Die Option „--help“ nimmt keinen Wert („--help=ja“)."},
        Case{"ValueGivenToAlign",
             {"motivo", "--align=1", "a.png", "b.png"},
             Outcome::Exit,
             {},
             2,
             "Die Option „--align“ nimmt keinen Wert („--align=1“)."},
        Case{"LongOptionWithOneDash",
             {"motivo", "-align", "a.png", "b.png"},
             Outcome::Exit,
             {},
             2,
             "Unbekannte Option „-align“: lange Optionen beginnen mit zwei Strichen, gemeint ist "
             "wohl „--align“."},
        Case{"LongOptionInCapitals",
             {"motivo", "--ALIGN", "a.png", "b.png"},
             Outcome::Exit,
             {},
             2,
             "Unbekannte Option „--ALIGN“: Optionen werden klein geschrieben, gemeint ist wohl "
             "„--align“."},
        Case{"OptionAfterDoubleDash",
             {"motivo", "--", "--align", "a.png"},
             Outcome::Exit,
             {},
             2,
             "„--align“ steht nach „--“ und wäre damit ein Dateiname"},
        Case{"UnknownOptionBeforeRefine",
             {"motivo", "--farbe", "--refine", "a.png", "b.png", "1", "1", "1", "1", "1"},
             Outcome::Exit,
             {},
             2,
             "Unbekannte Option „--farbe“ zu --refine."},
        // The toolkit takes its own options when the window starts: with one dash or two,
        // their values after a space or "=".
        Case{"ToolkitOptionsAreLeftToTheToolkit",
             {"motivo", "-platform", "offscreen", "--style=fusion", "-reverse", "a.png", "-style",
              "fusion", "b.png"},
             Outcome::Run,
             {"a.png", "b.png"},
             0,
             ""},
        Case{"UnknownOptionAmongToolkitOptions",
             {"motivo", "-platform", "xcb", "--farbe", "a.png"},
             Outcome::Exit,
             {},
             2,
             "Unbekannte Option „--farbe“."},
        Case{"ApplyWithoutOutput",
             {"motivo", "--apply", "a.png", "b.png", "100", "100", "0", "0", "0"},
             Outcome::Exit,
             {},
             2,
             "--apply braucht --ausgabe DATEI."},
        Case{"ApplyWithTransformAndValues",
             {"motivo", "--apply", "a.png", "b.png", "--transform", "t.json", "100", "100", "0",
              "0", "0", "--ausgabe", "o.png"},
             Outcome::Exit,
             {},
             2,
             "--apply mit --transform braucht BILD1 und BILD2 und keine Werte; genannt sind 7"},
        Case{"ApplyWithTooFewValues",
             {"motivo", "--apply", "a.png", "b.png", "100", "--ausgabe", "o.png"},
             Outcome::Exit,
             {},
             2,
             "genannt sind 3 Angaben."},
        Case{"ApplyWithAnUnknownOption",
             {"motivo", "--apply", "a.png", "b.png", "--transfrom", "t.json", "--ausgabe", "o.png"},
             Outcome::Exit,
             {},
             2,
             "Unbekannte Option „--transfrom“ zu --apply."},
        Case{"ApplyOutputWithoutName",
             {"motivo", "--apply", "a.png", "b.png", "--transform", "t.json", "--ausgabe"},
             Outcome::Exit,
             {},
             2,
             "--ausgabe braucht einen Dateinamen."},
        Case{"ApplyAndRefine",
             {"motivo", "--apply", "--refine", "a.png", "b.png", "1", "1", "1", "1", "1"},
             Outcome::Exit,
             {},
             2,
             "schließen einander aus"},
        Case{"OutputWithoutACommand",
             {"motivo", "a.png", "b.png", "--ausgabe", "o.png"},
             Outcome::Exit,
             {},
             2,
             "--ausgabe gilt nur zusammen mit --align, --refine, --apply, --aenderungen oder "
             "--stapel."},
        Case{"AlignOutputWithoutName",
             {"motivo", "--align", "a.png", "b.png", "--transform"},
             Outcome::Exit,
             {},
             2,
             "--transform braucht einen Dateinamen."},
        Case{"AlignWithAnOutputFolder",
             {"motivo", "--align", "a.png", "b.png", "--ausgabe-ordner", "aus"},
             Outcome::Exit,
             {},
             2,
             "--ausgabe-ordner gilt nur zusammen mit --stapel."},
        Case{"BatchWithPictures",
             {"motivo", "--stapel", "liste.csv", "a.png"},
             Outcome::Exit,
             {},
             2,
             "--stapel nimmt die Bilder aus der Liste, nicht „a.png“."},
        Case{"BatchWithoutList",
             {"motivo", "--stapel"},
             Outcome::Exit,
             {},
             2,
             "--stapel braucht eine Liste."},
        Case{"BatchWithAnOutputFile",
             {"motivo", "--stapel", "liste.csv", "--ausgabe", "o.png"},
             Outcome::Exit,
             {},
             2,
             "Mit --stapel gilt --ausgabe-ordner statt"},
        Case{"BatchAndAlign",
             {"motivo", "--stapel", "liste.csv", "--align"},
             Outcome::Exit,
             {},
             2,
             "--align und --stapel schließen einander aus."}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// One accepted --align call. Refused ones belong in the first table, since the test for this one
// demands the Align action before it looks at anything else.
struct AlignCase {
    const char *name;
    QStringList arguments;
    QStringList files;
    // The model expected after parsing. For "auto" this is still Rotation, the same as without a
    // model option; chooseModel is what tells the two calls apart.
    ControlPoints::Model model;
    // Defaults to false so that only the row with "auto" has to name it. It must stay the last
    // member, because the other rows leave it out of their braces.
    bool chooseModel = false;
};

void PrintTo(const AlignCase &c, std::ostream *os)
{
    *os << c.name;
}

// Separate from Reading because the row type differs: a parameterized suite has one parameter
// type, and these rows need a model instead of an exit code.
class ReadingAlign : public ::testing::TestWithParam<AlignCase> {};

// Checks that the place of the options does not matter to the result: the pictures come out in the
// order they were named, whether --align stands before, between or after the other words.
TEST_P(ReadingAlign, GivesThePicturesAndTheModel)
{
    const AlignCase &c = GetParam();
    const Outcome o = CommandLine::parse(c.arguments);
    ASSERT_EQ(o.action, Outcome::Align) << o.text.toStdString();
    EXPECT_EQ(o.files, c.files);
    EXPECT_EQ(o.model, c.model);
    // Compared on its own because the model alone cannot show a lost "auto": a parser that ignored
    // the word would still deliver Rotation and pass the line above.
    EXPECT_EQ(o.chooseModel, c.chooseModel);
}

using ControlPoints::Model;
// Both spellings of a model must lead to the same value: --ohne-rotation and the name stauchung
// give Compression, --mit-stauchung and beide give RotationCompression. The row with "Stauchung"
// shows that a capital letter in the name is accepted, and the one with "--" that a picture may
// then begin with a dash.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, ReadingAlign,
    ::testing::Values(AlignCase{"WithRotation",
                                {"motivo", "--align", "a.jpg", "b.jpg"},
                                {"a.jpg", "b.jpg"},
                                Model::Rotation},
                      AlignCase{"WithoutRotation",
                                {"motivo", "a.jpg", "--ohne-rotation", "b.jpg", "--align"},
                                {"a.jpg", "b.jpg"},
                                Model::Compression},
                      AlignCase{"RotationAndCompression",
                                {"motivo", "--align", "--mit-stauchung", "--", "-a.jpg", "b.jpg"},
                                {"-a.jpg", "b.jpg"},
                                Model::RotationCompression},
                      AlignCase{"ModelByName",
                                {"motivo", "--align", "--modell", "Stauchung", "a.jpg", "b.jpg"},
                                {"a.jpg", "b.jpg"},
                                Model::Compression},
                      AlignCase{"BothByName",
                                {"motivo", "--align", "--modell=beide", "a.jpg", "b.jpg"},
                                {"a.jpg", "b.jpg"},
                                Model::RotationCompression},
                      AlignCase{"ModelChosenByTheFit",
                                {"motivo", "--align", "a.jpg", "b.jpg", "--modell", "auto"},
                                {"a.jpg", "b.jpg"},
                                Model::Rotation,
                                true}),
    [](const ::testing::TestParamInfo<AlignCase> &info) { return std::string(info.param.name); });

// The calls that write what leaves the program: which files, from where, to where.
struct OutputCase {
    // Becomes the last part of the test's name through the lambda at the end of the table, so it
    // follows the same rule of unique plain words as in the other tables.
    const char *name;
    QStringList arguments;
    // Differs from row to row here, unlike in the --align table, because the same output options
    // are checked for Align, Refine, Apply and Batch.
    Outcome::Action action;
    // The pictures only. It is empty for Batch, where the pictures come from the list and the
    // list's own name is expected in its separate column.
    QStringList files;
    // Five strings of one type filled by position, so two of them swapped in a row would still
    // compile; keep to the order transform, output, difference, list, folder. An empty string
    // stands for an option that was not given.
    const char *transform, *output, *difference, *list, *folder;
};

void PrintTo(const OutputCase &c, std::ostream *os)
{
    *os << c.name;
}

// Its rows look at where files are read from and written to. The model and the start values that
// some of the calls also carry are left to the other tests.
class ReadingOutputs : public ::testing::TestWithParam<OutputCase> {};

// Compares all five file names in each row, also the ones not given, so that a name landing in the
// wrong field fails twice: once where it is missing and once where it should not be.
TEST_P(ReadingOutputs, GivesTheFiles)
{
    const OutputCase &c = GetParam();
    const Outcome o = CommandLine::parse(c.arguments);
    ASSERT_EQ(o.action, c.action) << o.text.toStdString();
    EXPECT_EQ(o.files, c.files);
    // Qt treats a null and an empty string as equal, so a field the parser never touched matches
    // the "" in the table. The same holds for the four comparisons that follow.
    EXPECT_EQ(o.transformFile, QString::fromUtf8(c.transform));
    EXPECT_EQ(o.outputFile, QString::fromUtf8(c.output));
    EXPECT_EQ(o.differenceFile, QString::fromUtf8(c.difference));
    EXPECT_EQ(o.listFile, QString::fromUtf8(c.list));
    EXPECT_EQ(o.outputFolder, QString::fromUtf8(c.folder));
}

// Names are accepted after a space and after "=", in one call side by side. In the second row
// --refine follows a.jpg, yet the plain words still read as two pictures and then 100, 100, -3,
// -5, 0. In the row with "--a.jpg" the options stand before "--", because what follows it is taken
// as pictures and values. For the batch, "-" must come through unchanged as the list's name.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, ReadingOutputs,
    ::testing::Values(OutputCase{"AlignWritingEverything",
                                 {"motivo", "--align", "a.jpg", "b.jpg", "--transform", "t.json",
                                  "--ausgabe=o.png", "--differenz", "d.png"},
                                 Outcome::Align,
                                 {"a.jpg", "b.jpg"},
                                 "t.json",
                                 "o.png",
                                 "d.png",
                                 "",
                                 ""},
                      OutputCase{"RefineNotFirstWithATransform",
                                 {"motivo", "a.jpg", "--refine", "b.jpg", "100", "100", "-3", "-5",
                                  "0", "--transform", "t.json"},
                                 Outcome::Refine,
                                 {"a.jpg", "b.jpg"},
                                 "t.json",
                                 "",
                                 "",
                                 "",
                                 ""},
                      OutputCase{"ApplyFromATransform",
                                 {"motivo", "--apply", "a.jpg", "b.jpg", "--transform", "t.json",
                                  "--ausgabe", "o.tif", "--differenz=d.png"},
                                 Outcome::Apply,
                                 {"a.jpg", "b.jpg"},
                                 "t.json",
                                 "o.tif",
                                 "d.png",
                                 "",
                                 ""},
                      OutputCase{"ApplyToAPictureNamedLikeAnOption",
                                 {"motivo", "--apply", "--ausgabe", "o.png", "--", "--a.jpg",
                                  "b.jpg", "100", "100", "-3", "-5", "0"},
                                 Outcome::Apply,
                                 {"--a.jpg", "b.jpg"},
                                 "",
                                 "o.png",
                                 "",
                                 "",
                                 ""},
                      // Options may stand anywhere before the pictures, also in front of
                      // the command.
                      OutputCase{"OptionsBeforeRefine",
                                 {"motivo", "--transform", "t.json", "--ausgabe", "o.png",
                                  "--refine", "a.jpg", "b.jpg", "100", "100", "0", "-3", "-5"},
                                 Outcome::Refine,
                                 {"a.jpg", "b.jpg"},
                                 "t.json",
                                 "o.png",
                                 "",
                                 "",
                                 ""},
                      OutputCase{"OptionsBeforeAlign",
                                 {"motivo", "--differenz", "d.png", "--modell", "auto", "--align",
                                  "a.jpg", "b.jpg"},
                                 Outcome::Align,
                                 {"a.jpg", "b.jpg"},
                                 "",
                                 "",
                                 "d.png",
                                 "",
                                 ""},
                      OutputCase{"Batch",
                                 {"motivo", "--stapel", "liste.csv", "--modell", "auto",
                                  "--ausgabe-ordner", "aus"},
                                 Outcome::Batch,
                                 {},
                                 "",
                                 "",
                                 "",
                                 "liste.csv",
                                 "aus"},
                      OutputCase{"BatchFromStandardInput",
                                 {"motivo", "--stapel", "-"},
                                 Outcome::Batch,
                                 {},
                                 "",
                                 "",
                                 "",
                                 "-",
                                 ""}),
    [](const ::testing::TestParamInfo<OutputCase> &info) { return std::string(info.param.name); });

// --apply takes its values as --refine does: negative ones are values, held as the fields
// hold them.
TEST(CommandLine, ApplyReadsTheValues)
{
    // The five words after the pictures are ZOOMED2, STAUCHY, WINKEL, XMOVE and YMOVE. So -4.05 is
    // the angle, -70 the horizontal and -69.6 the vertical shift, although all three begin with a
    // dash like an option.
    const Outcome o = CommandLine::parse({"motivo", "--apply", "a.jpg", "b.jpg", "110,555", "100",
                                          "-4.05", "-70", "-69.6", "--ausgabe", "o.png"});
    ASSERT_EQ(o.action, Outcome::Apply) << o.text.toStdString();
    EXPECT_EQ(o.start.xMove, -70);
    // The expected value goes through the same rule of the main window as the parsed one.
    // Comparing with a bare -69.6 would tie the test to how the field rounds, which is not what it
    // is about.
    EXPECT_EQ(o.start.yMove, ControlPoints::held(ControlPoints::mainWindowRules().yMove, -69.6L));
    EXPECT_EQ(o.start.angle,
              ControlPoints::held(ControlPoints::mainWindowRules().angle, Extended(-4.05)));
    // 1e300 is a proper finite number, so it passes as a number and has to be stopped by the
    // range. It stands in the fourth place of the values, which is why the message must name
    // XMOVE.
    const Outcome far = CommandLine::parse({"motivo", "--apply", "a.jpg", "b.jpg", "100", "100",
                                            "0", "1e300", "0", "--ausgabe", "o.png"});
    EXPECT_EQ(far.exitCode, 2);
    EXPECT_TRUE(far.text.contains("XMOVE muss zwischen")) << far.text.toStdString();
}

// Negative shifts and angles are values, not options; a decimal comma reads too; the values
// are held as the controls hold them.
TEST(CommandLine, RefineReadsThePicturesAndTheStartValues)
{
    // The first picture begins with a dash and there is no "--" before it: after --refine such a
    // word is still read as a file name. The first value uses a comma and the others a point, so
    // one call mixes both forms.
    const Outcome o = CommandLine::parse(
        {"motivo", "--refine", "-a.jpg", "b.jpg", "110,555", "100", "-4.05", "-70", "-69.6"});
    ASSERT_EQ(o.action, Outcome::Refine) << o.text.toStdString();
    EXPECT_EQ(o.files, QStringList({"-a.jpg", "b.jpg"}));
    // The rules come from the main window rather than from numbers in the test, so a changed
    // rounding of a field changes the expectation with it.
    const ControlPoints::Rules rules = ControlPoints::mainWindowRules();
    // "110,555" must first be read as 110.555 and then be held by the zoom field's rule. If the
    // comma were refused or cut the number off, the result would be no match for this value.
    EXPECT_EQ(o.start.zoom2, ControlPoints::held(rules.zoom2, Extended(110.555)));
    // Compared directly, as is the horizontal shift: the expectation is that 100 and -70 come out
    // of their fields unchanged, so no call to held() is needed.
    EXPECT_EQ(o.start.compression, 100);
    EXPECT_EQ(o.start.angle, ControlPoints::held(rules.angle, Extended(-4.05)));
    EXPECT_EQ(o.start.xMove, -70);
    EXPECT_EQ(o.start.yMove, ControlPoints::held(rules.yMove, -69.6L));
}

// --refine's five values: refused, with the range, when the field cannot hold them;
// accepted up to the edges, as the field holds them.
struct RefineCase {
    // Names the row's test. The names say which kind of limit is meant, such as just beyond the
    // range or near the largest double, because the numbers alone do not show it.
    const char *name;
    // Only the five values; the test itself puts "motivo", "--refine" and two picture names in
    // front. A row therefore cannot vary the pictures or add options.
    QStringList values; // ZOOMED2 STAUCHY WINKEL XMOVE YMOVE
    // Also the switch between the two halves of the test: nullptr sends a row to the accepted
    // branch. An empty string would not do, since it counts as a refusal.
    const char *text;   // refused: a part of the message; accepted: nullptr
    // Read for accepted rows only, so refused ones leave it out. The order in the braces is the
    // order of the command line: zoom, compression, angle, horizontal and vertical shift.
    ControlPoints::Values start = {};
};

void PrintTo(const RefineCase &c, std::ostream *os)
{
    *os << c.name;
}

// Kept apart from the first table because accepted and refused calls stand side by side here,
// which shows both sides of each edge in one place.
class ReadingRefine : public ::testing::TestWithParam<RefineCase> {};

// Sends one set of values through the parser and expects either the values as held or a usage
// error that names the field. The pictures need not exist, since the call is only read.
TEST_P(ReadingRefine, RefusesWhatTheFieldsCannotHold)
{
    const RefineCase &c = GetParam();
    const Outcome o =
        CommandLine::parse(QStringList{"motivo", "--refine", "a.jpg", "b.jpg"} + c.values);
    if (!c.text) {
        ASSERT_EQ(o.action, Outcome::Refine) << o.text.toStdString();
        // Compares the five values as one, so an accepted row also fails when a value it does not
        // care about has moved to another field.
        EXPECT_EQ(o.start, c.start);
        return;
    }
    ASSERT_EQ(o.action, Outcome::Exit);
    EXPECT_EQ(o.exitCode, CommandLine::kUsageError);
    // Stricter than the search in the first table: the message must begin with the field's name
    // right after "motivo: ", so no other complaint may come first. The range is printed with a
    // typographic minus sign, unlike the plain dash in the arguments, which is one reason for
    // decoding the text as UTF-8.
    EXPECT_TRUE(o.text.startsWith(QStringLiteral("motivo: ") + QString::fromUtf8(c.text)))
        << o.text.toStdString();
}

// 1e19 lies above the largest signed 64-bit integer, about 9.22e18, and 1e308 far above it, so the
// range has to be checked before any conversion to an integer. The shift range is symmetric:
// -2147483648 would fit 32 bits but is refused as one too far. Infinity and NaN get two sentences,
// no number and the range. At the edge, 2147483646.504 is accepted and held as 2147483646.5, and
// -2147483646.496 as -2147483646.5.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, ReadingRefine,
    ::testing::Values(
        RefineCase{"ShiftBeyond64Bits",
                   {"100", "100", "0", "1e19", "0"},
                   "XMOVE muss zwischen −2147483647 und 2147483647 liegen."},
        RefineCase{"ShiftNearTheLargestDouble",
                   {"100", "100", "0", "0", "1e308"},
                   "YMOVE muss zwischen −2147483647 und 2147483647 liegen."},
        RefineCase{"ShiftNearTheSmallestDouble",
                   {"100", "100", "0", "-1e308", "0"},
                   "XMOVE muss zwischen −2147483647 und 2147483647 liegen."},
        RefineCase{"ShiftJustBeyond",
                   {"100", "100", "0", "0", "-2147483648"},
                   "YMOVE muss zwischen −2147483647 und 2147483647 liegen."},
        RefineCase{"ShiftInfinite",
                   {"100", "100", "0", "inf", "0"},
                   "XMOVE „inf“ ist keine Zahl. XMOVE muss zwischen −2147483647 und 2147483647 "
                   "liegen."},
        RefineCase{"ShiftNaN",
                   {"100", "100", "0", "0", "nan"},
                   "YMOVE „nan“ ist keine Zahl. YMOVE muss zwischen −2147483647"},
        RefineCase{"AngleBeyond64Bits",
                   {"100", "100", "1e19", "0", "0"},
                   "WINKEL muss zwischen −1000000 und 1000000 liegen."},
        RefineCase{"AngleNearTheSmallestDouble",
                   {"100", "100", "-1e308", "0", "0"},
                   "WINKEL muss zwischen −1000000 und 1000000 liegen."},
        RefineCase{"AngleJustBeyond",
                   {"100", "100", "1000000,01", "0", "0"},
                   "WINKEL muss zwischen −1000000 und 1000000 liegen."},
        RefineCase{"AngleMinusInfinity",
                   {"100", "100", "-inf", "0", "0"},
                   "WINKEL „-inf“ ist keine Zahl. WINKEL muss zwischen −1000000 und 1000000"},
        RefineCase{"ZoomNearTheLargestDouble",
                   {"1e308", "100", "0", "0", "0"},
                   "ZOOMED2 muss zwischen 1 und 30000 liegen."},
        RefineCase{"CompressionNearTheSmallestDouble",
                   {"100", "-1e308", "0", "0", "0"},
                   "STAUCHY muss zwischen 1 und 30000 liegen."},
        RefineCase{"LargestShifts",
                   {"100", "100", "0", "2147483647", "-2147483647"},
                   nullptr,
                   {100, 100, 0, 2147483647, -2147483647}},
        RefineCase{"ShiftsRoundAsTheFieldsDo",
                   {"100", "100", "0", "2147483646.504", "-2147483646,496"},
                   nullptr,
                   {100, 100, 0, 2147483646.5L, -2147483646.5L}},
        RefineCase{"EdgesOfTheRanges",
                   {"30000", "1", "1000000", "0", "0"},
                   nullptr,
                   {30000, 1, 1000000, 0, 0}},
        RefineCase{"AngleKeepsTwoDecimalsAtItsEdge",
                   {"1", "30000", "-999999,99", "0", "0"},
                   nullptr,
                   {1, 30000, -999999.99L, 0, 0}}),
    [](const ::testing::TestParamInfo<RefineCase> &info) { return std::string(info.param.name); });

// --aenderungen: two pictures and, optionally, the five values read as --refine reads them
// (negative ones are values), and only --ausgabe beside them.
struct ChangesCase {
    // Names the row's test, as in the other tables, through the lambda at the end of the list.
    const char *name;
    QStringList arguments; // after "motivo"
    // A null pointer marks the row as accepted; the members below it are then compared. In refused
    // rows they keep their defaults and are not looked at.
    const char *text;      // refused: a part of the message; accepted: nullptr
    QStringList files = {};
    // Tells a call with two pictures from one with two pictures and five values. Rows that set it
    // must also fill the start values that follow.
    bool valuesGiven = false;
    ControlPoints::Values start = {};
    // The file expected from --ausgabe. The empty default is compared as well, so an accepted row
    // without the option checks that no output name appears by itself.
    QString output = {};
};

void PrintTo(const ChangesCase &c, std::ostream *os)
{
    *os << c.name;
}

class ReadingChanges : public ::testing::TestWithParam<ChangesCase> {};

// Refused rows end after the code and the message. Accepted rows go on to the pictures, to whether
// values were given, to the values themselves and to the output file.
TEST_P(ReadingChanges, GivesThePicturesTheValuesAndTheOutput)
{
    const ChangesCase &c = GetParam();
    const Outcome o = CommandLine::parse(QStringList{"motivo"} + c.arguments);
    if (c.text) {
        ASSERT_EQ(o.action, Outcome::Exit);
        EXPECT_EQ(o.exitCode, CommandLine::kUsageError);
        // Looks anywhere in the text, so it does not check that the message comes first, as the
        // --refine test does. This lets a row quote the middle of a sentence, such as the hint
        // „--aenderungen“ for a call with one dash.
        EXPECT_TRUE(o.text.contains(QString::fromUtf8(c.text))) << o.text.toStdString();
        return;
    }
    ASSERT_EQ(o.action, Outcome::Changes) << o.text.toStdString();
    EXPECT_EQ(o.files, c.files);
    // Without values the start is not compared, so the test promises nothing about what it then
    // holds. Code that uses the start values should ask this flag first.
    EXPECT_EQ(o.valuesGiven, c.valuesGiven);
    if (c.valuesGiven)
        EXPECT_EQ(o.start, c.start);
    EXPECT_EQ(o.outputFile, c.output);
}

// Two plain words or seven are accepted: the pictures alone, or the pictures and five values.
// Three words (two pictures and 100) and a single one are refused with their number in the
// message. In the row with values, -a.jpg, -4 and -70 are read as a picture and numbers without
// "--", and "110,5" as 110.5.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, ReadingChanges,
    ::testing::Values(
        ChangesCase{
            "PicturesOnly", {"--aenderungen", "a.jpg", "b.jpg"}, nullptr, {"a.jpg", "b.jpg"}},
        ChangesCase{"ValuesAndOutput",
                    {"--aenderungen", "-a.jpg", "b.jpg", "110,5", "100", "-4", "-70", "3",
                     "--ausgabe", "d.png"},
                    nullptr,
                    {"-a.jpg", "b.jpg"},
                    true,
                    {Extended(110.5), 100, -4, -70, 3},
                    "d.png"},
        ChangesCase{"OutputWithEquals",
                    {"--ausgabe=d.png", "--aenderungen", "a.jpg", "b.jpg"},
                    nullptr,
                    {"a.jpg", "b.jpg"},
                    false,
                    {},
                    "d.png"},
        ChangesCase{"ThreeWords",
                    {"--aenderungen", "a.jpg", "b.jpg", "100"},
                    "--aenderungen braucht BILD1 BILD2 und wahlweise ZOOMED2 STAUCHY WINKEL "
                    "XMOVE YMOVE; genannt sind 3 Angaben."},
        ChangesCase{"OnePicture", {"--aenderungen", "a.jpg"}, "genannt sind 1 Angaben."},
        ChangesCase{"ValueNoNumber",
                    {"--aenderungen", "a.jpg", "b.jpg", "100", "100", "schief", "0", "0"},
                    "WINKEL „schief“ ist keine Zahl."},
        ChangesCase{"TransformGiven",
                    {"--aenderungen", "a.jpg", "b.jpg", "--transform", "t.json"},
                    "--aenderungen nimmt nur --ausgabe DATEI"},
        ChangesCase{"OutputWithoutName",
                    {"--aenderungen", "a.jpg", "b.jpg", "--ausgabe"},
                    "--ausgabe braucht einen Dateinamen."},
        ChangesCase{"WithApply",
                    {"--aenderungen", "--apply", "a.jpg", "b.jpg"},
                    "--refine, --apply und --aenderungen schließen einander aus."},
        ChangesCase{
            "OneDash", {"-aenderungen", "a.jpg", "b.jpg"}, "gemeint ist wohl „--aenderungen“"}),
    [](const ::testing::TestParamInfo<ChangesCase> &info) { return std::string(info.param.name); });

TEST(CommandLine, VersionPrintsOneLineOnly)
{
    EXPECT_EQ(CommandLine::parse({"motivo", "--version"}).text, kVersionLine);
    // versionText() leaves out the line break that parse() adds, so it can be used where a bare
    // line is wanted. Both forms are held to the same constant, so they cannot drift apart.
    EXPECT_EQ(CommandLine::versionText() + '\n', kVersionLine);
}

// Pins the help text line by line. A changed wording, a moved column or a new line break in one of
// the listed lines needs the same change here.
TEST(CommandLine, HelpDescribesTheProgramItsOptionsAndArguments)
{
    const QString text = CommandLine::parse({"motivo", "--help"}).text;
    const QStringList lines = text.split('\n');
    // Stops before the fixed indexes below are used, since reading past the end of the list would
    // abort the run instead of failing one test.
    ASSERT_GT(lines.size(), 2);
    EXPECT_EQ(lines[0], "Aufruf: motivo [OPTIONEN] [BILD1 [BILD2]]");
    EXPECT_EQ(lines[1], QString::fromUtf8("Legt zwei Bilder übereinander, damit man sie mit dem "
                                          "Auge vergleichen kann."));
    // The descriptions start after 17 characters: "  --aenderungen" takes 15 and two spaces
    // follow. "  --ohne-rotation" fills all 17 by itself, so it stands alone on its line and its
    // description comes on the next one, indented by 17 spaces.
    for (const char *line :
         {"  -h, --help     Zeigt diese Hilfe an.", "  -v, --version  Zeigt die Version an.",
          "  BILD1          Bild 1, die Grundlage.",
          "  --align        Richtet Bild 2 ohne Fenster auf Bild 1 aus (siehe unten).",
          "  --ohne-rotation", "                 Mit --align: ohne Drehung, mit Stauchung Y.",
          "  motivo --align [--ohne-rotation | --mit-stauchung | --modell MODELL]",
          "        [--transform DATEI] [--ausgabe DATEI] [--differenz DATEI] BILD1 BILD2",
          "  motivo --apply BILD1 BILD2 (--transform DATEI | ZOOMED2 STAUCHY WINKEL XMOVE",
          "  motivo --stapel LISTE.csv [--modell MODELL] [--ausgabe-ordner ORDNER]",
          "  --modell       Mit --align, --stapel: rotation, stauchung, beide, auto.",
          "  --refine       Feinabgleich ohne Fenster von gegebenen Werten aus (siehe unten).",
          "  motivo --refine BILD1 BILD2 ZOOMED2 STAUCHY WINKEL XMOVE YMOVE",
          "  --aenderungen  Findet, was sich zwischen den Bildern geändert hat (siehe unten).",
          "  motivo --aenderungen BILD1 BILD2 [ZOOMED2 STAUCHY WINKEL XMOVE YMOVE]"}) {
        // Compares whole lines, not parts of them: a missing space at the front or a trailing one
        // makes the line count as absent. The position among the other lines is not checked.
        EXPECT_TRUE(lines.contains(QString::fromUtf8(line))) << line;
    }
    // A search in the whole text, because this phrase stands inside a longer line whose other
    // words are not fixed by the test.
    EXPECT_TRUE(text.contains("bild1.jpg und bild2.jpg"));
}

TEST(AlignCommand, JsonHoldsTheValuesAsTheControlsShowThem)
{
    // Filled by hand, so the output format is tested without pictures or a fit. The number of
    // pairs is not part of this object and goes in as the second argument, 12.
    ControlPoints::Fit fit;
    fit.values.zoom2 = Extended(111.11);
    fit.values.compression = 100;
    fit.values.angle = Extended(-4.05);
    fit.values.xMove = 18;
    fit.values.yMove = -3;
    fit.rms = 0.123456;
    // Compares the complete text, so key names, their order and the number of decimals are all
    // fixed. Capitals sort before small letters, which puts "Zoomed2" ahead of "pairs". The rms of
    // 0.123456 is cut to three decimals, 0.123, while whole values such as 100 appear without a
    // decimal point.
    EXPECT_EQ(AlignCommand::json(fit, 12),
              "{\"StauchYEd\":100,\"WinkelEd\":-4.05,\"XmoveEd\":18,\"YMoveEd\":-3,"
              "\"Zoomed2\":111.11,\"pairs\":12,\"rms\":0.123}");
}

// What scripts read from --aenderungen: the values as the controls show them, the match per
// channel red, green, blue, the noise and the regions in their order.
TEST(ChangeCommand, JsonHoldsTheValuesTheMatchAndTheRegionsInOrder)
{
    // Filled by position: zoom 111.11, compression 100, angle -4.05, shifts 18 and -3. These are
    // the values of the --align test, and both commands are expected to write them under the same
    // keys.
    ControlPoints::Values values{Extended(111.11), 100, Extended(-4.05), 18, -3};
    // One gain and one offset are set, in different channels, and the rest keep their defaults.
    // The expected lists [1.1235,1,1] and [0,0,-3.14] therefore show the order of the channels as
    // well as the rounding to four and two decimals.
    BrightnessMatch::Match match;
    match.gain[0] = 1.123456;
    match.offset[2] = -3.14159;
    match.pixels = 5000;
    match.overlap = 20000;
    match.measured = true;
    ChangeFinder::Changes changes;
    changes.noise = 1.23456;
    // Deliberately different from the match's overlap of 20000: the output has two keys called
    // "overlap", one inside "brightness" and one at the top, and equal numbers would hide a
    // mix-up.
    changes.overlap = 19000;
    // Each region is x, y, width, height and score. Scores are written as rounded whole numbers:
    // 5000.4 becomes 5000 and 99.6 becomes 100. The regions must appear in the order given here.
    changes.regions = {{10, 20, 30, 40, 5000.4}, {1, 2, 3, 4, 99.6}};
    const QJsonObject o = ChangeCommand::object(values, true, match, changes);
    // Qt keeps the keys of a JSON object sorted, so the order in the expected text does not depend
    // on the order of insertion. The compact form leaves out spaces and line breaks, which allows
    // a comparison of the whole text. The noise of 1.23456 comes out as 1.23.
    EXPECT_EQ(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)),
              "{\"StauchYEd\":100,\"WinkelEd\":-4.05,\"XmoveEd\":18,\"YMoveEd\":-3,"
              "\"Zoomed2\":111.11,\"aligned\":true,\"brightness\":{\"gain\":[1.1235,1,1],"
              "\"measured\":true,\"offset\":[0,0,-3.14],\"overlap\":20000,\"pixels\":5000},"
              "\"noise\":1.23,\"overlap\":19000,\"regions\":[{\"h\":40,\"score\":5000,"
              "\"w\":30,\"x\":10,\"y\":20},{\"h\":4,\"score\":100,\"w\":3,\"x\":1,"
              "\"y\":2}]}");
}

TEST(AlignCommand, PictureThatCannotBeLoadedEndsWithCode2)
{
    // Built by hand in the form that parse() gives for an --align call. The command answers with
    // the same type, now with the action Exit, so a caller can print and end as it does for a
    // refused call.
    Outcome request;
    request.action = Outcome::Align;
    // Neither path exists, but the message must speak of picture 1, so the first failure decides
    // the answer.
    request.files = {"/nonexistent/a.jpg", "/nonexistent/b.jpg"};
    const Outcome o = AlignCommand::run(request);
    EXPECT_EQ(o.action, Outcome::Exit);
    EXPECT_EQ(o.exitCode, 2);
    // The text starts with the picture, without the "motivo: " of a wrong call, since the call
    // itself was well formed. The check ends at the colon: the reason after it is left open.
    EXPECT_TRUE(o.text.startsWith(QString::fromUtf8("Bild 1 „/nonexistent/a.jpg“ lässt sich nicht "
                                                    "laden: ")))
        << o.text.toStdString();
    EXPECT_TRUE(o.text.endsWith('\n'));
}

// A session file named alone opens the session; beside pictures it is a wrong call.
TEST(CommandLine, ASessionFileIsNamedAlone)
{
    // Both kinds of call share one list, told apart by the expected session name. The last two
    // rows put the session file second and first beside a picture, because either order has to be
    // refused.
    const struct {
        QStringList arguments;
        QString session; // empty: a wrong call
    } cases[] = {
        {{"motivo", "vergleich.motivo"}, "vergleich.motivo"},
        {{"motivo", "/srv/Alte Fotos/Vergleich.MOTIVO"}, "/srv/Alte Fotos/Vergleich.MOTIVO"},
        {{"motivo", "a.jpg", "vergleich.motivo"}, ""},
        {{"motivo", "vergleich.motivo", "b.jpg"}, ""},
    };
    for (const auto &c : cases) {
        const Outcome o = CommandLine::parse(c.arguments);
        // The rows run in one loop inside a single test, so the joined arguments go into the
        // failure messages to show which call was meant.
        const std::string call = c.arguments.join(' ').toStdString();
        if (c.session.isEmpty()) {
            EXPECT_EQ(o.action, Outcome::Exit) << call;
            EXPECT_EQ(o.exitCode, CommandLine::kUsageError) << call;
            // Checks the reason too, since exit code and action alone would also fit any other
            // wrong call.
            EXPECT_TRUE(o.text.contains("Eine Sitzung wird allein genannt"))
                << o.text.toStdString();
            continue;
        }
        EXPECT_EQ(o.action, Outcome::Run) << call;
        // The path must come through as it was typed, with its space and its capitals. The second
        // row also shows that the ending is recognised in capitals, as in "Vergleich.MOTIVO".
        EXPECT_EQ(o.sessionFile, c.session) << call;
        // A session must not be listed among the pictures as well, or the start would try to open
        // the same file in both roles.
        EXPECT_TRUE(o.files.isEmpty()) << call;
    }
    // A picture is no session.
    EXPECT_TRUE(CommandLine::parse({"motivo", "motivo.jpg"}).sessionFile.isEmpty());
}

} // namespace
