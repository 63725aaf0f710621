// Editor version reading and editor folder validation on real version resources and folder trees.
#include <windows.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/text.h"
#include "support/test_support.h"
#include "unity/editor.h"
#include "status_fault.h"
#include "unity_layout.h"

using namespace kelvane;
using tests::failure_text;

namespace {

const std::wstring layout_refused = messages::not_a_unity_folder;
const std::wstring other_version = messages::unsupported_editor_version;

struct VersionCase {
    const wchar_t* variant;
    const wchar_t* version;  // what read_editor_version returns, or nullptr when it fails
    const wchar_t* failure;
};

void PrintTo(const VersionCase& c, std::ostream* out) { *out << wide_to_utf8(c.variant); }

class EditorVersion : public testing::TestWithParam<VersionCase> {};

TEST_P(EditorVersion, ReadsProductVersionOfFirstTranslationThatHasOne)
{
    const VersionCase& c = GetParam();
    const std::wstring exe = tests::fake_unity_exe(c.variant);
    if (c.version != nullptr) {
        EXPECT_EQ(read_editor_version(exe), c.version);
    } else {
        EXPECT_THROW(read_editor_version(exe), OperationError);
        EXPECT_EQ(failure_text([&] { read_editor_version(exe); }), c.failure);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Variants, EditorVersion,
    testing::Values(VersionCase{L"6000_4_4f1", L"6000.4.4f1", nullptr},
                    VersionCase{L"6000_4_4f1_abc123", L"6000.4.4f1_abc123", nullptr},
                    VersionCase{L"2022_3_1f1", L"2022.3.1f1", nullptr},
                    VersionCase{L"two_translations", L"6000.4.4f1_second", nullptr},
                    VersionCase{L"no_version", nullptr, messages::unity_exe_version_missing},
                    VersionCase{L"no_translation_array", nullptr, messages::product_version_missing},
                    VersionCase{L"unmatched_translation", nullptr, messages::product_version_value_missing},
                    VersionCase{L"empty_translation", nullptr, messages::product_version_value_missing}),
    [](const testing::TestParamInfo<VersionCase>& info) { return wide_to_utf8(info.param.variant); });

TEST(EditorVersionFile, MissingFileIsAMissingVersionNotAFileSystemError)
{
    tests::TempFolder temp;
    EXPECT_THROW(read_editor_version(temp / L"Unity.exe"), OperationError);
    EXPECT_EQ(failure_text([&] { read_editor_version(temp / L"Unity.exe"); }), messages::unity_exe_version_missing);
}

TEST(EditorFolder, InstallationRootAndItsEditorFolderGiveTheSameEditorFolder)
{
    Folders folders(tests::test_context());
    tests::TempFolder temp;
    const std::wstring editor = tests::lay_out_editor(temp / L"6000.4.4f1", L"6000_4_4f1");
    for (const std::wstring& given : {temp / L"6000.4.4f1", editor}) {
        const EditorInstall install = validate_editor_folder(folders, given, false);
        EXPECT_EQ(install.editor_folder, temp.path() + L"\\6000.4.4f1\\Editor");
        EXPECT_EQ(install.editor_version, L"6000.4.4f1");
    }
}

TEST(EditorFolder, RootWithAUnityExeOfItsOwnIsTakenAsRoot)
{
    Folders folders(tests::test_context());
    tests::TempFolder temp;
    tests::lay_out_editor(temp.path(), L"6000_4_4f1");
    // The root itself also looks like an Editor folder, of another version.
    tests::make_folder(temp / L"Data\\Localization");
    ASSERT_TRUE(CopyFileW(tests::fake_unity_exe(L"2022_3_1f1").c_str(), (temp / L"Unity.exe").c_str(), TRUE));
    const EditorInstall install = validate_editor_folder(folders, temp.path(), false);
    EXPECT_EQ(install.editor_folder, temp / L"Editor");
    EXPECT_EQ(install.editor_version, L"6000.4.4f1");
}

TEST(EditorFolder, RefusesFoldersWithoutUnityExeAndLocalizationFolder)
{
    Folders folders(tests::test_context());
    tests::TempFolder temp;
    const std::wstring exe = tests::fake_unity_exe(L"6000_4_4f1");
    // Unity.exe without Data\Localization
    tests::make_folder(temp / L"no-localization\\Data");
    ASSERT_TRUE(CopyFileW(exe.c_str(), (temp / L"no-localization\\Unity.exe").c_str(), TRUE));
    // Data\Localization is a file
    tests::write_file(temp / L"localization-file\\Data\\Localization", "");
    ASSERT_TRUE(CopyFileW(exe.c_str(), (temp / L"localization-file\\Unity.exe").c_str(), TRUE));
    // Unity.exe is a folder, below the root and in the folder itself
    tests::make_folder(temp / L"exe-folder\\Unity.exe");
    tests::make_folder(temp / L"exe-folder\\Data\\Localization");
    tests::make_folder(temp / L"exe-folder\\Editor\\Unity.exe");
    // nothing at all, and a folder that does not exist
    tests::make_folder(temp / L"empty");
    for (const wchar_t* name : {L"no-localization", L"localization-file", L"exe-folder", L"empty", L"missing"}) {
        SCOPED_TRACE(testing::Message() << wide_to_utf8(name));
        EXPECT_THROW(validate_editor_folder(folders, temp / name, true), OperationError);
        EXPECT_EQ(failure_text([&] { validate_editor_folder(folders, temp / name, true); }), layout_refused);
    }
}

struct VersionRuleCase {
    const wchar_t* variant;
    bool allow_other_version;
    const wchar_t* failure;  // nullptr: accepted with the variant's version
};

void PrintTo(const VersionRuleCase& c, std::ostream* out) { *out << wide_to_utf8(c.variant) << (c.allow_other_version ? " with consent" : ""); }

class EditorVersionRule : public testing::TestWithParam<VersionRuleCase> {};

TEST_P(EditorVersionRule, AcceptsSupportedVersionAndOthersOnlyWithConsent)
{
    Folders folders(tests::test_context());
    const VersionRuleCase& c = GetParam();
    tests::TempFolder temp;
    tests::lay_out_editor(temp.path(), c.variant);
    const std::wstring version = read_editor_version(temp / L"Editor\\Unity.exe");
    if (c.failure == nullptr) {
        const EditorInstall install = validate_editor_folder(folders, temp.path(), c.allow_other_version);
        EXPECT_EQ(install.editor_folder, temp / L"Editor");
        EXPECT_EQ(install.editor_version, version);
    } else {
        EXPECT_EQ(failure_text([&] { validate_editor_folder(folders, temp.path(), c.allow_other_version); }),
                  c.failure + version);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Versions, EditorVersionRule,
    testing::Values(VersionRuleCase{L"6000_4_4f1", false, nullptr},
                    VersionRuleCase{L"6000_4_4f1_abc123", false, nullptr},
                    VersionRuleCase{L"underscore_only", false, nullptr},
                    VersionRuleCase{L"6000_4_4f10", false, other_version.c_str()},
                    VersionRuleCase{L"capital_f", false, other_version.c_str()},
                    VersionRuleCase{L"6000_4_5f1", false, other_version.c_str()},
                    VersionRuleCase{L"6000_4_5f1", true, nullptr},
                    VersionRuleCase{L"2022_3_1f1", true, nullptr},
                    VersionRuleCase{L"capital_f", true, nullptr}),
    [](const testing::TestParamInfo<VersionRuleCase>& info) {
        return wide_to_utf8(info.param.variant) + (info.param.allow_other_version ? "_with_consent" : "");
    });

TEST(EditorFolder, UnreadableVersionIsRefusedAlsoWithConsent)
{
    Folders folders(tests::test_context());
    tests::TempFolder temp;
    tests::lay_out_editor(temp.path(), L"no_version");
    EXPECT_EQ(failure_text([&] { validate_editor_folder(folders, temp.path(), true); }), messages::unity_exe_version_missing);
}

TEST(EditorFolder, RelativePathIsResolvedAgainstCurrentFolder)
{
    Folders folders(tests::test_context());
    tests::TempFolder temp;
    tests::lay_out_editor(temp / L"Hub\\6000.4.4f1", L"6000_4_4f1");
    tests::make_folder(temp / L"elsewhere");
    wchar_t saved[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, saved);
    ASSERT_TRUE(SetCurrentDirectoryW((temp / L"Hub").c_str()));
    std::wstring folder;
    const std::wstring failure =
        failure_text([&] { folder = validate_editor_folder(folders, L"..\\elsewhere\\..\\Hub\\6000.4.4f1", false).editor_folder; });
    SetCurrentDirectoryW(saved);
    EXPECT_EQ(failure, L"");
    EXPECT_EQ(folder, temp / L"Hub\\6000.4.4f1\\Editor");
}

TEST(EditorFolder, RefusesLinkedRootAndLinkedEditorFolder)
{
    Folders folders(tests::test_context());
    tests::TempFolder temp;
    tests::lay_out_editor(temp / L"real", L"6000_4_4f1");
    tests::make_directory_link(temp / L"real", temp / L"linked-root");
    tests::make_folder(temp / L"root");
    tests::make_directory_link(temp / L"real\\Editor", temp / L"root\\Editor");
    const auto before = tests::snapshot_tree(temp / L"real");
    EXPECT_EQ(failure_text([&] { validate_editor_folder(folders, temp / L"linked-root", false); }),
              messages::path_through_link + (temp / L"linked-root"));
    EXPECT_EQ(failure_text([&] { validate_editor_folder(folders, temp / L"root", false); }),
              messages::path_through_link + (temp / L"root\\Editor"));
    EXPECT_EQ(tests::snapshot_tree(temp / L"real"), before);
}

TEST(EditorFolder, StatusFailureOtherThanAbsenceIsAFileSystemError)
{
    Folders folders(tests::test_context());
    const std::wstring folder = tests::status_fault_folder();
    EXPECT_EQ(tests::status_failure([&] { validate_editor_folder(folders, folder, true); }), folder + L"\\Editor\\Unity.exe");
}

}  // namespace
