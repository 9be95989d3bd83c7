<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>AppState</name>
    <message>
        <source>The card is locked: ratings cannot be written to it.</source>
        <translation>Die Karte ist schreibgeschützt: Bewertungen können nicht auf sie geschrieben werden.</translation>
    </message>
</context>
<context>
    <name>BurstPosition</name>
    <message>
        <source>burst %1 of %2</source>
        <translation>Serie %1 von %2</translation>
    </message>
</context>
<context>
    <name>ByteCountText</name>
    <message>
        <source>Zero KB</source>
        <translation>0 KB</translation>
    </message>
    <message>
        <source>1 byte</source>
        <translation>1 Byte</translation>
    </message>
    <message numerus="yes">
        <source>%n bytes</source>
        <translation>
            <numerusform>%n Byte</numerusform>
            <numerusform>%n Bytes</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>CardAccess</name>
    <message>
        <source>Kestrel needs permission to read and delete files on “%1”. Click Grant Access to allow it.</source>
        <translation>Kestrel braucht die Erlaubnis, Dateien auf „%1“ zu lesen und zu löschen. Klicken Sie auf „Zugriff erlauben“, um sie zu erteilen.</translation>
    </message>
    <message>
        <source>Grant Access</source>
        <translation>Zugriff erlauben</translation>
    </message>
</context>
<context>
    <name>CardActionsBar</name>
    <message>
        <source>Eject</source>
        <translation>Auswerfen</translation>
    </message>
    <message>
        <source>Open in %1</source>
        <translation>In %1 öffnen</translation>
    </message>
    <message>
        <source>Kestrel could not start %1.</source>
        <translation>Kestrel konnte %1 nicht starten.</translation>
    </message>
    <message>
        <source>Ejecting the card…</source>
        <translation>Die Karte wird ausgeworfen …</translation>
    </message>
    <message>
        <source>The card can be removed.</source>
        <translation>Die Karte kann entnommen werden.</translation>
    </message>
</context>
<context>
    <name>CardEjector</name>
    <message>
        <source>The card is still in use by another program.</source>
        <translation>Die Karte wird noch von einem anderen Programm verwendet.</translation>
    </message>
    <message>
        <source>Kestrel cannot eject cards on this system.</source>
        <translation>Kestrel kann auf diesem System keine Karten auswerfen.</translation>
    </message>
    <message>
        <source>Kestrel could not eject the card.</source>
        <translation>Kestrel konnte die Karte nicht auswerfen.</translation>
    </message>
    <message>
        <source>Kestrel could not eject the card: %1</source>
        <translation>Kestrel konnte die Karte nicht auswerfen: %1</translation>
    </message>
</context>
<context>
    <name>CardScreen</name>
    <message>
        <source>Grant Access…</source>
        <translation>Zugriff erlauben…</translation>
    </message>
    <message>
        <source>Scanning…</source>
        <translation>Karte wird gelesen…</translation>
    </message>
    <message>
        <source>Kestrel reads RAW, JPEG, HEIF, TIFF, and common video from any camera&apos;s DCIM folder.</source>
        <translation>Kestrel liest RAW, JPEG, HEIF, TIFF und gängige Videoformate aus dem DCIM-Ordner jeder Kamera.</translation>
    </message>
    <message>
        <source>Card</source>
        <translation>Karte</translation>
    </message>
    <message>
        <source>⇥ Tab to switch card</source>
        <translation>⇥ Tab wechselt die Karte</translation>
    </message>
    <message>
        <source>Session found — press ⏎ to resume</source>
        <translation>Gespeicherte Sichtung gefunden — ⏎ setzt sie fort</translation>
    </message>
    <message>
        <source>Press ⏎ to start culling</source>
        <translation>⏎ startet die Sichtung</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Fortsetzen</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Starten</translation>
    </message>
    <message>
        <source>Kestrel needs a one-time permission to read this card.</source>
        <translation>Kestrel braucht einmalig die Erlaubnis, diese Karte zu lesen.</translation>
    </message>
    <message>
        <source>No photos or videos found on this card.</source>
        <translation>Auf dieser Karte sind keine Fotos oder Videos.</translation>
    </message>
    <message>
        <source>Kestrel is waiting for a volume with a DCIM folder.</source>
        <translation>Kestrel wartet auf ein Laufwerk mit einem DCIM-Ordner.</translation>
    </message>
    <message>
        <source>Insert an SD card</source>
        <translation>SD-Karte einlegen</translation>
    </message>
    <message>
        <source>The cull saved for this card was not loaded: %1.</source>
        <translation>Die für diese Karte gespeicherte Sichtung wurde nicht geladen: %1.</translation>
    </message>
    <message>
        <source>This card is locked. You can cull it, but Kestrel cannot delete from it until you unlock it.</source>
        <translation>Diese Karte ist gesperrt. Sie können sie sichten, aber Kestrel kann erst von ihr löschen, wenn Sie sie entsperren.</translation>
    </message>
    <message>
        <source>Kestrel cannot read this folder: %1</source>
        <translation>Kestrel kann diesen Ordner nicht lesen: %1</translation>
    </message>
    <message>
        <source>Kestrel cannot read this card: %1</source>
        <translation>Kestrel kann diese Karte nicht lesen: %1</translation>
    </message>
