// The real kestrel program started as a desktop starts it for a mounted camera card: the menu
// entry's %U hands over the card's folder as a file:// URL.
#include "E2EFixture.h"

#include <QUrl>

namespace {

class CommandLineE2E : public E2EFixture {};

TEST_F(CommandLineE2E, AFileUrlOpensItsFolderAsACard)
{
    // A space in the name, as card labels have: the URL carries it percent-encoded.
    const QString card = sampleCard(QStringLiteral("NIKON CARD"), 4);
    ASSERT_FALSE(HasFailure());
    const QString url = QUrl::fromLocalFile(card).toString(QUrl::FullyEncoded);
    ASSERT_TRUE(url.startsWith(QStringLiteral("file:///")) && url.endsWith(QStringLiteral("/NIKON%20CARD"))) << qPrintable(url);

    auto kestrel = launch({url});
    ASSERT_TRUE(kestrel);
    EXPECT_TRUE(screenShows(*kestrel, QStringLiteral("card-screen"), [](const Screenshot& shot) {
        return shot.litStep() == 0 && shot.shows(QStringLiteral("nikon")) && shot.shows(QStringLiteral("start culling"));
    }));
}

}
