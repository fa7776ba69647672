// The command line read as a pure function: which start pictures, or which text to print
// and which code to end with.
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using CommandLine::Outcome;

struct Case {
    const char *name;
    QStringList arguments;
    Outcome::Action action;
    QStringList files; // Run only
    int exitCode;      // Exit only
    const char *text;  // Exit only: a part of the printed text
};

// Cases print as their names in test listings.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class Reading : public ::testing::TestWithParam<Case> {};

TEST_P(Reading, GivesTheOutcome)
{
    const Case &c = GetParam();
    const Outcome o = CommandLine::parse(c.arguments);
    ASSERT_EQ(o.action, c.action) << o.text.toStdString();
    if (c.action == Outcome::Run) {
        EXPECT_EQ(o.files, c.files);
        EXPECT_TRUE(o.text.isEmpty());
        return;
    }
    EXPECT_EQ(o.exitCode, c.exitCode);
    EXPECT_TRUE(o.text.contains(QString::fromUtf8(c.text))) << o.text.toStdString();
    EXPECT_TRUE(o.text.endsWith('\n'));
    if (c.exitCode != 0) {
        // A wrong call says what is wrong, how to call, and where to read more.
        EXPECT_TRUE(o.text.startsWith("motivo: ")) << o.text.toStdString();
        EXPECT_TRUE(o.text.contains("Aufruf: motivo [OPTIONEN] [BILD1 [BILD2]]\n"));
        EXPECT_TRUE(o.text.contains("Mehr dazu: motivo --help\n"));
    }
}

const QString kVersionLine = QStringLiteral("Zelvano Motivo 1.0\n");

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
             {"motivo", "--", "-a.png", "--help"},
             Outcome::Run,
             {"-a.png", "--help"},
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
        Case{"ValueGivenToAFlag",
             {"motivo", "--help=ja"},
             Outcome::Exit,
             {},
             2,
             "nehmen keinen Wert"}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

TEST(CommandLine, VersionPrintsOneLineOnly)
{
    EXPECT_EQ(CommandLine::parse({"motivo", "--version"}).text, kVersionLine);
    EXPECT_EQ(CommandLine::versionText() + '\n', kVersionLine);
}

TEST(CommandLine, HelpDescribesTheProgramItsOptionsAndArguments)
{
    const QString text = CommandLine::parse({"motivo", "--help"}).text;
    const QStringList lines = text.split('\n');
    ASSERT_GT(lines.size(), 2);
    EXPECT_EQ(lines[0], "Aufruf: motivo [OPTIONEN] [BILD1 [BILD2]]");
    EXPECT_EQ(lines[1], QString::fromUtf8("Legt zwei Bilder übereinander, damit man sie mit dem "
                                          "Auge vergleichen kann."));
    for (const char *line :
         {"  -h, --help     Zeigt diese Hilfe an.", "  -v, --version  Zeigt die Version an.",
          "  BILD1          Bild 1, die Grundlage."}) {
        EXPECT_TRUE(lines.contains(QString::fromUtf8(line))) << line;
    }
    EXPECT_TRUE(text.contains("bild1.jpg und bild2.jpg"));
}

} // namespace