</context>
<context>
    <name>ComparePane</name>
    <message>
        <source>%1 of %2</source>
        <translation>%1 von %2</translation>
    </message>
    <message>
        <source>rejected</source>
        <translation>verworfen</translation>
    </message>
    <message>
        <source>active</source>
        <translation>aktiv</translation>
    </message>
</context>
<context>
    <name>CompareView</name>
    <message>
        <source>Compare view</source>
        <translation>Vergleichsansicht</translation>
    </message>
</context>
<context>
    <name>CullScreen</name>
    <message>
        <source>The cull is not being saved: %1</source>
        <translation>Die Sichtung wird nicht gespeichert: %1</translation>
    </message>
</context>
<context>
    <name>DamagedLabel</name>
    <message>
        <source>Damaged file</source>
        <translation>Beschädigte Datei</translation>
    </message>
</context>
<context>
    <name>DecodeFailure</name>
    <message>
        <source>no such file</source>
        <translation>Datei nicht vorhanden</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>keine reguläre Datei</translation>
    </message>
    <message>
        <source>empty file</source>
        <translation>leere Datei</translation>
    </message>
    <message>
        <source>cannot be read</source>
        <translation>nicht lesbar</translation>
    </message>
    <message>
        <source>damaged or unsupported JPEG</source>
        <translation>beschädigtes oder nicht unterstütztes JPEG</translation>
    </message>
    <message>
        <source>damaged or unsupported HEIF</source>
        <translation>beschädigtes oder nicht unterstütztes HEIF</translation>
    </message>
    <message>
        <source>damaged or unsupported TIFF</source>
        <translation>beschädigtes oder nicht unterstütztes TIFF</translation>
    </message>
    <message>
        <source>damaged RAW, or a camera LibRaw does not know</source>
        <translation>beschädigte RAW-Datei oder eine Kamera, die LibRaw nicht kennt</translation>
    </message>
    <message>
        <source>not a picture format Kestrel reads</source>
        <translation>kein Bildformat, das Kestrel liest</translation>
    </message>
    <message>
        <source>the HEIF decoder could not be loaded: %1</source>
        <translation>der HEIF-Decoder konnte nicht geladen werden: %1</translation>
    </message>
    <message>
        <source>the RAW decoder could not be loaded: %1</source>
        <translation>der RAW-Decoder konnte nicht geladen werden: %1</translation>
    </message>
</context>
<context>
    <name>DeleteConfirmation</name>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Permanently delete %1 files from the card?</source>
        <translation>%1 Dateien endgültig von der Karte löschen?</translation>
    </message>
    <message>
        <source>%1 rejected items (%2). SD cards have no trash — this cannot be undone.</source>
        <translation>%1 verworfene Aufnahmen (%2). SD-Karten haben keinen Papierkorb — das lässt sich nicht rückgängig machen.</translation>
    </message>
    <message>
        <source>Delete %1 files</source>
        <translation>%1 Dateien löschen</translation>
    </message>
</context>
<context>
    <name>DeleteProgressView</name>
    <message>
        <source>Deleting %1 of %2 files…</source>
        <translation>%1 von %2 Dateien werden gelöscht…</translation>
    </message>
    <message>
        <source>Kestrel quits when the files are deleted.</source>
        <translation>Kestrel wird beendet, sobald die Dateien gelöscht sind.</translation>
    </message>
    <message>
        <source>Deleting files</source>
        <translation>Dateien werden gelöscht</translation>
    </message>
    <message>
        <source>%1 of %2 files</source>
        <translation>%1 von %2 Dateien</translation>
    </message>
</context>
<context>
    <name>DeleteResult</name>
    <message>
        <source>card removed</source>
        <translation>Karte entfernt</translation>
    </message>
    <message>
        <source>outside card volume</source>
        <translation>außerhalb des Kartenlaufwerks</translation>
    </message>
    <message>
        <source>file not found</source>
        <translation>Datei nicht gefunden</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>keine reguläre Datei</translation>
    </message>
    <message>
        <source>the file changed since the card was read</source>
        <translation>die Datei hat sich geändert, seit die Karte gelesen wurde</translation>
    </message>
    <message>
        <source>This is not the card you culled.</source>
        <translation>Das ist nicht die Karte, die Sie gesichtet haben.</translation>
    </message>
</context>
<context>
    <name>EnlargedReject</name>
    <message>
        <source>%1, enlarged</source>
        <translation>%1, vergrößert</translation>
    </message>
    <message>
        <source>Space to close · X to rescue · Z to zoom · F focus points · 1–5 to rate</source>
        <translation>Leertaste schließt · X rettet · Z zoomt · F Fokuspunkte · 1–5 bewertet</translation>
    </message>
