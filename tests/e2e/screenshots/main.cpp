// kestrel-screenshots BUILD_DIR OUT_DIR: the pictures of the documentation, taken of the real
// program on a sample card under an X server of its own, the way the end-to-end tests drive it.
// A screen the program does not draw (yet) is reported and left out; the others are written.
#include "KestrelDesktop.h"
#include "Polling.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdio>

namespace {

struct Tour {
    KestrelDesktop& desktop;
    KestrelProgram& kestrel;
    QString outDir;
    int missing = 0;

    // Waits for the screen to show condition and to stop changing, then writes it as name.png.
    bool take(const QString& name, const std::function<bool(const Screenshot&)>& condition, const char* absentWhy)
    {
        bool met = false;
        Screenshot previous;
        const Screenshot shot = desktop.waitForScreen(kestrel, name, [&](const Screenshot& now) {
            const bool settled = !previous.isNull() && now.differenceFrom(previous) < 0.0005;
            previous = now;
            return settled && condition(now);
        }, &met, 20000);
        if (!met) {
            std::fprintf(stderr, "kestrel-screenshots: %s.png not written: %s (last look: %s)\n", qUtf8Printable(name), absentWhy,
                         qUtf8Printable(shot.path()));
            ++missing;
            return false;
        }
        const QString path = outDir + QLatin1Char('/') + name + QStringLiteral(".png");
        if (!shot.window().save(path)) {
            std::fprintf(stderr, "kestrel-screenshots: cannot write %s\n", qUtf8Printable(path));
            ++missing;
            return false;
        }
        std::printf("%s\n", qUtf8Printable(path));
        return true;
    }

    bool press(const QStringList& keys)
    {
        if (kestrel.press(keys))
            return true;
        std::fprintf(stderr, "kestrel-screenshots: %s\n", qUtf8Printable(kestrel.error()));
        return false;
    }
};

// Something drawn beyond the menu bar and the step capsule: a screen, not an empty window.
bool drawsAScreen(const Screenshot& shot)
{
    const QImage& image = shot.window();
    qint64 lit = 0;
    for (int y = 60; y < image.height(); y += 2) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x += 2)
            lit += qGray(line[x]) > 40;
    }
    return lit > qint64(image.width()) * image.height() / 4 / 100;
}

int usage()
{
    std::fprintf(stderr, "usage: kestrel-screenshots BUILD_DIR OUT_DIR\n");
    return 2;
}

}

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() != 3)
        return usage();
    const QString build = QFileInfo(args[1]).absoluteFilePath();
    const QString outDir = QFileInfo(args[2]).absoluteFilePath();
    // Every look taken stays in the build tree, for whoever wonders why a picture is missing.
    KestrelDesktop desktop(build, build + QStringLiteral("/tests/e2e/screenshots/tour"));
    if (const QString problem = desktop.problem(); !problem.isEmpty()) {
        std::fprintf(stderr, "kestrel-screenshots: %s\n", qUtf8Printable(problem));
        return 1;
    }
    const QString card = desktop.home() + QStringLiteral("/EOS_DIGITAL");
    QString error;
    if (!desktop.makeSampleCard(card, 24, &error) || !QDir().mkpath(outDir)) {
        std::fprintf(stderr, "kestrel-screenshots: %s\n", qUtf8Printable(error));
        return 1;
    }
    // Where the first Fujifilm shot is in the order Kestrel shows the card.
    const std::vector<MediaItem> shots = KestrelDesktop::shotsOf(card);
    qsizetype fuji = -1;
    for (size_t i = 0; i < shots.size() && fuji < 0; ++i) {
        if (shots[i].filename() == QLatin1String("IMG_0002.JPG"))
            fuji = qsizetype(i);
    }
    auto kestrel = desktop.launch({card}, &error);
    if (!kestrel || fuji < 1) {
        std::fprintf(stderr, "kestrel-screenshots: %s\n", qUtf8Printable(kestrel ? QStringLiteral("no Fujifilm shot on the card") : error));
        return 1;
    }

    Tour tour{desktop, *kestrel, outDir};
    const auto step = [](int wanted) { return [wanted](const Screenshot& shot) { return shot.litStep() == wanted; }; };
    if (!tour.take(QStringLiteral("card-screen"), [](const Screenshot& shot) { return shot.litStep() == 0 && shot.shows(QStringLiteral("start culling")); },
                   "the card screen did not come"))
        return 1;
    // Start; the shots before the Fujifilm one are rejected on the way.
    QStringList toFuji{QStringLiteral("Return")};
    for (qsizetype i = 0; i < fuji; ++i)
        toFuji << QStringLiteral("x");
    if (!tour.press(toFuji))
        return 1;
    const bool culls = tour.take(QStringLiteral("cull-screen"), [&](const Screenshot& shot) { return step(1)(shot) && drawsAScreen(shot); },
                                 "the cull screen draws nothing");
    if (culls) {
        tour.press({QStringLiteral("z")});
        tour.take(QStringLiteral("zoom"), [&](const Screenshot& shot) { return step(1)(shot) && drawsAScreen(shot); }, "the zoom view draws nothing");
        tour.press({QStringLiteral("z")});
    }
    // Two more rejects, the review, and its confirmation.
    if (!tour.press({QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("Return")}))
        return 1;
    const QRegularExpression deleteButton(QStringLiteral("delete \\d+ files"));
    bool reviewing = false;
    pollUntil([&] { return reviewing = desktop.look(*kestrel, QStringLiteral("review-step")).litStep() == 2; }, 10000);
    if (reviewing && tour.press({QStringLiteral("Return")})
        && tour.take(QStringLiteral("review"), [&](const Screenshot& shot) { return step(2)(shot) && shot.text().contains(deleteButton); },
                     "no delete confirmation over the review")) {
        kestrel->focusTopWindow();
        tour.press({QStringLiteral("Return")});
        tour.take(QStringLiteral("summary"), [&](const Screenshot& shot) { return step(3)(shot) && shot.shows(QStringLiteral("deleted")); },
                  "the summary did not come");
    } else if (!reviewing) {
        std::fprintf(stderr, "kestrel-screenshots: review.png, summary.png not written: the review did not open\n");
        tour.missing += 2;
    } else {
        std::fprintf(stderr, "kestrel-screenshots: summary.png not written: it lies behind the delete confirmation\n");
        ++tour.missing;
    }
    kestrel->press({QStringLiteral("ctrl+q")});
    kestrel->waitForExit(10000);
    return tour.missing == 0 ? 0 : 3;
}
