/*
 * Keeps one table of key bindings and answers from it which command a key means on a screen. A key
 * comes in as a KeyEvent, commandFor goes through the rows of the screen up to twice, and the
 * caller carries out the command it gets back. The table is built on first use and only read after
 * that. Its texts are kept as source strings and translated each time they are read. The rows for
 * every screen hold a key sequence but no KeyEvent, so commandFor cannot return them.
 */
#include "state/KeyBinding.h"

#include <QCoreApplication>
#include <algorithm>

namespace {

using Key = KeyEvent::Key;
using Screen = KeyBinding::Screen;
using Command = KeyBinding::Command;

// For keys told by their place on the keyboard, such as the arrows, Return or Esc.
KeyEvent key(Key k) { return KeyEvent::of(k); }
// For keys told by what they type. sameKey compares the characters exactly, so the text given here
// has to be just what the event carries.
KeyEvent letter(const char* c) { return KeyEvent::typed(QString::fromLatin1(c)); }

// A row gives the screen, the command, the keys, the key sequence, the text naming the keys, the
// description and, for some, a title. The text naming the keys is written by hand, so it has to be
// changed along with the keys. Row order counts: keyBindings(screen) lists in this order, and in
// each pass of commandFor the first match wins.
QList<KeyBinding> makeBindings()
{
    // QT_TRANSLATE_NOOP only marks a text for the translation tools and leaves the literal as it
    // is. Its context, "KeyBinding", has to be the one translated() asks with, or the translation
    // is not found.
    return {
        {Screen::card, Command::proceed, {key(Key::returnKey)}, {}, QT_TRANSLATE_NOOP("KeyBinding", "⏎"),
         QT_TRANSLATE_NOOP("KeyBinding", "start the cull, resume the saved one, or give access to the card")},
        {Screen::card, Command::switchCard, {key(Key::tab)}, {}, QT_TRANSLATE_NOOP("KeyBinding", "⇥"),
         QT_TRANSLATE_NOOP("KeyBinding", "switch to the next card")},

        {Screen::cull, Command::reject, {letter("x")}, {}, QT_TRANSLATE_NOOP("KeyBinding", "X"),
         QT_TRANSLATE_NOOP("KeyBinding", "reject the shot (again: take the reject back)"),
         QT_TRANSLATE_NOOP("KeyBinding", "Reject")},
        {Screen::cull, Command::previous, {key(Key::left)}, {}, QT_TRANSLATE_NOOP("KeyBinding", "←"),
         QT_TRANSLATE_NOOP("KeyBinding", "previous shot (zoomed: pan left)"),
         QT_TRANSLATE_NOOP("KeyBinding", "Previous Shot")},
        {Screen::cull, Command::next, {key(Key::right)}, {}, QT_TRANSLATE_NOOP("KeyBinding", "→"),
         QT_TRANSLATE_NOOP("KeyBinding", "next shot, the review after the last (zoomed: pan right)"),
         QT_TRANSLATE_NOOP("KeyBinding", "Next Shot")},
        {Screen::cull, Command::panUp, {key(Key::up)}, {}, QT_TRANSLATE_NOOP("KeyBinding", "↑"),
         QT_TRANSLATE_NOOP("KeyBinding", "zoomed: pan up"), QT_TRANSLATE_NOOP("KeyBinding", "Pan Up")},
        {Screen::cull, Command::panDown, {key(Key::down)}, {}, QT_TRANSLATE_NOOP("KeyBinding", "↓"),
         QT_TRANSLATE_NOOP("KeyBinding", "zoomed: pan down"), QT_TRANSLATE_NOOP("KeyBinding", "Pan Down")},
        {Screen::cull, Command::zoom, {letter("z")}, {}, QT_TRANSLATE_NOOP("KeyBinding", "Z"),
         QT_TRANSLATE_NOOP("KeyBinding", "zoom to 100 % (photos)"), QT_TRANSLATE_NOOP("KeyBinding", "Zoom 100%")},
        {Screen::cull, Command::info, {letter("i")}, {}, QT_TRANSLATE_NOOP("KeyBinding", "I"),
         QT_TRANSLATE_NOOP("KeyBinding", "show or hide the exposure bar"),
         QT_TRANSLATE_NOOP("KeyBinding", "Toggle Info")},
        {Screen::cull, Command::focusAreas, {letter("f")}, {}, QT_TRANSLATE_NOOP("KeyBinding", "F"),
         QT_TRANSLATE_NOOP("KeyBinding", "show or hide the frames of the focus points (photos)"),
         QT_TRANSLATE_NOOP("KeyBinding", "Toggle Focus Points")},
        {Screen::cull, Command::playPause, {key(Key::space), letter("k")}, {},
         QT_TRANSLATE_NOOP("KeyBinding", "Space, K"), QT_TRANSLATE_NOOP("KeyBinding", "play or pause a clip"),
         QT_TRANSLATE_NOOP("KeyBinding", "Play or Pause")},
        {Screen::cull, Command::back, {letter("j")}, {}, QT_TRANSLATE_NOOP("KeyBinding", "J"),
         QT_TRANSLATE_NOOP("KeyBinding", "clip: back 2 s"), QT_TRANSLATE_NOOP("KeyBinding", "Back 2 Seconds")},
        {Screen::cull, Command::forward, {letter("l")}, {}, QT_TRANSLATE_NOOP("KeyBinding", "L"),
         QT_TRANSLATE_NOOP("KeyBinding", "clip: forward 2 s"), QT_TRANSLATE_NOOP("KeyBinding", "Forward 2 Seconds")},
        {Screen::cull, Command::compare, {letter("c")}, {}, QT_TRANSLATE_NOOP("KeyBinding", "C"),
         QT_TRANSLATE_NOOP("KeyBinding", "compare the shots of the burst side by side (outside a burst: the shot and the next)"),
         QT_TRANSLATE_NOOP("KeyBinding", "Compare Burst")},
        {Screen::cull, Command::rejectOthers, {KeyEvent::shifted(letter("x"))}, {},
         QT_TRANSLATE_NOOP("KeyBinding", "Shift+X"),
         QT_TRANSLATE_NOOP("KeyBinding", "reject every other shot of the burst"),
         QT_TRANSLATE_NOOP("KeyBinding", "Reject Others in Burst")},
        {Screen::cull, Command::rateOne, {letter("1")}, {}, QT_TRANSLATE_NOOP("KeyBinding", "1"),
         QT_TRANSLATE_NOOP("KeyBinding", "rate the shot 1 star"), QT_TRANSLATE_NOOP("KeyBinding", "Rate 1 Star")},
        {Screen::cull, Command::rateTwo, {letter("2")}, {}, QT_TRANSLATE_NOOP("KeyBinding", "2"),
         QT_TRANSLATE_NOOP("KeyBinding", "rate the shot 2 stars"), QT_TRANSLATE_NOOP("KeyBinding", "Rate 2 Stars")},
        {Screen::cull, Command::rateThree, {letter("3")}, {}, QT_TRANSLATE_NOOP("KeyBinding", "3"),
         QT_TRANSLATE_NOOP("KeyBinding", "rate the shot 3 stars"), QT_TRANSLATE_NOOP("KeyBinding", "Rate 3 Stars")},
        {Screen::cull, Command::rateFour, {letter("4")}, {}, QT_TRANSLATE_NOOP("KeyBinding", "4"),
         QT_TRANSLATE_NOOP("KeyBinding", "rate the shot 4 stars"), QT_TRANSLATE_NOOP("KeyBinding", "Rate 4 Stars")},
        {Screen::cull, Command::rateFive, {letter("5")}, {}, QT_TRANSLATE_NOOP("KeyBinding", "5"),
         QT_TRANSLATE_NOOP("KeyBinding", "rate the shot 5 stars"), QT_TRANSLATE_NOOP("KeyBinding", "Rate 5 Stars")},
        {Screen::cull, Command::clearRating, {letter("0")}, {}, QT_TRANSLATE_NOOP("KeyBinding", "0"),
         QT_TRANSLATE_NOOP("KeyBinding", "clear the shot's rating"), QT_TRANSLATE_NOOP("KeyBinding", "Clear Rating")},
        {Screen::cull, Command::finish, {key(Key::returnKey)}, {}, QT_TRANSLATE_NOOP("KeyBinding", "⏎"),
         QT_TRANSLATE_NOOP("KeyBinding", "finish: open the review"),
         QT_TRANSLATE_NOOP("KeyBinding", "Finish Culling → Review")},
        {Screen::cull, Command::toCardScreen, {key(Key::escape)}, {}, QT_TRANSLATE_NOOP("KeyBinding", "Esc"),
         QT_TRANSLATE_NOOP("KeyBinding", "back to the card screen"),
         QT_TRANSLATE_NOOP("KeyBinding", "Back to Card Screen")},

        {Screen::compare, Command::previous, {key(Key::left)}, {}, QT_TRANSLATE_NOOP("KeyBinding", "←"),
         QT_TRANSLATE_NOOP("KeyBinding", "the shot before becomes the active one (zoomed: pan left)")},
        {Screen::compare, Command::next, {key(Key::right)}, {}, QT_TRANSLATE_NOOP("KeyBinding", "→"),
         QT_TRANSLATE_NOOP("KeyBinding", "the shot after becomes the active one (zoomed: pan right)")},
        {Screen::compare, Command::panUp, {key(Key::up)}, {}, QT_TRANSLATE_NOOP("KeyBinding", "↑"),
         QT_TRANSLATE_NOOP("KeyBinding", "zoomed: pan all up")},
        {Screen::compare, Command::panDown, {key(Key::down)}, {}, QT_TRANSLATE_NOOP("KeyBinding", "↓"),
         QT_TRANSLATE_NOOP("KeyBinding", "zoomed: pan all down")},
        {Screen::compare, Command::reject, {letter("x")}, {}, QT_TRANSLATE_NOOP("KeyBinding", "X"),
         QT_TRANSLATE_NOOP("KeyBinding", "reject the active shot (again: take the reject back)")},
        {Screen::compare, Command::rejectOthers, {KeyEvent::shifted(letter("x"))}, {},
         QT_TRANSLATE_NOOP("KeyBinding", "Shift+X"),
         QT_TRANSLATE_NOOP("KeyBinding", "reject all but the active shot (one undo takes them back)")},
        {Screen::compare, Command::zoom, {letter("z")}, {}, QT_TRANSLATE_NOOP("KeyBinding", "Z"),
         QT_TRANSLATE_NOOP("KeyBinding", "zoom all to 100 % on their focus points (again: fitted)")},
        {Screen::compare, Command::closeCompare, {key(Key::escape), letter("c")}, {},
         QT_TRANSLATE_NOOP("KeyBinding", "Esc, C"), QT_TRANSLATE_NOOP("KeyBinding", "back to the cull, on the active shot")},
        {Screen::compare, Command::rateOne, {letter("1")}, {}, QT_TRANSLATE_NOOP("KeyBinding", "1"),
         QT_TRANSLATE_NOOP("KeyBinding", "rate the active shot 1 star")},
        {Screen::compare, Command::rateTwo, {letter("2")}, {}, QT_TRANSLATE_NOOP("KeyBinding", "2"),
         QT_TRANSLATE_NOOP("KeyBinding", "rate the active shot 2 stars")},
        {Screen::compare, Command::rateThree, {letter("3")}, {}, QT_TRANSLATE_NOOP("KeyBinding", "3"),
         QT_TRANSLATE_NOOP("KeyBinding", "rate the active shot 3 stars")},
        {Screen::compare, Command::rateFour, {letter("4")}, {}, QT_TRANSLATE_NOOP("KeyBinding", "4"),
         QT_TRANSLATE_NOOP("KeyBinding", "rate the active shot 4 stars")},
        {Screen::compare, Command::rateFive, {letter("5")}, {}, QT_TRANSLATE_NOOP("KeyBinding", "5"),
         QT_TRANSLATE_NOOP("KeyBinding", "rate the active shot 5 stars")},
        {Screen::compare, Command::clearRating, {letter("0")}, {}, QT_TRANSLATE_NOOP("KeyBinding", "0"),
         QT_TRANSLATE_NOOP("KeyBinding", "clear the active shot's rating")},

        {Screen::review, Command::previous, {key(Key::left)}, {}, QT_TRANSLATE_NOOP("KeyBinding", "←"),
         QT_TRANSLATE_NOOP("KeyBinding", "previous reject")},
        {Screen::review, Command::next, {key(Key::right)}, {}, QT_TRANSLATE_NOOP("KeyBinding", "→"),
         QT_TRANSLATE_NOOP("KeyBinding", "next reject")},
        {Screen::review, Command::rowUp, {key(Key::up)}, {}, QT_TRANSLATE_NOOP("KeyBinding", "↑"),
         QT_TRANSLATE_NOOP("KeyBinding", "a row up")},
        {Screen::review, Command::rowDown, {key(Key::down)}, {}, QT_TRANSLATE_NOOP("KeyBinding", "↓"),
         QT_TRANSLATE_NOOP("KeyBinding", "a row down")},
        {Screen::review, Command::enlarge, {key(Key::space)}, {}, QT_TRANSLATE_NOOP("KeyBinding", "Space"),
         QT_TRANSLATE_NOOP("KeyBinding", "enlarge the selected reject")},
        {Screen::review, Command::rescue, {letter("x"), letter("u")}, {}, QT_TRANSLATE_NOOP("KeyBinding", "X, U"),
         QT_TRANSLATE_NOOP("KeyBinding", "rescue the selected reject: it is kept")},
        {Screen::review, Command::confirmDelete, {key(Key::returnKey)}, {}, QT_TRANSLATE_NOOP("KeyBinding", "⏎"),
         QT_TRANSLATE_NOOP("KeyBinding", "delete the rejects (asks first)")},
        {Screen::review, Command::toCull, {key(Key::escape)}, {}, QT_TRANSLATE_NOOP("KeyBinding", "Esc"),
         QT_TRANSLATE_NOOP("KeyBinding", "back to the cull")},

        {Screen::enlarged, Command::closeEnlarged, {key(Key::space), key(Key::escape)}, {},
         QT_TRANSLATE_NOOP("KeyBinding", "Space, Esc"), QT_TRANSLATE_NOOP("KeyBinding", "close the enlarged reject")},
        {Screen::enlarged, Command::zoom, {letter("z")}, {}, QT_TRANSLATE_NOOP("KeyBinding", "Z"),
         QT_TRANSLATE_NOOP("KeyBinding", "zoom to 100 %")},
        {Screen::enlarged, Command::focusAreas, {letter("f")}, {}, QT_TRANSLATE_NOOP("KeyBinding", "F"),
         QT_TRANSLATE_NOOP("KeyBinding", "show or hide the frames of the focus points")},
        {Screen::enlarged, Command::rescue, {letter("x"), letter("u")}, {}, QT_TRANSLATE_NOOP("KeyBinding", "X, U"),
         QT_TRANSLATE_NOOP("KeyBinding", "rescue it and close")},
        {Screen::enlarged, Command::playPause, {letter("k")}, {}, QT_TRANSLATE_NOOP("KeyBinding", "K"),
         QT_TRANSLATE_NOOP("KeyBinding", "play or pause a clip")},
        {Screen::enlarged, Command::back, {letter("j")}, {}, QT_TRANSLATE_NOOP("KeyBinding", "J"),
         QT_TRANSLATE_NOOP("KeyBinding", "clip: back 2 s")},
        {Screen::enlarged, Command::forward, {letter("l")}, {}, QT_TRANSLATE_NOOP("KeyBinding", "L"),
         QT_TRANSLATE_NOOP("KeyBinding", "clip: forward 2 s")},

        {Screen::enlarged, Command::rateOne, {letter("1")}, {}, QT_TRANSLATE_NOOP("KeyBinding", "1"),
         QT_TRANSLATE_NOOP("KeyBinding", "rate the shot 1 star")},
        {Screen::enlarged, Command::rateTwo, {letter("2")}, {}, QT_TRANSLATE_NOOP("KeyBinding", "2"),
         QT_TRANSLATE_NOOP("KeyBinding", "rate the shot 2 stars")},
        {Screen::enlarged, Command::rateThree, {letter("3")}, {}, QT_TRANSLATE_NOOP("KeyBinding", "3"),
         QT_TRANSLATE_NOOP("KeyBinding", "rate the shot 3 stars")},
        {Screen::enlarged, Command::rateFour, {letter("4")}, {}, QT_TRANSLATE_NOOP("KeyBinding", "4"),
         QT_TRANSLATE_NOOP("KeyBinding", "rate the shot 4 stars")},
        {Screen::enlarged, Command::rateFive, {letter("5")}, {}, QT_TRANSLATE_NOOP("KeyBinding", "5"),
         QT_TRANSLATE_NOOP("KeyBinding", "rate the shot 5 stars")},
        {Screen::enlarged, Command::clearRating, {letter("0")}, {}, QT_TRANSLATE_NOOP("KeyBinding", "0"),
         QT_TRANSLATE_NOOP("KeyBinding", "clear the shot's rating")},

        {Screen::everywhere, Command::undo, {}, QKeySequence(Qt::CTRL | Qt::Key_Z),
         QT_TRANSLATE_NOOP("KeyBinding", "Ctrl+Z"), QT_TRANSLATE_NOOP("KeyBinding", "undo the last decision"),
         QT_TRANSLATE_NOOP("KeyBinding", "Undo Decision")},
        {Screen::everywhere, Command::openFolder, {}, QKeySequence(Qt::CTRL | Qt::Key_O),
         QT_TRANSLATE_NOOP("KeyBinding", "Ctrl+O"), QT_TRANSLATE_NOOP("KeyBinding", "open a card copied to a folder"),
         QT_TRANSLATE_NOOP("KeyBinding", "Open Folder…")},
        {Screen::everywhere, Command::preferences, {}, QKeySequence(Qt::CTRL | Qt::Key_Comma),
         QT_TRANSLATE_NOOP("KeyBinding", "Ctrl+,"), QT_TRANSLATE_NOOP("KeyBinding", "preferences"),
         QT_TRANSLATE_NOOP("KeyBinding", "Preferences…")},
        {Screen::everywhere, Command::showKeys, {}, QKeySequence(Qt::Key_F1),
         QT_TRANSLATE_NOOP("KeyBinding", "F1, ?"), QT_TRANSLATE_NOOP("KeyBinding", "show or hide these keys"),
         QT_TRANSLATE_NOOP("KeyBinding", "Keyboard Shortcuts")},
        {Screen::everywhere, Command::quit, {}, QKeySequence(Qt::CTRL | Qt::Key_Q),
         QT_TRANSLATE_NOOP("KeyBinding", "Ctrl+Q"), QT_TRANSLATE_NOOP("KeyBinding", "quit (the cull is kept)"),
         QT_TRANSLATE_NOOP("KeyBinding", "Quit")},
    };
}

// Gives an empty string for a null source, which is how a row without a title is read.
QString translated(const char* source)
{
    return source ? QCoreApplication::translate("KeyBinding", source) : QString();
}

}