</context>
<context>
    <name>ExifBar</name>
    <message>
        <source>ISO %1</source>
        <translation>ISO %1</translation>
    </message>
    <message>
        <source>WB </source>
        <translation>WB </translation>
    </message>
    <message>
        <source>Grain </source>
        <translation>Körnung </translation>
    </message>
    <message>
        <source>CC </source>
        <translation>CC </translation>
    </message>
    <message>
        <source>CCB </source>
        <translation>CCB </translation>
    </message>
</context>
<context>
    <name>ExifBarAccessible</name>
    <message>
        <source>Exposure</source>
        <translation>Belichtung</translation>
    </message>
</context>
<context>
    <name>FailureReason</name>
    <message>
        <source>the card was removed</source>
        <translation>die Karte wurde entfernt</translation>
    </message>
    <message>
        <source>the card is read-only</source>
        <translation>die Karte ist schreibgeschützt</translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation>Zugriff verweigert</translation>
    </message>
</context>
<context>
    <name>FilmstripAccessible</name>
    <message>
        <source>%1, shot %2 of %3</source>
        <translation>%1, Aufnahme %2 von %3</translation>
    </message>
    <message>
        <source>%1, rejected</source>
        <translation>%1, verworfen</translation>
    </message>
    <message>
        <source>Filmstrip</source>
        <translation>Filmstreifen</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1, %2</translation>
    </message>
</context>
<context>
    <name>FilmstripView</name>
    <message>
        <source>%1 rejected</source>
        <translation>%1 verworfen</translation>
    </message>
</context>
<context>
    <name>FocusOverlay</name>
    <message>
        <source>Focus points</source>
        <translation>Fokuspunkte</translation>
    </message>
</context>
<context>
    <name>JpegDecoder</name>
    <message>
        <source>damaged JPEG: %1</source>
        <translation>beschädigtes JPEG: %1</translation>
    </message>
