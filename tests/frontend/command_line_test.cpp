/*
 * Checks how a list of arguments becomes RunOptions, and the texts the program builds from options
 * and results. parse_command_line works from left to right and throws at the first argument it
 * cannot use. standing_options looks through the whole list without failing, for what must hold
 * even then. parse_run_options brings the two together, so a failed parse still leaves quiet and
 * the report path set. The options are passed by reference and so can be inspected after a
 * failure. The last tests cover quoting, the relaunch line, the report and an operation without a
 * path.
 */
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "frontend/command_line.h"
#include "frontend/run.h"
#include "support/test_support.h"

using namespace kelvane;

namespace {

using Parser = void (*)(const std::vector<std::wstring>&, RunOptions&);

// Gives the text of the failure, or "" when the parse succeeds, so comparing with "" asserts
// success. Options set before the failure stay in the caller's object.
std::string parse_failure(const std::vector<std::wstring>& arguments, RunOptions& options,
                          Parser parse = parse_command_line)
{
    try {
        parse(arguments, options);
    } catch (const std::exception& failure) {
        return failure.what();
    }
    return "";
}

// "Неизвестный или неполный параметр: <argument>."
std::string unknown_option(const std::wstring& argument)
{
    // Converted to UTF-8 because the result is compared with what() of the exception.
    return wide_to_utf8(messages::unknown_option + argument + L".");
}

}  // namespace

TEST(ParseCommandLine, ModesFlagsAndValues)
{
    RunOptions options;
    // The paths hold "." and ".." on purpose: they are stored resolved, "C:\\a\\..\\U" as "C:\\U".
    // The second "--quiet" shows that a repeated flag is no error.
    parse_command_line({L"--install", L"--quiet", L"--packages", L"--allow-other-version", L"--path", L"C:\\a\\..\\U",
                        L"--project", L"C:\\P\\.\\x", L"--report", L"C:\\r.txt", L"--log", L"C:\\logs\\..\\k.log",
                        L"--quiet"},
                       options);
    EXPECT_EQ(options.mode, RunMode::install);
    EXPECT_TRUE(options.quiet);
    EXPECT_TRUE(options.install_packages);
    EXPECT_TRUE(options.allow_other_version);
    EXPECT_EQ(options.editor_path, L"C:\\U");
    EXPECT_EQ(options.project_path, L"C:\\P\\x");
    EXPECT_EQ(options.report_path, L"C:\\r.txt");
    EXPECT_EQ(options.log_path, L"C:\\k.log");
}

TEST(ParseCommandLine, LaterModeAndValueWin)
{
    RunOptions options;
    parse_command_line({L"--install", L"--path", L"C:\\one", L"--restore", L"--path", L"C:\\two"}, options);
    EXPECT_EQ(options.mode, RunMode::restore);
    EXPECT_EQ(options.editor_path, L"C:\\two");
    RunOptions none;
    // An empty list is valid and leaves the interactive mode.
    parse_command_line({}, none);
    EXPECT_EQ(none.mode, RunMode::interactive);
}

// An option is never the value of the option before it: "--path --quiet" has no path.
TEST(ParseCommandLine, ValueIsNeverAnOption)
{
    RunOptions options;
    // The parse already fails at "--path", so the "--quiet" after it is neither taken as a path
    // nor carried out as a flag.
    EXPECT_EQ(parse_failure({L"--install", L"--path", L"--quiet", L"--report", L"C:\\r.txt"}, options),
              unknown_option(L"--path"));
    EXPECT_FALSE(options.quiet);
    EXPECT_TRUE(options.editor_path.empty());
    // What does not begin with "--" is a value, also when it looks like another kind of option.
    RunOptions values;
    parse_command_line({L"--path", L"-quiet", L"--project", L"/install", L"--report", L".\\--r.txt"}, values);
    // Only the last component is compared, since the rest depends on the current folder and drive
    // of the test. The value ".\\--r.txt" shows how a file whose name begins with "--" can still
    // be given.
    EXPECT_EQ(last_component(values.editor_path), L"-quiet");
    EXPECT_EQ(last_component(values.project_path), L"install");
    EXPECT_EQ(last_component(values.report_path), L"--r.txt");
}

