/*
 * Puts the review phase on screen: the grid or an empty message, a footer with the delete button,
 * the enlargement over everything, and the confirmation dialog. User actions only change AppState,
 * and its signals bring the result back to the refresh methods. Entering the phase runs
 * phaseChanged and then rejectsChanged, which reads the rejects, starts the tally and refreshes
 * the rest. The tally reports through its own signal, so the button and dialog can be shown before
 * the numbers are known.
 */
#include "screens/review/ReviewScreen.h"

#include "screens/common/ExifBar.h"
#include "screens/common/Style.h"
#include "screens/common/SymbolView.h"
#include "screens/common/ZoomView.h"
#include "screens/review/ByteCountText.h"
#include "screens/review/DeleteConfirmation.h"
#include "screens/review/EnlargedReject.h"
#include "screens/review/ReviewGrid.h"
#include "screens/video/VideoHost.h"
#include "screens/video/VideoPlayerView.h"
#include "state/AppState.h"
#include "state/KillListTally.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    l->setStyleSheet(Style::colorRule(color));
    return l;
}

QStringList idsOf(const std::vector<MediaItem>& items)
{
    // The order is kept, so comparing two of these lists notices a reordering as well as an added
    // or removed reject.
    QStringList ids;
    ids.reserve(qsizetype(items.size()));
    for (const MediaItem& item : items)
        ids.append(item.id());
    return ids;
}

}