</context>
<context>
    <name>KeyBinding</name>
    <message>
        <source>⏎</source>
        <translation>⏎</translation>
    </message>
    <message>
        <source>start the cull, resume the saved one, or give access to the card</source>
        <translation>Sichtung starten, die gespeicherte fortsetzen oder Zugriff auf die Karte erlauben</translation>
    </message>
    <message>
        <source>⇥</source>
        <translation>⇥</translation>
    </message>
    <message>
        <source>switch to the next card</source>
        <translation>zur nächsten Karte wechseln</translation>
    </message>
    <message>
        <source>X</source>
        <translation>X</translation>
    </message>
    <message>
        <source>reject the shot (again: take the reject back)</source>
        <translation>Aufnahme verwerfen (noch einmal: zurücknehmen)</translation>
    </message>
    <message>
        <source>Reject</source>
        <translation>Verwerfen</translation>
    </message>
    <message>
        <source>←</source>
        <translation>←</translation>
    </message>
    <message>
        <source>previous shot (zoomed: pan left)</source>
        <translation>vorige Aufnahme (vergrößert: nach links schieben)</translation>
    </message>
    <message>
        <source>Previous Shot</source>
        <translation>Vorige Aufnahme</translation>
    </message>
    <message>
        <source>→</source>
        <translation>→</translation>
    </message>
    <message>
        <source>next shot, the review after the last (zoomed: pan right)</source>
        <translation>nächste Aufnahme, nach der letzten die Prüfung (vergrößert: nach rechts schieben)</translation>
    </message>
    <message>
        <source>Next Shot</source>
        <translation>Nächste Aufnahme</translation>
    </message>
    <message>
        <source>↑</source>
        <translation>↑</translation>
    </message>
    <message>
        <source>zoomed: pan up</source>
        <translation>vergrößert: nach oben schieben</translation>
    </message>
    <message>
        <source>Pan Up</source>
        <translation>Nach oben schieben</translation>
    </message>
    <message>
        <source>↓</source>
        <translation>↓</translation>
    </message>
    <message>
        <source>zoomed: pan down</source>
        <translation>vergrößert: nach unten schieben</translation>
    </message>
    <message>
        <source>Pan Down</source>
        <translation>Nach unten schieben</translation>
    </message>
    <message>
        <source>Z</source>
        <translation>Z</translation>
    </message>
    <message>
        <source>zoom to 100 % (photos)</source>
        <translation>auf 100 % vergrößern (Fotos)</translation>
    </message>
    <message>
        <source>Zoom 100%</source>
        <translation>Zoom 100 %</translation>
    </message>
    <message>
        <source>I</source>
        <translation>I</translation>
    </message>
    <message>
        <source>show or hide the exposure bar</source>
        <translation>Belichtungsleiste ein- oder ausblenden</translation>
    </message>
    <message>
        <source>Toggle Info</source>
        <translation>Info ein/aus</translation>
    </message>
    <message>
        <source>Space, K</source>
        <translation>Leertaste, K</translation>
    </message>
    <message>
        <source>play or pause a clip</source>
        <translation>Clip abspielen oder anhalten</translation>
    </message>
    <message>
        <source>Play or Pause</source>
        <translation>Abspielen/Anhalten</translation>
    </message>
    <message>
        <source>J</source>
        <translation>J</translation>
    </message>
    <message>
        <source>clip: back 2 s</source>
        <translation>Clip: 2 s zurück</translation>
    </message>
    <message>
        <source>Back 2 Seconds</source>
        <translation>2 Sekunden zurück</translation>
    </message>
    <message>
        <source>L</source>
        <translation>L</translation>
    </message>
    <message>
        <source>clip: forward 2 s</source>
        <translation>Clip: 2 s vor</translation>
    </message>
    <message>
        <source>Forward 2 Seconds</source>
        <translation>2 Sekunden vor</translation>
    </message>
    <message>
        <source>finish: open the review</source>
        <translation>abschließen: die Prüfung öffnen</translation>
    </message>
    <message>
        <source>Finish Culling → Review</source>
        <translation>Sichtung abschließen → Prüfen</translation>
    </message>
    <message>
        <source>Esc</source>
        <translation>Esc</translation>
    </message>
    <message>
        <source>back to the card screen</source>
        <translation>zurück zur Karte</translation>
    </message>
    <message>
        <source>Back to Card Screen</source>
        <translation>Zurück zur Karte</translation>
    </message>
    <message>
        <source>previous reject</source>
        <translation>vorige verworfene Aufnahme</translation>
    </message>
    <message>
        <source>next reject</source>
        <translation>nächste verworfene Aufnahme</translation>
    </message>
    <message>
        <source>a row up</source>
        <translation>eine Reihe nach oben</translation>
    </message>
    <message>
        <source>a row down</source>
        <translation>eine Reihe nach unten</translation>
    </message>
    <message>
        <source>Space</source>
        <translation>Leertaste</translation>
    </message>
    <message>
        <source>enlarge the selected reject</source>
        <translation>die gewählte verworfene Aufnahme vergrößern</translation>
    </message>
    <message>
        <source>X, U</source>
        <translation>X, U</translation>
    </message>
    <message>
        <source>rescue the selected reject: it is kept</source>
        <translation>die gewählte verworfene Aufnahme retten: sie bleibt erhalten</translation>
    </message>
    <message>
        <source>delete the rejects (asks first)</source>
        <translation>die verworfenen Aufnahmen löschen (mit Rückfrage)</translation>
    </message>
    <message>
        <source>back to the cull</source>
        <translation>zurück zur Sichtung</translation>
    </message>
    <message>
        <source>Space, Esc</source>
        <translation>Leertaste, Esc</translation>
    </message>
    <message>
        <source>close the enlarged reject</source>
        <translation>die vergrößerte Aufnahme schließen</translation>
    </message>
    <message>
        <source>zoom to 100 %</source>
        <translation>auf 100 % vergrößern</translation>
    </message>
    <message>
        <source>rescue it and close</source>
        <translation>retten und schließen</translation>
    </message>
    <message>
        <source>K</source>
        <translation>K</translation>
    </message>
    <message>
        <source>Ctrl+Z</source>
        <translation>Strg+Z</translation>
    </message>
    <message>
        <source>undo the last decision</source>
        <translation>die letzte Entscheidung rückgängig machen</translation>
    </message>
    <message>
        <source>Undo Decision</source>
        <translation>Entscheidung rückgängig machen</translation>
    </message>
    <message>
        <source>Ctrl+O</source>
        <translation>Strg+O</translation>
    </message>
    <message>
        <source>open a card copied to a folder</source>
        <translation>eine in einen Ordner kopierte Karte öffnen</translation>
    </message>
    <message>
        <source>Open Folder…</source>
        <translation>Ordner öffnen…</translation>
    </message>
    <message>
        <source>Ctrl+,</source>
        <translation>Strg+,</translation>
    </message>
    <message>
        <source>preferences</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Preferences…</source>
        <translation>Einstellungen…</translation>
    </message>
    <message>
        <source>F1, ?</source>
        <translation>F1, ?</translation>
    </message>
    <message>
        <source>show or hide these keys</source>
        <translation>diese Tasten ein- oder ausblenden</translation>
    </message>
    <message>
        <source>Keyboard Shortcuts</source>
        <translation>Tastenkürzel</translation>
    </message>
    <message>
        <source>Ctrl+Q</source>
        <translation>Strg+Q</translation>
    </message>
    <message>
        <source>quit (the cull is kept)</source>
        <translation>beenden (die Sichtung bleibt gespeichert)</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>C</source>
        <translation>C</translation>
    </message>
    <message>
        <source>compare the shots of the burst side by side (outside a burst: the shot and the next)</source>
        <translation>die Aufnahmen der Serie nebeneinander vergleichen (außerhalb einer Serie: die Aufnahme und die nächste)</translation>
    </message>
    <message>
        <source>Compare Burst</source>
        <translation>Serie vergleichen</translation>
    </message>
    <message>
        <source>Shift+X</source>
        <translation>Umschalt+X</translation>
    </message>
    <message>
        <source>reject every other shot of the burst</source>
        <translation>alle anderen Aufnahmen der Serie verwerfen</translation>
    </message>
    <message>
        <source>Reject Others in Burst</source>
        <translation>Andere der Serie verwerfen</translation>
    </message>
    <message>
        <source>the shot before becomes the active one (zoomed: pan left)</source>
        <translation>die Aufnahme davor wird die aktive (vergrößert: nach links schieben)</translation>
    </message>
    <message>
        <source>the shot after becomes the active one (zoomed: pan right)</source>
        <translation>die Aufnahme danach wird die aktive (vergrößert: nach rechts schieben)</translation>
    </message>
    <message>
        <source>zoomed: pan all up</source>
        <translation>vergrößert: alle nach oben schieben</translation>
    </message>
    <message>
        <source>zoomed: pan all down</source>
        <translation>vergrößert: alle nach unten schieben</translation>
    </message>
    <message>
        <source>reject the active shot (again: take the reject back)</source>
        <translation>die aktive Aufnahme verwerfen (noch einmal: zurücknehmen)</translation>
    </message>
    <message>
        <source>reject all but the active shot (one undo takes them back)</source>
        <translation>alle außer der aktiven Aufnahme verwerfen (ein Widerrufen nimmt alle zurück)</translation>
    </message>
    <message>
        <source>zoom all to 100 % on their focus points (again: fitted)</source>
        <translation>alle auf 100 % vergrößern, jede auf ihren Fokuspunkt (noch einmal: eingepasst)</translation>
    </message>
    <message>
        <source>Esc, C</source>
        <translation>Esc, C</translation>
    </message>
    <message>
        <source>back to the cull, on the active shot</source>
        <translation>zurück zur Sichtung, auf der aktiven Aufnahme</translation>
    </message>
    <message>
        <source>F</source>
        <translation>F</translation>
    </message>
    <message>
        <source>show or hide the frames of the focus points (photos)</source>
        <translation>Rahmen um die Fokuspunkte ein- oder ausblenden (Fotos)</translation>
    </message>
    <message>
        <source>Toggle Focus Points</source>
        <translation>Fokuspunkte ein/aus</translation>
    </message>
    <message>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <source>rate the shot 1 star</source>
        <translation>die Aufnahme mit 1 Stern bewerten</translation>
    </message>
    <message>
        <source>Rate 1 Star</source>
        <translation>Mit 1 Stern bewerten</translation>
    </message>
    <message>
        <source>2</source>
        <translation>2</translation>
    </message>
    <message>
        <source>rate the shot 2 stars</source>
        <translation>die Aufnahme mit 2 Sternen bewerten</translation>
    </message>
    <message>
        <source>Rate 2 Stars</source>
        <translation>Mit 2 Sternen bewerten</translation>
    </message>
    <message>
        <source>3</source>
        <translation>3</translation>
    </message>
    <message>
        <source>rate the shot 3 stars</source>
        <translation>die Aufnahme mit 3 Sternen bewerten</translation>
    </message>
    <message>
        <source>Rate 3 Stars</source>
        <translation>Mit 3 Sternen bewerten</translation>
    </message>
    <message>
        <source>4</source>
        <translation>4</translation>
    </message>
    <message>
        <source>rate the shot 4 stars</source>
        <translation>die Aufnahme mit 4 Sternen bewerten</translation>
    </message>
    <message>
        <source>Rate 4 Stars</source>
        <translation>Mit 4 Sternen bewerten</translation>
    </message>
    <message>
        <source>5</source>
        <translation>5</translation>
    </message>
    <message>
        <source>rate the shot 5 stars</source>
        <translation>die Aufnahme mit 5 Sternen bewerten</translation>
    </message>
    <message>
        <source>Rate 5 Stars</source>
        <translation>Mit 5 Sternen bewerten</translation>
    </message>
    <message>
        <source>0</source>
        <translation>0</translation>
    </message>
    <message>
        <source>clear the shot&apos;s rating</source>
        <translation>die Bewertung der Aufnahme entfernen</translation>
    </message>
    <message>
        <source>Clear Rating</source>
        <translation>Bewertung entfernen</translation>
    </message>
    <message>
        <source>show or hide the frames of the focus points</source>
        <translation>Rahmen um die Fokuspunkte ein- oder ausblenden</translation>
    </message>
    <message>
        <source>rate the active shot 1 star</source>
        <translation>die aktive Aufnahme mit 1 Stern bewerten</translation>
    </message>
    <message>
        <source>rate the active shot 2 stars</source>
        <translation>die aktive Aufnahme mit 2 Sternen bewerten</translation>
    </message>
    <message>
        <source>rate the active shot 3 stars</source>
        <translation>die aktive Aufnahme mit 3 Sternen bewerten</translation>
    </message>
    <message>
        <source>rate the active shot 4 stars</source>
        <translation>die aktive Aufnahme mit 4 Sternen bewerten</translation>
    </message>
    <message>
        <source>rate the active shot 5 stars</source>
        <translation>die aktive Aufnahme mit 5 Sternen bewerten</translation>
    </message>
    <message>
        <source>clear the active shot&apos;s rating</source>
        <translation>die Bewertung der aktiven Aufnahme entfernen</translation>
    </message>
