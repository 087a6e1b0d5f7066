// The INI reader and writer need memory in proportion to the file's size, however
// many lines it has. This program counts the bytes its heap holds through the
// global operator new, so the peak of one read or save can be compared with the
// file's size.
#include <malloc.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

#include "os/ini_profile.h"
#include "tests/support/temp_dir.h"

namespace {

std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

void* Allocate(std::size_t size)
{
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    const std::size_t live = liveBytes += malloc_usable_size(block);
    std::size_t peak = peakBytes.load();
    while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) {}
    return block;
}

void Release(void* block) noexcept
{
    if (block != nullptr) {
        liveBytes -= malloc_usable_size(block);
        std::free(block);
    }
}

// The heap's peak above what it held when the measurement began.
class PeakMeter {
public:
    PeakMeter() : start_(liveBytes.load()) { peakBytes = start_; }
    std::size_t Peak() const { return peakBytes.load() - start_; }

private:
    std::size_t start_;
};

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, std::size_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t) noexcept { Release(block); }

namespace kanvo {
namespace {

TEST(IniProfileMemoryTest, ReadAndSaveOfTheLargestFileStayNearItsSize)
{
    // The worst shape within the reader's limit: nothing but line ends, so every
    // byte is a line of its own. The settings keys go into sections that exist
    // only at its end, so every write walks the whole file.
    test::TempDir temp("kanvo-ini-memory");
    const std::string path = temp.File("large.ini");
    // Room is left for the lines the save adds.
    const std::string tail = "[Kanvo]\nSpeed=1\n";
    const std::size_t size = kMaxIniFileBytes - 64;
    {
        std::string text(size - tail.size(), '\n');
        text += tail;
        std::ofstream(path, std::ios::binary) << text;
    }

    std::size_t readPeak = 0;
    std::size_t savePeak = 0;
    {
        PeakMeter meter;
        IniProfile profile = IniProfile::ReadFile(path);
        readPeak = meter.Peak();
        EXPECT_EQ(profile.GetInt("Kanvo", "Speed", 0), 1);
    }
    {
        PeakMeter meter;
        IniProfile profile = IniProfile::ReadFile(path);
        for (const char* key : {"Width", "Height"}) {
            profile.SetString("Screen", key, "1");
        }
        profile.SetString("Kanvo", "Speed", "2");
        for (const char* key : {"Zoom", "HighQuality"}) {
            profile.SetString("Finish", key, "0");
        }
        profile.WriteFile(path);
        savePeak = meter.Peak();
    }
    EXPECT_LE(readPeak, size + size / 4) << "read peak " << readPeak << " bytes for a file of " << size;
    EXPECT_LE(savePeak, 4 * size) << "save peak " << savePeak << " bytes for a file of " << size;
    EXPECT_EQ(IniProfile::ReadFile(path).GetInt("Kanvo", "Speed", 0), 2);
}

}  // namespace
}  // namespace kanvo
