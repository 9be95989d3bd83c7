#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

// Typed reads of an image property dictionary. Each answers only when the value has the expected
// kind, so a wrongly typed key leaves just its own field absent.
namespace PropertyValue {

// A number that is exactly a whole number and fits an int (a floating 200.0 counts, 200.5 does not).
std::optional<int> integer(const QVariant& value);
// Any finite number, integer or floating.
std::optional<double> number(const QVariant& value);
std::optional<QString> text(const QVariant& value);
// A list whose every element is an integer in the sense of integer().
std::optional<QList<int>> integerList(const QVariant& value);
// A nested dictionary with text keys.
std::optional<QVariantMap> dictionary(const QVariant& value);

}
