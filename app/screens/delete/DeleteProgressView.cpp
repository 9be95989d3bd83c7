/*
 * Shows the counts of the current phase as a bar and a line of text. The constructor builds the
 * column, then connects refresh to phaseChanged, and refresh rewrites bar and text from the state
 * each time. The note about quitting is separate: only setQuitPending shows or hides it.
 */
#include "screens/delete/DeleteProgressView.h"

#include "screens/common/Style.h"
#include "state/AppState.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

DeleteProgressView::DeleteProgressView(AppState& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addStretch(1);
    m_bar = new QProgressBar(this);
    m_bar->setFixedWidth(320);
    m_bar->setTextVisible(false);
    m_bar->setAccessibleName(tr("Deleting files"));
    column->addWidget(m_bar, 0, Qt::AlignHCenter);
    m_text = new QLabel(this);
    m_text->setFont(Style::monospaced(13));
    m_text->setStyleSheet(Style::colorRule(Style::primary()));
    column->addWidget(m_text, 0, Qt::AlignHCenter);
    m_quitNote = new QLabel(tr("Kestrel quits when the files are deleted."), this);
    m_quitNote->setFont(Style::body());
    m_quitNote->setStyleSheet(Style::colorRule(Style::secondary()));
    m_quitNote->hide();
    column->addWidget(m_quitNote, 0, Qt::AlignHCenter);
    column->addStretch(1);
    connect(&m_state, &AppState::phaseChanged, this, &DeleteProgressView::refresh);
    // The signal reports later changes only, so the present phase is read once here.
    refresh();
}

void DeleteProgressView::setQuitPending(bool pending) { m_quitNote->setVisible(pending); }

void DeleteProgressView::refresh()
{
    const AppPhase& phase = m_state.phase();
    // A total of 0 shows an empty bar, never a division by zero.
    m_bar->setRange(0, int(std::max<qint64>(phase.total(), 1)));
    // Set after the range, because QProgressBar ignores a value outside it. With a total of 0 the
    // range is 0 to 1; a range of 0 to 0 would turn the bar into a busy indicator.
    m_bar->setValue(int(phase.done()));
    m_bar->setAccessibleDescription(tr("%1 of %2 files").arg(phase.done()).arg(phase.total()));
    m_text->setText(tr("Deleting %1 of %2 files…").arg(phase.done()).arg(phase.total()));
}