// Tells the rating commands from all others, so that the key handlers can deal with them in one
// place before their own switch. No value means the command is not a rating.
std::optional<int> starsOf(Command command)
{
    switch (command) {
    case Command::rateOne: return 1;
    case Command::rateTwo: return 2;
    case Command::rateThree: return 3;
    case Command::rateFour: return 4;
    case Command::rateFive: return 5;
    // Zero is a real answer here, not a missing one: callers must test the optional and not the
    // number, or the rating could not be cleared.
    case Command::clearRating: return 0;
    default: return std::nullopt;
    }
}

// These three translate when they are read, not when the table is built. The table is built once
// and kept, so it would otherwise stay in the language of its first use.
QString KeyBinding::keysText() const { return translated(keysSource); }
QString KeyBinding::description() const { return translated(descriptionSource); }
// Empty for rows that give no title, such as those of the compare view.
QString KeyBinding::title() const { return translated(titleSource); }

namespace {

// Compares the key alone and leaves Shift to the callers, which judge it differently. A bound key
// with neither a place nor characters matches nothing; without that check it would match any event
// that also has no characters.
bool sameKey(const KeyEvent& bound, const KeyEvent& event)
{
    // Letters are told by the characters they type, the other keys by their place.
    return bound.key == Key::other ? !bound.characters.isEmpty() && event.characters == bound.characters
                                   : event.key == bound.key;
}

}