// The failure names the argument: the unknown one, or the value option without its value.
TEST(ParseCommandLine, RefusesUnknownAndIncompleteOptionsByName)
{
    const struct {
        std::vector<std::wstring> arguments;
        const wchar_t* named;
    } cases[] = {
        {{L"--path"}, L"--path"},
        {{L"--Install"}, L"--Install"},
        {{L"--inst"}, L"--inst"},
        {{L"/install"}, L"/install"},
        {{L"--path=C:\\x"}, L"--path=C:\\x"},
        {{L"--report"}, L"--report"},
        {{L"-quiet"}, L"-quiet"},
        {{L"extra"}, L"extra"},
        {{L"--install", L"--pakages"}, L"--pakages"},
        {{L"--path", L"--quiet"}, L"--path"},
        {{L"--project", L"/?"}, L"--project"},
        {{L"--report", L"--install", L"--path", L"C:\\U"}, L"--report"},
        {{L"--path", L"--"}, L"--path"},
        {{L""}, L""},
        {{L"--log"}, L"--log"},
        {{L"--Status"}, L"--Status"},
        {{L"--log", L"--quiet"}, L"--log"},
    };
    // The cases show that options are matched exactly: no other case, no shortened form, no
    // "=value". "/?" and a bare "--" count as options and so cannot be values. An empty argument
    // is unknown as well, and its message names nothing before the full stop.
    for (const auto& c : cases) {
        RunOptions options;
        EXPECT_EQ(parse_failure(c.arguments, options), unknown_option(c.named)) << wide_to_utf8(c.arguments[0]);
    }
}

TEST(ParseCommandLine, StopsAtTheFirstFailure)
{
    RunOptions options;
    EXPECT_EQ(parse_failure({L"--discover", L"--bogus", L"--quiet", L"--report", L"C:\\r.txt"}, options),
              unknown_option(L"--bogus"));
    // What stood before the failure is kept, what follows it is never reached. Callers that need
    // "--quiet" and "--report" after a failure have to use parse_run_options.
    EXPECT_EQ(options.mode, RunMode::discover);
    EXPECT_FALSE(options.quiet);
    EXPECT_TRUE(options.report_path.empty());
}

TEST(ParseCommandLine, HelpAndVersionAreModes)
{
    const struct {
        const wchar_t* option;
        RunMode mode;
    } cases[] = {{L"--help", RunMode::help}, {L"/?", RunMode::help}, {L"--version", RunMode::version},
                 {L"--status", RunMode::status}};
    for (const auto& c : cases) {
        RunOptions options;
        // Each option follows "--install", so the case also shows that help, version and status
        // replace an earlier mode as any later mode does.
        parse_command_line({L"--install", c.option}, options);
        EXPECT_EQ(options.mode, c.mode) << wide_to_utf8(c.option);
    }
    EXPECT_EQ(std::wstring(mode_option_text(RunMode::version)), L"--version");
}

// "--quiet", "--help" and a usable "--report" and "--log" hold wherever they stand; values are never
// options.
TEST(StandingOptions, HoldWhereverTheyStand)
{
    const struct {
        std::vector<std::wstring> arguments;
        bool quiet;
        bool help;
        bool version;
        std::wstring report;
        // The default lets the rows that have no "--log" leave this field out.
        std::wstring log = L"";
    } cases[] = {
        {{L"--install", L"--path", L"C:\\U", L"--pakages", L"--quiet", L"--report", L"C:\\r.txt"}, true, false, false,
         L"C:\\r.txt"},
        {{L"--bogus", L"/?", L"--report", L"C:\\a\\..\\r.txt"}, false, true, false, L"C:\\r.txt"},
        {{L"--report", L"C:\\one.txt", L"--bogus", L"--report", L"C:\\two.txt"}, false, false, false, L"C:\\two.txt"},
        // options are never values
        {{L"--path", L"--quiet", L"--project", L"--help"}, true, true, false, L""},
        {{L"--quiet", L"--report"}, true, false, false, L""},
        {{L"--bogus", L"--version", L"--quiet"}, true, false, true, L""},
        {{L"--project", L"--version", L"--path", L"--version"}, false, false, true, L""},
        {{L"--report", L"--quiet", L"--path", L"/?"}, true, true, false, L""},
        // values are never options
        {{L"--path", L"quiet", L"--report", L"C:\\r.txt", L"--project", L"x"}, false, false, false, L"C:\\r.txt"},
        {{}, false, false, false, L""},
        {{L"--log", L"C:\\a\\..\\k.log", L"--bogus", L"--quiet"}, true, false, false, L"", L"C:\\k.log"},
        {{L"--path", L"--log", L"--log"}, false, false, false, L""},
    };
    for (const auto& c : cases) {
        // No row may throw, even with unknown options or missing values. In "--report --quiet
        // --path /?" the report has no value and stays empty, while "--quiet" and "/?" still count
        // because neither is swallowed as a value.
        const StandingOptions standing = standing_options(c.arguments);
        const std::string name = c.arguments.empty() ? "" : wide_to_utf8(c.arguments.front());
        EXPECT_EQ(standing.quiet, c.quiet) << name;
        EXPECT_EQ(standing.help, c.help) << name;
        EXPECT_EQ(standing.version, c.version) << name;
        EXPECT_EQ(standing.report_path, c.report) << name;
        EXPECT_EQ(standing.log_path, c.log) << name;
    }
}

