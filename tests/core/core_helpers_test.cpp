#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/color.h"
#include "core/growable_array.h"
#include "core/random.h"
#include "core/record_blocks.h"
#include "core/result.h"

namespace kanvo {
namespace {

TEST(RandomTest, DrawsTheLinearCongruentialSequence)
{
    Random random(1);
    // x = x * 214013 + 2531011 (mod 2^32), value (x >> 16) & 0x7FFF.
    EXPECT_EQ(random.Next(), 41);
    EXPECT_EQ(random.Next(), 18467);
    EXPECT_EQ(random.Next(), 6334);
    EXPECT_EQ(random.Next(), 26500);
    // The state wraps modulo 2^32 and values stay within 0..32767.
    Random wrapping(0xFFFFFFFFu);
    EXPECT_EQ(wrapping.Next(), static_cast<int>(((0xFFFFFFFFu * 214013u + 2531011u) >> 16) & 0x7FFF));
    EXPECT_EQ(wrapping.State(), 0xFFFFFFFFu * 214013u + 2531011u);
}

TEST(RandomTest, SignAndJitterDrawsTakeOnlyTheirTwoValues)
{
    Random random(12345);
    for (int i = 0; i < 1000; ++i) {
        const int sign = SignDraw(random);
        EXPECT_TRUE(sign == -1 || sign == 1);
        const int jitter = JitterDraw(random);
        EXPECT_TRUE(jitter == -1 || jitter == 0);
    }
}

TEST(RandomThreadTest, EveryNewThreadStartsFromStateOne)
{
    ThreadRandom().Seed(777);  // the main thread's own, seeded
    int first = -1;
    std::uint32_t state = 0;
    std::thread worker([&] {
        state = ThreadRandom().State();
        first = ThreadRandom().Next();
    });
    worker.join();
    EXPECT_EQ(state, 1u);
    EXPECT_EQ(first, 41);
    EXPECT_EQ(ThreadRandom().State(), 777u);  // untouched by the worker
}

TEST(GrowableArrayTest, IndexAtOrPastTheCountIsAnInvalidArgument)
{
    GrowableArray<int> array;
    for (int index : {0, -1}) {
        try {
            (void)array[index];
            FAIL() << "no error for index " << index;
        } catch (const ArrayError& error) {
            EXPECT_EQ(error.code(), kInvalidArg);
        }
    }
    array.Append(5);
    array.Append(6);
    EXPECT_EQ(array.Count(), 2);
    EXPECT_EQ(array[1], 6);
    EXPECT_THROW((void)array[2], ArrayError);
    array.Clear();
    EXPECT_TRUE(array.IsEmpty());
    EXPECT_THROW((void)array[0], ArrayError);
}

TEST(GrowableArrayTest, FailedAllocationIsOutOfMemory)
{
    // Records so large that the request is refused before any allocation is tried.
    struct Huge {
        char bytes[1ull << 33];
    };
    GrowableArray<Huge> array;
    try {
        array.Reserve(0x7FFFFFFF);
        FAIL() << "no error";
    } catch (const ArrayError& error) {
        EXPECT_EQ(error.code(), kOutOfMemory);
    }
    EXPECT_EQ(array.Count(), 0);
}

TEST(RecordBlocksTest, FreedLargeBlocksComeBackForTheSameSizeClass)
{
    // A large block of one size class is handed out again; a small one is not kept.
    const std::size_t before = CachedRecordBytes();
    void* large = AcquireRecordBlock(900 * 1024);
    ReleaseRecordBlock(large, 900 * 1024);
    EXPECT_EQ(CachedRecordBytes(), before + 1024 * 1024);
    void* again = AcquireRecordBlock(1000 * 1024);  // the same power of two, 1 MiB
    EXPECT_EQ(again, large);
    EXPECT_EQ(CachedRecordBytes(), before);
    static_cast<char*>(again)[1024 * 1024 - 1] = 1;  // the whole class is usable
    ReleaseRecordBlock(again, 1000 * 1024);

    void* small = AcquireRecordBlock(1000);
    ReleaseRecordBlock(small, 1000);
    EXPECT_EQ(CachedRecordBytes(), before + 1024 * 1024);

    // Past the cache's limit freed blocks go back to the system.
    std::vector<void*> blocks;
    for (std::size_t i = 0; i < kRecordBlockCache / (4 << 20) + 4; ++i) {
        blocks.push_back(AcquireRecordBlock(4 << 20));
    }
    for (void* block : blocks) {
        ReleaseRecordBlock(block, 4 << 20);
    }
    EXPECT_LE(CachedRecordBytes(), kRecordBlockCache);
}

TEST(ResultTest, ThrowIfFailedRaisesOnlyFailures)
{
    EXPECT_NO_THROW(ThrowIfFailed(kOk, "call"));
    try {
        ThrowIfFailed(kInvalidArg, "SetWidth");
        FAIL() << "no error";
    } catch (const ResultError& error) {
        EXPECT_EQ(error.code(), kInvalidArg);
        EXPECT_STREQ(error.what(), "SetWidth: E_INVALIDARG");
    }
}

TEST(ColorTest, PackingKeepsChannelsInPlace)
{
    EXPECT_EQ(PackColor(0x12, 0x34, 0x56), 0x00123456u);
    EXPECT_EQ(RedOf(0xAA123456u), 0x12u);
    EXPECT_EQ(GreenOf(0xAA123456u), 0x34u);
    EXPECT_EQ(BlueOf(0xAA123456u), 0x56u);
    EXPECT_EQ(WithAlpha(0xFF123456u, 0x80), 0x80123456u);
}

}  // namespace
}  // namespace kanvo