</context>
<context>
    <name>KeyOverview</name>
    <message>
        <source>Keyboard shortcuts</source>
        <translation>Tastenkürzel</translation>
    </message>
    <message>
        <source>Card screen</source>
        <translation>Karte</translation>
    </message>
    <message>
        <source>Cull</source>
        <translation>Sichten</translation>
    </message>
    <message>
        <source>Review</source>
        <translation>Prüfen</translation>
    </message>
    <message>
        <source>Enlarged reject</source>
        <translation>Vergrößerte Aufnahme</translation>
    </message>
    <message>
        <source>Everywhere</source>
        <translation>Überall</translation>
    </message>
    <message>
        <source>Keyboard Shortcuts</source>
        <translation>Tastenkürzel</translation>
    </message>
    <message>
        <source>Compare view</source>
        <translation>Vergleichsansicht</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>&amp;Cull</source>
        <translation>&amp;Sichten</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Check for Updates…</source>
        <translation>Nach Updates suchen…</translation>
    </message>
    <message>
        <source>About Kestrel</source>
        <translation>Über Kestrel</translation>
    </message>
    <message>
        <source>Check for Updates</source>
        <translation>Nach Updates suchen</translation>
    </message>
    <message>
        <source>Kestrel %1</source>
        <translation>Kestrel %1</translation>
    </message>
    <message>
        <source>Culls photos and videos straight off a camera card.</source>
        <translation>Sichtet Fotos und Videos direkt auf der Speicherkarte der Kamera.</translation>
    </message>
    <message>
        <source>Open Recent</source>
        <translation>Zuletzt geöffnet</translation>
    </message>
    <message>
        <source>Clear Menu</source>
        <translation>Liste leeren</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Choose a card copied to disk: the folder that holds DCIM.</source>
        <translation>Wählen Sie eine auf die Festplatte kopierte Karte: den Ordner, der DCIM enthält.</translation>
    </message>
    <message>
        <source>Open Folder</source>
        <translation>Ordner öffnen</translation>
    </message>
    <message>
        <source>%1 is not a folder.</source>
        <translation>%1 ist kein Ordner.</translation>
    </message>
    <message>
        <source>Write Ratings to Card</source>
        <translation>Bewertungen auf die Karte schreiben</translation>
    </message>
