#pragma once

#include <QString>
#include <QTranslator>

class QLocale;

// Puts Kestrel's texts, and Qt's own for the standard dialogs' buttons, into the user's language
// for as long as it lives. Needs the application object; English, the source, needs no catalogue.
class TranslationLoader {
public:
    explicit TranslationLoader(const QLocale& locale);
    ~TranslationLoader();
    TranslationLoader(const TranslationLoader&) = delete;
    TranslationLoader& operator=(const TranslationLoader&) = delete;

    // Whether a catalogue of Kestrel's own was found for one of the locale's languages.
    bool translatesKestrel() const { return m_kestrelInstalled; }

    // Where kestrel_<lang>.qm lies, relative to the running executable: right in the build tree
    // and installed alike.
    static QString directory();

private:
    QTranslator m_qt;
    QTranslator m_kestrel;
    bool m_qtInstalled = false;
    bool m_kestrelInstalled = false;
};
