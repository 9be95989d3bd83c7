/*
 * Turns raw Fujifilm maker-note codes into display texts, leaving a value absent where its code is
 * missing, wrongly typed or unknown. parse takes the nested dictionary out of the image properties
 * and hands its values, read through PropertyValue, to small helpers that look a code up in a
 * table or compute a text from it. The helpers share no state besides the constant tables, so one
 * unreadable entry does not disturb the other fields.
 */
#include "metadata/FujiMakerNote.h"

#include "metadata/PropertyValue.h"

#include <cmath>

namespace FujiMakerNote {

const QHash<int, QString>& filmModeNames()
{
    static const QHash<int, QString> table{
        {0x000, QStringLiteral("Provia")},         {0x200, QStringLiteral("Velvia")},
        {0x300, QStringLiteral("Astia")},          {0x500, QStringLiteral("Pro Neg. Std")},
        {0x501, QStringLiteral("Pro Neg. Hi")},    {0x600, QStringLiteral("Classic Chrome")},
        {0x700, QStringLiteral("Eterna")},         {0x800, QStringLiteral("Classic Negative")},
        {0x900, QStringLiteral("Bleach Bypass")},  {0xA00, QStringLiteral("Nostalgic Neg.")},
        {0xB00, QStringLiteral("Reala ACE")},
    };
    return table;
}

// Keyed by the Saturation value, not FilmMode. The two tables reuse numbers and cannot be merged:
// 0x500 is Acros here but Pro Neg. Std in filmModeNames.
const QHash<int, QString>& monochromeNames()
{
    static const QHash<int, QString> table{
        {0x300, QStringLiteral("Monochrome")},    {0x301, QStringLiteral("Monochrome+R")},
        {0x302, QStringLiteral("Monochrome+Ye")}, {0x303, QStringLiteral("Monochrome+G")},
        {0x310, QStringLiteral("Sepia")},         {0x500, QStringLiteral("Acros")},
        {0x501, QStringLiteral("Acros+R")},       {0x502, QStringLiteral("Acros+Ye")},
        {0x503, QStringLiteral("Acros+G")},
    };
    return table;
}

const QHash<int, QString>& strengthNames()
{
    static const QHash<int, QString> table{{32, QStringLiteral("Weak")}, {64, QStringLiteral("Strong")}};
    return table;
}

const QHash<int, QString>& grainSizeNames()
{
    static const QHash<int, QString> table{{16, QStringLiteral("Small")}, {32, QStringLiteral("Large")}};
    return table;
}

namespace {

// An unknown code ends up the same as a missing one, so it shows nothing instead of a wrong name.
std::optional<QString> lookup(const QHash<int, QString>& table, std::optional<int> code)
{
    if (!code)
        return std::nullopt;
    const auto found = table.constFind(*code);
    if (found == table.constEnd())
        return std::nullopt;
    return *found;
}

// Tone codes are sixteenths with the sign reversed: -16 is +1, 8 is -0.50.
std::optional<QString> toneString(std::optional<int> code)
{
    if (!code || *code == 0)
        return std::nullopt;
    const double v = *code * -0.0625;
    // Whole steps print without decimals, others with two: -32 gives +2, 24 gives -1.50. Negative
    // numbers bring their own sign; the plus has to be added by hand.
    QString text = std::trunc(v) == v ? QString::number(static_cast<long long>(v)) : QString::asprintf("%.2f", v);
    if (v > 0)
        text.prepend(QLatin1Char('+'));
    return text;
}

// One colour axis of the white-balance fine tune: 20 units make one step.
QString shiftPart(QChar letter, int units)
{
    QString part(letter);
    if (units > -20 && units < 20)
        return part + QLatin1Char('0');
    if (units >= 20)
        part += QLatin1Char('+');
    // The division truncates towards zero, so partial steps are dropped: 50 gives R+2 and -30
    // gives R-1.
    return part + QString::number(units / 20);
}

std::optional<QString> whiteBalanceShift(const QVariant& value)
{
    const std::optional<QList<int>> steps = PropertyValue::integerList(value);
    if (!steps || steps->size() != 2)
        return std::nullopt;
    const int r = steps->at(0);
    const int b = steps->at(1);
    // Tests the raw units, not the truncated steps: 0 and 0 give no text, but 10 and 0 still give
    // R0 B0.
    if (r == 0 && b == 0)
        return std::nullopt;
    return shiftPart(QLatin1Char('R'), r) + QLatin1Char(' ') + shiftPart(QLatin1Char('B'), b);
}

std::optional<QString> dynamicRange(const QVariantMap& note)
{
    // A readable development value wins over the setting: 400 gives DR400 whatever
    // DynamicRangeSetting holds.
    if (const std::optional<int> n = PropertyValue::integer(note.value(QStringLiteral("DevelopmentDynamicRange"))))
        return QStringLiteral("DR") + QString::number(*n);
    // An absent optional does not equal 0, so a missing setting is not taken for auto.
    if (PropertyValue::integer(note.value(QStringLiteral("DynamicRangeSetting"))) == 0)
        return QStringLiteral("DR Auto");
    return std::nullopt;
}

std::optional<QString> grain(const QVariantMap& note)
{
    // The first key present decides, even when its value means nothing.
    QVariant strength;
    if (note.contains(QStringLiteral("GrainEffectRoughness")))
        strength = note.value(QStringLiteral("GrainEffectRoughness"));
    else if (note.contains(QStringLiteral("GrainEffect")))
        strength = note.value(QStringLiteral("GrainEffect"));
    else
        return std::nullopt;
    const std::optional<QString> s = lookup(strengthNames(), PropertyValue::integer(strength));
    if (!s)
        return std::nullopt;
    const std::optional<QString> size =
        lookup(grainSizeNames(), PropertyValue::integer(note.value(QStringLiteral("GrainEffectSize"))));
    // The size may be missing: strength 64 with size 16 gives Strong/Small, with an unknown size
    // just Strong.
    return size ? *s + QLatin1Char('/') + *size : *s;
}

}

std::optional<FujiSettings> parse(const QVariantMap& properties)
{
    const std::optional<QVariantMap> found = PropertyValue::dictionary(properties.value(QStringLiteral("{MakerFuji}")));
    if (!found)
        return std::nullopt;
    const QVariantMap& note = *found;
    auto integerAt = [&note](const QString& key) { return PropertyValue::integer(note.value(key)); };

    FujiSettings settings;
    // Must come before FilmMode: a recognised monochrome code decides the name, and FilmMode is
    // consulted when Saturation is missing or has no entry in this table.
    settings.filmSimulation = lookup(monochromeNames(), integerAt(QStringLiteral("Saturation")));
    if (!settings.filmSimulation)
        settings.filmSimulation = lookup(filmModeNames(), integerAt(QStringLiteral("FilmMode")));
    settings.dynamicRange = dynamicRange(note);
    settings.whiteBalanceShift = whiteBalanceShift(note.value(QStringLiteral("WhiteBalanceFineTune")));
    settings.highlightTone = toneString(integerAt(QStringLiteral("HighlightTone")));
    settings.shadowTone = toneString(integerAt(QStringLiteral("ShadowTone")));
    settings.grain = grain(note);
    settings.colorChrome = lookup(strengthNames(), integerAt(QStringLiteral("ColorChromeEffect")));
    settings.colorChromeBlue = lookup(strengthNames(), integerAt(QStringLiteral("ColorChromeFXBlue")));

    // The defaulted comparison covers fields added to the struct later, so a note that decoded to
    // nothing still counts as absent.
    if (settings == FujiSettings{})
        return std::nullopt;
    return settings;
}

}