</context>
<context>
    <name>PixelLimit</name>
    <message>
        <source>%1 x %2 pixels, more than the %3 megapixels Kestrel decodes</source>
        <translation>%1 x %2 Pixel, mehr als die %3 Megapixel, die Kestrel dekodiert</translation>
    </message>
</context>
<context>
    <name>ProcessNav</name>
    <message>
        <source>Card</source>
        <translation>Karte</translation>
    </message>
    <message>
        <source>Cull</source>
        <translation>Sichten</translation>
    </message>
    <message>
        <source>Review</source>
        <translation>Prüfen</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
</context>
<context>
    <name>ProcessNavAccessible</name>
    <message>
        <source>Steps</source>
        <translation>Schritte</translation>
    </message>
</context>
<context>
    <name>RatingStars</name>
    <message>
        <source>1 star</source>
        <translation>1 Stern</translation>
    </message>
    <message numerus="yes">
        <source>%n stars</source>
        <translation>
            <numerusform>%n Stern</numerusform>
            <numerusform>%n Sterne</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>RawDecoder</name>
    <message>
        <source>the RAW picture data are missing: they would start at byte %1 of a file of %2 bytes</source>
        <translation>die RAW-Bilddaten fehlen: sie begännen bei Byte %1 einer Datei von %2 Bytes</translation>
    </message>
    <message>
        <source>the RAW picture data run past the end of the file (%1 bytes missing)</source>
        <translation>die RAW-Bilddaten reichen über das Dateiende hinaus (%1 Bytes fehlen)</translation>
    </message>
    <message>
        <source>the RAW picture data are damaged</source>
        <translation>die RAW-Bilddaten sind beschädigt</translation>
    </message>
</context>
<context>
    <name>RawStream</name>
    <message>
        <source>LibRaw gave up: it read far more than the file holds, going round in its damaged structure</source>
        <translation>LibRaw hat aufgegeben: es hat weit mehr gelesen, als die Datei enthält, und sich in ihrer beschädigten Struktur im Kreis gedreht</translation>
    </message>
    <message>
        <source>LibRaw gave up: reading the file took too long</source>
        <translation>LibRaw hat aufgegeben: das Lesen der Datei hat zu lange gedauert</translation>
    </message>
</context>
<context>
    <name>RejectedBadge</name>
    <message>
        <source>Rejected</source>
        <translation>Verworfen</translation>
    </message>
</context>
<context>
    <name>ReviewGridAccessible</name>
    <message>
        <source>Rejects</source>
        <translation>Verworfene Aufnahmen</translation>
    </message>
    <message>
        <source>%1, reject %2 of %3, rejected</source>
        <translation>%1, verworfene Aufnahme %2 von %3, verworfen</translation>
    </message>
