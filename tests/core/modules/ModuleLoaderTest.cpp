#include "modules/FfmpegModule.h"
#include "modules/ModuleLoader.h"

#include <QFileInfo>
#include <gtest/gtest.h>
#include <latch>
#include <thread>
#include <vector>

namespace {

TEST(ModuleLoader, FindsTheBuiltModulesBesideTheExecutable)
{
    for (const char* name : {"kestrel-ffmpeg.so", "kestrel-mpv.so"})
        EXPECT_TRUE(QFileInfo::exists(ModuleLoader::moduleDirectory() + '/' + name)) << name;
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
