/*
 * Pins down how FujiMakerNote::parse turns the numeric codes of a Fuji maker note into display
 * texts. A table of small notes goes through one parameterized test, which parses each note and
 * looks at a single FujiSettings field; the rows cover which key wins, how numbers are scaled and
 * which values give no text. Three plain tests then check the result as a whole: no settings
 * without a usable note, none when no code maps to a text, and the full set of fields for a
 * complete note.
 */
#include "metadata/FujiMakerNote.h"

#include <QVariantList>
#include <gtest/gtest.h>

namespace {

// Puts the note under the {MakerFuji} key, the place where parse looks for it among the properties
// of an image.
QVariantMap withNote(const QVariantMap& note) { return {{"{MakerFuji}", note}}; }

// One row of the table: a note and the text that a single field must come out with. Other fields
// the note may fill go unchecked.
struct FieldCase {
    // Becomes part of the test name through the generator at the end of the table, so it must be
    // unique and hold only letters, digits and underscores, as GoogleTest demands.
    const char* name;
    QVariantMap note;
    // A pointer to member picks the field to check, so one test body serves film simulation,
    // grain, tones and the rest.
    std::optional<QString> FujiSettings::*field;
    std::optional<QString> expected;
};

// GoogleTest finds this by argument lookup and shows the row's name in a failure instead of the
// bytes of the struct.
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class FujiMakerNoteField : public testing::TestWithParam<FieldCase> {};

TEST_P(FujiMakerNoteField, decodesOneField)
{
    const FieldCase& c = GetParam();
    const std::optional<FujiSettings> settings = FujiMakerNote::parse(withNote(c.note));
    // No settings and an unset field both end as nullopt here, so the comparison alone cannot tell
    // them apart. Rows expecting none therefore add a key that does decode, mostly
    // ColorChromeEffect 32 for Weak: parse then has settings to return, and the null comes from
    // the field under test.
    const std::optional<QString> actual = settings ? (*settings).*c.field : std::nullopt;
    EXPECT_EQ(actual, c.expected);
}

using F = FujiSettings;
const std::optional<QString> none;
QString S(const char* s) { return QString::fromUtf8(s); }

INSTANTIATE_TEST_SUITE_P(
    Cases, FujiMakerNoteField,
    testing::Values(
        // Monochrome simulations are recorded under Saturation and win over the film mode.
        FieldCase{"acrosOverFilmMode", {{"Saturation", 0x501}, {"FilmMode", 0x600}}, &F::filmSimulation, S("Acros+R")},
        FieldCase{"sepia", {{"Saturation", 0x310}}, &F::filmSimulation, S("Sepia")},
        FieldCase{"saturationZeroFallsBack", {{"Saturation", 0}, {"FilmMode", 0x600}}, &F::filmSimulation, S("Classic Chrome")},
        FieldCase{"filmModeZeroIsProvia", {{"FilmMode", 0}, {"Saturation", 0x100}}, &F::filmSimulation, S("Provia")},
        FieldCase{"realaAce", {{"FilmMode", 0xB00}}, &F::filmSimulation, S("Reala ACE")},
        FieldCase{"unknownFilmMode", {{"FilmMode", 0x100}, {"Grain", 1}, {"ColorChromeEffect", 32}}, &F::filmSimulation, none},
        FieldCase{"floatingWholeCode", {{"FilmMode", 1536.0}}, &F::filmSimulation, S("Classic Chrome")},
        FieldCase{"fractionalCodeIsNoCode", {{"FilmMode", 1536.5}, {"ColorChromeEffect", 32}}, &F::filmSimulation, none},
        FieldCase{"textCodeIsNoCode", {{"FilmMode", "1536"}, {"ColorChromeEffect", 32}}, &F::filmSimulation, none},
        // Dynamic range: the development value first, then Auto only for setting 0.
        FieldCase{"developmentWins", {{"DevelopmentDynamicRange", 200}, {"DynamicRangeSetting", 0}}, &F::dynamicRange, S("DR200")},
        FieldCase{"developmentUnchecked", {{"DevelopmentDynamicRange", 37}}, &F::dynamicRange, S("DR37")},
        FieldCase{"settingAuto", {{"DynamicRangeSetting", 0}}, &F::dynamicRange, S("DR Auto")},
        FieldCase{"settingManual", {{"DynamicRangeSetting", 1}, {"ColorChromeEffect", 32}}, &F::dynamicRange, none},
        // Grain: the first key present wins, even when its value means nothing.
        FieldCase{"roughnessWithSize", {{"GrainEffectRoughness", 32}, {"GrainEffectSize", 32}}, &F::grain, S("Weak/Large")},
        FieldCase{"roughnessZeroHidesGrainEffect", {{"GrainEffectRoughness", 0}, {"GrainEffect", 64}, {"ColorChromeEffect", 32}}, &F::grain, none},
        FieldCase{"roughnessTextHidesGrainEffect", {{"GrainEffectRoughness", "x"}, {"GrainEffect", 64}, {"ColorChromeEffect", 32}}, &F::grain, none},
        FieldCase{"grainEffectAlone", {{"GrainEffect", 64}}, &F::grain, S("Strong")},
        FieldCase{"unknownSizeDropped", {{"GrainEffect", 64}, {"GrainEffectSize", 0}}, &F::grain, S("Strong")},
        FieldCase{"strongSmall", {{"GrainEffectRoughness", 64}, {"GrainEffectSize", 16}}, &F::grain, S("Strong/Small")},
        // White balance: 20 units to a step, truncated toward zero.
        FieldCase{"wbBelowOneStep", {{"WhiteBalanceFineTune", QVariantList{19, -19}}, {"ColorChromeEffect", 32}}, &F::whiteBalanceShift, S("R0 B0")},
        FieldCase{"wbSteps", {{"WhiteBalanceFineTune", QVariantList{40, -20}}}, &F::whiteBalanceShift, S("R+2 B-1")},
        FieldCase{"wbRedMinus", {{"WhiteBalanceFineTune", QVariantList{-25, 10}}}, &F::whiteBalanceShift, S("R-1 B0")},
        FieldCase{"wbBluePlus", {{"WhiteBalanceFineTune", QVariantList{0, 60}}}, &F::whiteBalanceShift, S("R0 B+3")},
        FieldCase{"wbTruncates", {{"WhiteBalanceFineTune", QVariantList{59, -59}}}, &F::whiteBalanceShift, S("R+2 B-2")},
        FieldCase{"wbZero", {{"WhiteBalanceFineTune", QVariantList{0, 0}}, {"ColorChromeEffect", 32}}, &F::whiteBalanceShift, none},
        FieldCase{"wbThreeNumbers", {{"WhiteBalanceFineTune", QVariantList{20, 20, 20}}, {"ColorChromeEffect", 32}}, &F::whiteBalanceShift, none},
        FieldCase{"wbNotIntegers", {{"WhiteBalanceFineTune", QVariantList{20.5, 40}}, {"ColorChromeEffect", 32}}, &F::whiteBalanceShift, none},
        FieldCase{"wbScalar", {{"WhiteBalanceFineTune", 20}, {"ColorChromeEffect", 32}}, &F::whiteBalanceShift, none},
        // Tones are sixteenths with the sign reversed.
        FieldCase{"highlightPlusOne", {{"HighlightTone", -16}}, &F::highlightTone, S("+1")},
        FieldCase{"highlightMinusOne", {{"HighlightTone", 16}}, &F::highlightTone, S("-1")},
        FieldCase{"highlightPlusHalf", {{"HighlightTone", -24}}, &F::highlightTone, S("+1.50")},
        FieldCase{"highlightMinusHalf", {{"HighlightTone", 8}}, &F::highlightTone, S("-0.50")},
        FieldCase{"highlightZero", {{"HighlightTone", 0}, {"ColorChromeEffect", 32}}, &F::highlightTone, none},
        FieldCase{"shadowPlusFour", {{"ShadowTone", -64}}, &F::shadowTone, S("+4")},
        FieldCase{"shadowPlusHalf", {{"ShadowTone", -8}}, &F::shadowTone, S("+0.50")},
        FieldCase{"colorChromeStrong", {{"ColorChromeEffect", 64}}, &F::colorChrome, S("Strong")},
        FieldCase{"colorChromeBlueWeak", {{"ColorChromeFXBlue", 32}}, &F::colorChromeBlue, S("Weak")},
        FieldCase{"colorChromeOff", {{"ColorChromeEffect", 0}, {"ColorChromeFXBlue", 64}}, &F::colorChrome, none}),
    [](const testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

// Input without a Fuji dictionary gives an empty optional, not a FujiSettings with its fields
// unset.
TEST(FujiMakerNote, givesNothingWithoutAMakerNote)
{
    EXPECT_FALSE(FujiMakerNote::parse({}));
    // FilmMode 0x600 would decode as Classic Chrome in a maker note, but under {Exif} it does not
    // count.
    EXPECT_FALSE(FujiMakerNote::parse({{"{Exif}", QVariantMap{{"FilmMode", 0x600}}}}));
    // A maker note that is not a dictionary is no maker note.
    EXPECT_FALSE(FujiMakerNote::parse({{"{MakerFuji}", QVariantList{0x600}}}));
    EXPECT_FALSE(FujiMakerNote::parse({{"{MakerFuji}", 0x600}}));
}

TEST(FujiMakerNote, givesNothingWhenNoCodeMapsToAText)
{
    EXPECT_FALSE(FujiMakerNote::parse(withNote({})));
    // Six known keys are present, yet none yields a text. A parser that returned settings as soon
    // as it met a known key would fail here.
    EXPECT_FALSE(FujiMakerNote::parse(withNote({{"FilmMode", 0x100},
                                                {"DynamicRangeSetting", 1},
                                                {"GrainEffectRoughness", 0},
                                                {"ColorChromeEffect", 0},
                                                {"WhiteBalanceFineTune", QVariantList{0, 0}},
                                                {"HighlightTone", 0}})));
}

TEST(FujiMakerNote, decodesAFullNote)
{
    // Comparing the whole struct catches a text put in the wrong field as well as one that is
    // missing.
    FujiSettings expected;
    expected.filmSimulation = "Classic Negative";
    expected.dynamicRange = "DR400";
    expected.whiteBalanceShift = "R+1 B-2";
    expected.highlightTone = "-0.50";
    expected.shadowTone = "+2";
    expected.grain = "Strong/Large";
    expected.colorChrome = "Weak";
    expected.colorChromeBlue = "Strong";
    // Saturation 0 leaves the choice to FilmMode, and the development value 400 makes setting 1
    // irrelevant. The shift {20, -40} is +1 and -2 steps of 20; the tones 8 and -32 become -0.50
    // and +2.
    const QVariantMap note{{"FilmMode", 0x800},
                           {"Saturation", 0},
                           {"DevelopmentDynamicRange", 400},
                           {"DynamicRangeSetting", 1},
                           {"WhiteBalanceFineTune", QVariantList{20, -40}},
                           {"HighlightTone", 8},
                           {"ShadowTone", -32},
                           {"GrainEffectRoughness", 64},
                           {"GrainEffectSize", 32},
                           {"ColorChromeEffect", 32},
                           {"ColorChromeFXBlue", 64}};
    EXPECT_EQ(FujiMakerNote::parse(withNote(note)), expected);
}

}
