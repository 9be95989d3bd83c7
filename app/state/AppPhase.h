#pragma once

#include <QString>
#include <QtGlobal>

// Where the work stands; selects the screen. Compared by case and by the payload of that case.
class AppPhase {
public:
    enum class Case { waitingForCard, needsAccess, scanning, noMedia, cardReady, culling, review, deleting, summary };

    static AppPhase waitingForCard() { return AppPhase(Case::waitingForCard); }
    static AppPhase needsAccess() { return AppPhase(Case::needsAccess); }
    static AppPhase scanning() { return AppPhase(Case::scanning); }
    static AppPhase noMedia() { return AppPhase(Case::noMedia); }
    static AppPhase cardReady(bool resumable) { return AppPhase(Case::cardReady, resumable ? 1 : 0); }
    static AppPhase culling() { return AppPhase(Case::culling); }
    static AppPhase review() { return AppPhase(Case::review); }
    // Counts of files.
    static AppPhase deleting(qint64 done, qint64 total) { return AppPhase(Case::deleting, done, total); }
    // Deleted and failed count files, kept counts shots.
    static AppPhase summary(qint64 deleted, qint64 failed, qint64 kept)
    {
        return AppPhase(Case::summary, deleted, failed, kept);
    }

    Case kind() const { return m_case; }
    bool is(Case c) const { return m_case == c; }

    bool resumable() const { return m_case == Case::cardReady && m_a != 0; }
    qint64 done() const { return m_case == Case::deleting ? m_a : 0; }
    qint64 total() const { return m_case == Case::deleting ? m_b : 0; }
    qint64 deleted() const { return m_case == Case::summary ? m_a : 0; }
    qint64 failed() const { return m_case == Case::summary ? m_b : 0; }
    qint64 kept() const { return m_case == Case::summary ? m_c : 0; }

    // For test output and diagnostics: "deleting(done: 1, total: 6)".
    QString description() const;

    // Unused payload slots are always zero, so comparing every member compares case and payload.
    friend bool operator==(const AppPhase&, const AppPhase&) = default;

private:
    explicit AppPhase(Case c, qint64 a = 0, qint64 b = 0, qint64 d = 0) : m_case(c), m_a(a), m_b(b), m_c(d) {}

    Case m_case;
    qint64 m_a;
    qint64 m_b;
    qint64 m_c;
};
