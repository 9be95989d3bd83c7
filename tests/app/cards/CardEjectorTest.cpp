/*
 * Drives the ejector against a disk service on a private D-Bus daemon and compares the outcome,
 * the message and the exact calls the service received. Each parameter row starts a new bus,
 * optionally puts the service on it, ejects once and waits for the finished signal. A separate
 * test covers a bus that cannot be reached at all.
 */
#include "cards/CardEjector.h"

#include "PrivateBus.h"
#include "TestApplication.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// These lines must match what the service records, a method name and an object path; the case
// table lists them in the order the ejector has to make the calls.
const QString manager = "ResolveDevice /org/freedesktop/UDisks2/Manager";
const QString unmount = "Unmount /org/freedesktop/UDisks2/block_devices/sdz1";
const QString blockDrive = "Get /org/freedesktop/UDisks2/block_devices/sdz1";
const QString canPowerOff = "Get /org/freedesktop/UDisks2/drives/Card_Reader";
const QString powerOff = "PowerOff /org/freedesktop/UDisks2/drives/Card_Reader";

QDBusConnection connectTo(const QString& address)
{
    // Qt hands back an existing connection when a name is used twice, so a random name gives every
    // call its own connection to the bus it was asked for.
    return QDBusConnection::connectToBus(address, QUuid::createUuid().toString());
}

struct EjectCase {
    // Also becomes the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    // Options of the stand-in; null: no disk service on the bus.
    std::optional<QStringList> service;
    QString device;
    CardEjector::Outcome outcome;
    QString message;
    QStringList calls;
};

void PrintTo(const EjectCase& c, std::ostream* os) { *os << c.name; }

class CardEjectorCases : public testing::TestWithParam<EjectCase> {};

TEST_P(CardEjectorCases, UnmountsThenPowersTheDriveOffOrSaysWhyNot)
{
    testApplication();
    const EjectCase& c = GetParam();
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    if (c.service) {
        // An empty option list still starts the service; std::nullopt is what leaves the bus
        // without one.
        ASSERT_TRUE(bus.startDiskService(*c.service));
    }
    CardEjector ejector([&] { return connectTo(bus.address()); });
    // The spy is connected before eject(), so no result can slip past it.
    QSignalSpy finished(&ejector, &CardEjector::finished);
    ASSERT_TRUE(ejector.eject(c.device));
    EXPECT_TRUE(ejector.running());
    // One at a time.
    EXPECT_FALSE(ejector.eject(c.device));
    // The time is an upper limit; the wait ends with the first signal.
    ASSERT_TRUE(finished.wait(20'000));
    EXPECT_FALSE(ejector.running());
    EXPECT_EQ(finished.at(0).at(0).value<CardEjector::Outcome>(), c.outcome);
    EXPECT_EQ(finished.at(0).at(1).toString(), c.message);
    EXPECT_EQ(bus.diskServiceCalls(), c.calls);
    // Checked last, so the refused second eject() is shown to have brought no result of its own.
    EXPECT_EQ(finished.size(), 1);
}

// The call lists show where each run stops. A busy card ends after Unmount and an unknown device
// after ResolveDevice, while a drive that cannot power off is asked about it, gets no PowerOff and
// still counts as ejected.
INSTANTIATE_TEST_SUITE_P(
    Cases, CardEjectorCases,
    testing::Values(
        EjectCase{"ejected", QStringList{}, PrivateBus::cardDevice, CardEjector::Outcome::ejected, "",
                  {manager, unmount, blockDrive, canPowerOff, powerOff}},
        EjectCase{"driveStaysOn", QStringList{"--no-power-off"}, PrivateBus::cardDevice, CardEjector::Outcome::ejected, "",
                  {manager, unmount, blockDrive, canPowerOff}},
        EjectCase{"busy", QStringList{"--busy"}, PrivateBus::cardDevice, CardEjector::Outcome::busy,
                  "The card is still in use by another program.", {manager, unmount}},
        EjectCase{"deviceUnknown", QStringList{}, "/dev/sdy1", CardEjector::Outcome::unavailable,
                  "Kestrel cannot eject cards on this system.", {manager}},
        EjectCase{"noService", std::nullopt, PrivateBus::cardDevice, CardEjector::Outcome::unavailable,
                  "Kestrel cannot eject cards on this system.", {}}),
    [](const testing::TestParamInfo<EjectCase>& info) { return std::string(info.param.name); });

TEST(CardEjector, WithoutABusSaysItCannotEject)
{
    testApplication();
    CardEjector ejector([] { return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "nowhere"); });
    QSignalSpy finished(&ejector, &CardEjector::finished);
    // An empty device is turned down at once and leaves the ejector idle, or the next eject()
    // would be refused as a second one.
    EXPECT_FALSE(ejector.eject(QString()));
    ASSERT_TRUE(ejector.eject(PrivateBus::cardDevice));
    // A missing bus does not make eject() return false; the failure arrives through the signal, as
    // in the other cases.
    ASSERT_TRUE(finished.wait(10'000));
    EXPECT_EQ(finished.at(0).at(0).value<CardEjector::Outcome>(), CardEjector::Outcome::unavailable);
    EXPECT_EQ(finished.at(0).at(1).toString(), "Kestrel cannot eject cards on this system.");
}

}
