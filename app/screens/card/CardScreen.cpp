/*
 * Builds every row of the card screen once, in one centred column, and from then on only fills,
 * shows and hides them. Five signals of the state lead to refresh(), which works everything out
 * again from the state, so the order in which they arrive does not matter. The buttons and the
 * picker change nothing on the screen themselves: they call the state, and the result comes back
 * through those signals. The eject row is the exception, as it keeps its own message and
 * visibility.
 */
#include "screens/card/CardScreen.h"

#include "screens/common/CardActionsBar.h"
#include "screens/common/Style.h"
#include "screens/common/SymbolView.h"
#include "state/AppState.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int rowSpacing = 16;
constexpr int noteWidth = 380;
constexpr int pickerWidth = 260;
constexpr int pickerSpaceAbove = 8;

QLabel* label(const QFont& font, const QColor& color, QWidget* parent)
{
    auto* text = new QLabel(parent);
    text->setFont(font);
    text->setStyleSheet(Style::colorRule(color));
    text->setAlignment(Qt::AlignCenter);
    return text;
}

// Buttons never take the keyboard focus: every key goes to the key map first, and Return is
// what the map gives to the screen's one action.
QPushButton* button(const QString& title, QWidget* parent)
{
    auto* b = new QPushButton(title, parent);
    b->setFocusPolicy(Qt::NoFocus);
    b->setDefault(true);
    return b;
}

// These are the screen's phases except scanning, so the picker is hidden while a card is being
// read.
bool showsPicker(const AppPhase& phase)
{
    return phase.is(AppPhase::Case::waitingForCard) || phase.is(AppPhase::Case::needsAccess)
        || phase.is(AppPhase::Case::noMedia) || phase.is(AppPhase::Case::cardReady);
}

}