TEST(ParseRunOptions, FailureKeepsTheStandingQuietAndReport)
{
    RunOptions options;
    EXPECT_EQ(parse_failure({L"--discover", L"--bogus", L"--quiet", L"--report", L"C:\\r.txt"}, options,
                            parse_run_options),
              unknown_option(L"--bogus"));
    // The same arguments as in StopsAtTheFirstFailure: the mode again comes from before "--bogus",
    // but quiet and the report path after it are now set too.
    EXPECT_EQ(options.mode, RunMode::discover);
    EXPECT_TRUE(options.quiet);
    EXPECT_EQ(options.report_path, L"C:\\r.txt");
}

// A silent run without an operation would wait on the dialogue's first box: it fails at once, with
// "--quiet" and "--report" in force.
TEST(ParseRunOptions, QuietWithoutAnOperationFails)
{
    for (const std::vector<std::wstring>& arguments :
         {std::vector<std::wstring>{L"--quiet"}, {L"--quiet", L"--report", L"C:\\r.txt"},
          {L"--packages", L"--path", L"C:\\U", L"--quiet", L"--allow-other-version"}}) {
        RunOptions options;
        EXPECT_EQ(parse_failure(arguments, options, parse_run_options),
                  wide_to_utf8(messages::quiet_without_operation));
        EXPECT_TRUE(options.quiet);
        EXPECT_EQ(options.mode, RunMode::interactive);
    }
    // The counterpart: without "--quiet" a list that names no operation is valid and stays
    // interactive.
    RunOptions interactive;
    EXPECT_EQ(parse_failure({L"--packages"}, interactive, parse_run_options), "");
    EXPECT_EQ(interactive.mode, RunMode::interactive);
}

TEST(ParseRunOptions, HelpAnywhereIsAnswered)
{
    RunOptions options;
    // Neither "--bogus" nor "--path" without a value is reported, as help takes precedence over
    // failures in the rest of the list.
    EXPECT_EQ(parse_failure({L"--bogus", L"--path", L"--help", L"/?", L"--quiet"}, options, parse_run_options), "");
    EXPECT_EQ(options.mode, RunMode::help);
    EXPECT_TRUE(options.quiet);
    EXPECT_TRUE(options.editor_path.empty());
}

// "--version" is answered wherever it stands, unless "--help" is asked for as well.
TEST(ParseRunOptions, VersionAnywhereIsAnswered)
{
    RunOptions options;
    EXPECT_EQ(parse_failure({L"--install", L"--bogus", L"--version", L"--report", L"C:\\r.txt"}, options, parse_run_options),
              "");
    // The version replaces "--install" although that stands first, and the unknown option is
    // passed over; the report path is still taken.
    EXPECT_EQ(options.mode, RunMode::version);
    EXPECT_FALSE(options.quiet);
    EXPECT_EQ(options.report_path, L"C:\\r.txt");
    RunOptions both;
    EXPECT_EQ(parse_failure({L"--version", L"--help"}, both, parse_run_options), "");
    EXPECT_EQ(both.mode, RunMode::help);
}

TEST(ParseCommandLine, RefusesPathThroughLink)
{
    tests::TempFolder temp;
    tests::make_folder(temp / L"real");
    tests::make_directory_link(temp / L"real", temp / L"link");
    RunOptions options;
    // The message names the link, not the longer path given. The refused path is not stored
    // either, so no caller can go on with it.
    EXPECT_EQ(parse_failure({L"--inspect-packages", L"--path", temp / L"link\\project"}, options),
              wide_to_utf8(messages::path_through_link + temp.path() + L"\\link"));
    EXPECT_TRUE(options.editor_path.empty());
    // such a "--report" does not stand either
    EXPECT_EQ(standing_options({L"--report", temp / L"link\\r.txt", L"--quiet"}).report_path, L"");
}