// The lenient match: Shift must be down where the binding asks for it, and is ignored where it
// does not. A row for Z thus takes a z with Shift down, while a row for Shift+X does not take a
// plain x.
bool KeyBinding::matches(const KeyEvent& event) const
{
    // A row with no keys gives false here, which keeps the menu shortcuts out of the lookup.
    return std::any_of(keys.begin(), keys.end(),
                       [&](const KeyEvent& k) { return sameKey(k, event) && (!k.shift || event.shift); });
}

// The strict match: Shift has to be the same on both sides, so a row for X does not take Shift+X,
// nor the other way round.
bool KeyBinding::matchesExactly(const KeyEvent& event) const
{
    return std::any_of(keys.begin(), keys.end(),
                       [&](const KeyEvent& k) { return sameKey(k, event) && k.shift == event.shift; });
}

// The whole table, by reference. It lives until the program ends and is not changed, so pointers
// into it, as keyBinding gives them, stay good.
const QList<KeyBinding>& keyBindings()
{
    // Built by the first call; the language makes sure that happens once, even if two threads come
    // at the same time.
    static const QList<KeyBinding> bindings = makeBindings();
    return bindings;
}

// Copies out the rows of one screen in table order. The rows of Screen::everywhere are not added
// to those of another screen: they have to be asked for on their own, as the list from keyScreens
// does.
QList<KeyBinding> keyBindings(Screen screen)
{
    QList<KeyBinding> rows;
    for (const KeyBinding& binding : keyBindings()) {
        if (binding.screen == screen)
            rows.append(binding);
    }
    return rows;
}