CardScreen::CardScreen(AppState& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(rowSpacing);
    // This stretch and the equal one at the end share the free height, which keeps the visible
    // rows centred as others come and go.
    column->addStretch(1);

    m_symbol = new SymbolView(QStringLiteral("sdcard"), 56, Style::secondary(), this);
    column->addWidget(m_symbol, 0, Qt::AlignHCenter);

    m_headline = label(Style::title2(), Style::primary(), this);
    column->addWidget(m_headline, 0, Qt::AlignHCenter);
    m_locked = label(Style::body(), Style::secondary(), this);
    // The text is fixed; refresh() only decides whether it shows.
    m_locked->setText(tr("This card is locked. You can cull it, but Kestrel cannot delete from it until you unlock it."));
    column->addWidget(m_locked, 0, Qt::AlignHCenter);
    m_hint = label(Style::body(), Style::secondary(), this);
    column->addWidget(m_hint, 0, Qt::AlignHCenter);
    m_savedCullProblem = label(Style::callout(), Style::tertiary(), this);
    column->addWidget(m_savedCullProblem, 0, Qt::AlignHCenter);

    // Created without a title because refresh() sets Start or Resume according to the phase.
    m_start = button(QString(), this);
    column->addWidget(m_start, 0, Qt::AlignHCenter);
    connect(m_start, &QPushButton::clicked, this, [this] { m_state.startCulling(); });
    // With ejectOnly the bar never lists programs to open the card in.
    m_actions = new CardActionsBar(state, CardActionsBar::Offer::ejectOnly, this);
    column->addWidget(m_actions, 0, Qt::AlignHCenter);
    m_grant = button(tr("Grant Access…"), this);
    column->addWidget(m_grant, 0, Qt::AlignHCenter);
    connect(m_grant, &QPushButton::clicked, this, [this] { m_state.grantAccess(); });

    // The indeterminate indicator with its label, one row.
    m_scanning = new QWidget(this);
    auto* scanning = new QVBoxLayout(m_scanning);
    scanning->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QProgressBar(m_scanning);
    // A range of 0 to 0 turns the bar into Qt's busy indicator, as the progress of the scan is not
    // shown.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(160);
    scanning->addWidget(bar, 0, Qt::AlignHCenter);
    auto* scanningLabel = label(Style::body(), Style::secondary(), m_scanning);
    scanningLabel->setText(tr("Scanning…"));
    scanning->addWidget(scanningLabel, 0, Qt::AlignHCenter);
    column->addWidget(m_scanning, 0, Qt::AlignHCenter);

    m_note = label(Style::callout(), Style::tertiary(), this);
    m_note->setText(tr("Kestrel reads RAW, JPEG, HEIF, TIFF, and common video from any camera's DCIM folder."));
    m_note->setWordWrap(true);
    // The line is longer than the note may be wide: it wraps at exactly that width.
    // A row placed with an alignment is given its one-line height; the wrapped lines need more.
    m_note->setFixedSize(noteWidth, m_note->heightForWidth(noteWidth));
    column->addWidget(m_note, 0, Qt::AlignHCenter);

    m_pickerBlock = new QWidget(this);
    auto* block = new QVBoxLayout(m_pickerBlock);
    block->setContentsMargins(0, pickerSpaceAbove, 0, 0);
    block->setSpacing(rowSpacing);
    auto* pickerRow = new QHBoxLayout;
    auto* pickerLabel = label(Style::body(), Style::primary(), m_pickerBlock);
    pickerLabel->setText(tr("Card"));
    pickerRow->addWidget(pickerLabel);
    m_picker = new QComboBox(m_pickerBlock);
    m_picker->setFocusPolicy(Qt::NoFocus);
    pickerRow->addWidget(m_picker, 1);
    auto* pickerBox = new QWidget(m_pickerBlock);
    pickerBox->setLayout(pickerRow);
    pickerRow->setContentsMargins(0, 0, 0, 0);
    // The row with the label and the box can be between 130 and 260 wide.
    pickerBox->setMaximumWidth(pickerWidth);
    pickerBox->setMinimumWidth(pickerWidth / 2);
    block->addWidget(pickerBox, 0, Qt::AlignHCenter);
    auto* tabHint = label(Style::caption(), Style::tertiary(), m_pickerBlock);
    tabHint->setText(tr("⇥ Tab to switch card"));
    block->addWidget(tabHint, 0, Qt::AlignHCenter);
    column->addWidget(m_pickerBlock, 0, Qt::AlignHCenter);
    // Unlike currentIndexChanged, activated comes only from a choice by the user, so refilling the
    // box in refreshPicker() cannot switch cards.
    connect(m_picker, &QComboBox::activated, this, &CardScreen::cardPicked);

    column->addStretch(1);

    connect(&m_state, &AppState::phaseChanged, this, &CardScreen::refresh);
    connect(&m_state, &AppState::cardChanged, this, &CardScreen::refresh);
    connect(&m_state, &AppState::availableCardsChanged, this, &CardScreen::refresh);
    connect(&m_state, &AppState::savedCullProblemChanged, this, &CardScreen::refresh);
    connect(&m_state, &AppState::cardListingErrorChanged, this, &CardScreen::refresh);
    // The signals report later changes only, so the first contents have to be filled in here.
    refresh();
}

