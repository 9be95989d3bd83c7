/*
 * Offers buttons for the current card, with a message line beneath them. refresh() rebuilds the
 * row from the state and hides the whole bar when there is neither a button nor a message.
 * Ejecting runs in the background: eject() starts it, and the ejector's finished signal brings the
 * result to ejectFinished().
 */
#include "screens/common/CardActionsBar.h"

#include "screens/common/Style.h"
#include "state/AppState.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CardActionsBar::CardActionsBar(AppState& state, Offer offer, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_offer(offer)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* buttons = new QWidget(this);
    m_row = new QHBoxLayout(buttons);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(12);
    m_eject = new QPushButton(tr("Eject"), buttons);
    // Keys go to the key map: the buttons are for the pointer.
    m_eject->setFocusPolicy(Qt::NoFocus);
    m_row->addWidget(m_eject);
    column->addWidget(buttons, 0, Qt::AlignHCenter);
    m_message = new QLabel(this);
    m_message->setFont(Style::callout());
    m_message->setStyleSheet(Style::colorRule(Style::secondary()));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->hide();
    column->addWidget(m_message, 0, Qt::AlignHCenter);

    connect(m_eject, &QPushButton::clicked, this, &CardActionsBar::eject);
    connect(&m_state.cardEjector(), &CardEjector::finished, this,
            [this](CardEjector::Outcome, const QString& message) { ejectFinished(message); });
    connect(&m_state, &AppState::cardChanged, this, [this] {
        // Cleared before refresh(), which would otherwise keep the bar visible for a message about
        // the previous card.
        setMessage({});
        refresh();
    });
    refresh();
}

void CardActionsBar::refresh()
{
    // The open buttons are destroyed and made anew, so their click handlers must not call
    // refresh(): that would delete the button still sending its signal.
    qDeleteAll(m_openButtons);
    m_openButtons.clear();
    const std::optional<CardInfo>& card = m_state.card();
    if (m_offer == Offer::importAndEject && card) {
        int at = 0;
        for (const ImportApplication& application : ImportApplication::installed()) {
            auto* open = new QPushButton(tr("Open in %1").arg(application.title()), m_eject->parentWidget());
            open->setFocusPolicy(Qt::NoFocus);
            connect(open, &QPushButton::clicked, this, [this, application] {
                if (const std::optional<CardInfo>& shown = m_state.card(); shown && !application.open(shown->volumeURL))
                    setMessage(tr("Kestrel could not start %1.").arg(application.title()));
            });
            // Counting up from 0 keeps the programs in order ahead of Eject: two of them take
            // places 0 and 1, and Eject moves to 2.
            m_row->insertWidget(at++, open);
            m_openButtons.append(open);
        }
    }
    m_eject->setVisible(card && m_state.canEject(*card));
    m_eject->setEnabled(!m_state.cardEjector().running());
    // isVisibleTo() ignores whether the bar itself is hidden; isVisible() would be false then, and
    // the bar could not reappear for Eject alone.
    setVisible(!m_openButtons.isEmpty() || m_eject->isVisibleTo(this) || !m_message->text().isEmpty());
}

void CardActionsBar::eject()
{
    const std::optional<CardInfo>& card = m_state.card();
    // The ejector is asked last, once the card has passed both checks. If it declines, the button
    // and message stay as they were.
    if (!card || !m_state.canEject(*card) || !m_state.cardEjector().eject(card->device))
        return;
    m_eject->setEnabled(false);
    setMessage(tr("Ejecting the card…"));
}

void CardActionsBar::ejectFinished(const QString& message)
{
    // Enabled after a failure too, so the user can try again.
    m_eject->setEnabled(true);
    // Once ejected the card leaves like any card taken out, and the screens follow.
    setMessage(message.isEmpty() ? tr("The card can be removed.") : message);
}

void CardActionsBar::setMessage(const QString& text)
{
    m_message->setText(text);
    m_message->setVisible(!text.isEmpty());
    // A message brings back a bar that refresh() had hidden. An empty one does not hide it; that
    // is left to refresh().
    if (!text.isEmpty())
        show();
}
