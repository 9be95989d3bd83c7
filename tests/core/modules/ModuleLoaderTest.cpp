#include "decode/ImageDecoder.h"
#include "decode/RegularFile.h"
#include "metadata/ExifReader.h"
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
    for (const char* name : {"kestrel-ffmpeg.so", "kestrel-mpv.so", "kestrel-heif.so", "kestrel-raw.so"})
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

// LibRaw's module, and LibRaw with it, come in with the first RAW read, here its header: telling a
// file's format and reading a JPEG's picture and EXIF leave them unloaded.
TEST(ModuleLoader, TheRawModuleIsLoadedByTheFirstRaw)
{
    TempCard card;
    const QString jpeg = card.path("IMG_0001.JPG");
    const QString raw = card.path("IMG_0002.DNG");
    SampleExif exif;
    exif.iso = 400;
    ASSERT_TRUE(SampleEncoders::writeJpeg(jpeg, SampleEncoders::photo(96, 64, 1), exif));
    ASSERT_TRUE(SampleEncoders::writeDng(raw, SampleEncoders::photo(96, 64, 2), exif));
    ASSERT_FALSE(mapped("kestrel-raw.so"));
    ASSERT_FALSE(mapped("libraw_r.so"));
    ASSERT_TRUE(ImageDecoder::decode(jpeg, 64));
    ASSERT_EQ(ExifReader().metadata(jpeg).value_or(ImageMetadata{}).iso, 400);
    EXPECT_FALSE(mapped("kestrel-raw.so"));
    EXPECT_FALSE(mapped("libraw_r.so"));
    const std::optional<ImageMetadata> meta = ExifReader().metadata(raw);
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->pixelWidth, 96);
    EXPECT_TRUE(mapped("kestrel-raw.so"));
    EXPECT_TRUE(mapped("libraw_r.so"));
}

// What a module's code reads through its own copy of RegularFile counts on the calling thread like
// what the program reads itself: the probe and the tests tell what a decode cost by it.
TEST(ModuleLoader, ReadsByAModuleCountOnTheCallingThread)
{
    TempCard card;
    const QString heif = card.path("IMG_0001.HIF");
    const QString raw = card.path("IMG_0002.DNG");
    ASSERT_TRUE(SampleEncoders::writeHeif(heif, SampleEncoders::photo(96, 64, 1), {}));
    ASSERT_TRUE(SampleEncoders::writeDng(raw, SampleEncoders::photo(96, 64, 2), {}));
    for (const QString& file : {heif, raw}) {
        SCOPED_TRACE(file.toStdString());
        const qint64 before = RegularFile::bytesReadOnThisThread();
        ASSERT_TRUE(ImageDecoder::decode(file, 64));
        EXPECT_GE(RegularFile::bytesReadOnThisThread() - before, QFileInfo(file).size() / 2);
    }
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
