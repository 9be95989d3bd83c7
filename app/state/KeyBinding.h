#pragma once

#include "state/AppPhase.h"
#include "state/KeyEvent.h"

#include <QKeySequence>
#include <QList>
#include <QString>
#include <optional>

// One row of the key map: which keys give which command on which screen, and how the keyboard
// overview and the menus name it. The map acts on the command a key stands for, so a key is bound
// in one place and the overview and the Cull menu show it from the same row.
struct KeyBinding {
    // Where a key acts: the phases sharing a screen, the compare view over the cull, the enlarged
    // reject over the review, and the commands of the menus, which act everywhere.
    enum class Screen { card, cull, compare, review, enlarged, everywhere };

    enum class Command {
        switchCard,
        proceed,
        reject,
        previous,
        next,
        panUp,
        panDown,
        zoom,
        info,
        focusAreas,
        playPause,
        back,
        forward,
        finish,
        toCardScreen,
        compare,
        rejectOthers,
        closeCompare,
        enlarge,
        rescue,
        rowUp,
        rowDown,
        confirmDelete,
        toCull,
        closeEnlarged,
        rateOne,
        rateTwo,
        rateThree,
        rateFour,
        rateFive,
        clearRating,
        undo,
        preferences,
        openFolder,
        showKeys,
        quit,
    };

    Screen screen;
    Command command;
    // The keys the map takes for the command; empty for a menu command, whose shortcut the menu holds.
    QList<KeyEvent> keys;
    QKeySequence shortcut;
    // Untranslated texts (QT_TRANSLATE_NOOP in the "KeyBinding" context); the functions below
    // translate them.
    const char* keysSource;
    const char* descriptionSource;
    // The title of the command in the menus; null for keys that have no menu command.
    const char* titleSource = nullptr;

    QString keysText() const;
    QString description() const;
    QString title() const;
    // True when the event is one of the keys (not the shortcut: the menus take that). A key bound
    // with Shift wants it held; one bound without it takes the press with or without Shift.
    bool matches(const KeyEvent& event) const;
    // matches(), and Shift held exactly when the key is bound with it.
    bool matchesExactly(const KeyEvent& event) const;
};

// The stars a rating command gives (0 for clearRating); none for every other command.
std::optional<int> starsOf(KeyBinding::Command command);

// Every row, grouped by screen in the order the overview lists them.
const QList<KeyBinding>& keyBindings();
// The rows of one screen.
QList<KeyBinding> keyBindings(KeyBinding::Screen screen);
// The row of the command on the screen; null when it has none.
const KeyBinding* keyBinding(KeyBinding::Screen screen, KeyBinding::Command command);
// The command the key gives on the screen; none when the screen has no row for it. A row bound
// with the event's own Shift state goes first: Shift+X is not X where both are bound.
std::optional<KeyBinding::Command> commandFor(KeyBinding::Screen screen, const KeyEvent& event);
// The screens whose keys act in a phase (with the compare view open over the cull when comparing),
// the phase's own first, the menus' last.
QList<KeyBinding::Screen> keyScreens(const AppPhase& phase, bool comparing = false);
