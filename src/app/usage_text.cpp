#include "app/usage_text.h"

#include "platform/path_style.h"

#ifndef VORMLIFT_VERSION
#define VORMLIFT_VERSION "0.0.0"
#endif

namespace vormlift {

namespace {

// Where the description of the job file is, besides the copy the program writes out itself.
const char* HelpDocumentPlaces() {
    return kPathSeparator == '/'
               ? "  Das Debian-Paket legt es unter /usr/share/doc/vormlift/ ab; siehe auch \"man vormlift\".\n"
               : "  Es liegt auch dem Programm im ZIP-Archiv bei.\n";
}

}  // namespace

std::string ProgramVersion() { return VORMLIFT_VERSION; }

std::string UsageText(const std::string& caption) {
    return "Vormlift " + ProgramVersion() +
           ": wendet Aktualisierungen an, die eine Anwendung nicht selbst anwenden kann.\n"
           "\n"
           "Aufruf: " + caption + " [/jobfile PFAD] [/runjob NAME] [/silent] [/log PFAD]\n"
           "\n"
           "  /jobfile PFAD   die JobFile; ohne Angabe Vormlift.xml im Programmverzeichnis.\n"
           "                  Ein Pfad, der mit .\\ (oder ./) beginnt, gilt ab dem Programmverzeichnis.\n"
           "  /runjob NAME    nur die Jobs dieses Namens ausführen.\n"
           "  /silent         keine Meldungen anzeigen; sie gehen weiter auf die Standardfehlerausgabe.\n"
           "  /log PFAD       ein Protokoll für den Support an diese Datei anhängen.\n"
           "  /?, /help, -h, --help    diese Hilfe\n"
           "  /version, --version      Name und Version\n"
           "\n"
           "Exit-Codes:\n"
           "  0  alle gewählten Jobs wurden ausgeführt, nichts wurde gemeldet\n"
           "  1  mindestens ein Fehler oder eine Warnung wurde gemeldet\n"
           "     (auch eine fehlende oder fehlerhafte JobFile)\n"
           "  2  der Benutzer hat abgebrochen\n"
           "  3  die Befehlszeile war nicht verwendbar\n"
           "\n"
           "Die vollständige Beschreibung der JobFile steht im Hilfedokument Vormlift.Help.html.\n"
           "  Das Programm legt es in seinem Verzeichnis ab und öffnet es, wenn die JobFile fehlt\n"
           "  und die Frage nach der Hilfe mit Ja beantwortet wird.\n" +
           HelpDocumentPlaces();
}

std::string VersionText() { return "Vormlift " + ProgramVersion() + "\n"; }

}  // namespace vormlift
