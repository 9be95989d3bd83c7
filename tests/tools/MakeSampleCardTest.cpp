// make-sample-card as tests, benchmarks and contributors run it: its help, and the command lines it refuses.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the built tool to its end and keeps its two output streams apart. A tool that does not
// start, or takes longer than 60 seconds, records a failure here but still returns, so the
// caller's own checks report as well.
Outcome makeSampleCard(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral(KESTREL_BINARY_DIR "/tools/make-sample-card"), args);
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// Compared in full with what the tool prints, so a change to its usage text, down to the blanks
// that open the second line, has to be made here too.
const QString usage = QStringLiteral("usage: make-sample-card DIR [--shots N] [--megapixels M] [--seed S] [--raw-only | --jpeg-only | --heif-only] [--preview PX] [--distinct] [--large N] [--burst N]\n"
                                     "       [--bursts-of N]\n");

TEST(MakeSampleCard, HelpNamesEveryOption)
{
    const Outcome help = makeSampleCard({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();
    // The long help has its own first line, with a capital and "[options]"; the short usage above
    // appears only in refusals.
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: make-sample-card [options] DIR\n"))) << help.out.toStdString();
    for (const char* option : {"--shots <N>", "--megapixels <M>", "--seed <S>", "--raw-only", "--jpeg-only", "--heif-only", "--preview <PX>",
                               "--distinct", "--large <N>", "--burst <N>", "--bursts-of <N>"})
        EXPECT_TRUE(help.out.contains(QLatin1String(option))) << option << " not in:\n" << help.out.toStdString();
}

TEST(MakeSampleCard, RefusesABadCommandLineWithTheUsage)
{
    QTemporaryDir temp;
    const QString dir = temp.filePath(QStringLiteral("card"));
    struct Case {
        QStringList args;
        QString problem;
    };
    // The seed case shows two things: "-1" is taken as the option's value, not as another option,
    // and a negative number is then refused.
    const std::vector<Case> cases{
        {{}, QStringLiteral("no DIR given")},
        {{dir, temp.filePath(QStringLiteral("other"))}, QStringLiteral("only one DIR, please")},
        {{dir, QStringLiteral("--bogus")}, QStringLiteral("Unknown option 'bogus'.")},
        {{dir, QStringLiteral("--shots")}, QStringLiteral("Missing value after '--shots'.")},
        {{dir, QStringLiteral("--shots"), QStringLiteral("many")}, QStringLiteral("--shots: not a number: many")},
        {{dir, QStringLiteral("--megapixels=big")}, QStringLiteral("--megapixels: not a number: big")},
        {{dir, QStringLiteral("--seed"), QStringLiteral("-1")}, QStringLiteral("--seed: not a number: -1")},
        {{dir, QStringLiteral("--preview"), QStringLiteral("wide")}, QStringLiteral("--preview: not a number: wide")},
        {{dir, QStringLiteral("--large"), QStringLiteral("few")}, QStringLiteral("--large: not a number: few")},
        {{dir, QStringLiteral("--raw-only"), QStringLiteral("--jpeg-only")},
         QStringLiteral("only one of raw-only, jpeg-only and heif-only")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const Outcome r = makeSampleCard(c.args);
        EXPECT_EQ(r.exitCode, 2);
        // An exact comparison: one problem line, then the usage, and nothing else.
        EXPECT_EQ(r.err, QStringLiteral("make-sample-card: ") + c.problem + QLatin1Char('\n') + usage);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
    // Nine of the ten command lines name this folder; a refusal has to come before anything is
    // created in it.
    EXPECT_FALSE(QFileInfo::exists(dir));
}

TEST(MakeSampleCard, WritesTheCardItIsAskedFor)
{
    QTemporaryDir temp;
    const QString dir = temp.filePath(QStringLiteral("card"));
    // Mixes both ways of giving a value, and puts options before and after DIR.
    const Outcome r = makeSampleCard({QStringLiteral("--shots=3"), dir, QStringLiteral("--megapixels"), QStringLiteral("0.05"),
                                  QStringLiteral("--raw-only")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The summary goes to standard error even on success, so text there does not mean a failure.
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("make-sample-card: 3 shots, "))) << r.err.toStdString();
    const QStringList dngs = QDir(dir + QStringLiteral("/DCIM/100_CAM")).entryList({QStringLiteral("*.DNG")}, QDir::Files);
    EXPECT_EQ(dngs.size(), 3) << dngs.join(QLatin1Char(' ')).toStdString();
}

}