void CardScreen::refresh()
{
    const AppPhase& phase = m_state.phase();
    // The fallback keeps the headline from being empty in a phase that names the card while the
    // state has none.
    const QString cardName = m_state.card() ? m_state.card()->name : tr("Card");

    // Nothing could be read: what stood in the way replaces the texts of a card with nothing on it
    // and of one that has not been asked for yet.
    QString unreadable;
    // An error counts only while there is a card to blame it on. An empty string afterwards means
    // that nothing stood in the way, and the switch below tests for that.
    if (const std::optional<ListingError>& error = m_state.cardListingError(); error && m_state.card())
        unreadable = m_state.isFolderCard(*m_state.card()) ? tr("Kestrel cannot read this folder: %1").arg(error->reason())
                                                           : tr("Kestrel cannot read this card: %1").arg(error->reason());

    QString hint;
    // Each flag starts out false and a phase turns on only what it needs, so a row left over from
    // the previous phase is hidden without being mentioned.
    bool start = false, grant = false, scanning = false, note = false, named = false;
    switch (phase.kind()) {
    case AppPhase::Case::cardReady:
        // The hint and the button's title depend on the same condition and have to change
        // together.
        hint = phase.resumable() ? tr("Session found — press ⏎ to resume")
                                 : tr("Press ⏎ to start culling");
        m_start->setText(phase.resumable() ? tr("Resume") : tr("Start"));
        start = true;
        break;
    case AppPhase::Case::needsAccess:
        hint = unreadable.isEmpty() ? tr("Kestrel needs a one-time permission to read this card.") : unreadable;
        grant = true;
        break;
    case AppPhase::Case::scanning:
        scanning = true;
        break;
    case AppPhase::Case::noMedia:
        hint = unreadable.isEmpty() ? tr("No photos or videos found on this card.") : unreadable;
        // The note about supported formats explains a card that was read and had nothing suitable
        // on it. After a read error it would point to the wrong cause, so it is left out.
        note = unreadable.isEmpty();
        // Set directly because this phase turns on none of the three flags that otherwise imply a
        // named card.
        named = true;
        break;
    default:
        // Reached while waiting for a card, but also in the phases of other screens: the signals
        // arrive while this screen is hidden too.
        hint = tr("Kestrel is waiting for a volume with a DCIM folder.");
        break;
    }
    // Start, grant and scanning all concern a particular card, so each puts its name in the
    // headline. In cardReady, for example, start is true and the name replaces the request to
    // insert a card.
    named = named || start || grant || scanning;
    m_headline->setText(named ? cardName : tr("Insert an SD card"));
    m_locked->setVisible(named && m_state.card() && m_state.card()->locked);
    // A card being read is not offered for ejecting: the scan holds it.
    if (start || phase.is(AppPhase::Case::noMedia))
        m_actions->refresh();
    else
        m_actions->hide();
    m_hint->setText(hint);
    m_hint->setVisible(!hint.isEmpty());
    const QString& problem = m_state.savedCullProblem();
    m_savedCullProblem->setText(tr("The cull saved for this card was not loaded: %1.").arg(problem));
    // Shown only beside the start button. The text above is set even without a problem, and this
    // condition keeps the unfinished sentence hidden.
    m_savedCullProblem->setVisible(start && !problem.isEmpty());
    m_start->setVisible(start);
    m_grant->setVisible(grant);
    m_scanning->setVisible(scanning);
    m_note->setVisible(note);
    // Called on every refresh, since both the phase and the list of cards decide whether the
    // picker shows.
    refreshPicker();
}

void CardScreen::refreshPicker()
{
    const QList<CardInfo>& cards = m_state.availableCards();
    // With a single card there is nothing to choose: one card hides the block, two show it.
    const bool shown = showsPicker(m_state.phase()) && cards.size() >= 2;
    m_pickerBlock->setVisible(shown);
    if (!shown)
        return;
    // Clearing and refilling moves the current index several times; the blocker keeps those steps
    // from being signalled.
    const QSignalBlocker quiet(m_picker);
    m_picker->clear();
    // Each entry carries its volume URL, because names need not be unique: two cards with the same
    // name can still be told apart.
    for (const CardInfo& card : cards)
        m_picker->addItem(card.name, card.volumeURL);
    // findData() gives -1 when the current card is not in the list, and -1 leaves the box with
    // nothing selected, the same as having no card.
    m_picker->setCurrentIndex(m_state.card() ? m_picker->findData(m_state.card()->volumeURL) : -1);
}

void CardScreen::cardPicked(int index)
{
    // The entry holds only the URL, so the full card is looked up again in the state's present
    // list. If it has left the list since the box was filled, the choice does nothing.
    const QString volumeURL = m_picker->itemData(index).toString();
    for (const CardInfo& card : m_state.availableCards()) {
        if (card.volumeURL == volumeURL) {
            m_state.switchCard(card);
            // Leaves the loop at once, so the list is not walked any further after the switch,
            // which could change it.
            return;
        }
    }
}