// Finds the row of a command on one screen. The screen is needed because a command can have a row
// on several, with other keys or words: reject reads differently in the cull and in the compare.
// Null when the screen has no such row, as for zoom on the card screen. The row belongs to the
// table and must not be deleted.
const KeyBinding* keyBinding(Screen screen, Command command)
{
    for (const KeyBinding& binding : keyBindings()) {
        if (binding.screen == screen && binding.command == command)
            return &binding;
    }
    return nullptr;
}

// Finds what a key means on a screen, in two passes over the table, so that a binding with Shift
// wins over the same key without it wherever the two stand.
std::optional<Command> commandFor(Screen screen, const KeyEvent& event)
{
    // Strict pass. In the cull the row for X stands before the one for Shift+X and would take
    // Shift+X in a lenient match, rejecting the shot meant to be kept. Here it is passed over, as
    // its Shift differs, and the search goes on to rejectOthers.
    for (const KeyBinding& binding : keyBindings()) {
        if (binding.screen == screen && binding.matchesExactly(event))
            return binding.command;
    }
    // Lenient pass, for a Shift that no binding asks for: Shift+Z finds no strict match, so the
    // row for Z takes it and the key still zooms.
    for (const KeyBinding& binding : keyBindings()) {
        if (binding.screen == screen && binding.matches(event))
            return binding.command;
    }
    // The menu shortcuts end up here as well, since their rows hold no keys to match;
    // handleKeyDown then leaves the key to the window.
    return std::nullopt;
}

