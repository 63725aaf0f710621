// The program's SHA-256 on both of its compressions: the standard's vectors, every length around
// the block borders and every split of a message into runs, compared with Windows' own SHA-256.
#include <windows.h>
#include <bcrypt.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "foundation/digest.h"

using namespace kelvane;

namespace {

// Windows' SHA-256 (CNG) of a message, as 64 lower-case hexadecimal digits.
std::string windows_sha256(std::string_view message)
{
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    UCHAR digest[32] = {};
    // The chain stops at the first call that fails, so a handle that was not opened is still null
    // for the cleanup below. The null hash object lets CNG allocate its own. The message length
    // must fit a ULONG.
    const bool ok = BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) &&
                    BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0)) &&
                    BCRYPT_SUCCESS(BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(message.data())),
                                                  static_cast<ULONG>(message.size()), 0)) &&
                    BCRYPT_SUCCESS(BCryptFinishHash(hash, digest, sizeof(digest), 0));
    // The hash goes before the provider it was created from.
    if (hash != nullptr) BCryptDestroyHash(hash);
    if (algorithm != nullptr) BCryptCloseAlgorithmProvider(algorithm, 0);
    // This text is not 64 digits long, so a failure of CNG shows as a mismatch in the calling
    // test.
    if (!ok) return "BCrypt failed";
    std::string text;
    // The high four bits come first: 0xba gives 'b' (11), then 'a' (10).
    for (const UCHAR byte : digest) text += "0123456789abcdef"[byte >> 4], text += "0123456789abcdef"[byte & 0x0f];
    return text;
}

// The message fed to one hasher in runs of run_size bytes (the last may be shorter).
std::string in_runs(Sha256Path path, std::string_view message, std::size_t run_size)
{
    Sha256Hasher hasher(path);
    // run_size must not be 0, or a non-empty message would loop here for ever. An empty message
    // never enters the loop, so finish() then runs on a hasher that was given nothing.
    for (std::size_t start = 0; start < message.size(); start += run_size)
        hasher.add(message.data() + start, std::min(run_size, message.size() - start));
    return hasher.finish();
}

std::string random_message(std::size_t size, unsigned seed)
{
    // The same size and seed give the same message on each run, so a failing case can be repeated.
    std::mt19937 random(seed);
    std::string message(size, '\0');
    // The cast keeps the low byte of each 32-bit number. Zero bytes can occur, so the message must
    // travel with its length and not as a C string.
    for (char& byte : message) byte = static_cast<char>(random());
    return message;
}

const Sha256Path both_paths[] = {Sha256Path::fastest, Sha256Path::portable};

const char* path_name(Sha256Path path) { return path == Sha256Path::portable ? "portable" : "fastest"; }

}  // namespace

TEST(Sha256, StandardVectors)
{
    // The 56-byte message leaves no room in its block for the 9 bytes that padding needs at least
    // (56 + 9 = 65), so a second block follows. The 112-byte one fits in two (121 of 128). The
    // million bytes fill exactly 15,625 blocks, which leaves the padding a block of its own.
    const struct {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& test : cases) {
        for (const Sha256Path path : both_paths) {
            SCOPED_TRACE(std::string(path_name(path)) + ", " + std::to_string(test.message.size()) + " bytes");
            // One run holds the whole message; the + 1 keeps the run size above 0 for the empty
            // message.
            EXPECT_EQ(in_runs(path, test.message, test.message.size() + 1), test.digest);
            // 1000 bytes are 15 blocks and 40 bytes, so in the million-byte message the runs start
            // at changing places within a block. The shorter messages go in as one run.
            EXPECT_EQ(in_runs(path, test.message, 1000), test.digest);
            EXPECT_EQ(in_runs(path, test.message, 1), test.digest);
        }
        // This helper takes no path, so it is checked once for each message, outside the loop over
        // the paths.
        EXPECT_EQ(sha256_hex(std::string_view(test.message)), test.digest);
    }
}