</context>
<context>
    <name>ReviewScreen</name>
    <message>
        <source>Rejects — last look</source>
        <translation>Verworfene Aufnahmen — ein letzter Blick</translation>
    </message>
    <message>
        <source>Nothing rejected. Esc to keep culling.</source>
        <translation>Nichts verworfen. Esc sichtet weiter.</translation>
    </message>
    <message>
        <source>Esc back · Space enlarge · X rescue · ⏎ delete</source>
        <translation>Esc zurück · Leertaste vergrößern · X retten · ⏎ löschen</translation>
    </message>
    <message>
        <source>Delete %1 items — %2 files, %3</source>
        <translation>%1 Aufnahmen löschen — %2 Dateien, %3</translation>
    </message>
    <message>
        <source>The card is locked (read-only).</source>
        <translation>Die Karte ist gesperrt (schreibgeschützt).</translation>
    </message>
    <message>
        <source>Esc back · Space enlarge · X rescue</source>
        <translation>Esc zurück · Leertaste vergrößern · X retten</translation>
    </message>
</context>
<context>
    <name>SessionFileFormat</name>
    <message>
        <source>savedAt cannot be written: it is not a date between the years 1 and 9999</source>
        <translation>savedAt kann nicht geschrieben werden: es ist kein Datum zwischen den Jahren 1 und 9999</translation>
    </message>
    <message>
        <source>not a saved cull</source>
        <translation>keine gespeicherte Sichtung</translation>
    </message>
    <message>
        <source>%1 rejected shots, more than the %2 a card can hold</source>
        <translation>%1 verworfene Aufnahmen, mehr als die %2, die eine Karte fassen kann</translation>
    </message>
</context>
<context>
    <name>SessionStore</name>
    <message>
        <source>%1 is not a folder</source>
        <translation>%1 ist kein Ordner</translation>
    </message>
    <message>
        <source>cannot create %1: %2</source>
        <translation>%1 kann nicht angelegt werden: %2</translation>
    </message>
    <message>
        <source>cannot create %1</source>
        <translation>%1 kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>no folder given for the saved culls</source>
        <translation>kein Ordner für die gespeicherten Sichtungen angegeben</translation>
    </message>
    <message>
        <source>cannot create a temporary file for %1: %2</source>
        <translation>für %1 kann keine temporäre Datei angelegt werden: %2</translation>
    </message>
    <message>
        <source>cannot write %1: %2</source>
        <translation>%1 kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>cannot flush %1: %2</source>
        <translation>%1 kann nicht auf den Datenträger geschrieben werden: %2</translation>
    </message>
    <message>
        <source>cannot replace %1: %2</source>
        <translation>%1 kann nicht ersetzt werden: %2</translation>
    </message>
    <message>
        <source>%1 was replaced, but its folder could not be flushed: %2</source>
        <translation>%1 wurde ersetzt, aber sein Ordner konnte nicht auf den Datenträger geschrieben werden: %2</translation>
    </message>
    <message>
        <source>%1 bytes, more than the %2 a card&apos;s cull can take</source>
        <translation>%1 Bytes, mehr als die %2, die die Sichtung einer Karte umfassen kann</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>Preferences</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>X auto-advances to the next frame</source>
        <translation>X springt automatisch zur nächsten Aufnahme</translation>
    </message>
    <message>
        <source>Check for updates automatically</source>
        <translation>Automatisch nach Updates suchen</translation>
    </message>
    <message>
        <source>Write ratings to the card for darktable and digiKam</source>
        <translation>Bewertungen für darktable und digiKam auf die Karte schreiben</translation>
    </message>
</context>
<context>
    <name>SharpestMark</name>
    <message>
        <source>Sharpest in burst</source>
        <translation>Schärfste Aufnahme der Serie</translation>
    </message>
</context>
<context>
    <name>SharpnessMark</name>
    <message>
        <source>Sharpest</source>
        <translation>Am schärfsten</translation>
    </message>
    <message>
        <source>%1 % of the sharpest</source>
        <translation>%1 % der schärfsten</translation>
    </message>
</context>
<context>
    <name>SidecarOutcomeText</name>
    <message>
        <source>No ratings were written: %1</source>
        <translation>Es wurden keine Bewertungen geschrieben: %1</translation>
    </message>
    <message>
        <source>Rating written for 1 shot.</source>
        <translation>Bewertung für 1 Aufnahme geschrieben.</translation>
    </message>
    <message numerus="yes">
        <source>Ratings written for %n shots.</source>
        <translation>
            <numerusform>Bewertung für %n Aufnahme geschrieben.</numerusform>
            <numerusform>Bewertungen für %n Aufnahmen geschrieben.</numerusform>
        </translation>
    </message>
    <message>
        <source>1 sidecar file could not be written.</source>
        <translation>1 Begleitdatei konnte nicht geschrieben werden.</translation>
    </message>
    <message numerus="yes">
        <source>%n sidecar files could not be written.</source>
        <translation>
            <numerusform>%n Begleitdatei konnte nicht geschrieben werden.</numerusform>
            <numerusform>%n Begleitdateien konnten nicht geschrieben werden.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>SidecarWriter</name>
    <message>
        <source>the sidecar is too large to be one</source>
        <translation>die Begleitdatei ist zu groß, um eine zu sein</translation>
    </message>
    <message>
        <source>the sidecar there is not readable XMP</source>
        <translation>die vorhandene Begleitdatei ist kein lesbares XMP</translation>
    </message>