// quote_argument gives back exactly the text through Windows' own argument splitting.
TEST(QuoteArgument, RoundTripsThroughCommandLineToArgv)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* quoted;
    };
    // Backslashes are doubled only in front of a quote, including the closing one: "D:\\" needs
    // its last backslash doubled, or it would escape the closing quote. A backslash and a quote in
    // the text become three backslashes and a quote. Those inside a path stay single, and empty
    // text still gives a pair of quotes.
    const Case cases[] = {
        {L"C:\\Unity\\Editor", L"\"C:\\Unity\\Editor\""},
        {L"D:\\", L"\"D:\\\\\""},
        {L"C:\\Program Files\\Unity Hub", L"\"C:\\Program Files\\Unity Hub\""},
        {L"C:\\a\"b", L"\"C:\\a\\\"b\""},
        {L"C:\\a\\\"b", L"\"C:\\a\\\\\\\"b\""},
        {L"C:\\trailing\\\\", L"\"C:\\trailing\\\\\\\\\""},
        {L"", L"\"\""},
        {L"Проект \"Кельвейн\"", L"\"Проект \\\"Кельвейн\\\"\""},
    };
    for (const Case& c : cases) {
        const std::wstring quoted = quote_argument(c.text);
        EXPECT_EQ(quoted, c.quoted);
        int count = 0;
        // The first word is split by the rules for a program name, so the quoted text comes
        // second. The word after it shows that the quotes close where they should: otherwise
        // "next" would run into the argument.
        LPWSTR* argv = CommandLineToArgvW((L"Kelvane.exe " + quoted + L" next").c_str(), &count);
        // Has to stop the test on a mismatch, since argv[1] and argv[2] are read next.
        ASSERT_EQ(count, 3) << wide_to_utf8(quoted);
        EXPECT_EQ(std::wstring(argv[1]), c.text);
        EXPECT_EQ(std::wstring(argv[2]), L"next");
        LocalFree(argv);
    }
}

TEST(RelaunchParameters, CarryModePathsAndFlags)
{
    RunOptions options;
    options.mode = RunMode::install;
    options.editor_path = L"C:\\Program Files\\Unity\\Hub\\Editor\\6000.4.4f1\\Editor";
    options.project_path = L"D:\\";
    options.allow_other_version = true;
    options.install_packages = true;
    options.quiet = true;
    options.report_path = L"C:\\r.txt";
    // The quiet flag and the report path are set but left out of the line. The mode comes first,
    // then the paths, then the flags; "D:\\" is quoted with its backslash doubled, as
    // quote_argument does it.
    EXPECT_EQ(relaunch_parameters(options),
              L"--install --path \"C:\\Program Files\\Unity\\Hub\\Editor\\6000.4.4f1\\Editor\" --project \"D:\\\\\" "
              L"--allow-other-version --packages");
    RunOptions restore;
    restore.mode = RunMode::restore;
    restore.editor_path = L"C:\\U\\KelvaneBackups\\x";
    // Options that are not set leave nothing behind, not even an empty value.
    EXPECT_EQ(relaunch_parameters(restore), L"--restore --path \"C:\\U\\KelvaneBackups\\x\"");
}

TEST(ReportText, CodeLineThenResult)
{
    // The result always ends in a line feed, so an empty one still gives a second, blank line.
    // Line feeds inside a result are kept, and a negative code is written with its sign.
    EXPECT_EQ(report_text(0, L""), "exit_code=0\n\n");
    EXPECT_EQ(report_text(1, messages::path_missing), "exit_code=1\n" + wide_to_utf8(messages::path_missing) + "\n");
    EXPECT_EQ(report_text(-5, L"a\nb"), "exit_code=-5\na\nb\n");
}

TEST(DispatchOperation, ModeOtherThanDiscoverNeedsPath)
{
    for (RunMode mode : {RunMode::install, RunMode::restore, RunMode::inspect_packages}) {
        RunOptions options;
        options.mode = mode;
        options.quiet = true;
        try {
            // The path must be missed before any work begins, by an exception; a normal return
            // runs into FAIL().
            dispatch_operation(options, tests::test_context());
            FAIL();
        } catch (const OperationError& failure) {
            EXPECT_EQ(utf8_to_wide(failure.what()), messages::path_missing);
        }
    }
}
