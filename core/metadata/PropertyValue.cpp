/*
 * Reads QVariants strictly by their stored type, so a text such as "12" is not converted to a
 * number the way QVariant itself would. integer and number share the type tests at the top, and
 * integerList applies integer to its elements. A mismatch, an overflow or a non-finite number
 * gives an absent result, not a default value.
 */
#include "metadata/PropertyValue.h"

#include <cmath>
#include <limits>

namespace PropertyValue {

namespace {

bool isIntegerType(int id)
{
    // Bool is left out, so true is not read as 1.
    switch (id) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isFloatingType(int id) { return id == QMetaType::Double || id == QMetaType::Float; }

}

std::optional<int> integer(const QVariant& value)
{
    const int id = value.typeId();
    // Unsigned types are handled apart: a value above the qlonglong range could turn negative in
    // toLongLong and slip past the range check for signed types.
    if (id == QMetaType::ULongLong || id == QMetaType::ULong || id == QMetaType::UInt) {
        const qulonglong n = value.toULongLong();
        if (n > static_cast<qulonglong>(std::numeric_limits<int>::max()))
            return std::nullopt;
        return static_cast<int>(n);
    }
    if (isIntegerType(id)) {
        const qlonglong n = value.toLongLong();
        if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
            return std::nullopt;
        return static_cast<int>(n);
    }
    if (isFloatingType(id)) {
        const double d = value.toDouble();
        // These checks must precede the cast, since converting a non-finite or out-of-range double
        // to int is undefined behaviour.
        if (!std::isfinite(d) || std::trunc(d) != d || d < std::numeric_limits<int>::min()
            || d > std::numeric_limits<int>::max())
            return std::nullopt;
        return static_cast<int>(d);
    }
    return std::nullopt;
}

std::optional<double> number(const QVariant& value)
{
    const int id = value.typeId();
    if (!isIntegerType(id) && !isFloatingType(id))
        return std::nullopt;
    const double d = value.toDouble();
    if (!std::isfinite(d))
        return std::nullopt;
    return d;
}

std::optional<QString> text(const QVariant& value)
{
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<QList<int>> integerList(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QList<int> result;
    for (const QVariant& element : value.toList()) {
        const std::optional<int> n = integer(element);
        // One bad element rejects the whole list, as skipping it would shift the positions of
        // those after it. An empty list stays a valid, empty result.
        if (!n)
            return std::nullopt;
        result.append(*n);
    }
    return result;
}

std::optional<QVariantMap> dictionary(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value.toMap();
}

}