</context>
<context>
    <name>Spinner</name>
    <message>
        <source>Loading</source>
        <translation>Wird geladen</translation>
    </message>
</context>
<context>
    <name>SummaryView</name>
    <message>
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>This is not the card you culled. Nothing was deleted.</source>
        <translation>Das ist nicht die Karte, die Sie gesichtet haben. Es wurde nichts gelöscht.</translation>
    </message>
    <message>
        <source>Your rejects are kept. Insert the card you culled to delete them.</source>
        <translation>Ihre verworfenen Aufnahmen bleiben erhalten. Legen Sie die gesichtete Karte ein, um sie zu löschen.</translation>
    </message>
    <message>
        <source>Deleted %1 files, kept %2 items.</source>
        <translation>%1 Dateien gelöscht, %2 Aufnahmen behalten.</translation>
    </message>
    <message>
        <source>Card ready to import in darktable or digiKam.</source>
        <translation>Die Karte ist bereit für den Import in darktable oder digiKam.</translation>
    </message>
    <message>
        <source>Deleted %1 files — %2 could not be deleted.</source>
        <translation>%1 Dateien gelöscht — %2 konnten nicht gelöscht werden.</translation>
    </message>
    <message>
        <source>Re-run the cull on this card to retry the remainder.</source>
        <translation>Sichten Sie diese Karte noch einmal, um den Rest erneut zu versuchen.</translation>
    </message>
    <message>
        <source>%1 — %2</source>
        <translation>%1 — %2</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>und %1 weitere</translation>
    </message>
</context>
<context>
    <name>SymbolView</name>
    <message>
        <source>Card</source>
        <translation>Karte</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Clip</source>
        <translation>Clip</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Rejected</source>
        <translation>Verworfen</translation>
    </message>
</context>
<context>
    <name>UnshowableNotice</name>
    <message>
        <source>Kestrel cannot show this file: %1 (%2)</source>
        <translation>Kestrel kann diese Datei nicht anzeigen: %1 (%2)</translation>
    </message>
</context>
<context>
    <name>UpdateCheck</name>
    <message>
        <source>Kestrel could not check for updates: %1</source>
        <translation>Kestrel konnte nicht nach Updates suchen: %1</translation>
    </message>
    <message>
        <source>the update information could not be read.</source>
        <translation>die Update-Informationen konnten nicht gelesen werden.</translation>
    </message>
    <message>
        <source>the update server did not answer in time.</source>
        <translation>der Update-Server hat nicht rechtzeitig geantwortet.</translation>
    </message>
    <message>
        <source>the update server answered with error %1.</source>
        <translation>der Update-Server hat mit Fehler %1 geantwortet.</translation>
    </message>
    <message>
        <source>there is no connection to the update server.</source>
        <translation>es besteht keine Verbindung zum Update-Server.</translation>
    </message>
    <message>
        <source>Kestrel %1 is the latest version.</source>
        <translation>Kestrel %1 ist die neueste Version.</translation>
    </message>
    <message>
        <source>Kestrel %1 is available.</source>
        <translation>Kestrel %1 ist verfügbar.</translation>
    </message>
</context>
<context>
    <name>VideoPlayer</name>
    <message>
        <source>The video player could not be started.</source>
        <translation>Der Videoplayer konnte nicht gestartet werden.</translation>
    </message>
    <message>
        <source>The video player could not be started: %1</source>
        <translation>Der Videoplayer konnte nicht gestartet werden: %1</translation>
    </message>
    <message>
        <source>Not a video file: %1</source>
        <translation>Keine Videodatei: %1</translation>
    </message>
    <message>
        <source>File not found: %1</source>
        <translation>Datei nicht gefunden: %1</translation>
    </message>
    <message>
        <source>The video could not be opened.</source>
        <translation>Das Video konnte nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>The video could not be played: %1</source>
        <translation>Das Video konnte nicht abgespielt werden: %1</translation>
    </message>
    <message>
        <source>Not a video file.</source>
        <translation>Keine Videodatei.</translation>
    </message>
    <message>
        <source>The video has nothing to play.</source>
        <translation>Das Video enthält nichts zum Abspielen.</translation>
    </message>
</context>
<context>
    <name>VideoPlayerView</name>
    <message>
        <source>%1, clip</source>
        <translation>%1, Clip</translation>
    </message>
</context>
<context>
    <name>ZoomView</name>
    <message>
        <source>%1 at 100 %</source>
        <translation>%1 bei 100 %</translation>
    </message>
</context>
</TS>
