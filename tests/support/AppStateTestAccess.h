#pragma once

#include "state/AppState.h"

// Puts an AppState into a phase, card or session that no sequence of its operations reaches
// directly (noMedia without a card, a summary whose session is gone), for tests of what follows
// from there, and hands out the cursor's pace to tests that hold a key for as long as they need.
// Everything else is reached through the operations.
class AppStateTestAccess {
public:
    static void setPhase(AppState& state, const AppPhase& phase) { state.setPhase(phase); }
    static void setCard(AppState& state, const std::optional<CardInfo>& card) { state.setCard(card); }
    static void setAvailableCards(AppState& state, const QList<CardInfo>& cards) { state.setAvailableCards(cards); }
    static void setSession(AppState& state, std::unique_ptr<CullSession> session)
    {
        state.setSession(std::move(session));
    }
    static CursorPace& cursorPace(AppState& state) { return state.m_cursorPace; }
};