// Names the screens whose keys apply in a phase, the phase's own first and the shortcuts for
// everywhere last. The cases group the phases as AppState::handleKeyDown does, so a phase that
// moves to another screen has to be changed in both.
QList<Screen> keyScreens(const AppPhase& phase, bool comparing)
{
    // There is no default, so that a compiler with switch warnings can point out a phase added
    // later.
    switch (phase.kind()) {
    case AppPhase::Case::waitingForCard:
    case AppPhase::Case::needsAccess:
    case AppPhase::Case::scanning:
    case AppPhase::Case::noMedia:
    case AppPhase::Case::cardReady:
        return {Screen::card, Screen::everywhere};
    case AppPhase::Case::culling:
        // comparing counts in the culling phase only; in the others it is ignored.
        if (comparing)
            return {Screen::compare, Screen::everywhere};
        return {Screen::cull, Screen::everywhere};
    case AppPhase::Case::review:
        // Both views of the review are named, since the phase does not tell whether a reject is
        // enlarged at the moment.
        return {Screen::review, Screen::enlarged, Screen::everywhere};
    case AppPhase::Case::deleting:
    case AppPhase::Case::summary:
        break;
    }
    // Deleting and the summary have no keys of their own, which leaves the shortcuts that work
    // everywhere.
    return {Screen::everywhere};
}
