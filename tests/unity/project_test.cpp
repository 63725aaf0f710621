// Project folder validation on real project trees.
#include <windows.h>

#include <gtest/gtest.h>

#include "foundation/messages.h"
#include "foundation/text.h"
#include "support/test_support.h"
#include "unity/project.h"
#include "status_fault.h"
#include "unity_layout.h"

using namespace kelvane;
using tests::failure_text;

namespace {

const std::wstring not_a_project = messages::not_a_project;
const std::wstring other_project_version = messages::project_version_mismatch;

struct VersionFileCase {
    const char* name;
    const char* content;
    const wchar_t* editor_version;
    bool matches;
};

void PrintTo(const VersionFileCase& c, std::ostream* out) { *out << c.name; }

class ProjectVersionFile : public testing::TestWithParam<VersionFileCase> {};

TEST_P(ProjectVersionFile, MatchesOnlyAWholeVersionLine)
{
    Folders folders(tests::test_context());
    const VersionFileCase& c = GetParam();
    tests::TempFolder temp;
    tests::lay_out_project(temp.path(), c.content);
    const auto before = tests::snapshot_tree(temp.path());
    if (c.matches) {
        const UnityProject project = validate_project_folder(folders, temp.path(), c.editor_version);
        EXPECT_EQ(project.project_folder, temp.path());
        EXPECT_EQ(project.editor_version, std::wstring(c.editor_version).substr(0, 10));
    } else {
        EXPECT_THROW(validate_project_folder(folders, temp.path(), c.editor_version), OperationError);
        EXPECT_EQ(failure_text([&] { validate_project_folder(folders, temp.path(), c.editor_version); }),
                  other_project_version + c.editor_version);
    }
    EXPECT_EQ(tests::snapshot_tree(temp.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ProjectVersionFile,
    testing::Values(
        VersionFileCase{"Unity", "m_EditorVersion: 6000.4.4f1\nm_EditorVersionWithRevision: 6000.4.4f1 (abc)\n",
                        L"6000.4.4f1", true},
        VersionFileCase{"WindowsLineEnds", "m_EditorVersion: 6000.4.4f1\r\nm_EditorVersionWithRevision: x\r\n",
                        L"6000.4.4f1", true},
        VersionFileCase{"LastLineWithoutLineFeed", "m_EditorVersionWithRevision: x\nm_EditorVersion: 6000.4.4f1",
                        L"6000.4.4f1", true},
        VersionFileCase{"LineInTheMiddle", "a: b\n\nm_EditorVersion: 6000.4.4f1\nc: d\n", L"6000.4.4f1", true},
        VersionFileCase{"SuffixNotCompared", "m_EditorVersion: 6000.4.4f1\n", L"6000.4.4f1_abc123", true},
        VersionFileCase{"OtherVersionOfTheChosenEditor", "m_EditorVersion: 2022.3.1f1\n", L"2022.3.1f1", true},
        VersionFileCase{"SuffixInFileToo", "m_EditorVersion: 6000.4.4f1_abc123\n", L"6000.4.4f1_abc123", false},
        VersionFileCase{"SupportedVersionAgainstOtherEditor", "m_EditorVersion: 6000.4.4f1\n", L"2022.3.1f1", false},
        VersionFileCase{"TrailingSpace", "m_EditorVersion: 6000.4.4f1 \n", L"6000.4.4f1", false},
        VersionFileCase{"TwoCarriageReturns", "m_EditorVersion: 6000.4.4f1\r\r\n", L"6000.4.4f1", false},
        VersionFileCase{"ByteOrderMark", "\xEF\xBB\xBFm_EditorVersion: 6000.4.4f1\n", L"6000.4.4f1", false},
        VersionFileCase{"LeadingSpace", " m_EditorVersion: 6000.4.4f1\n", L"6000.4.4f1", false},
        VersionFileCase{"OtherCase", "m_editorversion: 6000.4.4f1\n", L"6000.4.4f1", false},
        VersionFileCase{"Empty", "", L"6000.4.4f1", false}),
    [](const testing::TestParamInfo<VersionFileCase>& info) { return std::string(info.param.name); });

TEST(ProjectFolder, RefusesFolderWithoutAssetsPackagesAndProjectSettingsFolders)
{
    Folders folders(tests::test_context());
    tests::TempFolder temp;
    const std::string version = "m_EditorVersion: 6000.4.4f1\n";
    tests::make_folder(temp / L"no-assets\\Packages");
    tests::write_file(temp / L"no-assets\\ProjectSettings\\ProjectVersion.txt", version);
    tests::make_folder(temp / L"no-packages\\Assets");
    tests::write_file(temp / L"no-packages\\ProjectSettings\\ProjectVersion.txt", version);
    tests::make_folder(temp / L"packages-file\\Assets");
    tests::write_file(temp / L"packages-file\\Packages", "");
    tests::write_file(temp / L"packages-file\\ProjectSettings\\ProjectVersion.txt", version);
    tests::make_folder(temp / L"settings-file\\Assets");
    tests::make_folder(temp / L"settings-file\\Packages");
    tests::write_file(temp / L"settings-file\\ProjectSettings", version);
    for (const wchar_t* name : {L"no-assets", L"no-packages", L"packages-file", L"settings-file", L"missing"}) {
        SCOPED_TRACE(testing::Message() << wide_to_utf8(name));
        EXPECT_THROW(validate_project_folder(folders, temp / name, L"6000.4.4f1"), OperationError);
        EXPECT_EQ(failure_text([&] { validate_project_folder(folders, temp / name, L"6000.4.4f1"); }), not_a_project);
    }
}

TEST(ProjectFolder, MissingVersionFileGivesTheReadingMessage)
{
    Folders folders(tests::test_context());
    tests::TempFolder temp;
    tests::lay_out_project(temp.path(), "");
    DeleteFileW((temp / L"ProjectSettings\\ProjectVersion.txt").c_str());
    EXPECT_EQ(failure_text([&] { validate_project_folder(folders, temp.path(), L"6000.4.4f1"); }),
              std::wstring(messages::cannot_read) + (temp / L"ProjectSettings\\ProjectVersion.txt"));
}

TEST(ProjectFolder, RelativePathIsResolvedAgainstCurrentFolder)
{
    Folders folders(tests::test_context());
    tests::TempFolder temp;
    tests::lay_out_project(temp / L"Project", "m_EditorVersion: 6000.4.4f1\n");
    wchar_t saved[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, saved);
    ASSERT_TRUE(SetCurrentDirectoryW(temp.path().c_str()));
    std::wstring folder;
    const std::wstring failure =
        failure_text([&] { folder = validate_project_folder(folders, L".\\Project", L"6000.4.4f1").project_folder; });
    SetCurrentDirectoryW(saved);
    EXPECT_EQ(failure, L"");
    EXPECT_EQ(folder, temp / L"Project");
}

TEST(ProjectFolder, RefusesAssetsEditorThatIsADirectoryLink)
{
    Folders folders(tests::test_context());
    tests::TempFolder temp;
    tests::lay_out_project(temp / L"Project", "m_EditorVersion: 6000.4.4f1\n");
    tests::make_folder(temp / L"elsewhere");
    tests::make_directory_link(temp / L"elsewhere", temp / L"Project\\Assets\\Editor");
    EXPECT_THROW(validate_project_folder(folders, temp / L"Project", L"6000.4.4f1"), OperationError);
    EXPECT_EQ(failure_text([&] { validate_project_folder(folders, temp / L"Project", L"6000.4.4f1"); }),
              messages::path_through_link + (temp / L"Project\\Assets\\Editor"));
    EXPECT_EQ(tests::list_tree(temp / L"elsewhere"), std::vector<std::string>{});
}

TEST(ProjectFolder, RefusesProjectReachedThroughALink)
{
    Folders folders(tests::test_context());
    tests::TempFolder temp;
    tests::lay_out_project(temp / L"Project", "m_EditorVersion: 6000.4.4f1\n");
    tests::make_directory_link(temp / L"Project", temp / L"linked");
    EXPECT_EQ(failure_text([&] { validate_project_folder(folders, temp / L"linked", L"6000.4.4f1"); }),
              messages::path_through_link + (temp / L"linked"));
}

TEST(ProjectFolder, StatusFailureOtherThanAbsenceIsAFileSystemError)
{
    Folders folders(tests::test_context());
    const std::wstring folder = tests::status_fault_folder();
    EXPECT_EQ(tests::status_failure([&] { validate_project_folder(folders, folder, L"6000.4.4f1"); }), folder + L"\\Assets");
}

}  // namespace
