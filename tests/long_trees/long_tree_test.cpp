// Package copies and tree digests of trees whose folders are longer than MAX_PATH, as a deep
// package gets inside a project's backup folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/paths.h"
#include "files/reading.h"
#include "files/trees.h"
#include "support/test_support.h"

using namespace kelvane;

namespace {

// package\<40 a>\<40 b>\...\<40 h>: the deepest folder lies about 330 characters below the
// drive, the files below it further still.
std::wstring deep_relative(int levels)
{
    std::wstring relative;
    for (int level = 0; level < levels; ++level) {
        if (!relative.empty()) relative += L'\\';
        relative += std::wstring(40, static_cast<wchar_t>(L'a' + level));
    }
    return relative;
}

std::string slashes(std::wstring relative)
{
    for (wchar_t& c : relative)
        if (c == L'\\') c = L'/';
    return std::string(relative.begin(), relative.end());
}

}  // namespace

TEST(LongTree, CopyAndDigestCoverExactlyTheTreeBeyondMaxPath)
{
    Folders folders(tests::test_context());
    tests::TempFolder temp;
    const std::wstring source = temp / L"package";
    tests::write_file(append_path(source, L"package.json"), "{}");
    tests::write_file(append_path(source, deep_relative(5) + L"\\middle.cs"), "middle");
    tests::write_file(append_path(source, deep_relative(8) + L"\\deep.cs"), "deep");
    ASSERT_GT(append_path(source, deep_relative(8)).size(), 300u);

    using namespace std::string_literals;
    std::vector<std::string> lines;
    for (int level = 1; level <= 8; ++level) lines.push_back("D " + slashes(deep_relative(level)));
    lines.push_back("F " + sha256_hex("middle"s) + " " + slashes(deep_relative(5)) + "/middle.cs");
    lines.push_back("F " + sha256_hex("deep"s) + " " + slashes(deep_relative(8)) + "/deep.cs");
    lines.push_back("F " + sha256_hex("{}"s) + " package.json");
    std::sort(lines.begin(), lines.end());
    std::string input;
    for (const std::string& line : lines) input += line + '\0';

    EXPECT_EQ(tree_digest(folders, source), sha256_hex(input));
    EXPECT_EQ(copy_tree_verified(folders, source, temp / L"copy"), sha256_hex(input));
    EXPECT_EQ(tests::snapshot_tree(temp / L"copy"), tests::snapshot_tree(source));
    EXPECT_EQ(tree_digest(folders, temp / L"copy"), sha256_hex(input));
}
