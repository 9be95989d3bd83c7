<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>CardScreen</name>
    <message>
        <source>The cull saved for this card was not loaded: %1.</source>
        <translation>Die für diese Karte gespeicherte Sichtung wurde nicht geladen: %1.</translation>
    </message>
</context>
<context>
    <name>CullScreen</name>
    <message>
        <source>Kestrel cannot show this file: %1 (%2)</source>
        <translation>Kestrel kann diese Datei nicht anzeigen: %1 (%2)</translation>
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
    <name>SummaryView</name>
    <message>
        <source>This is not the card you culled. Nothing was deleted.</source>
        <translation>Das ist nicht die Karte, die Sie gesichtet haben. Es wurde nichts gelöscht.</translation>
    </message>
    <message>
        <source>Your rejects are kept. Insert the card you culled to delete them.</source>
        <translation>Ihre verworfenen Aufnahmen bleiben erhalten. Legen Sie die gesichtete Karte ein, um sie zu löschen.</translation>
    </message>
</context>
</TS>