ReviewScreen::ReviewScreen(AppState& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
{
    m_tally = new KillListTally(state.fileManager(), this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    header->addWidget(label(tr("Rejects — last look"), Style::title3(), Style::primary(), this));
    header->addStretch(1);
    column->addLayout(header);

    m_body = new QStackedWidget(this);
    m_empty = label(tr("Nothing rejected. Esc to keep culling."), Style::body(), Style::secondary(), m_body);
    m_empty->setAlignment(Qt::AlignCenter);
    m_body->addWidget(m_empty);
    m_grid = new ReviewGrid(state, m_body);
    m_body->addWidget(m_grid);
    column->addWidget(m_body, 1);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(16, 16, 16, 16);
    m_keyHint = label(QString(), Style::caption(), Style::secondary(), this);
    footer->addWidget(m_keyHint);
    footer->addStretch(1);
    m_lockedHint = label(tr("The card is locked (read-only)."), Style::caption(), Style::secondary(), this);
    footer->addWidget(m_lockedHint);
    footer->addSpacing(8);
    m_delete = new QPushButton(this);
    // Clicking the button leaves the keyboard focus where it was.
    m_delete->setFocusPolicy(Qt::NoFocus);
    m_delete->setFont(Style::headline());
    m_delete->setMinimumHeight(32);
    m_delete->setIconSize(QSize(14, 14));
    m_delete->setIcon(QIcon(QPixmap::fromImage(
        SymbolView::render(QStringLiteral("trash.fill"), 14, Qt::white, devicePixelRatioF()))));
    Style::makeDestructive(*m_delete);
    footer->addWidget(m_delete);
    column->addLayout(footer);

    // Not part of the layout, so that it can cover the header and footer too; resizeEvent gives it
    // its size.
    m_enlarged = new EnlargedReject(state, this);
    m_enlarged->hide();
    // The enlargement shows the same bar and zoom view as the cull screen.
    m_enlarged->setExifBar([](AppState&, const MediaItem& item, QWidget* parent) { return new ExifBar(item, {}, parent); });
    m_enlarged->setZoomView([](AppState& state, const MediaItem& item, QWidget* parent) {
        return new ZoomView(state, item, parent);
    });

    m_confirmation = new DeleteConfirmation(this);

    // Only the flag is set here. The dialog opens when confirmingDeleteChanged reaches
    // refreshConfirmation.
    connect(m_delete, &QPushButton::clicked, this, [this] { m_state.setConfirmingDelete(true); });
    // finished is emitted however the dialog closes, including through done() in this class, so
    // the flag cannot stay set behind a closed dialog.
    connect(m_confirmation, &QDialog::finished, this, [this] { m_state.setConfirmingDelete(false); });
    connect(m_confirmation, &DeleteConfirmation::confirmed, this, [this] { m_state.deleteRejects(); });
    // Both places show a placeholder state until the count arrives, and are filled in here.
    connect(m_tally, &KillListTally::counted, this, [this] {
        refreshDelete();
        refreshConfirmation();
    });
    connect(&m_state, &AppState::phaseChanged, this, &ReviewScreen::phaseChanged);
    connect(&m_state, &AppState::changeCountChanged, this, &ReviewScreen::rejectsChanged);
    connect(&m_state, &AppState::sessionReplaced, this, &ReviewScreen::rejectsChanged);
    connect(&m_state, &AppState::reviewSelectionChanged, this, &ReviewScreen::refreshEnlarged);
    connect(&m_state, &AppState::reviewEnlargedChanged, this, &ReviewScreen::refreshEnlarged);
    connect(&m_state, &AppState::confirmingDeleteChanged, this, &ReviewScreen::refreshConfirmation);
    // The card locked or unlocked while it is reviewed (remounted read-only or read-write).
    connect(&m_state, &AppState::cardChanged, this, [this] {
        refreshDelete();
        refreshConfirmation();
    });
    // Brings the widgets in line with the phase the state is already in, since no signal announces
    // it.
    phaseChanged();
}

void ReviewScreen::phaseChanged()
{
    if (!m_state.phase().is(AppPhase::Case::review)) {
        // The layout and its dialog leave with the phase.
        if (m_confirmation->isVisible())
            m_confirmation->done(QDialog::Rejected);
        m_enlarged->hide();
        // Hiding alone would keep the last picture; clearing the item drops it.
        m_enlarged->setItem(std::nullopt);
        return;
    }
    // A new look at the rejects: counted afresh, since files may have changed on the card meanwhile.
    m_countedIds.clear();
    // The grid widget outlives the phase, so without this it would open at the offset of the
    // previous visit.
    m_grid->scrollToTop();
    rejectsChanged();
}

void ReviewScreen::rejectsChanged()
{
    if (!m_state.phase().is(AppPhase::Case::review))
        return;
    // Updated before anything else because the refresh methods below read m_rejects, the
    // enlargement by index.
    m_rejects = m_state.session() ? m_state.session()->rejectedItems() : std::vector<MediaItem>();
    const QStringList ids = idsOf(m_rejects);
    // The count is restarted only when the rejects differ, so a change signal that leaves them
    // alone does not repeat it. The empty test forces a recount after phaseChanged has cleared the
    // list, even when there are no rejects and both lists are equal.
    if (ids != m_countedIds || m_countedIds.isEmpty()) {
        m_countedIds = ids;
        m_tally->recount(m_rejects);
    }
    m_grid->setItems(m_rejects);
    m_body->setCurrentWidget(m_rejects.empty() ? static_cast<QWidget*>(m_empty) : m_grid);
    refreshDelete();
    refreshEnlarged();
    refreshConfirmation();
}

// With no card known this is false, so the lock alone does not disable the button then.
bool ReviewScreen::cardLocked() const { return m_state.card() && m_state.card()->locked; }

void ReviewScreen::refreshDelete()
{
    // The count is absent until the tally has one. Both numbers then read as an ellipsis and the
    // button stays disabled, so deletion is not offered before its extent is shown.
    const auto& count = m_tally->current();
    const QString files = count ? QString::number(count->files) : QStringLiteral("…");
    const QString size = count ? ByteCountText::fileStyle(count->bytes) : QStringLiteral("…");
    // The number of items comes from the list itself and is right at once; files and size wait for
    // the tally.
    m_delete->setText(tr("Delete %1 items — %2 files, %3").arg(qsizetype(m_rejects.size())).arg(files, size));
    const bool locked = cardLocked();
    m_delete->setEnabled(!m_rejects.empty() && count.has_value() && !locked);
    // Return deletes nothing from a locked card, so the hint does not offer it.
    m_keyHint->setText(locked ? tr("Esc back · Space enlarge · X rescue")
                              : tr("Esc back · Space enlarge · X rescue · ⏎ delete"));
    m_lockedHint->setVisible(locked);
}

void ReviewScreen::refreshEnlarged()
{
    const qint64 selection = m_state.reviewSelection();
    // The selection and the reject list change through separate signals, so the index is checked
    // against the current list before it is used. A selection past the end closes the enlargement
    // here.
    const bool shown = m_state.phase().is(AppPhase::Case::review) && m_state.reviewEnlarged() && selection >= 0
        && selection < qint64(m_rejects.size());
    m_enlarged->setItem(shown ? std::optional(m_rejects[size_t(selection)]) : std::nullopt);
    m_enlarged->setVisible(shown);
    // Raised above its siblings, since it shares their parent and covers the same area.
    if (shown)
        m_enlarged->raise();
}

void ReviewScreen::refreshConfirmation()
{
    // Rechecked on every relevant signal, so leaving the phase or the card becoming locked closes
    // a dialog that is already open.
    const bool wanted = m_state.confirmingDelete() && m_state.phase().is(AppPhase::Case::review) && !cardLocked();
    if (!wanted) {
        // Closing emits finished, which resets the flag in the state. The dialog is hidden by
        // then, so a refresh caused by that reset finds nothing left to close.
        if (m_confirmation->isVisible())
            m_confirmation->done(QDialog::Rejected);
        return;
    }
    const auto& count = m_tally->current();
    m_confirmation->setNumbers(count ? std::optional(DeleteConfirmation::Numbers{count->files, count->rejects,
                                                                               ByteCountText::fileStyle(count->bytes)})
                                     : std::nullopt);
    // An open dialog only gets the new numbers, for instance when the tally finishes while it is
    // up. open() returns at once, so this method does not wait for the answer.
    if (!m_confirmation->isVisible())
        m_confirmation->open();
}

// The layout places the other widgets; only the enlargement has to be fitted by hand.
void ReviewScreen::resizeEvent(QResizeEvent*) { m_enlarged->setGeometry(rect()); }

void ReviewScreen::setVideoView(std::function<VideoPlayerView*()> view)
{
    // The callback is kept and called each time the enlargement makes a clip's view, not here, so
    // the player view is looked up when it is needed.
    m_enlarged->setVideoView([view = std::move(view)](AppState&, const MediaItem& item, QWidget* parent) {
        return new VideoHost(view(), item, parent);
    });
}
