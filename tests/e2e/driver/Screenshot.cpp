#include "Screenshot.h"

#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <array>
#include <cmath>
#include <cstdlib>

namespace {

// The capsule's labels, left to right, with their lengths in characters of its fixed-width font.
constexpr std::array<int, 4> labelLength{4, 4, 6, 6}; // Card, Cull, Review, Delete
constexpr int separatorGap = 10;                       // the separator's padding either side
constexpr int rightInset = 20;                         // capsule margin plus its own padding

bool isNavGreen(QRgb pixel)
{
    // The capsule darkens what lies under it to 45 %, so only its own text can be this bright a green.
    return qGreen(pixel) > 150 && std::abs(qRed(pixel) - 0x30) < 40 && std::abs(qGreen(pixel) - 0xd1) < 40
        && std::abs(qBlue(pixel) - 0x58) < 40;
}

}

Screenshot Screenshot::capture(const QString& display, const QRect& window, const QString& path)
{
    Screenshot shot;
    shot.m_path = path;
    QProcess import;
    import.start(QStringLiteral("import"), {QStringLiteral("-display"), display, QStringLiteral("-window"),
                                            QStringLiteral("root"), path});
    if (!import.waitForFinished(20000) || import.exitStatus() != QProcess::NormalExit || import.exitCode() != 0)
        return shot;
    const QImage root(path);
    if (root.isNull())
        return shot;
    shot.m_window = root.copy(window.intersected(root.rect())).convertToFormat(QImage::Format_RGB32);
    return shot;
}

std::optional<int> Screenshot::litStep() const
{
    if (isNull())
        return std::nullopt;
    // The capsule sits in the top-right corner, below the menu bar; the corner is kept narrow enough
    // that the exposure bar's green Fujifilm items to its left stay out of it.
    const QRect corner(std::max(0, m_window.width() - 215), 0, std::min(215, m_window.width()),
                       std::min(100, m_window.height()));
    int left = corner.right() + 1, right = -1, count = 0;
    for (int y = corner.top(); y <= corner.bottom(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(m_window.constScanLine(y));
        for (int x = corner.left(); x <= corner.right(); ++x) {
            if (isNavGreen(line[x])) {
                left = std::min(left, x);
                right = std::max(right, x);
                ++count;
            }
        }
    }
    if (count < 10)
        return std::nullopt;
    // For each step, the glyph width its green run implies, and where that puts the run's right
    // end; the step whose prediction lands nearest is the lit one.
    const double fromRight = m_window.width() - 1 - right - rightInset;
    std::optional<int> best;
    double bestError = 1e9;
    for (int step = 0; step < int(labelLength.size()); ++step) {
        const double glyph = double(right - left + 1) / labelLength[size_t(step)];
        double predicted = 0;
        for (int later = step + 1; later < int(labelLength.size()); ++later)
            predicted += labelLength[size_t(later)] * glyph + glyph + 2 * separatorGap;
        const double error = std::abs(predicted - fromRight);
        if (error < bestError) {
            bestError = error;
            best = step;
        }
    }
    return best;
}

const QString& Screenshot::text() const
{
    if (m_text)
        return *m_text;
    m_text = QString();
    if (isNull())
        return *m_text;
    // Tesseract reads dark text on light ground best, and small interface text better enlarged.
    QImage page = m_window.convertToFormat(QImage::Format_Grayscale8);
    page.invertPixels();
    page.setColorSpace(QColorSpace()); // a grayscale PNG cannot carry the screen's RGB profile
    page = page.scaled(page.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QString pagePath = QFileInfo(m_path).path() + QLatin1Char('/') + QFileInfo(m_path).completeBaseName() + QStringLiteral(".ocr.png");
    if (!page.save(pagePath))
        return *m_text;
    QProcess tesseract;
    // Its OpenMP threads spin for cores a busy machine does not have: one page is read in about a
    // second on one thread, and in tens of seconds on many beside other tests.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    tesseract.setProcessEnvironment(environment);
    tesseract.start(QStringLiteral("tesseract"), {pagePath, QStringLiteral("stdout"), QStringLiteral("--psm"), QStringLiteral("11")});
    const bool read = tesseract.waitForFinished(60000);
    QFile::remove(pagePath);
    if (!read)
        return *m_text;
    const QString words = QString::fromUtf8(tesseract.readAllStandardOutput());
    m_text = words.toLower().simplified();
    QFile note(QFileInfo(m_path).path() + QLatin1Char('/') + QFileInfo(m_path).completeBaseName() + QStringLiteral(".txt"));
    if (note.open(QIODevice::WriteOnly))
        note.write(words.toUtf8());
    return *m_text;
}

double Screenshot::differenceFrom(const Screenshot& other) const
{
    if (isNull() || other.isNull() || m_window.size() != other.m_window.size())
        return 1;
    qint64 differing = 0;
    for (int y = 0; y < m_window.height(); ++y) {
        const QRgb* a = reinterpret_cast<const QRgb*>(m_window.constScanLine(y));
        const QRgb* b = reinterpret_cast<const QRgb*>(other.m_window.constScanLine(y));
        for (int x = 0; x < m_window.width(); ++x) {
            if (std::abs(qRed(a[x]) - qRed(b[x])) + std::abs(qGreen(a[x]) - qGreen(b[x])) + std::abs(qBlue(a[x]) - qBlue(b[x])) > 24)
                ++differing;
        }
    }
    return double(differing) / (double(m_window.width()) * m_window.height());
}
