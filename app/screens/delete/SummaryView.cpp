/*
 * Builds the page once and rewrites it from AppState at each phase change. refresh chooses between
 * a refused run, a run without failures and one with failures, then fills in the ratings line and
 * the failure list. That list and the copy shortcut both take their lines from failureLines, so
 * they agree in wording and order, and only the screen cuts the list short. Done passes control to
 * AppState::summaryDone and changes nothing here itself.
 */
#include "screens/delete/SummaryView.h"

#include "screens/common/CardActionsBar.h"
#include "screens/common/SidecarOutcomeText.h"
#include "screens/common/Style.h"
#include "screens/delete/FailureReason.h"
#include "screens/common/SymbolView.h"
#include "state/AppState.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

SummaryView::SummaryView(AppState& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addStretch(1);
    // Symbol and colour are only a start: refresh sets both for the actual outcome before the
    // constructor ends.
    m_symbol = new SymbolView(QStringLiteral("checkmark.circle.fill"), 56, Style::green(), this);
    column->addWidget(m_symbol, 0, Qt::AlignHCenter);
    m_headline = new QLabel(this);
    m_headline->setFont(Style::title3());
    m_headline->setStyleSheet(Style::colorRule(Style::primary()));
    column->addWidget(m_headline, 0, Qt::AlignHCenter);
    m_hint = new QLabel(this);
    m_hint->setFont(Style::body());
    m_hint->setStyleSheet(Style::colorRule(Style::secondary()));
    column->addWidget(m_hint, 0, Qt::AlignHCenter);
    m_ratings = new QLabel(this);
    m_ratings->setFont(Style::body());
    m_ratings->setStyleSheet(Style::colorRule(Style::secondary()));
    column->addWidget(m_ratings, 0, Qt::AlignHCenter);
    m_failures = new QLabel(this);
    m_failures->setFont(Style::monospaced(12));
    m_failures->setStyleSheet(Style::colorRule(Style::secondary()));
    // File names are shown literally; with automatic detection, a name containing markup could be
    // rendered as rich text.
    m_failures->setTextFormat(Qt::PlainText);
    m_failures->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Without focus the label keeps Ctrl+C away from its selection: the key copies the whole list.
    m_failures->setFocusPolicy(Qt::NoFocus);
    column->addWidget(m_failures, 0, Qt::AlignHCenter);
    m_moreFailures = new QLabel(this);
    m_moreFailures->setFont(Style::callout());
    m_moreFailures->setStyleSheet(Style::colorRule(Style::tertiary()));
    column->addWidget(m_moreFailures, 0, Qt::AlignHCenter);
    m_done = new QPushButton(tr("Done"), this);
    m_done->setFocusPolicy(Qt::NoFocus);
    // Marks the button as default, but it is QDialog that turns Return into a click on such a
    // button, hence the shortcuts below.
    m_done->setDefault(true);
    column->addWidget(m_done, 0, Qt::AlignHCenter);
    m_actions = new CardActionsBar(state, CardActionsBar::Offer::importAndEject, this);
    column->addWidget(m_actions, 0, Qt::AlignHCenter);
    column->addStretch(1);

    connect(m_done, &QPushButton::clicked, this, [this] { m_state.summaryDone(); });
    // Done is the window's default button: Return and Enter press it while the summary is shown.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        // Works wherever the focus is in the window. Qt does not fire a shortcut whose widget is
        // hidden, so the keys do nothing here while another page is shown.
        shortcut->setContext(Qt::WindowShortcut);
        // A Return still held down sends repeats, and those must not dismiss the summary before it
        // is read.
        shortcut->setAutoRepeat(false);
        connect(shortcut, &QShortcut::activated, m_done, &QPushButton::click);
    }
    auto* copy = new QShortcut(QKeySequence::Copy, this);
    copy->setContext(Qt::WindowShortcut);
    connect(copy, &QShortcut::activated, this, [this] {
        // The lines are fetched when the key is pressed, so the copy holds every failure, not just
        // those on screen. Without failures the clipboard keeps what it had.
        if (const QStringList lines = failureLines(); !lines.isEmpty())
            QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    });
    connect(&m_state, &AppState::phaseChanged, this, &SummaryView::refresh);
    refresh();
}

// Reads the state afresh at each call. An empty result hides the list in refresh and leaves Ctrl+C
// without effect.
QStringList SummaryView::failureLines() const
{
    // A refused run fails every file for the one reason its headline gives.
    if (m_state.deleteRefused() || !m_state.phase().is(AppPhase::Case::summary))
        return {};
    QStringList lines;
    // Only the part after the last slash is shown: "DCIM/100/IMG_0042.JPG" gives "IMG_0042.JPG".
    for (const DeleteResult::Failure& failure : m_state.deleteFailures())
        lines.append(tr("%1 — %2").arg(failure.url.section(QLatin1Char('/'), -1),
                                      FailureReason::inPlainWords(failure.reason)));
    return lines;
}

void SummaryView::refresh()
{
    const AppPhase& phase = m_state.phase();
    // Tested before the failure count, since a refused run would otherwise read as a partly failed
    // one and advise a retry on this card.
    if (m_state.deleteRefused()) {
        m_symbol->setSymbol(QStringLiteral("exclamationmark.triangle.fill"), Style::yellow());
        m_headline->setText(tr("This is not the card you culled. Nothing was deleted."));
        m_hint->setText(tr("Your rejects are kept. Insert the card you culled to delete them."));
    } else if (phase.failed() == 0) {
        m_symbol->setSymbol(QStringLiteral("checkmark.circle.fill"), Style::green());
        m_headline->setText(tr("Deleted %1 files, kept %2 items.").arg(phase.deleted()).arg(phase.kept()));
        m_hint->setText(tr("Card ready to import in darktable or digiKam."));
    } else {
        m_symbol->setSymbol(QStringLiteral("exclamationmark.triangle.fill"), Style::yellow());
        m_headline->setText(tr("Deleted %1 files — %2 could not be deleted.").arg(phase.deleted()).arg(phase.failed()));
        m_hint->setText(tr("Re-run the cull on this card to retry the remainder."));
    }
    // No result means there is nothing to say about ratings, so the line is hidden and takes no
    // room in the column.
    const std::optional<SidecarResult>& sidecars = m_state.sidecarResult();
    m_ratings->setText(sidecars ? SidecarOutcomeText::of(*sidecars) : QString());
    m_ratings->setVisible(sidecars.has_value());
    const QStringList lines = failureLines();
    // With 13 failures the first 10 are listed and the line below reads "and 3 more"; with exactly
    // 10 that line stays hidden.
    m_failures->setText(lines.mid(0, failuresShown).join(QLatin1Char('\n')));
    m_failures->setVisible(!lines.isEmpty());
    m_moreFailures->setText(lines.size() > failuresShown ? tr("and %1 more").arg(lines.size() - failuresShown)
                                                         : QString());
    m_moreFailures->setVisible(lines.size() > failuresShown);
    // refresh also runs for phases other than the summary, at construction among them; the card
    // actions are brought up to date only when the summary is what is shown.
    if (phase.is(AppPhase::Case::summary))
        m_actions->refresh();
}