TEST(Sha256, EveryLengthAroundTheBlockBordersAsWindowsHashesIt)
{
    // Besides the multiples of 64, this range crosses the lengths where padding spills into one
    // more block: 55 bytes + 1 + 8 fill a block exactly, 56 do not fit. The same happens at
    // 119/120 and 183/184.
    for (std::size_t size = 0; size <= 200; ++size) {
        const std::string message = random_message(size, static_cast<unsigned>(size));
        const std::string expected = windows_sha256(message);
        for (const Sha256Path path : both_paths) {
            SCOPED_TRACE(std::string(path_name(path)) + ", " + std::to_string(size) + " bytes");
            EXPECT_EQ(in_runs(path, message, size + 1), expected);
        }
    }
}

TEST(Sha256, RunsSplitAtEveryOffsetGiveTheWholeMessagesDigest)
{
    // 300 bytes are four full blocks and 44 bytes, so splits fall within, between and after full
    // blocks.
    const std::string message = random_message(300, 7);
    const std::string expected = windows_sha256(message);
    for (const Sha256Path path : both_paths) {
        // Both ends are included: a split at 0 makes the first run empty and one at 300 the
        // second, and neither may change the digest.
        for (std::size_t split = 0; split <= message.size(); ++split) {
            SCOPED_TRACE(std::string(path_name(path)) + ", split at " + std::to_string(split));
            Sha256Hasher hasher(path);
            hasher.add(message.data(), split);
            hasher.add(message.data() + split, message.size() - split);
            EXPECT_EQ(hasher.finish(), expected);
        }
        // Going past 128 covers runs that hold two full blocks and a rest, as well as runs shorter
        // than a block. With 65, for example, the second run starts one byte into a block.
        for (std::size_t run_size = 1; run_size <= 130; ++run_size) {
            SCOPED_TRACE(std::string(path_name(path)) + ", runs of " + std::to_string(run_size));
            EXPECT_EQ(in_runs(path, message, run_size), expected);
        }
    }
}

// A digest kept as its bytes gives back its text exactly, and only a text of 64 lower-case digits
// is taken as one; the bytes sort as the texts do.
TEST(Sha256, DigestBytesAndTheirText)
{
    const std::string text = windows_sha256("abc");
    Sha256Digest bytes{};
    // The checks below all use these bytes, so the test stops here if the text is not taken.
    ASSERT_TRUE(digest_of_text(text, bytes));
    EXPECT_EQ(bytes[0], 0xba);
    EXPECT_EQ(bytes[31], 0xad);
    EXPECT_EQ(text_of_digest(bytes), text);

    std::string upper = text;
    // 'B' has the same value as the 'b' it replaces, so only its case can get this text refused.
    upper[0] = 'B';
    std::string not_hex = text;
    // The wrong character stands in the last place, so a check that stops early would miss it.
    not_hex[63] = 'g';
    const std::string refused[] = {"", text.substr(0, 63), text + "0", upper, not_hex, "-", std::string(64, ' ')};
    for (const std::string& digits : refused) {
        // The copy starts as a valid digest, so the comparison below shows that a refused text
        // leaves the caller's value as it was.
        Sha256Digest kept = bytes;
        EXPECT_FALSE(digest_of_text(digits, kept)) << digits;
        EXPECT_EQ(kept, bytes) << digits;
    }

    // The list must rise strictly. 0f to 10 shows that the high digit outweighs the low one, and
    // 9f to a0 crosses from digits to letters. 10 to 9f passes 0x80, where bytes compared as
    // signed would sort the wrong way round.
    const std::string ordered[] = {std::string(64, '0'), "0f" + std::string(62, 'f'), "10" + std::string(62, '0'),
                                   "9f" + std::string(62, '0'), "a0" + std::string(62, '0'), std::string(64, 'f')};
    // Comparing neighbours is enough, since the order of the other pairs follows from them.
    for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
        Sha256Digest a{}, b{};
        ASSERT_TRUE(digest_of_text(ordered[i], a) && digest_of_text(ordered[i + 1], b));
        EXPECT_LT(a, b) << ordered[i];
        EXPECT_LT(ordered[i], ordered[i + 1]);
    }
}
