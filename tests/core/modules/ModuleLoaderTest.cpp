#include "decode/ImageDecoder.h"
#include "modules/FfmpegModule.h"
#include "modules/ModuleLoader.h"
#include "SampleEncoders.h"
#include "TempCard.h"

#include <QFile>

#include <QFileInfo>
#include <gtest/gtest.h>
#include <latch>
#include <thread>
#include <vector>

namespace {

TEST(ModuleLoader, FindsTheBuiltModulesBesideTheExecutable)
{
    for (const char* name : {"kestrel-ffmpeg.so", "kestrel-mpv.so", "kestrel-heif.so"})
        EXPECT_TRUE(QFileInfo::exists(ModuleLoader::moduleDirectory() + '/' + name)) << name;
}

// Is a shared object of this name mapped into the process?
bool mapped(const char* fileName)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(QByteArray("/") + fileName);
}

// libheif's module comes in with the first HEIF decoded, not before: telling a file's format
// and decoding a JPEG leave it unloaded.
TEST(ModuleLoader, TheHeifModuleIsLoadedByTheFirstHeif)
{
    TempCard card;
    const QString jpeg = card.path("IMG_0001.JPG");
    const QString heif = card.path("IMG_0002.HIF");
    ASSERT_TRUE(SampleEncoders::writeJpeg(jpeg, SampleEncoders::photo(96, 64, 1), {}));
    ASSERT_TRUE(SampleEncoders::writeHeif(heif, SampleEncoders::photo(96, 64, 2), {}));
    ASSERT_FALSE(mapped("kestrel-heif.so"));
    ASSERT_TRUE(ImageDecoder::decode(jpeg, 64));
    EXPECT_FALSE(mapped("kestrel-heif.so"));
    ASSERT_TRUE(ImageDecoder::decode(heif, 64));
    EXPECT_TRUE(mapped("kestrel-heif.so"));
}

// What cannot be loaded says why, in words that name what is missing.
TEST(ModuleLoader, ReportsAModuleOrEntryPointThatIsNotThere)
{
    struct Case {
        const char* file;
        const char* entry;
        const char* named;
    };
    for (const Case& c : {Case{"kestrel-absent.so", FfmpegModule::entryName, "kestrel-absent.so"},
                          Case{FfmpegModule::fileName, "kestrel_absent_functions", "kestrel_absent_functions"}}) {
        SCOPED_TRACE(c.file);
        const ModuleLoader::Symbol symbol = ModuleLoader::entryPoint(c.file, c.entry);
        EXPECT_EQ(symbol.address, nullptr);
        EXPECT_TRUE(symbol.error.contains(QLatin1String(c.named))) << symbol.error.toStdString();
    }
}

// Poster decodes run on a pool: the first ones may all ask for FFmpeg at once.
TEST(ModuleLoader, FfmpegIsLoadedOnceForConcurrentFirstCallers)
{
    // Plain threads released together: the sanitizer sees their start and join.
    std::vector<const FfmpegFunctions*> tables(16);
    std::latch start(static_cast<std::ptrdiff_t>(tables.size()));
    std::vector<std::thread> callers;
    for (const FfmpegFunctions*& table : tables)
        callers.emplace_back([&start, &table] {
            start.arrive_and_wait();
            table = FfmpegModule::functions();
        });
    for (std::thread& caller : callers)
        caller.join();
    ASSERT_NE(tables.front(), nullptr) << FfmpegModule::loadError().toStdString();
    EXPECT_TRUE(FfmpegModule::loadError().isEmpty());
    for (const FfmpegFunctions* table : tables)
        EXPECT_EQ(table, tables.front());
    EXPECT_FALSE(tables.front()->posterFrame(QStringLiteral("/nonexistent.mp4"), 256));
}

}
