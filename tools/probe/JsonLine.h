/*
 * Builds JSON text by appending to one string, with a single flag that tells whether the next key
 * or array item needs a comma before it. A caller opens an object, writes fields (or a key
 * followed by a value, an object, an array or null), closes it and takes the text. Nesting is not
 * checked, so each open, beginArray and key must be matched by the caller.
 */
#pragma once

#include <QDateTime>
#include <QPointF>
#include <QString>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

// JSON written straight into one buffer: the objects' keys must stay in a fixed order, which
// QJsonObject does not keep, and reading thousands of files should not spend its time in a
// document model.
class JsonLine {
public:
    JsonLine() { m_out.reserve(768); }

    void open() { m_out += '{'; m_first = true; }
    // The flag becomes false because the closed object is now an element of whatever holds it. In
    // {"a":{"b":1},"c":2} that is what puts the comma before "c", with no stack of levels.
    void close() { m_out += '}'; m_first = false; }
    // The name goes out unescaped, so it must hold no quote, backslash or control character.
    void key(const char* name)
    {
        if (!m_first)
            m_out += ',';
        m_first = false;
        m_out += '"';
        m_out += name;
        m_out += "\":";
    }

    void value(const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        m_out += '"';
        for (const char c : utf8) {
            switch (c) {
            case '"': m_out += "\\\""; break;
            case '\\': m_out += "\\\\"; break;
            case '\n': m_out += "\\n"; break;
            case '\r': m_out += "\\r"; break;
            case '\t': m_out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
                    m_out += escape;
                } else {
                    m_out += c;
                }
            }
        }
        m_out += '"';
    }
    void value(bool b) { m_out += b ? "true" : "false"; }
    void value(int n)
    {
        // The longest int, -2147483648, takes 11 characters, and no terminator is needed since the
        // length is passed to append.
        char text[16];
        m_out.append(text, std::to_chars(text, text + sizeof text, n).ptr - text);
    }
    // The shortest text that reads back as the same double (0.004, not 0.0040000000000000001).
    void value(double d)
    {
        // JSON has no way to write NaN or infinity.
        if (!std::isfinite(d)) {
            null();
            return;
        }
        char text[32];
        m_out.append(text, std::to_chars(text, text + sizeof text, d).ptr - text);
    }
    void value(const QDateTime& date)
    {
        // The text ends in a fixed Z, so the time must be UTC before its parts are read.
        const QDateTime t = date.toUTC();
        char text[40];
        std::snprintf(text, sizeof text, "\"%04d-%02d-%02dT%02d:%02d:%02dZ\"", t.date().year(), t.date().month(),
                      t.date().day(), t.time().hour(), t.time().minute(), t.time().second());
        m_out += text;
    }
    void value(QPointF p)
    {
        m_out += '[';
        value(p.x());
        m_out += ',';
        value(p.y());
        m_out += ']';
    }
    template <typename T>
    void value(const std::optional<T>& v)
    {
        if (v)
            value(*v);
        else
            null();
    }
    void null() { m_out += "null"; }
    // An array: beginArray(), then item() before each element, then endArray().
    void beginArray() { m_out += '['; m_first = true; }
    void item()
    {
        if (!m_first)
            m_out += ',';
        m_first = false;
    }
    void endArray() { m_out += ']'; m_first = false; }

    template <typename T>
    void field(const char* name, const T& v)
    {
        key(name);
        value(v);
    }

    // Refers to the buffer itself, so it lasts no longer than this object and changes with later
    // writes.
    const std::string& text() const { return m_out; }

private:
    std::string m_out;
    bool m_first = true;
};
